// Format-only blocks of a cell store: large rectangles of cells that hold a format and nothing else,
// kept as column segments over bands of rows. Every operation here gives the answer the same cells
// would give if each had an entry of its own: a block is only a shorter way to write them down.
#include <algorithm>

#include "host/cell_store.h"

namespace lorvane::host {

namespace {

// Gives the position of column c or of the next cell after it, and end when the row stops before
// c.
std::vector<Cell>::const_iterator first_at_or_after(const std::vector<Cell>& v, int32_t c) {
  return std::lower_bound(v.begin(), v.end(), c, [](const Cell& cell, int32_t x) { return cell.col < x; });
}

}  // namespace

// A band runs to the row before the next key. On a grid of 100 rows with keys 1 and 5, the bands
// cover 1..4 and 5..100. `it` must point at a band of bands_, not at its end.
int32_t CellStore::band_end(std::map<int32_t, Band>::const_iterator it) const {
  auto next = std::next(it);
  return next == bands_.end() ? grid_.rows : next->first - 1;
}

const CellStore::Seg* CellStore::seg_at(int32_t r, int32_t c) const {
  auto it = bands_.upper_bound(r);
  if (it == bands_.begin()) return nullptr;
  const Band& band = std::prev(it)->second;
  // Finds the first segment starting after c and steps back one. With segments 2..4 and 8..9 and c
  // = 6, the step lands on 2..4, which ends before 6, so the answer is null.
  auto s =
      std::upper_bound(band.begin(), band.end(), c, [](int32_t x, const Seg& seg) { return x < seg.c1; });
  if (s == band.begin()) return nullptr;
  --s;
  return c <= s->c2 ? &*s : nullptr;
}

size_t CellStore::block_count() const noexcept {
  size_t n = 0;
  for (const auto& [r, band] : bands_) n += band.size();
  return n;
}

// Makes r the first row of a band without changing what any cell shows, since the new band copies
// the segments of the one it is cut from. Rows off the grid are ignored, so callers can pass r2 +
// 1 even when r2 is the last row.
void CellStore::split_band_at(int32_t r) {
  if (r < 1 || r > grid_.rows) return;
  // A non-empty bands_ starts at row 1. That is what makes std::prev(upper_bound(r)) valid here
  // and in the loops of the other methods.
  if (bands_.empty()) bands_.emplace(1, Band{});
  auto it = std::prev(bands_.upper_bound(r));
  if (it->first == r) return;
  bands_.emplace_hint(std::next(it), r, it->second);
}

void CellStore::split_by_row_styles(int32_t r1, int32_t r2) {
  split_band_at(r1);
  split_band_at(r2 + 1);
  const auto end = row_style_.end();
  // Splits at the start and just past the end of each run of adjacent rows with one style. If rows
  // 3, 4 and 6 have style 7, the splits fall at 3, 5, 6 and 7. Afterwards a band's first row tells
  // whether its other rows have a format, and which.
  for (auto it = row_style_.lower_bound(r1); it != end && it->first <= r2; ++it) {
    auto prev = it == row_style_.begin() ? end : std::prev(it);
    if (prev == end || prev->first != it->first - 1 || prev->second != it->second) split_band_at(it->first);
    auto next = std::next(it);
    if (next == end || next->first != it->first + 1 || next->second != it->second)
      split_band_at(it->first + 1);
  }
}

// Restores the shortest form after an edit: segments are joined inside each touched band first,
// because bands are then compared by their segment lists and equal content in different pieces
// would not match.
void CellStore::compact_bands(int32_t r1, int32_t r2) {
  if (bands_.empty()) return;
  for (auto b = std::prev(bands_.upper_bound(std::max(r1, 1))); b != bands_.end() && b->first <= r2; ++b) {
    Band& band = b->second;
    // Neighbouring segments of one format become one.
    size_t out = 0;
    // Works in place: `out` never passes i, so no segment is overwritten before it is read.
    for (size_t i = 0; i < band.size(); ++i) {
      if (out > 0 && band[out - 1].style == band[i].style && band[out - 1].c2 + 1 == band[i].c1)
        band[out - 1].c2 = band[i].c2;
      else
        band[out++] = band[i];
    }
    band.resize(out);
  }
  auto it = bands_.upper_bound(r1);
  if (it != bands_.begin()) --it;
  // Steps back one band further than the one holding r1, as the band above may have become equal
  // to it. The limit of r2 + 1 below does the same for the band that follows.
  if (it != bands_.begin()) --it;
  while (true) {
    auto next = std::next(it);
    if (next == bands_.end() || next->first > r2 + 1) break;
    if (next->second == it->second) {
      // `it` stays where it is after an erase, so a run of several equal bands collapses into the
      // first of them.
      bands_.erase(next);
      continue;
    }
    it = next;
  }
  // One band without segments says the same as no bands, and clearing it lets the callers' quick
  // bands_.empty() tests work again.
  if (bands_.size() == 1 && bands_.begin()->second.empty()) bands_.clear();
}

// The segment list helpers work on one band's vector.
struct BandOps {
  template <class SegT>
  static void push(std::vector<SegT>& out, int32_t c1, int32_t c2, uint32_t style) {
    // Segments have to arrive in column order; touching ones of the same style are joined as they
    // come.
    if (!out.empty() && out.back().style == style && out.back().c2 + 1 == c1)
      out.back().c2 = c2;
    else
      out.push_back(SegT{c1, c2, style});
  }

