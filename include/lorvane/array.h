// Automation arrays: an element type, one or more dimensions with any lower bounds, and a fixed-size flag.
// Elements are stored with the first index varying fastest, as the runtime stores them, so a preserving
// resize of the last dimension keeps every element in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "lorvane/variant.h"

namespace lorvane {

struct ArrayBound {
  int32_t lower = 0;
  int32_t upper = -1;  // upper < lower: the dimension is empty
  int64_t count() const noexcept { return upper >= lower ? int64_t(upper) - lower + 1 : 0; }
  friend bool operator==(ArrayBound, ArrayBound) = default;
};

// A handle with value semantics: copies share the elements until one of them changes (copy on write).
class Array {
 public:
  // An unallocated dynamic array of Variants (no dimensions), as `Dim a()` gives.
  Array() noexcept = default;
  // An unallocated dynamic array of the given element type.
  explicit Array(VarType element_type);
  // An allocated array; elements start as the element type's neutral value (Empty, 0, "", Nothing).
  Array(VarType element_type, std::span<const ArrayBound> bounds);
  Array(VarType element_type, std::initializer_list<ArrayBound> bounds)
      : Array(element_type, std::span<const ArrayBound>(bounds.begin(), bounds.size())) {}
  // One dimension lower..upper.
  static Array vector(VarType element_type, int32_t lower, int32_t upper);
  // Two dimensions.
  static Array matrix(VarType element_type, int32_t lower1, int32_t upper1, int32_t lower2, int32_t upper2);
  // A one-dimensional Variant array lower.. holding the given values (as Array() of the runtime, lower 0).
  static Array of(std::initializer_list<Variant> values, int32_t lower = 0);

  Array(const Array& other) noexcept;
  Array(Array&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  Array& operator=(const Array& other) noexcept;
  Array& operator=(Array&& other) noexcept;
  ~Array();

  VarType element_type() const noexcept;
  // Number of dimensions; 0 for an unallocated dynamic array.
  int dims() const noexcept;
  bool allocated() const noexcept { return dims() > 0; }
  // LBound / UBound (dimension counted from 1); raise "Subscript out of range" (9) for a bad dimension.
  int32_t lbound(int dim = 1) const;
  int32_t ubound(int dim = 1) const;
  ArrayBound bound(int dim) const;
  std::vector<ArrayBound> bounds() const;
  // Total number of elements.
  size_t size() const noexcept;

  bool fixed() const noexcept;
  void set_fixed(bool fixed);

  // Element access by subscripts (one per dimension); raises 9 when a subscript is out of range or the
  // number of subscripts does not match the dimensions.
  const Variant& at(std::span<const int32_t> subscripts) const;
  const Variant& at(std::initializer_list<int32_t> subscripts) const {
    return at(std::span<const int32_t>(subscripts.begin(), subscripts.size()));
  }
  const Variant& operator()(int32_t i) const { return at({i}); }
  const Variant& operator()(int32_t i, int32_t j) const { return at({i, j}); }
  // Stores a value; a typed array converts it to its element type first (raising 13 when it cannot).
  void put(std::span<const int32_t> subscripts, const Variant& value);
  void put(std::initializer_list<int32_t> subscripts, const Variant& value) {
    put(std::span<const int32_t>(subscripts.begin(), subscripts.size()), value);
  }
  // Direct reference to an element of a Variant array (for by-reference arguments such as a(i)).
  // For typed arrays the caller must store a value of the element type.
  Variant& ref(std::span<const int32_t> subscripts);
  Variant& ref(std::initializer_list<int32_t> subscripts) {
    return ref(std::span<const int32_t>(subscripts.begin(), subscripts.size()));
  }

  // Linear access in storage order (first subscript fastest).
  const Variant* data() const noexcept;
  Variant* mutable_data();
  const Variant& linear(size_t index) const { return data()[index]; }

  // ReDim: new bounds, contents dropped. Raises 10 for a fixed array.
  void redim(std::span<const ArrayBound> bounds);
  void redim(std::initializer_list<ArrayBound> bounds) {
    redim(std::span<const ArrayBound>(bounds.begin(), bounds.size()));
  }
  // ReDim Preserve: only the last dimension may change (its upper bound, and its lower bound, which shifts
  // the subscripts of the kept elements) and the number of dimensions must stay (9 otherwise); an
  // unallocated array takes the bounds. Raises 10 for a fixed array.
  void redim_preserve(std::span<const ArrayBound> bounds);
  void redim_preserve(std::initializer_list<ArrayBound> bounds) {
    redim_preserve(std::span<const ArrayBound>(bounds.begin(), bounds.size()));
  }
  // Erase: a fixed array keeps its shape and gets neutral elements; a dynamic one becomes unallocated.
  void erase();

  // A deep copy that shares nothing with this array (objects are shared references as always).
  Array clone() const;

  friend bool same(const Array& a, const Array& b) noexcept;
  // True when both are the same array: one shares the other's elements, and neither has changed since
  // (a change to an array whose elements are shared gives it elements of its own).
  bool shares_elements(const Array& other) const noexcept { return rep_ == other.rep_; }

 private:
  friend class Variant;
  explicit Array(detail::ArrayRep* rep) noexcept : rep_(rep) {}
  void detach();
  detail::ArrayRep* rep_ = nullptr;
};

// The neutral value of an element type: Empty for Variant, 0 for numbers, "" for String, Nothing for Object.
Variant neutral_value(VarType element_type);

}  // namespace lorvane
