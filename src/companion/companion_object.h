// What every class of the companion library shares: a deep copy that goes through a copy context, so
// that objects referenced from inside stay shared in the copy exactly as they were in the original.
#pragma once

#include <vector>

#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class KorvoCopyContext;

class CompanionObject : public Object {
 public:
  // A new, empty object of the same class: the first half of a deep copy.
  virtual Ref<CompanionObject> new_empty() const = 0;
  // Makes this freshly made object a deep copy of `original` (of the same class); values inside go
  // through `context`. Called after the copy is registered with the context, so cycles resolve to it.
  virtual void copy_contents(const CompanionObject& original, KorvoCopyContext& context) = 0;
};

// Releasing a value releases the objects inside it, and theirs in turn: a long chain of nested containers
// would recurse once per level. Containers release their values through these; beyond a fixed depth the
// values are set aside and released one after another by the outermost release.
void release_value(Variant& v) noexcept;
void release_values(std::vector<Variant>& values) noexcept;

}  // namespace lorvane::companion
