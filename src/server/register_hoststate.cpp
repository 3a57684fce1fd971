#include "server/registrations.h"

namespace lorvane::server {

void register_hoststate_classes(std::vector<ClassEntry>& table) { (void)table; }

}  // namespace lorvane::server
