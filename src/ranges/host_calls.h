// The few host calls rm_utils makes over and over, in one place.
#pragma once

#include <cstdint>

#include "lorvane/dispatch.h"
#include "lorvane/variant.h"
#include "runtime/convert.h"

namespace lorvane::ranges {

inline Variant item(const Variant& collection, int32_t i) {
  return call(collection, u"Item", {i});
}
inline int32_t count_of(const Variant& collection) {
  return runtime::to_long(get(collection, u"Count"));
}
inline Variant areas_of(const Variant& range) {
  return get(range, u"Areas");
}
inline int32_t row_count(const Variant& range) {
  return count_of(get(range, u"Rows"));
}
inline int32_t column_count(const Variant& range) {
  return count_of(get(range, u"Columns"));
}
// Cell (r, c) of a range, 1-based, relative to its top-left cell.
inline Variant cell_at(const Variant& range, int32_t r, int32_t c) {
  return call(get(range, u"Cells"), u"Item", {r, c});
}

}  // namespace lorvane::ranges
