// The report's grid (report_grid.h) as a Markdown table.
#pragma once

#include <string>

#include "crosstab/report_grid.h"

namespace lorvane::crosstab {

// The heading lines as paragraphs, then a pipe table: its header row names the Y columns and gives each
// value column its X keys ("North / tea"), its rows the Y keys (an outer key on the first row of its run)
// and the values, right-aligned.
std::string grid_to_markdown(const ReportGrid& g);

}  // namespace lorvane::crosstab
