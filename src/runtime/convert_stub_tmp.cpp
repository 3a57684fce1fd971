#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::runtime {
// Temporary: element coercion of typed arrays until the conversion module lands.
Variant coerce(const Variant& v, VarType type) {
  if (v.type() == type && !v.is_array()) return v;
  raise_runtime_error(kTypeMismatch);
}
}  // namespace lorvane::runtime
