/*
 * Adds rm_utils to the class table as a Creatable class; each create call makes a separate
 * instance.
 */
#include "ranges/rm_utils.h"
#include "server/registrations.h"

namespace lorvane::server {

void register_range_classes(std::vector<ClassEntry>& table) {
  table.push_back({u"lorvane_1_1.rm_utils", ClassKind::Creatable,
                   [] { return ObjectRef(make_object<ranges::RmUtils>()); }});
}

}  // namespace lorvane::server
