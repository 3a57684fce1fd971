#include "hoststate/emm_utils.h"
#include "server/registrations.h"

namespace lorvane::server {

// emm_state is handed out by emm_utils only, so it has no entry of its own.
void register_hoststate_classes(std::vector<ClassEntry>& table) {
  table.push_back({u"lorvane_1_1.emm_utils", ClassKind::Global,
                   [] { return ObjectRef(make_object<hoststate::EmmUtils>()); }});
}

}  // namespace lorvane::server
