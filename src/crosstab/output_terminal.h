// The report's grid (report_grid.h) aligned in columns for a terminal.
#pragma once

#include <string>

#include "crosstab/report_grid.h"

namespace lorvane::crosstab {

// The grid aligned in columns for a terminal `width` characters wide (0: no limit): the columns that do not
// fit are left out and a last line says how many.
std::string grid_to_terminal(const ReportGrid& g, int width);

// The characters a terminal gives `text` (UTF-8): East Asian wide and fullwidth characters two, combining
// marks none.
int display_width(const std::string& text);

}  // namespace lorvane::crosstab
