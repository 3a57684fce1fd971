// The key texts of a rendered cross-table as the rows wrote them. The renderer reads a "|" in a key as
// its indentation marker and writes keys through the host's value entry, which turns TRUE and FALSE into
// logical values; both suit a report built by hand but not keys read from a file, so the cross-table job
// rewrites those heading cells as plain texts after Visualize.
#pragma once

#include "lorvane/variant.h"
#include "report/md_report.h"

namespace lorvane::crosstab {

// Whether the renderer would show `key` otherwise than as written: it holds "|", or reads as a logical.
bool key_needs_rewrite(StringView key);

// Rewrites the heading cells of `report` rendered on `sheet` whose key needs it (see key_needs_rewrite)
// as texts; cells of other keys are not touched. Returns the number of cells rewritten.
int64_t write_keys_as_written(const report::md_report& report, const Variant& sheet);

}  // namespace lorvane::crosstab
