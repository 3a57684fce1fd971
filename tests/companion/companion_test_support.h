// Helpers shared by the companion tests.
#pragma once

#include <gtest/gtest.h>

#include "companion/korvo_error.h"
#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/variant.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::companion::testing {

inline int32_t korvo_number(KorvoErrc c) {
  return korvo_error_number(c);
}

// A companion object created the way the library creates it (by class name, late-bound).
inline Variant make(StringView class_name) {
  return Variant(frame::create_companion(class_name).get());
}

inline Variant longs(std::initializer_list<int32_t> values) {
  Array a = Array::vector(VarType::Long, 1, static_cast<int32_t>(values.size()));
  int32_t i = 1;
  for (int32_t v : values) a.put({i++}, Variant(v));
  return Variant(std::move(a));
}

}  // namespace lorvane::companion::testing
