// Workbooks on disk: Workbooks.Open, Workbook.Save and SaveAs, and what Close saves.
#pragma once

#include "host/host_objects.h"

namespace lorvane::host {

// Opens the file (or returns the workbook already open from it) and makes it the active workbook.
// Raises 1004 with the application's message naming the file; a failure leaves the collection as it was.
ObjectRef open_workbook(const AppPtr& app, const Variant& filename, const Variant& read_only);

// Save: back to the workbook's own file, or as its name in the current folder when it has none yet.
void save_workbook(WorkbookModel& book);
// SaveAs: the workbook takes the new file's name and folder.
void save_workbook_as(WorkbookModel& book, StringView path);

}  // namespace lorvane::host
