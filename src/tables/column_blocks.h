// Reads the cells of one worksheet column top to bottom in growing blocks (16 rows, then five times the
// previous block, at most 2000), so that a search costs few host calls and never reads past its last row.
#pragma once

#include <cstdint>
#include <functional>

#include "lorvane/variant.h"

namespace lorvane::tables {

// Calls visit(row, value) for rows from..to of column `col` of `sh` until it returns true; returns the row
// it stopped at, or 0 when it never did. Host failures reach the caller.
int32_t scan_column(const Variant& sh, int32_t col, int32_t from, int32_t to,
                    const std::function<bool(int32_t row, const Variant& value)>& visit);

}  // namespace lorvane::tables
