// Saving a workbook as .xlsx. libxlsxwriter writes the frame (styles, workbook part, theme, the sheets
// without their cells); the host writes the cells, merges and shared strings itself (sheet_data_writer.h)
// into an OutputPackage, which passes change in place (sheet_elements.h has the way into a sheet part)
// before write_output_package compresses it on every usable core.
//
// In the package a pass sees, sheet i of book.sheets is "xl/worksheets/sheet{i+1}.xml" (its
// relationships "xl/worksheets/_rels/sheet{i+1}.xml.rels" when it has any); its rows are already
// deflated, as the part's body after "<sheetData>", so a pass edits what surrounds them.
#pragma once

#include "host/workbook_model.h"

namespace lorvane::host {

// Writes the whole workbook to `path`: first to a temporary file beside it, then renamed, so a failure
// never leaves half a file. Raises 1004 naming the file when it cannot be written.
void save_xlsx(WorkbookModel& book, StringView path);

}  // namespace lorvane::host
