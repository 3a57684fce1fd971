// The companion's universal value (class "korvo") as read_range and write_range use it: a scalar or a
// 1-based list, reached late-bound by the companion's member names.
#pragma once

#include <cstdint>

#include "lorvane/variant.h"

namespace lorvane::ranges {

class CompanionValue {
 public:
  // A new companion value: an empty list.
  static CompanionValue create();
  // A new list holding the elements of a one-dimensional array, in one call of the companion's utility.
  static CompanionValue list_of(const Variant& values);
  explicit CompanionValue(Variant object) : object_(std::move(object)) {}

  const Variant& object() const noexcept { return object_; }
  bool is_list() const;
  bool is_scalar() const;
  Variant scalar() const;
  void set_scalar(const Variant& v) const;
  // Makes it an empty list.
  void reset_to_list() const;
  bool has(int32_t i) const;
  Variant element(int32_t i) const;
  void set_element(int32_t i, const Variant& v) const;
  void append(const Variant& v) const;
  int32_t size() const;
  void set_size(int32_t n) const;

 private:
  Variant object_;
};

// True when the value is a companion value object (its type name is "korvo").
bool is_companion_value(const Variant& v);

}  // namespace lorvane::ranges
