// A worksheet part, streamed into a sheet of the host's model: cells (values, cached results, formulas
// with shared formulas expanded), column widths, row heights, hidden lines, line formats, merges, frozen
// panes and the selection, and sheet protection.
#pragma once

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
  uint64_t* cells_left = nullptr;  // the cells the workbook may still take
  ReadBudget* budget = nullptr;    // the memory the workbook may still take
  // What the file holds that the host cannot represent, in words ("conditional formats on sheet 'A'").
  std::set<std::string>* lost = nullptr;
};

// `selected`: set when the sheet's view says it is selected (tabSelected).
void read_sheet_part(Package& pkg, const std::string& part, SheetModel& sheet, const SheetContext& ctx,
                     bool& selected);

// "B12" -> row 12, column 2; false when the text is no cell reference inside the grid.
bool parse_cell_ref(std::string_view text, GridSize grid, int32_t& row, int32_t& col);

}  // namespace lorvane::host::xlsx
