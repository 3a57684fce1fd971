/*
 * Adds range_frame to the class table as a Creatable class, so create_object serves it and
 * global_object refuses it.
 */
#include "frames/range_frame.h"
#include "server/registrations.h"

namespace lorvane::server {

void register_frames_classes(std::vector<ClassEntry>& table) {
  table.push_back({u"lorvane_1_1.range_frame", ClassKind::Creatable,
                   [] { return ObjectRef(make_object<frames::RangeFrame>()); }});
}

}  // namespace lorvane::server
