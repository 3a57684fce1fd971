// Whether each --format rule of a run selects a cell of its report: a pattern whose fields match no key
// (a misspelt key, fields in the wrong order) is no error, since the table is right without it, but the
// user is told, as a spreadsheet's "find" says it found nothing.
#pragma once

#include <string>
#include <vector>

#include "crosstab/crosstab_options.h"
#include "report/md_report.h"

namespace lorvane::crosstab {

// One message per rule of `options.formats` whose pattern selects no cell of `report` (after the load;
// rules that do not fit the report's coordinates were refused by the load already).
std::vector<std::string> unmatched_format_rules(report::md_report& report, const CrosstabOptions& options);

}  // namespace lorvane::crosstab
