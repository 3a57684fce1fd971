#include "host/cell_store.h"

#include <algorithm>

namespace lorvane::host {

namespace {
auto col_less = [](const Cell& cell, int32_t c) { return cell.col < c; };

// The first cell at column c or after. A row without gaps (a filled block) holds column c at its offset
// from the first cell, and a row being filled left to right ends before c: both are tried before
// searching.
std::vector<Cell>::const_iterator lower(const std::vector<Cell>& v, int32_t c) {
  if (!v.empty()) {
    if (v.back().col < c) return v.end();  // a row filled left to right
    // Columns in a row ascend without duplicates, so a match at this offset is the one cell at c.
    // With cells at 4, 5, 6 and c = 5 the offset is 1 and hits; with 4, 6, 9 and c = 6 the offset
    // is 2, finds column 9 and falls back to the search.
    const int64_t at = int64_t(c) - v.front().col;
    if (at >= 0 && at < int64_t(v.size()) && v[size_t(at)].col == c) return v.begin() + at;
  }
  return std::lower_bound(v.begin(), v.end(), c, col_less);
}
std::vector<Cell>::iterator lower(std::vector<Cell>& v, int32_t c) {
  return v.begin() + (lower(static_cast<const std::vector<Cell>&>(v), c) - v.cbegin());
}

// Shifts the keys of a per-line map: insert `count` lines at `at`, or delete -count lines from `at`.
template <class T>
void shift_keys(std::map<int32_t, T>& m, int32_t at, int32_t count, int32_t limit) {
  if (count > 0) {
    // From the top down, so every target key is already free.
    std::vector<int32_t> keys;
    for (auto it = m.lower_bound(at); it != m.end(); ++it) keys.push_back(it->first);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
      auto node = m.extract(*k);
      int64_t key = int64_t(*k) + count;
      if (key > limit) continue;  // pushed off the grid
      node.key() = static_cast<int32_t>(key);
      m.insert(m.end(), std::move(node));
    }
    return;
  }
  const int32_t n = -count;
  const int32_t end = at + n - 1;
  m.erase(m.lower_bound(at), m.upper_bound(end));
  for (auto it = m.upper_bound(end); it != m.end();) {
    auto next = std::next(it);
    auto node = m.extract(it);
    node.key() -= n;
    m.insert(next, std::move(node));
    it = next;
  }
}

// Lines inserted at..at+count-1 (the lines after them already moved) join the groups they fall inside:
// those holding the line before and the line after them alike. Lines inserted at a group's edge stay
// out of it, and no inserted line is a collapsed summary.
void join_outline(std::map<int32_t, LineOutline>& m, int32_t at, int32_t count, int32_t limit) {
  auto level = [&m](int64_t line) -> uint8_t {
    auto it = m.find(static_cast<int32_t>(line));
    return it == m.end() ? 0 : it->second.level;
  };
  if (at <= 1 || int64_t(at) + count > limit) return;
  const uint8_t inside = std::min(level(at - 1), level(int64_t(at) + count));
  if (inside == 0) return;
  for (int32_t line = at; line < at + count; ++line) m[line] = LineOutline{inside, false};
}
}  // namespace

// Rebuilds the whole index on the first lookup after it was marked stale. The pointers stay good
// while rows are added, since map nodes do not move; renumbering or erasing rows is what makes the
// index wrong.
CellRow* CellStore::row_of(int32_t r) const {
  if (!row_index_valid_) {
    row_index_.clear();
    row_index_.reserve(rows_.size());
    for (auto& [k, row] : rows_) row_index_.emplace(k, const_cast<CellRow*>(&row));
    row_index_valid_ = true;
  }
  auto it = row_index_.find(r);
  return it == row_index_.end() ? nullptr : it->second;
}

// Sees entries only: a cell that lies in a format-only block and has no entry gives null, although
// style_at still reports the block's format for it.
const Cell* CellStore::find(int32_t r, int32_t c) const {
  const CellRow* row = row_of(r);
  if (!row) return nullptr;
  auto cit = lower(row->cells, c);
  return cit != row->cells.end() && cit->col == c ? &*cit : nullptr;
}

Cell* CellStore::find(int32_t r, int32_t c) {
  return const_cast<Cell*>(static_cast<const CellStore*>(this)->find(r, c));
}

