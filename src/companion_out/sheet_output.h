// The host steps both outputs share: a new workbook, blocks written in one call, the modes switched for
// the work, the print setup and the final "saved" mark.
#pragma once

#include <cstdint>

#include "companion_out/column_table.h"
#include "hoststate/mode_request.h"
#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::companion_out {

// Adds a workbook to `appl` (no template) and gives the active sheet, where all writing goes.
Variant add_workbook_sheet(const Variant& appl);

// Calculation manual, cancel key off, screen updating off; alerts and events untouched.
hoststate::ModeRequest output_modes();
// The saved host state for the output; hold it while working on the sheet.
ObjectRef switch_output_modes(const Variant& appl);

// Cell (row, column) of the sheet.
Variant sheet_cell(const Variant& sheet, int32_t row, int32_t column);
// The block of `rows` x `columns` cells whose top-left cell is (row, column).
Variant sheet_block(const Variant& sheet, int32_t row, int32_t column, int32_t rows, int32_t columns);
// Column `column` of the sheet.
Variant sheet_column(const Variant& sheet, int32_t column);

// Writes a one-row header block at (row, 1) and makes it bold.
void write_header(const Variant& sheet, int32_t row, const Variant& header_values, int32_t columns);

// The print setup of an output sheet: `title_row` repeats on every page, 24-point margins, portrait, one
// page wide and as many tall as needed.
void apply_print_setup(const Variant& sheet, int32_t title_row);

// Marks the application's active workbook as saved, so closing it asks nothing.
void mark_active_saved(const Variant& appl);

// "[таблица пуста]" or "[table is empty]".
String empty_table_text();
// The header of table column `index`: its name, or "[F" + index + "]" when it has none. Headers are
// written as they are, as the value of the header range: the host's value entry reads them as it reads
// any value (only the data block is written in cell form).
Variant header_of(const ColumnTable& table, int32_t index);

}  // namespace lorvane::companion_out
