/*
 * Walks one column in blocks, fetching the values of each block with one read and passing them to
 * visit row by row until it returns true.
 */
#include "tables/column_blocks.h"

#include <algorithm>

#include "lorvane/array.h"
#include "tables/table_host.h"

namespace lorvane::tables {

namespace {
constexpr int64_t kFirstBlock = 16;
constexpr int64_t kGrowth = 5;
constexpr int64_t kLargestBlock = 2000;
}  // namespace

int32_t scan_column(const Variant& sh, int32_t col, int32_t from, int32_t to,
                    const std::function<bool(int32_t row, const Variant& value)>& visit) {
  // Held in 64 bits so that stepping past a last row near INT32_MAX cannot overflow.
  int64_t next = from;
  // When from is beyond to, the size is not positive and the loop never runs.
  int64_t size = std::min<int64_t>(kFirstBlock, int64_t(to) - from + 1);
  while (next <= to && size > 0) {
    Variant values = get(sheet_block(sh, int32_t(next), col, int32_t(size), 1), u"Value");
    // A block may also come back as a plain value, which the other branch visits as a single row.
    if (values.is_array()) {
      const Array& a = values.array();
      const int32_t lo = a.lbound(1);
      const int32_t lo2 = a.dims() > 1 ? a.lbound(2) : 0;
      for (int64_t k = 0; k < size; ++k) {
        const Variant& v = a.dims() > 1 ? a(lo + int32_t(k), lo2) : a(lo + int32_t(k));
        if (visit(int32_t(next + k), v)) return int32_t(next + k);
      }
    } else if (visit(int32_t(next), values)) {
      return int32_t(next);
    }
    next += size;
    // With rows 1 to 100 the blocks are 1-16, 17-96 and then min(400, 2000, 4) = 4 rows, 97-100.
    size = std::min({size * kGrowth, kLargestBlock, int64_t(to) - next + 1});
  }
  return 0;
}

}  // namespace lorvane::tables
