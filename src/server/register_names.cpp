/*
 * Adds nm_utils to the class table as a Creatable class, with a new instance for each create call.
 */
#include "names/nm_utils.h"
#include "server/registrations.h"

namespace lorvane::server {

void register_names_classes(std::vector<ClassEntry>& table) {
  table.push_back({u"lorvane_1_1.nm_utils", ClassKind::Creatable,
                   [] { return ObjectRef(make_object<names::NmUtils>()); }});
}

}  // namespace lorvane::server