// The first layer that holds the line wins, row before column before sheet. With row 3 set to
// style 7 and column 2 to style 9, cell (3, 2) shows 7. An explicit default in a layer counts as a
// hit and stops the fall.
uint32_t CellStore::layer_style(int32_t r, int32_t c) const {
  if (!row_style_.empty()) {
    auto it = row_style_.find(r);
    if (it != row_style_.end()) return it->second;
  }
  if (!col_style_.empty()) {
    auto it = col_style_.find(c);
    if (it != col_style_.end()) return it->second;
  }
  return sheet_style_;
}

uint32_t CellStore::background_style(int32_t r, int32_t c) const {
  if (!bands_.empty())
    if (const Seg* seg = seg_at(r, c)) return seg->style;
  return layer_style(r, c);
}

uint32_t CellStore::style_at(int32_t r, int32_t c) const {
  const Cell* cell = find(r, c);
  return cell ? cell->style : background_style(r, c);
}

CellRow& CellStore::row_for_write(int32_t r) {
  CellRow* row = row_of(r);
  if (!row) {
    // row_of has just made the index valid, so adding the new row to both containers keeps them in
    // step. Callers are expected to put a cell in the row, as empty rows are otherwise removed.
    row = &rows_[r];
    row_index_.emplace(r, row);
  }
  return *row;
}

// Leaves pos_ at the first cell at column c or after, which is also the place to insert c. The
// check on the cell before pos_ detects a position too far right; the initial SIZE_MAX fails the
// size check and so forces a search.
size_t CellStore::RowCursor::seek(int32_t c) {
  const auto& cells = row_->cells;
  // Columns come in ascending order, so the next one is at most a step away; anything else (the first
  // lookup, cells changed behind the cursor) starts from a binary search.
  if (pos_ > cells.size() || (pos_ > 0 && cells[pos_ - 1].col >= c)) {
    pos_ = static_cast<size_t>(lower(cells, c) - cells.begin());
  } else {
    while (pos_ < cells.size() && cells[pos_].col < c) ++pos_;
  }
  return pos_;
}

Cell* CellStore::RowCursor::find(int32_t c) {
  if (!row_) return nullptr;
  const size_t i = seek(c);
  auto& cells = row_->cells;
  return i < cells.size() && cells[i].col == c ? &cells[i] : nullptr;
}

uint32_t CellStore::RowCursor::background(int32_t c) {
  const auto& bands = store_->bands_;
  if (bands.empty()) return store_->layer_style(r_, c);
  // The band is looked up once per cursor and kept by pointer, which is why a change to the blocks
  // calls for a new cursor. kNone stands in for a missing band so that a null band_ can go on
  // meaning "not looked up yet".
  if (!band_) {
    static const Band kNone;
    auto it = bands.upper_bound(r_);
    band_ = it == bands.begin() ? &kNone : &std::prev(it)->second;
    seg_ = 0;
  }
  if (c < seg_col_) seg_ = 0;  // a step back: walk again from the left
  seg_col_ = c;
  // Segments are ordered and disjoint, so the first one that does not end before c is the only one
  // that can hold it. If it starts after c, the column lies in a gap and the layers decide.
  const Band& band = *band_;
  while (seg_ < band.size() && band[seg_].c2 < c) ++seg_;
  if (seg_ < band.size() && band[seg_].c1 <= c) return band[seg_].style;
  return store_->layer_style(r_, c);
}

// The row is created on the first touch rather than with the cursor, so a walk that only looks
// does not leave an empty row behind. The returned reference lasts until the row's vector next
// grows or shifts.
Cell& CellStore::RowCursor::touch(int32_t c) {
  if (!row_) row_ = &store_->row_for_write(r_);
  const size_t i = seek(c);
  auto& cells = row_->cells;
  if (i < cells.size() && cells[i].col == c) return cells[i];
  // Room for the rest of the walk in one step, unless that is so wide that a sparse block would waste it.
  constexpr int64_t kMostReserved = 1024;
  // Counts the columns from c to last_col_ inclusive. With 10 cells in a full vector of capacity
  // 10 and 5 columns left, the reservation is max(15, 20) = 20.
  const int64_t rest = int64_t(last_col_) - c + 1;
  // At least doubled, so that walks over the same row in bands of columns copy it a bounded number of
  // times.
  if (cells.size() == cells.capacity() && rest > 1 && rest <= kMostReserved)
    cells.reserve(std::max(cells.size() + static_cast<size_t>(rest), cells.capacity() * 2));
  const uint32_t style = background(c);
  Cell& cell = i == cells.size() ? cells.emplace_back()
                                 : *cells.emplace(cells.begin() + static_cast<std::ptrdiff_t>(i));
  cell.col = c;
  cell.style = style;
  return cell;
}

