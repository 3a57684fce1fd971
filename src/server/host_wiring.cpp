/*
 * Makes a host application and hands it on as an ObjectRef.
 */
#include "server/host_wiring.h"

#include "host/host_objects.h"

namespace lorvane::server {

ObjectRef new_host_application() {
  return ObjectRef(host::new_application().get());
}

}  // namespace lorvane::server
