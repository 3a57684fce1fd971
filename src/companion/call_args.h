// Reading late-bound arguments the way every companion member does.
#pragma once

#include <cstdint>

#include "lorvane/variant.h"
#include "runtime/convert.h"

namespace lorvane::companion {

inline bool to_flag(const Variant& v) {
  return runtime::to_boolean(v);
}
inline int32_t to_position(const Variant& v) {
  return v.is(VarType::Long) ? v.long_value() : runtime::to_long(v);
}

}  // namespace lorvane::companion
