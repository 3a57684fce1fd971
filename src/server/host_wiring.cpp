#include "server/host_wiring.h"

#include "frame/providers.h"
#include "host/host_objects.h"
#include "server/install.h"

namespace lorvane::server {

ObjectRef new_host_application() {
  return ObjectRef(host::new_application().get());
}

void use_host_application(ObjectRef application) {
  // The default wiring goes in first, so that it does not replace this choice when it is made later.
  install();
  if (!application) {
    frame::set_host_application_factory(new_host_application);
    return;
  }
  frame::set_host_application_factory([application] { return application; });
}

}  // namespace lorvane::server
