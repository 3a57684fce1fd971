/*
 * Holds one process-wide InstanceFactory behind a mutex and runs its functions for callers. Each
 * use works on a copy taken under the lock, so replacing the factory does not disturb a call in
 * progress.
 */
#include "companion/instance_factory.h"

#include <mutex>

#include "runtime/runtime_error.h"

namespace lorvane::companion {

namespace {
struct Installed {
  std::mutex lock;
  InstanceFactory factory;
};
Installed& installed() {
  static Installed i;
  return i;
}
InstanceFactory current() {
  std::lock_guard<std::mutex> guard(installed().lock);
  return installed().factory;
}
}  // namespace

void set_instance_factory(InstanceFactory factory) {
  std::lock_guard<std::mutex> guard(installed().lock);
  installed().factory = std::move(factory);
}

InstanceFactory instance_factory() {
  return current();
}

ObjectRef create_instance(StringView prog_id) {
  InstanceFactory f = current();
  if (!f.create) runtime::raise_runtime_error(runtime::kCantCreateObject);
  // Called with the lock released: the mutex is not recursive, so f.create could not otherwise
  // call create_instance itself.
  ObjectRef o = f.create(prog_id);
  if (!o) runtime::raise_runtime_error(runtime::kCantCreateObject);
  return o;
}

String prog_id_of(const Object& object) {
  InstanceFactory f = current();
  return f.prog_id_of ? f.prog_id_of(object) : String();
}

}  // namespace lorvane::companion