  // Adds segments over the columns of c1..c2 that no segment covers; fill(g1, g2, out) appends them.
  template <class SegT, class Fill>
  static void fill_gaps(std::vector<SegT>& band, int32_t c1, int32_t c2, Fill&& fill) {
    std::vector<SegT> out;
    out.reserve(band.size() + 4);
    // With segments 3..4 and 8..9 and the range 2..10, `next` starts at 2, so fill gets 2..2, then
    // 5..7, and 10..10 after the loop. Existing segments are kept as they are.
    int32_t next = c1;  // the first column of c1..c2 not yet covered
    for (const SegT& s : band) {
      if (s.c2 < c1) {
        out.push_back(s);
        continue;
      }
      if (s.c1 > c2) {
        if (next <= c2) fill(next, c2, out);
        // Marks the range as done, so later segments and the check after the loop do not fill the
        // same gap again.
        next = c2 + 1;
        out.push_back(s);
        continue;
      }
      if (s.c1 > next) fill(next, s.c1 - 1, out);
      out.push_back(s);
      next = std::max(next, s.c2 + 1);
    }
    if (next <= c2) fill(next, c2, out);
    band.swap(out);
  }

  template <class SegT>
  static void edit(std::vector<SegT>& band, int32_t c1, int32_t c2, StyleEdit& e) {
    std::vector<SegT> out;
    out.reserve(band.size() + 2);
    for (const SegT& s : band) {
      if (s.c2 < c1 || s.c1 > c2) {
        out.push_back(s);
        continue;
      }
      // A segment that crosses the border of the range is cut, and only the middle part is edited:
      // 2..9 with an edit on 4..6 becomes 2..3, 4..6 and 7..9. The outer parts keep their style;
      // joining equal neighbours is left to compact_bands.
      if (s.c1 < c1) out.push_back(SegT{s.c1, c1 - 1, s.style});
      out.push_back(SegT{std::max(s.c1, c1), std::min(s.c2, c2), e(s.style)});
      if (s.c2 > c2) out.push_back(SegT{c2 + 1, s.c2, s.style});
    }
    band.swap(out);
  }
};

void CellStore::apply_rows(int32_t r1, int32_t r2, StyleEdit& edit) {
  // Cells under a column format keep it and take the new format on top: where a row without a format
  // of its own crosses a formatted column, the cell gets the column's format first.
  if (!col_style_.empty()) {
    // Counts the rows that have no style yet, since a formatted row already hides the column
    // formats. Ten such rows and 30 formatted columns make 300 crossings, over the default limit
    // of 256, so blocks are used instead of entries.
    int64_t unstyled = int64_t(r2) - r1 + 1;
    for (auto it = row_style_.lower_bound(r1); it != row_style_.end() && it->first <= r2; ++it) --unstyled;
    if (unstyled * int64_t(col_style_.size()) <= direct_format_limit) {
      for (int32_t r = r1; r <= r2; ++r) {
        if (row_style_.count(r)) continue;
        // The crossings must be made before the rows get their style. Once a row has one, it wins
        // over the column, and the column's format could no longer be picked up by touch.
        for (auto& [c, s] : col_style_)
          if (!find(r, c)) touch(r, c);
      }
    } else if (unstyled > 0) {
      split_by_row_styles(r1, r2);
      for (auto it = std::prev(bands_.upper_bound(r1)); it != bands_.end() && it->first <= r2; ++it) {
        if (it->first < r1 || row_style_.count(it->first)) continue;
        // Only formatted columns are filled. The other columns stay gaps and show the row's new
        // style from its layer.
        BandOps::fill_gaps(it->second, 1, grid_.cols, [&](int32_t g1, int32_t g2, Band& out) {
          for (auto cs = col_style_.lower_bound(g1); cs != col_style_.end() && cs->first <= g2; ++cs)
            BandOps::push(out, cs->first, cs->first, cs->second);
        });
      }
    }
  }
  if (!bands_.empty()) {
    // Cutting at both ends keeps the edit from reaching rows above r1 or below r2 that share a
    // band with the range.
    split_band_at(r1);
    split_band_at(r2 + 1);
    for (auto it = std::prev(bands_.upper_bound(r1)); it != bands_.end() && it->first <= r2; ++it)
      if (it->first >= r1)
        for (Seg& seg : it->second) seg.style = edit(seg.style);
  }
  // Rows in order, each found or added next to the previous one.
  auto rs = row_style_.lower_bound(r1);
  for (int32_t r = r1; r <= r2; ++r) {
    if (rs != row_style_.end() && rs->first == r) {
      rs->second = edit(rs->second);
      ++rs;
    } else {
      // A row without a style showed the sheet's, so the edit starts from that. `rs` is the next
      // styled row and thus the right hint for the insertion.
      row_style_.emplace_hint(rs, r, edit(sheet_style_));
    }
  }
  // Also reaches the crossings touched above, which is how the new format comes on top of the
  // column's.
  for (auto it = rows_.lower_bound(r1); it != rows_.end() && it->first <= r2; ++it)
    for (auto& cell : it->second.cells) cell.style = edit(cell.style);
  compact_bands(r1, r2);
}

// Rows win over columns, so a column format alone would not show in formatted rows. Those
// crossings become entries or segments in the row's style first, and the edit then applies to them
// as well.
void CellStore::apply_cols(int32_t c1, int32_t c2, StyleEdit& edit) {
  // Where a formatted row crosses the columns, the cell gets the row's format first.
  if (!row_style_.empty()) {
    if (int64_t(row_style_.size()) * (int64_t(c2) - c1 + 1) <= direct_format_limit) {
      for (int32_t c = c1; c <= c2; ++c)
        for (auto& [r, s] : row_style_)
          if (!find(r, c)) touch(r, c);
    } else {
      // After the split each band has one row style or none, so looking up its first row is
      // enough.
      split_by_row_styles(1, grid_.rows);
      for (auto it = bands_.begin(); it != bands_.end(); ++it) {
        auto rs = row_style_.find(it->first);
        if (rs == row_style_.end()) continue;
        const uint32_t style = rs->second;
        BandOps::fill_gaps(it->second, c1, c2,
                           [&](int32_t g1, int32_t g2, Band& out) { BandOps::push(out, g1, g2, style); });
      }
    }
  }
  for (auto& [r, band] : bands_) BandOps::edit(band, c1, c2, edit);
  for (int32_t c = c1; c <= c2; ++c) {
    auto cs = col_style_.find(c);
    if (cs == col_style_.end())
      col_style_[c] = edit(sheet_style_);
    else
      cs->second = edit(cs->second);
  }
  for (auto& [r, row] : rows_) {
    auto& cells = row.cells;
    for (auto c = std::lower_bound(cells.begin(), cells.end(), c1,
                                   [](const Cell&cell, int32_t x) { return cell.col < x; });
         c != cells.end() && c->col <= c2; ++c)
      c->style = edit(c->style);
  }
  compact_bands(1, grid_.rows);
}

// Leaves the row, column and sheet layers alone: the result lives in segments and in entries that
// already exist. The edit runs once per segment piece instead of once per cell.
void CellStore::apply_block(const Rect& rect, StyleEdit& edit) {
  // Every cell of the block without an entry or a block of its own gets one in the format it shows, as
  // the cell-by-cell way does, then the whole block takes the edit.
  split_by_row_styles(rect.r1, rect.r2);
  for (auto it = std::prev(bands_.upper_bound(rect.r1)); it != bands_.end() && it->first <= rect.r2; ++it) {
    if (it->first < rect.r1) continue;
    auto rs = row_style_.find(it->first);
    if (rs != row_style_.end()) {
      const uint32_t style = rs->second;
      BandOps::fill_gaps(it->second, rect.c1, rect.c2,
                         [&](int32_t g1, int32_t g2, Band& out) { BandOps::push(out, g1, g2, style); });
    } else {
      BandOps::fill_gaps(it->second, rect.c1, rect.c2, [&](int32_t g1, int32_t g2, Band& out) {
        // Cuts the gap at formatted columns. For a gap 2..6 with column 4 formatted, the pieces
        // are 2..3 in the sheet's style, 4 in the column's and 5..6 in the sheet's again.
        int32_t at = g1;
        for (auto cs = col_style_.lower_bound(g1); cs != col_style_.end() && cs->first <= g2; ++cs) {
          if (cs->first > at) BandOps::push(out, at, cs->first - 1, sheet_style_);
          BandOps::push(out, cs->first, cs->first, cs->second);
          at = cs->first + 1;
        }
        if (at <= g2) BandOps::push(out, at, g2, sheet_style_);
      });
    }
    // After the filling, segments cover c1..c2 without gaps in this band, so the edit reaches each
    // column.
    BandOps::edit(it->second, rect.c1, rect.c2, edit);
  }
  // An entry hides the block beneath it, so entries have to take the edit themselves.
  for (auto it = rows_.lower_bound(rect.r1); it != rows_.end() && it->first <= rect.r2; ++it) {
    auto& cells = it->second.cells;
    for (auto c = std::lower_bound(cells.begin(), cells.end(), rect.c1,
                                   [](const Cell&cell, int32_t x) { return cell.col < x; });
         c != cells.end() && c->col <= rect.c2; ++c)
      c->style = edit(c->style);
  }
  compact_bands(rect.r1, rect.r2);
}

// Writes segments out as entries for rows r1..r2. An existing entry wins and keeps its content and
// style; just the columns without one get a new cell in the segment's style. `segs` must be
// ordered and must not be empty of columns, or rows without cells would be created.
void CellStore::materialize(int32_t r1, int32_t r2, const Band& segs) {
  int64_t width = 0;
  for (const Seg& s : segs) width += int64_t(s.c2) - s.c1 + 1;
  for (int32_t r = r1; r <= r2; ++r) {
    auto& cells = row_for_write(r).cells;
    // Most rows of a rendered sheet already hold every cell: nothing to add then.
    int64_t present = 0;
    {
      size_t i = 0;
      for (const Seg& s : segs) {
        while (i < cells.size() && cells[i].col < s.c1) ++i;
        while (i < cells.size() && cells[i].col <= s.c2) ++i, ++present;
      }
    }
    if (present == width) continue;
    // Merges into a new vector in one pass, since inserting cells singly would shift the rest of
    // the row each time. Cells at 2 and 5 with a segment 4..6 give width 3 and present 1, hence
    // two new cells and the row 2, 4, 5, 6.
    std::vector<Cell> out;
    out.reserve(cells.size() + static_cast<size_t>(width - present));
    size_t i = 0;
    for (const Seg& s : segs) {
      for (int32_t c = s.c1; c <= s.c2; ++c) {
        while (i < cells.size() && cells[i].col < c) out.push_back(std::move(cells[i++]));
        if (i < cells.size() && cells[i].col == c) {
          out.push_back(std::move(cells[i++]));
          continue;
        }
        Cell& fresh = out.emplace_back();
        fresh.col = c;
        fresh.style = s.style;
      }
    }
    while (i < cells.size()) out.push_back(std::move(cells[i++]));
    cells.swap(out);
  }
}

void CellStore::flatten() {
  if (bands_.empty()) return;
  std::map<int32_t, Band> bands;
  // The blocks are taken out of bands_ first. The last row is worked out by hand below because
  // band_end measures against bands_, and these iterators belong to the local map.
  bands.swap(bands_);
  for (auto it = bands.begin(); it != bands.end(); ++it) {
    if (it->second.empty()) continue;
    auto next = std::next(it);
    materialize(it->first, next == bands.end() ? grid_.rows : next->first - 1, it->second);
  }
}

void CellStore::flatten(const Rect& area) {
  if (bands_.empty()) return;
  split_band_at(area.r1);
  split_band_at(area.r2 + 1);
  // The splits above made area.r1 a key, so find hits it exactly and the bands visited lie wholly
  // within the area's rows. This needs area.r1 to be on the grid.
  for (auto it = bands_.find(area.r1); it != bands_.end() && it->first <= area.r2; ++it) {
    // `cut` collects the pieces inside the area's columns and `kept` what sticks out on either
    // side. A segment 2..9 against columns 4..6 leaves 2..3 and 7..9 as blocks.
    Band kept, cut;
    for (const Seg& s : it->second) {
      if (s.c2 < area.c1 || s.c1 > area.c2) {
        kept.push_back(s);
        continue;
      }
      if (s.c1 < area.c1) kept.push_back(Seg{s.c1, area.c1 - 1, s.style});
      cut.push_back(Seg{std::max(s.c1, area.c1), std::min(s.c2, area.c2), s.style});
      if (s.c2 > area.c2) kept.push_back(Seg{area.c2 + 1, s.c2, s.style});
    }
    if (cut.empty()) continue;
    it->second.swap(kept);
    materialize(it->first, band_end(it), cut);
  }
  compact_bands(area.r1, area.r2);
}

void CellStore::shift_band_rows(int32_t at, int32_t count) {
  if (bands_.empty()) return;
  if (count > 0) {
    // Separates the rows that stay from those that move when a band spans the insertion point.
    // With one band from row 1 and two rows inserted at 5, the part from 5 moves to 7, and 5..6
    // become an empty band.
    split_band_at(at);
    // From the bottom up, so every new key is free; bands pushed off the grid go.
    std::vector<int32_t> keys;
    for (auto it = bands_.lower_bound(at); it != bands_.end(); ++it) keys.push_back(it->first);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
      auto node = bands_.extract(*k);
      const int64_t key = int64_t(*k) + count;
      // Bands that still start on the grid need no trimming at the bottom, because the last one
      // ends at the grid's last row by definition.
      if (key > grid_.rows) continue;
      node.key() = static_cast<int32_t>(key);
      bands_.insert(std::move(node));
    }
    // The inserted rows hold no cells until their neighbour's formats are copied.
    if (at <= grid_.rows) bands_[at] = Band{};
  } else {
    const int32_t n = -count, end = at + n - 1;
    // Both cuts are needed so that the erase takes exactly the deleted rows. With keys 1, 5 and 9
    // and rows 5..6 deleted, the cut adds 7; then 5 goes, 7 becomes 5 and 9 becomes 7.
    split_band_at(at);
    split_band_at(end + 1);
    bands_.erase(bands_.lower_bound(at), bands_.upper_bound(end));
    std::vector<int32_t> keys;
    for (auto it = bands_.upper_bound(end); it != bands_.end(); ++it) keys.push_back(it->first);
    for (int32_t k : keys) {
      auto node = bands_.extract(k);
      node.key() = k - n;
      bands_.insert(std::move(node));
    }
    // The rows that come in at the bottom are empty.
    if (!bands_.empty() && int64_t(grid_.rows) - n + 1 >= 1) bands_[grid_.rows - n + 1] = Band{};
    // Restores the first key to row 1, which split_band_at and the searches that step back from
    // upper_bound rely on.
    if (!bands_.empty() && bands_.begin()->first != 1) bands_.emplace(1, Band{});
  }
  compact_bands(1, grid_.rows);
}