Cell& CellStore::touch(int32_t r, int32_t c) {
  CellRow* row = &row_for_write(r);
  auto& cells = row->cells;
  // Appending past the last column is tried before the search, which keeps filling a row left to
  // right cheap. An empty row takes this way too, so back() is not read on an empty vector.
  if (cells.empty() || cells.back().col < c) {
    Cell& cell = cells.emplace_back();
    cell.col = c;
    cell.style = background_style(r, c);
    return cell;
  }
  auto it = lower(cells, c);
  if (it != cells.end() && it->col == c) return *it;
  Cell fresh;
  fresh.col = c;
  fresh.style = background_style(r, c);
  return *cells.insert(it, std::move(fresh));
}

// The callback may change a cell's value or style but must not add or remove cells in the visited
// row, since the loop holds an iterator into its vector.
void CellStore::for_each(const Rect& rect, const std::function<void(int32_t, Cell&)>& f) {
  for (auto it = rows_.lower_bound(rect.r1); it != rows_.end() && it->first <= rect.r2; ++it) {
    auto& cells = it->second.cells;
    for (auto c = lower(cells, rect.c1); c != cells.end() && c->col <= rect.c2; ++c) f(it->first, *c);
  }
}

void CellStore::for_each(const Rect& rect, const std::function<void(int32_t, const Cell&)>& f) const {
  for (auto it = rows_.lower_bound(rect.r1); it != rows_.end() && it->first <= rect.r2; ++it) {
    const auto& cells = it->second.cells;
    for (auto c = lower(cells, rect.c1); c != cells.end() && c->col <= rect.c2; ++c) f(it->first, *c);
  }
}

// Reports the styles of entries first and then those of the layers that show through. A row's
// style is seen only if the row has a column in `rect` without an entry, and column styles only if
// some row without a style has such a gap.
void CellStore::for_each_style(const Rect& rect, const std::function<void(uint32_t)>& f) const {
  if (!bands_.empty()) {
    for_each_style_blocks(rect, f);
    return;
  }
  const int64_t width = rect.cols();
  int64_t rows_seen = 0;
  bool gaps_in_unstyled_rows = false;
  for (auto it = rows_.lower_bound(rect.r1); it != rows_.end() && it->first <= rect.r2; ++it) {
    ++rows_seen;
    int64_t count = 0;
    const auto& cells = it->second.cells;
    for (auto c = lower(cells, rect.c1); c != cells.end() && c->col <= rect.c2; ++c, ++count) f(c->style);
    if (count < width) {
      auto rs = row_style_.find(it->first);
      if (rs != row_style_.end())
        f(rs->second);
      else
        gaps_in_unstyled_rows = true;
    }
  }
  // Formatted rows without entries are counted here; rows already met above are skipped so that
  // rows_seen counts each row once.
  for (auto it = row_style_.lower_bound(rect.r1); it != row_style_.end() && it->first <= rect.r2; ++it) {
    if (rows_.count(it->first)) continue;
    ++rows_seen;
    f(it->second);
  }
  // A shortfall means some row has neither entries nor a style. Five rows of which one has entries
  // and another a style give rows_seen = 2, so columns and sheet show through.
  if (rows_seen < rect.rows()) gaps_in_unstyled_rows = true;
  if (gaps_in_unstyled_rows) {
    int64_t styled = 0;
    for (auto it = col_style_.lower_bound(rect.c1); it != col_style_.end() && it->first <= rect.c2; ++it) {
      f(it->second);
      ++styled;
    }
    // The sheet's style shows only if some column of `rect` has no style of its own.
    if (styled < width) f(sheet_style_);
  }
}

