// What every class of the companion library shares: a deep copy that goes through a copy context, so
// that objects referenced from inside stay shared in the copy exactly as they were in the original.
#pragma once

#include "lorvane/object.h"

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

}  // namespace lorvane::companion