void CellStore::shift_band_cols(int32_t at, int32_t count) {
  if (bands_.empty()) return;
  for (auto& [r, band] : bands_) {
    Band out;
    out.reserve(band.size() + 1);
    for (const Seg& s : band) {
      if (count > 0) {
        if (s.c2 < at) {
          out.push_back(s);
          continue;
        }
        // A segment that spans the insertion point is cut: 2..6 with two columns inserted at 4
        // becomes 2..3 and 6..8. The inserted columns 4..5 stay uncovered.
        if (s.c1 < at) out.push_back(Seg{s.c1, at - 1, s.style});
        const int64_t c1 = int64_t(std::max(s.c1, at)) + count, c2 = int64_t(s.c2) + count;
        if (c1 <= grid_.cols)
          out.push_back(Seg{int32_t(c1), int32_t(std::min<int64_t>(c2, grid_.cols)), s.style});
      } else {
        const int32_t n = -count, end = at + n - 1;
        if (s.c1 < at) out.push_back(Seg{s.c1, std::min(s.c2, at - 1), s.style});
        if (s.c2 > end) {
          // Takes what remains right of the deleted columns and moves it left. From 2..9 with 4..5
          // deleted, 2..3 stays and 6..9 becomes 4..7, which the test below joins into 2..7.
          const int32_t c1 = std::max(s.c1, end + 1) - n, c2 = s.c2 - n;
          if (!out.empty() && out.back().c2 + 1 == c1 && out.back().style == s.style)
            out.back().c2 = c2;
          else
            out.push_back(Seg{c1, c2, s.style});
        }
      }
    }
    band.swap(out);
  }
  compact_bands(1, grid_.rows);
}

