// A worksheet part, streamed into a sheet of the host's model: cells (values, cached results, formulas
// with shared formulas expanded), column widths, row heights, hidden lines, line formats, merges, frozen
// panes and the selection, and sheet protection.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/workbook_model.h"
#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

struct SheetContext {
  const std::vector<Variant>* shared_strings = nullptr;
  const std::vector<uint32_t>* styles = nullptr;  // cell format index -> host style number
  bool date1904 = false;
  bool full_calc_on_load = false;  // every formula is computed when read, its cached result ignored
  GridSize grid = kGridXlsx;
  std::atomic<uint64_t>* cells_left = nullptr;  // the cells the workbook may still take
  ReadBudget* budget = nullptr;                 // the memory the workbook may still take
  // What the file holds that the host cannot represent, in words ("conditional formats on sheet 'A'").
  std::set<std::string>* lost = nullptr;
};

// The rows of a large part, parsed ahead on several threads (needing only the part, the grid and the
// counts in `ctx`, so it may run before the styles and shared strings are read).
struct SheetRows;
struct SheetRowsDeleter {
  void operator()(SheetRows* rows) const;
};
using SheetRowsPtr = std::unique_ptr<SheetRows, SheetRowsDeleter>;
// Null when the part is small or `threads` is 1: it is then streamed when read. A part whose rows cannot be
// parsed in pieces is kept whole for a serial read, which decides what the file holds.
SheetRowsPtr parse_rows_ahead(Package& pkg, const std::string& part, const SheetContext& ctx,
                              unsigned threads);

// `selected`: set when the sheet's view says it is selected (tabSelected). `ahead`: the part's rows parsed
// ahead, stored in file order; the result is the same as reading the part here. `bytes`, when given, takes
// the part's bytes if they were read whole for the rows (so that what follows the cells need not be
// decompressed again), else is left empty.
void read_sheet_part(Package& pkg, const std::string& part, SheetModel& sheet, const SheetContext& ctx,
                     bool& selected, SheetRowsPtr ahead = {}, std::string* bytes = nullptr);

// "B12" -> row 12, column 2; false when the text is no cell reference inside the grid.
bool parse_cell_ref(std::string_view text, GridSize grid, int32_t& row, int32_t& col);

}  // namespace lorvane::host::xlsx
