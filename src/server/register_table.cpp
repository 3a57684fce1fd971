#include "server/registrations.h"

namespace lorvane::server {

void register_table_classes(std::vector<ClassEntry>& table) { (void)table; }

}  // namespace lorvane::server