void CellStore::copy_band_column(int32_t from, int32_t c1, int32_t c2) {
  // The same cells the neighbour's entries would give: one where the neighbour's cell has no entry of
  // its own and a format other than the one the new column shows from its layers.
  const auto cs = col_style_.find(c1);
  const uint32_t col_layer = cs != col_style_.end() ? cs->second : sheet_style_;
  struct Run {
    int32_t lo, hi;
    uint32_t style;
  };
  std::vector<Run> runs;
  auto push = [&runs](int32_t lo, int32_t hi, uint32_t s) {
    if (lo > hi) return;
    if (!runs.empty() && runs.back().hi + 1 == lo && runs.back().style == s)
      runs.back().hi = hi;
    else
      runs.push_back(Run{lo, hi, s});
  };
  auto has_entry = [from](const CellRow& row) {
    auto c = first_at_or_after(row.cells, from);
    return c != row.cells.end() && c->col == from;
  };
  for (auto it = bands_.begin(); it != bands_.end(); ++it) {
    const Seg* seg = nullptr;
    for (const Seg& x : it->second)
      if (x.c1 <= from && from <= x.c2) seg = &x;
    if (!seg) continue;
    const uint32_t s = seg->style;
    const int32_t a = it->first, b = band_end(it);
    auto real = rows_.lower_bound(a);
    auto styled = row_style_.lower_bound(a);
    for (int32_t lo = a; lo <= b;) {
      while (real != rows_.end() && real->first <= b && (real->first < lo || !has_entry(real->second)))
        ++real;
      while (styled != row_style_.end() && styled->first < lo) ++styled;
      const int32_t next_real = real != rows_.end() && real->first <= b ? real->first : b + 1;
      const int32_t next_styled = styled != row_style_.end() && styled->first <= b ? styled->first : b + 1;
      const int32_t next = std::min(next_real, next_styled);
      if (s != col_layer) push(lo, next - 1, s);
      if (next > b) break;
      if (next != next_real && styled->second != s) push(next, next, s);
      lo = next + 1;
    }
  }
  for (const Run& run : runs) {
    split_band_at(run.lo);
    split_band_at(run.hi + 1);
    for (auto it = bands_.find(run.lo); it != bands_.end() && it->first <= run.hi; ++it)
      BandOps::fill_gaps(it->second, c1, c2,
                         [&](int32_t g1, int32_t g2, Band& out) { BandOps::push(out, g1, g2, run.style); });
  }
  compact_bands(1, grid_.rows);
}

