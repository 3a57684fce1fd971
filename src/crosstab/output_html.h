// The report's grid (report_grid.h) as one self-contained HTML page.
#pragma once

#include <string>

#include "crosstab/report_grid.h"

namespace lorvane::crosstab {

// A complete HTML page: the heading lines, then one table with the merged headings (rowspan, colspan),
// th for names and keys, the values as their formats show them, right-aligned; `title` names the page.
std::string grid_to_html(const ReportGrid& g, const std::string& title);

}  // namespace lorvane::crosstab
