// Operations on the workbook state that several objects share: reading and entering cell contents,
// evaluating formulas and names, structural changes (insert / delete) and protection checks.
#pragma once

#include "host/displacement.h"
#include "host/formula/evaluator.h"
#include "host/formula/writer.h"
#include "host/formula/parser.h"
#include "host/workbook_model.h"

namespace lorvane::host {

ParseOptions parse_options(const WorkbookModel& book, bool r1c1, int32_t origin_row = 1,
                           int32_t origin_col = 1, bool comma_union = false);
FormatOptions format_options(const WorkbookModel& book, bool r1c1, int32_t origin_row = 1,
                             int32_t origin_col = 1);

// The value a cell shows; a formula is computed again while calculation is automatic.
Variant read_value(SheetModel& sheet, int32_t r, int32_t c);
// The formula bar text of a cell: "=..." for formulas, the constant as text otherwise.
String read_formula(SheetModel& sheet, int32_t r, int32_t c, bool r1c1);

// Value put: texts are parsed as typed entries, other values stored as they are (numbers as doubles).
void enter_value(SheetModel& sheet, int32_t r, int32_t c, const Variant& v);
// Formula put: like a typed entry, but a text is read as a formula when it starts with "=";
// `r1c1` reads it in R1C1 notation relative to the cell. Raises 1004 for a formula it cannot read.
void enter_formula(SheetModel& sheet, int32_t r, int32_t c, const Variant& v, bool r1c1);

// Computes every formula of the book (Calculate).
void calculate(WorkbookModel& book);

// Evaluates a formula text (Evaluate, names) on behalf of `home_sheet`; raises FormulaSyntaxError.
EvalValue evaluate_text(WorkbookModel& book, int32_t home_sheet, StringView text);
EvalValue evaluate_tree(WorkbookModel& book, int32_t home_sheet, const Node& tree, int depth = 0);

// Names: exact scope (kNoSheet for workbook level), or the sheet's own name before the book's.
NameDef* find_name(WorkbookModel& book, StringView name, int32_t scope);
NameDef* lookup_name(WorkbookModel& book, StringView name, int32_t home_sheet);
// Names written without a sheet that mean a sheet-level name of `sheet` are bound to that sheet, so
// the formula keeps meaning them wherever it is written out.
void bind_sheet_names(Node& tree, WorkbookModel& book, int32_t sheet);

// Raises the protected-cell error when the sheet's contents are protected and `r` holds a locked cell.
void check_unlocked(SheetModel& sheet, const Rect& r);
// What a change needs of a protected sheet; Protect's Allow... arguments grant some of them.
enum class Permission : uint8_t {
  Any,
  FormatCells,
  FormatColumns,
  FormatRows,
  InsertColumns,
  InsertRows,
  DeleteColumns,
  DeleteRows
};
// Raises the protected-cell error when the sheet's protection refuses the change (structural and
// format changes); protection for the user interface only lets every change through.
void check_unprotected(SheetModel& sheet, Permission needed = Permission::Any);
// Marks the book changed.
void changed(SheetModel& sheet);

// Inserts blank cells at `r`, moving cells down (or right); deletes `r`, moving cells up (or left).
// Live ranges, formulas, names, merges and the selection follow.
void insert_cells(SheetModel& sheet, const Rect& r, bool shift_down, bool format_from_after = false);
void delete_cells(SheetModel& sheet, const Rect& r, bool shift_up);

// True when a number format shows dates or times.
bool is_date_format(StringView format);
bool is_currency_format(StringView format);

}  // namespace lorvane::host