void CellStore::apply_style(const Rect& rect, StyleEdit& edit) {
  const bool all_rows = rect.whole_rows(grid_);
  const bool all_cols = rect.whole_cols(grid_);
  if (all_rows && all_cols) {
    sheet_style_ = edit(sheet_style_);
    for (auto& [r, s] : row_style_) s = edit(s);
    for (auto& [c, s] : col_style_) s = edit(s);
    for (auto& [r, row] : rows_)
      for (auto& cell : row.cells) cell.style = edit(cell.style);
    for (auto& [r, band] : bands_)
      for (auto& seg : band) seg.style = edit(seg.style);
    // Editing can make two different styles equal, so neighbouring segments and bands may now be
    // joined.
    compact_bands(1, grid_.rows);
    return;
  }
  if (all_rows) {
    apply_rows(rect.r1, rect.r2, edit);
    return;
  }
  if (all_cols) {
    apply_cols(rect.c1, rect.c2, edit);
    return;
  }
  if (rect.cells() > direct_format_limit) {
    apply_block(rect, edit);
    return;
  }
  for (int32_t r = rect.r1; r <= rect.r2; ++r) {
    for (int32_t c = rect.c1; c <= rect.c2; ++c) {
      // touch gives the cell the format it shows now, so the edit is laid over that format and not
      // over the default.
      Cell& cell = touch(r, c);
      cell.style = edit(cell.style);
    }
  }
}

