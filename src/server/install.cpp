#include "server/install.h"

#include <mutex>

#include "frame/providers.h"
#include "lorvane/factory.h"
#include "report/md_report.h"
#include "report_render/visualize.h"
#include "runtime/runtime_error.h"
#include "server/class_registry.h"
#include "server/host_wiring.h"

namespace lorvane::server {

namespace {
ObjectRef create_companion_class(StringView class_name) {
  const ClassEntry* e = find_class(u"korvo_1_1." + String(class_name));
  if (!e || e->kind != ClassKind::Companion) runtime::raise_runtime_error(runtime::kCantCreateObject);
  return e->create();
}
}  // namespace

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    frame::set_companion_factory(create_companion_class);
    frame::set_host_application_factory(new_host_application);
    // The report core and its renderer stand side by side; the report reaches Visualize through this.
    report::set_visualize_entry(&report_render::visualize);
  });
}

}  // namespace lorvane::server
