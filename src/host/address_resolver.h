// Range address texts: "A1", "$A$1:B5", "A:C", "1:3", "A1:B2,D4", "A1:D5 C3:F8", "Sheet1!A1", defined
// names, and R1C1 forms where asked for.
#pragma once

#include <optional>
#include <vector>

#include "host/workbook_model.h"

namespace lorvane::host {

struct ResolvedAddress {
  int32_t sheet = 0;  // the sheet the areas lie on
  std::vector<Rect> areas;
};

// Reads an address on behalf of `home_sheet` (references without a sheet lie there); nullopt when the
// text is no reference or its areas lie on different sheets. Never throws for bad text.
std::optional<ResolvedAddress> resolve_address(WorkbookModel& book, int32_t home_sheet, StringView text,
                                               bool r1c1 = false);

}  // namespace lorvane::host
