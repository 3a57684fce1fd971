// riuSize, riuSetSize, riuMultiFind and riuFindNE.
#include <algorithm>
#include <optional>

#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "tables/column_blocks.h"
#include "tables/range_iterator_utils.h"
#include "tables/table_host.h"

namespace lorvane::tables {

namespace {

constexpr int32_t xlShiftUp = -4162;
constexpr int32_t xlShiftDown = -4121;
constexpr int32_t xlFillFormats = 3;

// Same value type (the runtime's VarType) and equal value; texts compare case-sensitively.
bool equal_typed(const Variant& a, const Variant& b) {
  // Null equals nothing here, not even another Null, and a Long 5 differs from a Double 5 because
  // their type codes differ.
  if (a.var_type_code() != b.var_type_code() || a.is_null()) return false;
  return same(a, b);
}

}  // namespace

int32_t RangeIteratorUtils::riuSize(RangeIterator& r, int32_t st) {
  const int32_t p = r.pos(), first = r.pos0(), last = r.pos9();
  // An empty table has its last row just above its first, so n is 0 and any position counts as
  // before or after it. For rows 5 to 9 and position 7, n is 5, and both the upper and the lower
  // count are 2, or 3 with the current row included.
  const int32_t n = last - first + 1;
  const bool before = p<first, after = p> last;
  switch (st) {
    case riuTableS:
      return n;
    case riuUpperS:
      return before ? 0 : after ? n : p - first;
    case riuUpperInclS:
      return before ? 0 : after ? n : p - first + 1;
    case riuLowerS:
      return before ? n : after ? 0 : last - p;
    case riuLowerInclS:
      return before ? n : after ? 0 : last - p + 1;
    default:
      return 0;
  }
}

void RangeIteratorUtils::riuSetSize(RangeIterator& r, int32_t& new_size, int32_t min_colcount,
                                    bool copy_format) {
  // The caller's variable changes too: a negative size comes back as 0.
  if (new_size < 0) new_size = 0;
  const int32_t first = r.pos0(), last = r.pos9();
  const int64_t d = int64_t(new_size) - (int64_t(last) - first + 1);
  if (d == 0) return;
  const Variant table = r.refrn();
  const Variant sh = r.refsh();
  const int32_t col = column_of(table), width = column_count(table);
  const bool whole_rows = min_colcount < 0;
  int32_t w = width;
  // The shifted block is at least as wide as the table; a wider request stops at the sheet's last
  // column.
  if (!whole_rows)
    w = std::max<int32_t>(width, std::min<int32_t>(min_colcount, sheet_column_count(sh) - col + 1));
  auto block = [&](int32_t row, int32_t rows) {
    Variant b = sheet_block(sh, row, col, rows, w);
    return whole_rows ? get(b, u"EntireRow") : b;
  };
  if (d < 0) {
    // Rows are taken from the bottom: with rows 5 to 9 and a new size of 3, d is -2 and rows 8 and
    // 9 go.
    call(block(int32_t(last + d + 1), int32_t(-d)), u"Delete", {xlShiftUp});
    return;
  }
  call(block(last + 1, int32_t(d)), u"Insert", {xlShiftDown});
  if (copy_format) {
    // Formats only, from the row above the new rows: the last data row, or the top edge of an empty table.
    Variant source = sheet_block(sh, last, col, 1, width);
    // The target begins with the source row itself, hence d + 1 rows.
    call(source, u"AutoFill", {sheet_block(sh, last, col, int32_t(d) + 1, width), xlFillFormats});
  }
}

RangeIterator& RangeIteratorUtils::riuMultiFind(riuKey& k, RangeIterator& r, int32_t from_pos, int32_t to_pos,
                                                bool wildcards) {
  r.set_pos(from_pos);
  const int32_t n = k.size();
  int32_t i = 1, moved_by = 0;
  std::optional<int32_t> last_row;
  // Each key searches on from the current row, which must itself count as a candidate. A key that
  // moves the position is noted in moved_by; once i comes round to it again without another move,
  // the row satisfies them all. If key 1 stops at row 5 and key 2 at row 8, key 1 is tried again
  // from row 8.
  while (true) {
    Ref<riuKey> key = k.el(i);
    const Variant& column = key->xColumn();
    if (is_integral_number(column)) {
      r.findi(key->xValue(), runtime::to_long(column), r.pos(), to_pos, wildcards);
    } else {
      r.find(key->xValue(), runtime::to_text(column), r.pos(), to_pos, wildcards);
    }
    if (r.is_end()) break;
    const int32_t row = r.pos();
    if (last_row && *last_row == row) {
      i = i % n + 1;
      if (i == moved_by) break;  // every key holds on this row
    } else {
      last_row = row;
      moved_by = i;
    }
  }
  return r;
}

RangeIterator& RangeIteratorUtils::riuFindNE(const Variant& v, const Variant& field, RangeIterator& r,
                                             int32_t from_pos, int32_t to_pos) {
  const int32_t first = r.pos0(), last = r.pos9();
  // Zero stands for the table's own edge, and a start above the table or an end below it is pulled
  // in.
  if (from_pos == 0 || from_pos < first) from_pos = first;
  if (to_pos == 0 || to_pos > last) to_pos = last;
  const int32_t index =
      is_integral_number(field) ? runtime::to_long(field) : r.field_index(runtime::to_text(field));
  if (to_pos < from_pos) {
    r.to_end();
    return r;
  }
  const int32_t row = scan_column(r.refsh(), r.column_of_field(index), from_pos, to_pos,
                                  [&](int32_t, const Variant& cell) { return !equal_typed(cell, v); });
  if (row > 0) {
    r.set_pos(row);
  } else {
    r.to_end();
  }
  return r;
}

}  // namespace lorvane::tables
