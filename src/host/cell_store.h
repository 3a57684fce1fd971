// The cells of one sheet, sparse: rows that hold cells, each a column-ordered run of cells, plus the
// format layers of whole rows, whole columns and the sheet, so whole-line operations cost what the
// used cells cost. Large blocks of cells that hold a format and nothing else are kept as column
// segments over bands of rows, so a format on a large rectangle costs what its rows and columns cost;
// every answer is the one the same cells would give if each of them were stored on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "host/cell_address.h"
#include "host/formula/ast.h"
#include "host/style.h"
#include "lorvane/variant.h"

namespace lorvane::host {

// 40 bytes: a sheet holds millions of them, so the flags share a word with the change count.
struct Cell {
  int32_t col = 0;
  uint32_t style = StyleTable::kDefault;
  // The book's change count its formula result belongs to; 48 bits outlast any session's changes.
  uint64_t calc_epoch : 48 = 0;
  bool apostrophe : 1 = false;   // entered with a leading apostrophe: text kept as typed
  bool calculating : 1 = false;  // its formula is being computed (a circular reference reads the old value)
  Variant value;                 // the constant, or the last result of the formula
  NodePtr formula;               // null for constants

  bool has_content() const noexcept { return formula || !value.is_empty(); }
};
static_assert(sizeof(Cell) <= 40, "a cell's entry grew");

struct CellRow {
  std::vector<Cell> cells;  // ordered by column
};

// Where a row or column stands in the sheet's outline: its grouping level (1..7; 0 outside every group)
// and whether it is the summary line of a collapsed group.
struct LineOutline {
  uint8_t level = 0;
  bool collapsed = false;
  friend bool operator==(const LineOutline&, const LineOutline&) = default;
};
inline constexpr uint8_t kMaxOutlineLevel = 7;

class CellStore {
 public:
  // A run of columns of one band whose cells hold only `style` unless they have an entry.
  struct Seg {
    int32_t c1, c2;
    uint32_t style;
    friend bool operator==(const Seg&, const Seg&) = default;
  };
  using Band = std::vector<Seg>;

  explicit CellStore(GridSize grid) : grid_(grid) {}
  GridSize grid() const noexcept { return grid_; }

  const Cell* find(int32_t r, int32_t c) const;
  Cell* find(int32_t r, int32_t c);
  // The cell at (r, c), created with the format it shows when it does not exist yet.
  Cell& touch(int32_t r, int32_t c);
  // Walks one row in column order for a block put, so each cell is found from where the previous one was
  // instead of from the top. Valid while the row's cells change only through it and the formats of the
  // sheet's blocks stay as they are: anything else that may add or remove cells or change blocks
  // meanwhile is followed by a fresh cursor.
  class RowCursor {
   public:
    // The cell at column c, or null; c must not be left of the column asked before.
    Cell* find(int32_t c);
    // The cell at column c, created with the format it shows when it does not exist yet.
    Cell& touch(int32_t c);

   private:
    friend class CellStore;
    RowCursor(CellStore& store, int32_t r, int32_t last_col)
        : store_(&store), r_(r), last_col_(last_col), row_(store.row_of(r)) {}
    size_t seek(int32_t c);
    // The format a new cell at column c takes, the row's band found once and its segments walked in
    // column order.
    uint32_t background(int32_t c);

    CellStore* store_;
    int32_t r_;
    int32_t last_col_;
    CellRow* row_;
    size_t pos_ = SIZE_MAX;       // unplaced until the first lookup
    const Band* band_ = nullptr;  // the row's band (an empty one when no band holds the row)
    size_t seg_ = 0;
    int32_t seg_col_ = 0;  // the column the segment walk last stood at
  };
  // `last_col`: the last column the walk may fill, so that a growing row makes room for the rest at once.
  RowCursor row_cursor(int32_t r, int32_t last_col) { return RowCursor(*this, r, last_col); }

  // The format a cell without an entry shows: the format-only block it lies in, else its row's, else its
  // column's, else the sheet's.
  uint32_t background_style(int32_t r, int32_t c) const;
  uint32_t style_at(int32_t r, int32_t c) const;

  // Visits the cells with an entry inside `rect`, row by row: f(row, cell). Cells of format-only blocks
  // hold no content and are not visited.
  void for_each(const Rect& rect, const std::function<void(int32_t, Cell&)>& f);
  void for_each(const Rect& rect, const std::function<void(int32_t, const Cell&)>& f) const;
  // Visits every style number that covers some cell of `rect` (possibly more than once).
  void for_each_style(const Rect& rect, const std::function<void(uint32_t)>& f) const;

  // Formats a block: whole sheet, whole rows and whole columns change their layer and the cells that
  // exist; small blocks change cell by cell, larger ones (and the cells a line format makes where it
  // crosses the other layer) as format-only blocks.
  void apply_style(const Rect& rect, StyleEdit& edit);
  // Operations on more cells than this keep format-only cells as blocks rather than one by one. Tests
  // set it to 0 or to the largest value to compare the two ways.
  static inline int64_t direct_format_limit = 256;

  // Removes values and formulas; with `formats` also the formats.
  void clear(const Rect& rect, bool contents, bool formats);

  // The bounding box of cells with content or a format of their own.
  std::optional<Rect> used_bounds(const StyleTable& styles) const;
  // The last row (column) holding any cell inside the band of columns (rows); 0 when none.
  int32_t last_row_in_band(int32_t c1, int32_t c2) const;
  int32_t last_col_in_band(int32_t r1, int32_t r2) const;

