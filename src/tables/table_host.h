// The host calls the table classes make over and over: geometry of blocks and cells of a worksheet.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/variant.h"
#include "ranges/host_calls.h"
#include "runtime/convert.h"

namespace lorvane::tables {

using ranges::column_count;
using ranges::count_of;
using ranges::item;
using ranges::row_count;

inline int32_t row_of(const Variant& block) {
  return runtime::to_long(get(block, u"Row"));
}
inline int32_t column_of(const Variant& block) {
  return runtime::to_long(get(block, u"Column"));
}

// Cell (r, c) of a worksheet, absolute and 1-based.
inline Variant sheet_cell(const Variant& sh, int32_t r, int32_t c) {
  return get(sh, u"Cells", {r, c});
}
// The block of nr rows and nc columns whose first cell is (r, c).
inline Variant sheet_block(const Variant& sh, int32_t r, int32_t c, int32_t nr, int32_t nc) {
  return get(sheet_cell(sh, r, c), u"Resize", {nr, nc});
}
inline int32_t sheet_row_count(const Variant& sh) {
  return count_of(get(sh, u"Rows"));
}
inline int32_t sheet_column_count(const Variant& sh) {
  return count_of(get(sh, u"Columns"));
}

// A block is valid when the host can tell its number of areas and it has at least one; an empty
// reference or a block whose cells were deleted is not.
inline bool is_valid_block(const Variant& block) noexcept {
  try {
    return count_of(get(block, u"Areas")) >= 1;
  } catch (const AutomationError&) {
    return false;
  }
}

// A numeric value (or a text that reads as a number) equal to its own integer part.
inline bool is_integral_number(const Variant& v) {
  if (v.is_array() || v.is_object() || !runtime::is_numeric(v)) return false;
  try {
    double d = runtime::to_double(v);
    return std::isfinite(d) && d == std::trunc(d);
  } catch (const AutomationError&) {
    return false;
  }
}

// Row and column arithmetic is done wide; a result beyond 32 bits is clamped, which still lies outside every
// sheet, so the host refuses it as it refuses any other cell beyond the sheet.
inline int32_t clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

inline bool holds_object(const Variant& v) {
  return v.is_object() && v.object() != nullptr;
}

}  // namespace lorvane::tables
