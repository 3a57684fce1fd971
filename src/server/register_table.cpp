/*
 * Adds the table classes: RangeIterator, riuKey and riuColumn are made anew for each create_object
 * call, while RangeIteratorUtils is Global and shared within a thread.
 */
#include "server/registrations.h"
#include "tables/range_iterator.h"
#include "tables/range_iterator_utils.h"
#include "tables/riu_column.h"
#include "tables/riu_key.h"

namespace lorvane::server {

void register_table_classes(std::vector<ClassEntry>& table) {
  // find_class ignores case, but prog_id_for hands the stored ProgID back in the spelling used
  // here.
  table.push_back({u"lorvane_1_1.RangeIterator", ClassKind::Creatable,
                   [] { return ObjectRef(make_object<tables::RangeIterator>()); }});
  table.push_back(
      {u"lorvane_1_1.riuKey", ClassKind::Creatable, [] { return ObjectRef(make_object<tables::riuKey>()); }});
  table.push_back({u"lorvane_1_1.riuColumn", ClassKind::Creatable,
                   [] { return ObjectRef(make_object<tables::riuColumn>()); }});
  table.push_back({u"lorvane_1_1.RangeIteratorUtils", ClassKind::Global,
                   [] { return ObjectRef(make_object<tables::RangeIteratorUtils>()); }});
}

}  // namespace lorvane::server
