#include "server/host_wiring.h"

#include "runtime/runtime_error.h"

namespace lorvane::server {

ObjectRef new_host_application() { runtime::raise_runtime_error(runtime::kCantCreateObject); }

}  // namespace lorvane::server