void CellStore::add_block_bounds(std::optional<Rect>& box) const {
  auto grow = [&box](int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    Rect one{r1, c1, r2, c2};
    box = box ? bounding(*box, one) : one;
  };
  auto occupied = [this](int32_t r) { return rows_.count(r) || row_style_.count(r); };
  // `diff` holds the columns of a segment where an unformatted row's layers give another style;
  // `whole` is the full segment, used for formatted rows.
  std::vector<std::pair<int32_t, int32_t>> diff, whole;
  for (auto it = bands_.begin(); it != bands_.end(); ++it) {
    const int32_t a = it->first, b = band_end(it);
    for (const Seg& seg : it->second) {
      // A cell of the block counts when it has no entry and its format is not the one its layers give.
      // Rows without a format of their own give each column its column's format (or the sheet's).
      diff.clear();
      auto add = [&diff](int32_t x1, int32_t x2) {
        if (!diff.empty() && diff.back().second + 1 == x1)
          diff.back().second = x2;
        else
          diff.emplace_back(x1, x2);
      };
      int32_t at = seg.c1;
      for (auto cs = col_style_.lower_bound(seg.c1); cs != col_style_.end() && cs->first <= seg.c2; ++cs) {
        // For a segment 2..6 in style 9 where column 4 also has style 9 and the sheet does not,
        // `diff` becomes 2..3 and 5..6.
        if (cs->first > at && sheet_style_ != seg.style) add(at, cs->first - 1);
        if (cs->second != seg.style) add(cs->first, cs->first);
        at = cs->first + 1;
      }
      if (at <= seg.c2 && sheet_style_ != seg.style) add(at, seg.c2);
      // Rows with neither entries nor a format.
      if (!diff.empty()) {
        // Finds the outermost rows that have neither entries nor a style. Rows in between need no
        // check, because a bounding box depends on its extremes alone. The upward scan ends at
        // `lo` at the latest.
        int32_t lo = a;
        while (lo <= b && occupied(lo)) ++lo;
        if (lo <= b) {
          int32_t hi = b;
          while (occupied(hi)) --hi;
          grow(lo, diff.front().first, hi, diff.back().second);
        }
      }
      // Formatted rows without entries: the whole run of the block, or nothing.
      for (auto rs = row_style_.lower_bound(a); rs != row_style_.end() && rs->first <= b; ++rs)
        if (rs->second != seg.style && !rows_.count(rs->first)) grow(rs->first, seg.c1, rs->first, seg.c2);
      // Rows with entries: the first and last counting cell not hidden by an entry.
      whole.assign(1, {seg.c1, seg.c2});
      for (auto rit = rows_.lower_bound(a); rit != rows_.end() && rit->first <= b; ++rit) {
        auto rs = row_style_.find(rit->first);
        const auto* d = &diff;
        if (rs != row_style_.end()) {
          // The row's own layer already gives the block's style, so none of the block's cells
          // count here.
          if (rs->second == seg.style) continue;
          d = &whole;
        }
        const auto& cells = rit->second.cells;
        // Zero means that no counting column was found, which works because columns start at 1.
        // For a segment 2..6 with entries at 2, 3 and 6, the first is 4 and the last is 5.
        int32_t first = 0, last = 0;
        for (auto [x1, x2] : *d) {
          int32_t x = x1;
          for (auto c = first_at_or_after(cells, x1); c != cells.end() && c->col == x && x <= x2; ++c) ++x;
          if (x <= x2) {
            first = x;
            break;
          }
        }
        if (!first) continue;
        for (auto di = d->rbegin(); di != d->rend(); ++di) {
          auto [x1, x2] = *di;
          int32_t x = x2;
          // The mirror of the search above: starts past x2 and steps left as long as entries fill
          // the columns without a break.
          auto c = first_at_or_after(cells, x2 + 1);
          while (c != cells.begin() && x >= x1 && std::prev(c)->col == x) --c, --x;
          if (x >= x1) {
            last = x;
            break;
          }
        }
        grow(rit->first, first, rit->first, last);
      }
    }
  }
}

