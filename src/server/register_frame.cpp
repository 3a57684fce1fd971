/*
 * Adds conf_lorvane to the class table as a Creatable class whose create function makes a new
 * instance each time.
 */
#include "frame/conf_lorvane.h"
#include "server/registrations.h"

namespace lorvane::server {

void register_frame_classes(std::vector<ClassEntry>& table) {
  table.push_back({u"lorvane_1_1.conf_lorvane", ClassKind::Creatable,
                   [] { return ObjectRef(make_object<frame::conf_lorvane>()); }});
}

}  // namespace lorvane::server