void CellStore::clear(const Rect& rect, bool contents, bool formats) {
  // Blocks inside `rect` become entries first, so the loop below can treat their cells like any
  // others.
  flatten(rect);
  if (formats) {
    // Layers go before the cells are examined, because the test for dropping a cell compares it
    // with the background that remains.
    const bool all_rows = rect.whole_rows(grid_);
    const bool all_cols = rect.whole_cols(grid_);
    if (all_rows && all_cols) {
      sheet_style_ = StyleTable::kDefault;
      row_style_.clear();
      col_style_.clear();
    } else if (all_rows) {
      row_style_.erase(row_style_.lower_bound(rect.r1), row_style_.upper_bound(rect.r2));
    } else if (all_cols) {
      col_style_.erase(col_style_.lower_bound(rect.c1), col_style_.upper_bound(rect.c2));
    }
  }
  for (auto it = rows_.lower_bound(rect.r1); it != rows_.end() && it->first <= rect.r2;) {
    auto& cells = it->second.cells;
    auto first = lower(cells, rect.c1);
    auto last = first;
    while (last != cells.end() && last->col <= rect.c2) {
      if (contents) {
        last->value.clear();
        last->formula.reset();
        last->apostrophe = false;
      }
      if (formats) last->style = StyleTable::kDefault;
      ++last;
    }
    // Cells left with nothing of their own are dropped.
    const int32_t r = it->first;
    // background_style reads blocks and layers but no entries, so calling it while remove_if moves
    // cells about gives steady answers. An empty cell whose style differs from the background is
    // kept, as dropping it would change the format shown.
    auto keep_end = std::remove_if(first, last, [&](const Cell& cell) {
      return !cell.has_content() && cell.style == background_style(r, cell.col);
    });
    cells.erase(keep_end, last);
    if (cells.empty()) {
      // The index entry goes first, while the row number can still be read from the iterator; left
      // in place it would point at a destroyed row.
      row_index_.erase(it->first);
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  if (formats) {
    // Cells formatted only by a cleared layer keep an explicit default where another layer lies below.
    for (auto it = rows_.lower_bound(rect.r1); it != rows_.end() && it->first <= rect.r2; ++it) {
      auto& cells = it->second.cells;
      for (auto c = lower(cells, rect.c1); c != cells.end() && c->col <= rect.c2; ++c)
        c->style = StyleTable::kDefault;
    }
    if (!rect.whole_rows(grid_) && !rect.whole_cols(grid_) &&
        (!row_style_.empty() || !col_style_.empty() || sheet_style_ != StyleTable::kDefault)) {
      // Without an entry these cells would show the row, column or sheet format again. If row 4
      // has style 7, clearing the format of (4, 2) alone leaves a default entry there that hides
      // the 7.
      for (int32_t r = rect.r1; r <= rect.r2; ++r)
        for (int32_t c = rect.c1; c <= rect.c2; ++c)
          if (background_style(r, c) != StyleTable::kDefault) touch(r, c).style = StyleTable::kDefault;
    }
  }
}

std::optional<Rect> CellStore::used_bounds(const StyleTable&) const {
  // A cell counts by its content or by a format of its own; the format it takes from its row, its
  // column or the sheet does not, so whole formatted rows and columns leave the box alone.
  std::optional<Rect> box;
  // With no layers set, each cell's background is the default, so the lookup per cell can be
  // skipped.
  const bool layered = !row_style_.empty() || !col_style_.empty() || sheet_style_ != StyleTable::kDefault;
  for (const auto& [r, row] : rows_) {
    for (const auto& cell : row.cells) {
      if (!cell.has_content() &&
          cell.style == (layered ? layer_style(r, cell.col) : uint32_t(StyleTable::kDefault)))
        continue;
      Rect one{r, cell.col, r, cell.col};
      box = box ? bounding(*box, one) : one;
    }
  }
  add_block_bounds(box);
  return box;
}

int32_t CellStore::last_row_in_band(int32_t c1, int32_t c2) const {
  int32_t last = 0;
  // Walks up from the bottom and stops at the first row with a cell in the columns; blocks are
  // checked afterwards because they may reach further down.
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    const auto& cells = it->second.cells;
    auto c = lower(cells, c1);
    if (c != cells.end() && c->col <= c2) {
      last = it->first;
      break;
    }
  }
  for (auto it = bands_.begin(); it != bands_.end(); ++it)
    for (const Seg& seg : it->second)
      if (seg.c1 <= c2 && seg.c2 >= c1) last = std::max(last, band_end(it));
  return last;
}

int32_t CellStore::last_col_in_band(int32_t r1, int32_t r2) const {
  // Cells and segments are ordered by column, so the last of each row or band is its rightmost.
  int32_t last = 0;
  for (auto it = rows_.lower_bound(r1); it != rows_.end() && it->first <= r2; ++it)
    if (!it->second.cells.empty()) last = std::max(last, it->second.cells.back().col);
  for (auto it = bands_.begin(); it != bands_.end(); ++it)
    if (it->first <= r2 && band_end(it) >= r1 && !it->second.empty())
      last = std::max(last, it->second.back().c2);
  return last;
}

// Counts block cells too by giving them entries first. The call therefore changes the storage, and
// cell pointers taken earlier may no longer hold.
size_t CellStore::cell_count() const {
  const_cast<CellStore*>(this)->flatten();
  size_t n = 0;
  for (const auto& [r, row] : rows_) n += row.cells.size();
  return n;
}

void CellStore::shift_rows(int32_t at, int32_t count, int32_t band_lo, int32_t band_hi,
                           bool format_from_after) {
  const bool whole = band_lo == 1 && band_hi == grid_.cols;
  if (whole)
    shift_band_rows(at, count);
  else
    flatten();
  row_index_valid_ = false;
  if (whole) {
    shift_keys(rows_, at, count, grid_.rows);
    shift_keys(row_style_, at, count, grid_.rows);
    shift_keys(row_pt_, at, count, grid_.rows);
    shift_keys(row_outline_, at, count, grid_.rows);
    if (count > 0) join_outline(row_outline_, at, count, grid_.rows);
  } else if (count > 0) {
    // Band cells move down, starting from the bottom so targets are already free.
    std::vector<std::pair<int32_t, Cell>> moved;
    for (auto it = rows_.lower_bound(at); it != rows_.end(); ++it) {
      auto& cells = it->second.cells;
      auto first = lower(cells, band_lo);
      auto last = first;
      while (last != cells.end() && last->col <= band_hi) ++last;
      for (auto c = first; c != last; ++c) moved.emplace_back(it->first, std::move(*c));
      cells.erase(first, last);
    }
    for (auto& [r, cell] : moved) {
      int64_t nr = int64_t(r) + count;
      if (nr > grid_.rows) continue;
      int32_t col = cell.col;
      Cell& dst = touch(static_cast<int32_t>(nr), col);
      dst = std::move(cell);
    }
  } else {
    const int32_t n = -count, end = at + n - 1;
    std::vector<std::pair<int32_t, Cell>> moved;
    for (auto it = rows_.lower_bound(at); it != rows_.end(); ++it) {
      auto& cells = it->second.cells;
      auto first = lower(cells, band_lo);
      auto last = first;
      while (last != cells.end() && last->col <= band_hi) ++last;
      if (it->first > end)
        for (auto c = first; c != last; ++c) moved.emplace_back(it->first - n, std::move(*c));
      cells.erase(first, last);
    }
    for (auto& [r, cell] : moved) {
      Cell& dst = touch(r, cell.col);
      dst = std::move(cell);
    }
  }
  for (auto it = rows_.begin(); it != rows_.end();) it = it->second.cells.empty() ? rows_.erase(it) : ++it;
  row_index_valid_ = false;
  if (count > 0 && format_from_after && int64_t(at) + count <= grid_.rows)
    copy_neighbour_rows(at + count, at, count, band_lo, band_hi);
  else if (count > 0 && !format_from_after && at > 1)
    copy_neighbour_rows(at - 1, at, count, band_lo, band_hi);
}

void CellStore::shift_cols(int32_t at, int32_t count, int32_t band_lo, int32_t band_hi,
                           bool format_from_after) {
  const bool whole = band_lo == 1 && band_hi == grid_.rows;
  if (whole)
    shift_band_cols(at, count);
  else
    flatten();
  row_index_valid_ = false;
  if (whole) {
    shift_keys(col_style_, at, count, grid_.cols);
    shift_keys(col_px_, at, count, grid_.cols);
    shift_keys(col_outline_, at, count, grid_.cols);
    if (count > 0) join_outline(col_outline_, at, count, grid_.cols);
  }
  for (auto it = rows_.lower_bound(band_lo); it != rows_.end() && it->first <= band_hi;) {
    auto& cells = it->second.cells;
    if (count > 0) {
      for (auto c = lower(cells, at); c != cells.end(); ++c) c->col += count;
      while (!cells.empty() && cells.back().col > grid_.cols) cells.pop_back();
    } else {
      const int32_t n = -count, end = at + n - 1;
      auto first = lower(cells, at);
      auto last = first;
      while (last != cells.end() && last->col <= end) ++last;
      first = cells.erase(first, last);
      for (auto c = first; c != cells.end(); ++c) c->col -= n;
    }
    it = cells.empty() ? rows_.erase(it) : std::next(it);
  }
  row_index_valid_ = false;
  if (count > 0 && format_from_after && int64_t(at) + count <= grid_.cols)
    copy_neighbour_cols(at + count, at, count, band_lo, band_hi);
  else if (count > 0 && !format_from_after && at > 1)
    copy_neighbour_cols(at - 1, at, count, band_lo, band_hi);
}

void CellStore::copy_neighbour_rows(int32_t from, int32_t at, int32_t count, int32_t band_lo,
                                    int32_t band_hi) {
  flatten(Rect{from, 1, from, grid_.cols});  // the neighbour's format-only cells are copied as entries
  const bool whole = band_lo == 1 && band_hi == grid_.cols;
  if (whole) {
    auto rs = row_style_.find(from);
    auto rh = row_pt_.find(from);
    for (int32_t r = at; r < at + count && r <= grid_.rows; ++r) {
      if (rs != row_style_.end()) row_style_[r] = rs->second;
      if (rh != row_pt_.end()) row_pt_[r] = rh->second;
    }
  }
  auto src = rows_.find(from);
  if (src == rows_.end()) return;
  // The formats are copied out first, so touch can add rows and cells without disturbing the
  // source being read.
  std::vector<std::pair<int32_t, uint32_t>> formats;
  for (const auto& cell : src->second.cells)
    if (cell.col >= band_lo && cell.col <= band_hi) formats.emplace_back(cell.col, cell.style);
  for (int32_t r = at; r < at + count && r <= grid_.rows; ++r)
    for (auto [c, s] : formats)
      if (s != background_style(r, c)) touch(r, c).style = s;
}

void CellStore::copy_neighbour_cols(int32_t from, int32_t at, int32_t count, int32_t band_lo,
                                    int32_t band_hi) {
  const bool whole = band_lo == 1 && band_hi == grid_.rows;
  // Line formats are set before the cells are compared, so a cell gets an entry only where its
  // format differs from what its new row or column already gives.
  if (whole) {
    auto cs = col_style_.find(from);
    auto cw = col_px_.find(from);
    for (int32_t c = at; c < at + count && c <= grid_.cols; ++c) {
      if (cs != col_style_.end()) col_style_[c] = cs->second;
      if (cw != col_px_.end()) col_px_[c] = cw->second;
    }
  }
  std::vector<std::pair<int32_t, uint32_t>> formats;
  // find reports entries only; format-only cells of the source column are left to
  // copy_band_column. Collecting first matters because touch inserts into these same rows.
  for (auto it = rows_.lower_bound(band_lo); it != rows_.end() && it->first <= band_hi; ++it)
    if (const Cell* cell = find(it->first, from)) formats.emplace_back(it->first, cell->style);
  for (auto [r, s] : formats)
    for (int32_t c = at; c < at + count && c <= grid_.cols; ++c)
      if (s != background_style(r, c)) touch(r, c).style = s;
  // (A band of columns is moved only after its blocks were given entries.)
  if (whole && !bands_.empty()) copy_band_column(from, at, std::min(at + count - 1, grid_.cols));
}

}  // namespace lorvane::host
