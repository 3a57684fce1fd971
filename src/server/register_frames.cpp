#include "server/registrations.h"

namespace lorvane::server {

void register_frames_classes(std::vector<ClassEntry>& table) { (void)table; }

}  // namespace lorvane::server
