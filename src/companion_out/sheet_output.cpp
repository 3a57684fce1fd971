/*
 * Drives the host by late-bound calls to make a sheet, find cells and blocks on it, and set up its
 * header and printing. add_workbook_sheet comes first, and the sheet it gives is passed to the
 * other sheet steps. mark_active_saved goes by whichever workbook is active, so the new one must
 * still be active then.
 */
#include "companion_out/sheet_output.h"

#include "frame/error_description.h"
#include "hoststate/mode_switch.h"
#include "lorvane/dispatch.h"
#include "ranges/host_calls.h"
#include "ranges/host_constants.h"
#include "runtime/convert.h"

namespace lorvane::companion_out {

namespace {
constexpr double kMarginPoints = 24;
constexpr int32_t xlPortrait = 1;
}  // namespace

Variant add_workbook_sheet(const Variant& appl) {
  // The result of Add is not needed: the host activates the new workbook, so ActiveSheet lies in
  // it.
  call(get(appl, u"Workbooks"), u"Add");
  return get(appl, u"ActiveSheet");
}

hoststate::ModeRequest output_modes() {
  hoststate::ModeRequest m;
  m.changeCalculation = true;
  m.newCalculation = ranges::xl::xlCalculationManual;
  m.changeESC = true;
  m.newESC = false;
  m.changeScreenUpdating = true;
  m.newScreenUpdating = false;
  return m;
}

ObjectRef switch_output_modes(const Variant& appl) {
  return hoststate::switch_modes(appl, output_modes());
}

Variant sheet_cell(const Variant& sheet, int32_t row, int32_t column) {
  return ranges::cell_at(sheet, row, column);
}

Variant sheet_block(const Variant& sheet, int32_t row, int32_t column, int32_t rows, int32_t columns) {
  // Row 2, column 1 with 10 rows and 6 columns gives A2:F11.
  return get(sheet_cell(sheet, row, column), u"Resize", {rows, columns});
}

Variant sheet_column(const Variant& sheet, int32_t column) {
  return call(get(sheet, u"Columns"), u"Item", {column});
}

void write_header(const Variant& sheet, int32_t row, const Variant& header_values, int32_t columns) {
  Variant block = sheet_block(sheet, row, 1, 1, columns);
  // One assignment fills the row, so header_values must be a 1 x columns array.
  put(block, u"Value", header_values);
  put(get(block, u"Font"), u"Bold", Variant(true));
}

void apply_print_setup(const Variant& sheet, int32_t title_row) {
  Variant rows = call(get(sheet, u"Rows"), u"Item", {title_row});
  Variant page = get(sheet, u"PageSetup");
  // PrintTitleRows takes an address text, such as $1:$1 for row 1.
  put(page, u"PrintTitleRows", get(rows, u"Address"));
  put(page, u"LeftMargin", Variant(kMarginPoints));
  put(page, u"RightMargin", Variant(kMarginPoints));
  put(page, u"TopMargin", Variant(kMarginPoints));
  put(page, u"BottomMargin", Variant(kMarginPoints));
  put(page, u"Orientation", Variant(xlPortrait));
  // The host scales by the page counts only while Zoom is False; without it the fit would be ignored.
  put(page, u"Zoom", Variant(false));
  put(page, u"FitToPagesWide", Variant(int32_t(1)));
  put(page, u"FitToPagesTall", Variant(false));
}

void mark_active_saved(const Variant& appl) {
  put(get(appl, u"ActiveWorkbook"), u"Saved", Variant(true));
}

String empty_table_text() {
  return frame::localized(u"[таблица пуста]", u"[table is empty]");
}

Variant header_of(const ColumnTable& table, int32_t index) {
  Variant name = table.column_name(index);
  // Only an Empty name is replaced, so an unnamed column 3 gives [F3]; a zero-length text stays as
  // it is.
  if (name.is_empty()) name = Variant(u"[F" + runtime::to_text(Variant(index)) + u"]");
  return name;
}

}  // namespace lorvane::companion_out
