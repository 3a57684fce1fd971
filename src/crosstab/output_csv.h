// The report's grid (report_grid.h) as a CSV file of the sheet, as a spreadsheet saves one.
#pragma once

#include <string>

#include "crosstab/report_grid.h"

namespace lorvane::crosstab {

// Every row of the grid, a heading's text in its first cell, covered cells empty; fields quoted as RFC 4180
// asks (CRLF line ends). A text that a spreadsheet would take for a formula (starting with = + - @) gets
// a leading apostrophe, as a spreadsheet's own entry of such a text does.
std::string grid_to_csv(const ReportGrid& g);

}  // namespace lorvane::crosstab
