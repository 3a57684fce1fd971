/*
 * Makes library objects by ProgID: create_object runs the class's create function on each call,
 * while global_object keeps one instance per thread and class. Each entry point calls
 * server::install() first, so the providers are wired before an object can need them.
 */
#include "lorvane/factory.h"

#include <unordered_map>

#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "runtime/runtime_error.h"
#include "server/class_registry.h"
#include "server/install.h"

namespace lorvane {

ObjectRef create_object(StringView prog_id) {
  server::install();
  const server::ClassEntry* e = server::find_class(prog_id);
  // Global classes are refused here, since a second instance would bypass the one global_object
  // shares.
  if (!e || e->kind == server::ClassKind::Global) runtime::raise_runtime_error(runtime::kCantCreateObject);
  return e->create();
}

ObjectRef global_object(StringView class_name) {
  server::install();
  String name(class_name);
  static constexpr StringView kPrefix = u"lorvane_1_1.";
  // A bare name gets the prefix, so "emm_utils" and "LORVANE_1_1.emm_utils" end at the same key.
  if (DispatchBinder::fold(name).rfind(DispatchBinder::fold(kPrefix), 0) != 0) name = String(kPrefix) + name;
  String key = DispatchBinder::fold(name);
  // The map's reference keeps an instance alive until its thread ends.
  thread_local std::unordered_map<String, ObjectRef> instances;
  auto it = instances.find(key);
  if (it != instances.end()) return it->second;
  const server::ClassEntry* e = server::find_class(name);
  if (!e || e->kind != server::ClassKind::Global) runtime::raise_runtime_error(runtime::kCantCreateObject);
  ObjectRef o = e->create();
  instances.emplace(key, o);
  return o;
}

ObjectRef host_application() {
  server::install();
  return frame::host_application();
}

}  // namespace lorvane
