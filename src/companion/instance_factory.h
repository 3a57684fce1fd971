// How the companion reaches classes outside itself for the instance protocol: creating an object by
// ProgID when a line is read, and naming an object's ProgID when it is written. The composition root
// plugs in the library's class factory.
#pragma once

#include <functional>

#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane::companion {

struct InstanceFactory {
  std::function<ObjectRef(StringView prog_id)> create;
  // The ProgID that creates an object of the same class; empty when the class has none.
  std::function<String(const Object& object)> prog_id_of;
};

void set_instance_factory(InstanceFactory factory);
InstanceFactory instance_factory();

// Raises "ActiveX component can't create object" (429) when no factory is installed or it knows no such
// class.
ObjectRef create_instance(StringView prog_id);
String prog_id_of(const Object& object);

}  // namespace lorvane::companion
