// The invariants of a report's key and cell structures, checked as a whole: used when a report is
// restored from a line or a copy, whose contents cannot be trusted.
#pragma once

#include "lorvane/string.h"
#include "report/report_data.h"

namespace lorvane::report {

// True when the axis list is exactly the hierarchical order of its keys (root unit, groups delimited by
// their markers, parent keys before or after their groups, the empty-part unit first or last) and the
// hash and key texts agree with the list. `why` receives the first violation.
bool check_axis_structure(const Axis& ax, String* why = nullptr);

// True when the value indexes, counts and cells of both axes agree with each other and with the keys.
bool check_value_structure(const ReportData& d, String* why = nullptr);

}  // namespace lorvane::report
