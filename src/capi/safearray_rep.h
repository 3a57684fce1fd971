// The storage of a C safe array: the element type, the bounds (first dimension first), a lock count and
// the elements in one block, first subscript varying fastest. Zero bytes are every element type's
// neutral value (Empty, 0, NULL string, NULL object).
#pragma once

#include <cstddef>
#include <vector>

#include "lorvane/lorvane.h"

struct lorvane_safearray {
  lorvane_vartype vt = LORVANE_VT_VARIANT;
  uint32_t element_size = 0;
  uint32_t locks = 0;
  bool fixed = false;  // a fixed-size array of the runtime (cannot be resized or erased)
  std::vector<lorvane_array_bound> bounds;
  size_t count = 0;
  unsigned char* data = nullptr;
  // Changes whenever the elements may have changed (a put, a lock for direct access); unique across
  // arrays, so that an array made at the address of a freed one never has the freed one's version.
  uint64_t version = 0;
};

namespace lorvane::capi {

// The element size of an element type; 0 for a type that cannot be an element.
uint32_t element_size_of(lorvane_vartype vt) noexcept;
// A new array with zeroed elements; throws StatusError for bad arguments, std::bad_alloc.
lorvane_safearray* new_safearray(lorvane_vartype vt, const lorvane_array_bound* bounds, uint32_t dims);
// Frees the elements and the array (no lock check).
void free_safearray(lorvane_safearray* array) noexcept;
// Gives the array a new version (see lorvane_safearray::version).
void touch(lorvane_safearray* array) noexcept;
// Element storage ops: the element at p holds a value of type vt.
void clear_element(lorvane_vartype vt, void* p) noexcept;
// Copies src into the zeroed dst (strings copied, objects counted, variants deep-copied).
void copy_element(lorvane_vartype vt, void* dst, const void* src);

}  // namespace lorvane::capi
