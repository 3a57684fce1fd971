/*
 * Merges and unmerges blocks of cells and fills a source block along one direction. Merges live in
 * the sheet's merges list, and merge_block removes the ones it meets before adding its own.
 * auto_fill treats each row or column of the source separately, either continuing a numeric series
 * or repeating the source cells through copy_cell. It checks locked cells and calls changed
 * itself; the merge functions do neither, so that is left to their callers.
 */
#include "host/range_ops.h"

#include <algorithm>
#include <cmath>

#include "host/host_error.h"
#include "host/sheet_engine.h"
#include "host/value_entry.h"
#include "runtime/convert.h"

namespace lorvane::host {

// A merge that r touches only partly is dropped whole. Cell contents and styles are not altered.
void unmerge(SheetModel& sheet, const Rect& r) {
  auto& m = sheet.merges;
  m.erase(std::remove_if(m.begin(), m.end(), [&](const Rect& x) { return intersect(x, r).has_value(); }),
          m.end());
}

void merge_block(SheetModel& sheet, const Rect& r) {
  // A single cell is no merge, so nothing happens, not even to a merge already there.
  if (r.cells() < 2) return;
  if (r.cells() > 100'000'000) raise_method_failed(u"Merge");
  Rect box = r;
  // A merge that overlaps the block is taken into it, as the application widens the selection.
  for (const Rect& x : sheet.merges)
    if (intersect(x, box)) box = bounding(box, x);
  unmerge(sheet, box);
  // Only the top-left value survives.
  std::vector<std::pair<int32_t, int32_t>> drop;
  // The walk hands out const cells, so positions are gathered here and cleared afterwards through
  // find. Clearing removes value and formula but keeps the style.
  sheet.cells.for_each(box, [&](int32_t row, const Cell& c) {
    if ((row != box.r1 || c.col != box.c1) && c.has_content()) drop.emplace_back(row, c.col);
  });
  for (auto [row, col] : drop) {
    Cell* c = sheet.cells.find(row, col);
    c->value.clear();
    c->formula.reset();
  }
  sheet.merges.push_back(box);
}

Rect merge_area(const SheetModel& sheet, int32_t row, int32_t col) {
  for (const Rect& x : sheet.merges)
    if (x.contains(row, col)) return x;
  return Rect{row, col, row, col};
}

namespace {

// Copies one cell's content (formulas moved by the distance) and/or format.
void copy_cell(SheetModel& s, int32_t sr, int32_t sc, int32_t dr, int32_t dc, bool values, bool formats) {
  const Cell* src = s.cells.find(sr, sc);
  // A source cell with no record of its own still has a style to copy, the background one.
  uint32_t style = src ? src->style : s.cells.background_style(sr, sc);
  if (values) {
    if (src && src->formula) {
      // Going through R1C1 text moves relative references by the distance: =A1 in B1 reads as
      // =RC[-1], which entered in B2 means =A2.
      String rel = read_formula(s, sr, sc, true);
      enter_formula(s, dr, dc, Variant(rel), true);
    } else if (src && src->has_content()) {
      Cell& d = s.cells.touch(dr, dc);
      d.formula.reset();
      d.value = src->value;
      d.apostrophe = src->apostrophe;
    } else if (Cell* d = s.cells.find(dr, dc)) {
      d->value.clear();
      d->formula.reset();
    }
  }
  // A missing destination cell is created only if its style would differ, so filling plain cells
  // over plain cells adds no records.
  if (formats && (s.cells.find(dr, dc) || style != s.cells.background_style(dr, dc)))
    s.cells.touch(dr, dc).style = style;
}

}  // namespace

void auto_fill(SheetModel& s, const Rect& src, const Rect& dst, int32_t type) {
  if (!dst.contains(src) || dst == src) raise_method_failed(u"AutoFill");
  // Equal columns mean a vertical fill, equal rows a horizontal one. Both cannot hold, since that
  // would make dst equal to src, which was refused above.
  bool vertical = dst.c1 == src.c1 && dst.c2 == src.c2;
  bool horizontal = dst.r1 == src.r1 && dst.r2 == src.r2;
  if (!vertical && !horizontal) raise_method_failed(u"AutoFill");
  if (type != 0 && type != 1 && type != 2 && type != 3 && type != 4 && type != 9 && type != 10)
    raise_method_failed(u"AutoFill");
  if (dst.cells() > 10'000'000) raise_method_failed(u"AutoFill");
  check_unlocked(s, dst);
  const bool forward = vertical ? dst.r2 > src.r2 : dst.c2 > src.c2;
  const int32_t len = static_cast<int32_t>(vertical ? src.rows() : src.cols());
  const int32_t lines = static_cast<int32_t>(vertical ? src.cols() : src.rows());
  const int32_t span = static_cast<int32_t>(vertical ? dst.rows() : dst.cols());
  for (int32_t line = 0; line < lines; ++line) {
    // When filling up from rows 5 and 6, k = 0 is row 6, k = 1 is row 5 and k = 2 is row 4, the
    // first new cell.
    auto pos = [&](int32_t k) {  // k-th cell along the fill direction, counting from the source start
      int32_t start = vertical ? (forward ? src.r1 : src.r2) : (forward ? src.c1 : src.c2);
      int32_t along = forward ? start + k : start - k;
      return vertical ? std::pair{along, src.c1 + line} : std::pair{src.r1 + line, along};
    };
    // A numeric series (types 0 with two or more numbers, 2, 9, 10) extends the source's trend.
    std::vector<double> nums;
    // One blank, text or formula cell turns the series off for this line. While numeric holds,
    // nums has exactly len entries, which the indexing below relies on.
    bool numeric = true;
    for (int32_t k = 0; k < len; ++k) {
      auto [r, c] = pos(k);
      const Cell* cell = s.cells.find(r, c);
      if (cell && !cell->formula && cell->value.is(VarType::Double))
        nums.push_back(cell->value.double_value());
      else
        numeric = false;
    }
    bool series = numeric && (type == 2 || type == 9 || type == 10 || (type == 0 && len >= 2));
    double step = 1, ratio = 1;
    if (series && len >= 2) {
      double n = len, sx = 0, sy = 0, sxy = 0, sxx = 0;
      for (int32_t k = 0; k < len; ++k) sx += k, sy += nums[k], sxy += k * nums[k], sxx += double(k) * k;
      // Least-squares slope over the points (k, nums[k]). For 1, 3, 5 the sums are 3, 9, 13 and 5,
      // giving (39 - 27) / (15 - 9) = 2. With two or more points the divisor is not zero.
      step = (n * sxy - sx * sy) / (n * sxx - sx * sx);
      // The ratio comes from the first two numbers only; a leading zero leaves it at 1 and avoids
      // the division.
      if (type == 10 && nums[0] != 0) ratio = nums[1] / nums[0];
    }
    for (int32_t k = len; k < span; ++k) {
      // The modulo repeats the source pattern: with three source cells, k = 4 copies from cell 1.
      auto [sr, sc] = pos(k % len);
      auto [dr, dc] = pos(k);
      bool formats = type != 4;
      bool values = type != 3;
      if (series && values) {
        double v;
        // For 2, 4 the ratio is 2, and k = 2 gives 4 * 2^1 = 8.
        if (type == 10)
          v = nums[len - 1] * std::pow(ratio, k - len + 1);
        else if (len >= 2)
          v = nums[0] + step * k;
        else
          v = nums[0] + k;
        // Copies the format alone, because the computed value is written directly below.
        copy_cell(s, sr, sc, dr, dc, false, formats);
        Cell& d = s.cells.touch(dr, dc);
        d.formula.reset();
        d.value = cell_number(Variant(v));  // a series that outgrows a double ends in #NUM!
      } else {
        copy_cell(s, sr, sc, dr, dc, values, formats);
      }
    }
  }
  changed(s);
}

}  // namespace lorvane::host
