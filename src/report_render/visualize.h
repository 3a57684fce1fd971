// md_report.Visualize: renders a report as a formatted cross-table onto an empty worksheet.
#pragma once

#include "lorvane/variant.h"
#include "report/md_report.h"

namespace lorvane::report_render {

// `dest` must hold an empty Worksheet; `str_parameters` is the visualization parameter string (omitted:
// the missing marker or Empty). Failures are the report's errors, procedure "Visualize".
void visualize(report::md_report& report, Variant& dest, const Variant& str_parameters);

}  // namespace lorvane::report_render
