// A worksheet part, streamed into a sheet of the host's model: cells (values, cached results, formulas
// with shared formulas expanded), column widths, row heights, hidden lines, line formats, merges, frozen
// panes and the selection, and sheet protection.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/workbook_model.h"
#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

struct SheetContext {
  const std::vector<Variant>* shared_strings = nullptr;
  // The shared strings still being read, waited for at the first cell that holds one (when
  // shared_strings is null).
  std::shared_future<std::vector<Variant>>* later_strings = nullptr;
  const std::vector<uint32_t>* styles = nullptr;  // cell format index -> host style number
  bool date1904 = false;
  bool full_calc_on_load = false;  // every formula is computed when read, its cached result ignored
  GridSize grid = kGridXlsx;
  std::atomic<uint64_t>* cells_left = nullptr;  // the cells the workbook may still take
  ReadBudget* budget = nullptr;                 // the memory the workbook may still take
  // What the file holds that the host cannot represent, in words ("conditional formats on sheet 'A'").
  std::set<std::string>* lost = nullptr;
};

// Reads the part into `sheet`; `selected` is set when the sheet's view says it is selected (tabSelected).
// A large part (ReadLimits::pieces_from) is read with `threads` threads: inflated on one, its rows parsed
// in pieces on the others and stored in file order on this one as they come. When a piece does not parse
// alone, `fresh` gives the sheet back as it was before the reading began and the part is read serially:
// the workbook is the same either way.
// `outside`, when given, receives the part without its rows (what lies before and after sheetData), or the
// whole part, for readers of what the host does not model.
void read_sheet_part(Package& pkg, const std::string& part, SheetModel& sheet, const SheetContext& ctx,
                     bool& selected, unsigned threads = 1, const std::function<SheetModel&()>& fresh = {},
                     std::string* outside = nullptr);

// "B12" -> row 12, column 2; false when the text is no cell reference inside the grid.
bool parse_cell_ref(std::string_view text, GridSize grid, int32_t& row, int32_t& col);

}  // namespace lorvane::host::xlsx
