#include "server/registrations.h"

namespace lorvane::server {

void register_companion_classes(std::vector<ClassEntry>& table) { (void)table; }

}  // namespace lorvane::server
