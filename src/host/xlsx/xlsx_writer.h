// Saving a workbook as .xlsx through libxlsxwriter.
#pragma once

#include "host/workbook_model.h"

namespace lorvane::host {

// Writes the whole workbook to `path`: first to a temporary file beside it, then renamed, so a failure
// never leaves half a file. Raises 1004 naming the file when it cannot be written.
void save_xlsx(WorkbookModel& book, StringView path);

}  // namespace lorvane::host
