// Small owners and readers for the C interface's values, so tests state what they check.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lorvane/lorvane.h"

namespace lorvane::capi::testing {

// Owns its variant: the destructor clears it, and copying is deleted so that two owners can't
// clear the same contents. Taking the address gives the inner variant, which is what the C calls
// expect.
struct CVariant {
  lorvane_variant v;
  CVariant() { lorvane_variant_init(&v); }
  CVariant(const CVariant&) = delete;
  ~CVariant() { lorvane_variant_clear(&v); }
  lorvane_variant* operator&() { return &v; }
};

inline std::string text(lorvane_string s) {
  // The first call only asks for the length; the second is given one byte more for the closing
  // zero.
  std::string out(lorvane_string_to_utf8(s, nullptr, 0), '\0');
  lorvane_string_to_utf8(s, out.data(), out.size() + 1);
  return out;
}

struct ErrorRecord {
  int32_t number = 0;
  std::string source, description;
};

// Copies the texts before the error is cleared, so the record outlives the library's strings. With
// no error to report, the number stays 0.
inline ErrorRecord last_error() {
  lorvane_error e;
  ErrorRecord r;
  if (lorvane_last_error(&e) == LORVANE_OK) {
    r.number = e.number;
    r.source = text(e.source);
    r.description = text(e.description);
  }
  lorvane_error_clear(&e);
  return r;
}

// An object handle released at the end of the scope.
struct Handle {
  lorvane_object* p = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  ~Handle() { lorvane_object_release(p); }
  // Hands out the slot without releasing what it holds, so a handle should be filled only once.
  lorvane_object** operator&() { return &p; }
  operator lorvane_object*() const { return p; }
};

inline lorvane_variant long_value(int32_t x) {
  lorvane_variant v;
  lorvane_variant_init(&v);
  lorvane_variant_set_long(&v, x);
  return v;
}

// A one-dimensional 1-based array of texts, as a coordinate vector.
inline lorvane_safearray* text_array(std::vector<std::string> items,
                                     lorvane_vartype vt = LORVANE_VT_VARIANT) {
  lorvane_array_bound b{1, int32_t(items.size())};
  lorvane_safearray* a = nullptr;
  EXPECT_EQ(lorvane_safearray_create(vt, 1, &b, &a), LORVANE_OK);
  for (int32_t i = 1; i <= int32_t(items.size()); ++i) {
    CVariant s;
    lorvane_variant_set_utf8(&s, items[size_t(i - 1)].c_str());
    // What the element pointer must point to depends on the array's type: a whole variant, or just
    // the string inside it.
    if (vt == LORVANE_VT_VARIANT)
      EXPECT_EQ(lorvane_safearray_put_element(a, &i, &s.v), LORVANE_OK);
    else
      EXPECT_EQ(lorvane_safearray_put_element(a, &i, &s.v.value.string), LORVANE_OK);
  }
  return a;
}

// The variant takes the same pointer, not a copy, so only one of the two may be freed.
inline lorvane_variant array_value(lorvane_safearray* a) {
  lorvane_variant v;
  lorvane_variant_init(&v);
  v.vt = LORVANE_VT_ARRAY | lorvane_safearray_element_type(a);
  v.value.array = a;
  return v;
}

}  // namespace lorvane::capi::testing