void CellStore::for_each_style_blocks(const Rect& rect, const std::function<void(uint32_t)>& f) const {
  // The same visits as over cells that each had an entry: a row counts as holding cells when a block
  // crosses it anywhere, and a block's format is seen when some cell of it inside `rect` has no entry.
  const int64_t width = rect.cols();
  int64_t rows_seen = 0;
  bool gaps = false;
  struct Part {
    int32_t c1, c2;
    uint32_t style;
    // Cells of this part that are covered by entries, summed over the band's rows inside `rect`.
    int64_t hidden;
  };
  std::vector<Part> parts;
  // Starts with the band that holds rect.r1, which usually begins above it; its rows are clipped
  // to `rect` just below.
  auto it = bands_.upper_bound(rect.r1);
  if (it != bands_.begin()) --it;
  for (; it != bands_.end() && it->first <= rect.r2; ++it) {
    const int32_t a = std::max(it->first, rect.r1), b = std::min(band_end(it), rect.r2);
    if (a > b) continue;
    const Band& band = it->second;
    parts.clear();
    int64_t cover = 0;
    for (const Seg& s : band) {
      const int32_t x1 = std::max(s.c1, rect.c1), x2 = std::min(s.c2, rect.c2);
      if (x1 > x2) continue;
      parts.push_back(Part{x1, x2, s.style, 0});
      cover += int64_t(x2) - x1 + 1;
    }
    int64_t real_rows = 0;
    for (auto rit = rows_.lower_bound(a); rit != rows_.end() && rit->first <= b; ++rit) {
      ++real_rows;
      ++rows_seen;
      const auto& cells = rit->second.cells;
      int64_t count = 0, inside = 0;
      size_t p = 0;
      for (auto c = first_at_or_after(cells, rect.c1); c != cells.end() && c->col <= rect.c2; ++c) {
        f(c->style);
        ++count;
        while (p < parts.size() && parts[p].c2 < c->col) ++p;
        if (p < parts.size() && parts[p].c1 <= c->col) ++parts[p].hidden, ++inside;
      }
      // Counts the columns that have an entry or a block, with those having both counted once. At
      // width 10, three entries, a cover of 4 and two entries inside blocks give 5, so the layers
      // show in the other columns.
      if (count + cover - inside < width) {
        auto rs = row_style_.find(rit->first);
        if (rs != row_style_.end())
          f(rs->second);
        else
          gaps = true;
      }
    }
    const int64_t rows_here = int64_t(b) - a + 1;
    // Rows without entries. One such row is enough for each part to be visible; otherwise a part
    // shows only if its entries do not hide all of its cells.
    const int64_t plain = rows_here - real_rows;
    for (const Part& part : parts)
      if (plain > 0 || part.hidden < (int64_t(part.c2) - part.c1 + 1) * rows_here) f(part.style);
    if (plain == 0) continue;
    int64_t styled = 0;
    for (auto rs = row_style_.lower_bound(a); rs != row_style_.end() && rs->first <= b; ++rs) {
      if (rows_.count(rs->first)) continue;
      if (band.empty() || cover < width) f(rs->second);
      ++styled;
    }
    // In an empty band only formatted rows count as seen, so plain rows cause the shortfall
    // checked after the loop. With segments all rows count, and gaps are decided here from the
    // uncovered columns and the rows without a style.
    if (band.empty()) {
      rows_seen += styled;
    } else {
      rows_seen += plain;
      if (cover < width && styled < plain) gaps = true;
    }
  }
  if (rows_seen < rect.rows()) gaps = true;
  if (gaps) {
    int64_t styled = 0;
    for (auto cs = col_style_.lower_bound(rect.c1); cs != col_style_.end() && cs->first <= rect.c2; ++cs) {
      f(cs->second);
      ++styled;
    }
    if (styled < width) f(sheet_style_);
  }
}

}  // namespace lorvane::host