  // Moves cells: rows at..at+count-1 inserted (count > 0) or deleted (count < 0), only the cells in
  // columns band_lo..band_hi (whole rows when the band spans the grid). Inserted cells take the
  // format of the row above (column to the left), or below (right) with `format_from_after`.
  void shift_rows(int32_t at, int32_t count, int32_t band_lo, int32_t band_hi,
                  bool format_from_after = false);
  void shift_cols(int32_t at, int32_t count, int32_t band_lo, int32_t band_hi,
                  bool format_from_after = false);

  // Every cell, format-only blocks given one entry per cell first (what the callers walk is then complete).
  const std::map<int32_t, CellRow>& rows() const {
    const_cast<CellStore*>(this)->flatten();
    return rows_;
  }
  // For changing cells in place; rows are added and removed only through this class.
  std::map<int32_t, CellRow>& rows() {
    flatten();
    return rows_;
  }
  // The cells with an entry only (format-only cells of blocks left out): for walks that look for
  // contents such as formulas, which those cells never hold.
  std::map<int32_t, CellRow>& entries() noexcept { return rows_; }
  const std::map<int32_t, CellRow>& entries() const noexcept { return rows_; }
  // The format-only blocks: bands of rows keyed by their first row, each reaching to the row before the
  // next key (the last to the grid's end), with the runs of columns whose cells without an entry show
  // a format of their own. A walk over them with entries() sees every cell that rows() would give,
  // without giving each an entry.
  const std::map<int32_t, Band>& blocks() const noexcept { return bands_; }
  const std::map<int32_t, uint32_t>& row_styles() const noexcept { return row_style_; }
  const std::map<int32_t, uint32_t>& col_styles() const noexcept { return col_style_; }
  uint32_t sheet_style() const noexcept { return sheet_style_; }

  // Sizes: custom column widths in pixels and row heights in points; absent = the sheet default.
  std::map<int32_t, int32_t>& col_px() noexcept { return col_px_; }
  std::map<int32_t, double>& row_pt() noexcept { return row_pt_; }
  const std::map<int32_t, int32_t>& col_px() const noexcept { return col_px_; }
  const std::map<int32_t, double>& row_pt() const noexcept { return row_pt_; }
  // Outline levels and collapsed flags of rows and columns; absent = level 0, not collapsed. They move
  // with their lines when whole rows or columns are inserted or deleted.
  std::map<int32_t, LineOutline>& row_outline() noexcept { return row_outline_; }
  std::map<int32_t, LineOutline>& col_outline() noexcept { return col_outline_; }
  const std::map<int32_t, LineOutline>& row_outline() const noexcept { return row_outline_; }
  const std::map<int32_t, LineOutline>& col_outline() const noexcept { return col_outline_; }

  size_t cell_count() const;
  // The number of format-only blocks (bands times segments); 0 when every cell has its own entry.
  size_t block_count() const noexcept;

 private:
  uint32_t layer_style(int32_t r, int32_t c) const;
  const Seg* seg_at(int32_t r, int32_t c) const;
  int32_t band_end(std::map<int32_t, Band>::const_iterator it) const;
  void split_band_at(int32_t r);
  // Splits the bands of r1..r2 so that each lies inside one run of rows of one row format or none.
  void split_by_row_styles(int32_t r1, int32_t r2);
  void compact_bands(int32_t r1, int32_t r2);
  // Gives every cell of the blocks an entry and drops the blocks (those crossing `area`).
  void flatten();
  void flatten(const Rect& area);
  void materialize(int32_t r1, int32_t r2, const Band& segs);
  // Grows `box` by the cells of the blocks that have no entry and a format other than their layers'.
  void add_block_bounds(std::optional<Rect>& box) const;
  // Whole rows (columns) inserted or deleted: the blocks move with their cells.
  void shift_band_rows(int32_t at, int32_t count);
  void shift_band_cols(int32_t at, int32_t count);
  // Inserted columns c1..c2 take the format-only cells of column `from` where an entry would be made.
  void copy_band_column(int32_t from, int32_t c1, int32_t c2);
  void apply_rows(int32_t r1, int32_t r2, StyleEdit& edit);
  void apply_cols(int32_t c1, int32_t c2, StyleEdit& edit);
  void apply_block(const Rect& rect, StyleEdit& edit);
  void for_each_style_blocks(const Rect& rect, const std::function<void(uint32_t)>& f) const;

  void copy_neighbour_rows(int32_t from, int32_t at, int32_t count, int32_t band_lo, int32_t band_hi);
  void copy_neighbour_cols(int32_t from, int32_t at, int32_t count, int32_t band_lo, int32_t band_hi);

  // The row of a number in constant time; rebuilt after rows move.
  CellRow* row_of(int32_t r) const;
  // The row of a number, added when it holds no cells yet.
  CellRow& row_for_write(int32_t r);

  GridSize grid_;
  std::map<int32_t, CellRow> rows_;
  mutable std::unordered_map<int32_t, CellRow*> row_index_;
  mutable bool row_index_valid_ = true;
  std::map<int32_t, uint32_t> row_style_;
  std::map<int32_t, uint32_t> col_style_;
  uint32_t sheet_style_ = StyleTable::kDefault;
  std::map<int32_t, int32_t> col_px_;
  std::map<int32_t, double> row_pt_;
  std::map<int32_t, LineOutline> row_outline_;
  std::map<int32_t, LineOutline> col_outline_;
  // Format-only cells: bands keyed by their first row, each up to the next key (the last to the grid's
  // end). Empty when there are none.
  std::map<int32_t, Band> bands_;
};

}  // namespace lorvane::host
