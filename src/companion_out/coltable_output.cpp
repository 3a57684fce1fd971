/*
 * Writes a column table to a new worksheet. write_coltable settles limits, design, extent and the
 * caller's widths, then adds the sheet and writes title, header and data in that order.
 * ColumnWidths links the steps: explicit widths are fixed, build_data_block fills in the others,
 * the header adjusts those, and only then do they reach the sheet. Work after the mode switch runs
 * in one try block, whose handler hands the error and the saved modes to raise_sheet_work_error.
 */
#include "companion_out/coltable_output.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "companion_out/coltable_block.h"
#include "companion_out/coltable_layout.h"
#include "companion_out/column_table.h"
#include "companion_out/output_error.h"
#include "companion_out/sheet_output.h"
#include "frame/companion_api.h"
#include "frame/error_description.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "ranges/cell_form.h"
#include "ranges/host_constants.h"
#include "runtime/convert.h"

namespace lorvane::companion_out {

namespace {

namespace api = frame::companion;

String decimal(int64_t n) {
  return utf16(std::to_string(n));
}

bool is_companion_list(const Variant& v) {
  // The object, null and class tests come first, so the property is asked only of a value of the
  // companion's class.
  return v.is_object() && v.object() && runtime::type_name(v) == api::kValueClass &&
         runtime::to_boolean(get(v, api::kIsList));
}

void take_explicit_widths(const Variant& col_w, int32_t f1, int32_t f2, int32_t c0, ColumnWidths& w) {
  if (!is_companion_list(col_w)) return;
  for (int64_t i = f1; i <= f2; ++i) {
    int32_t index = static_cast<int32_t>(i);
    // An index the list lacks leaves its slot at 0 and not fixed. An entry that explicit_width
    // turns into 0 ends the same way, so that column is measured from its cells.
    if (!runtime::to_boolean(get(col_w, api::kListHas, {index}))) continue;
    int32_t width = explicit_width(call(col_w, api::kListGetVariant, {index}));
    size_t slot = static_cast<size_t>(i - c0);
    w.width[slot] = width;
    w.fixed[slot] = width > 0;
  }
}

String title_text(const Variant& name, int32_t r1, int32_t r2, int32_t f1, int32_t f2,
                  const WidthLimits& limits, TextForm& text) {
  String shown = text.of(name);
  // With norm 10 there is room for 30 units: a longer name is cut to 30 and gets three dots, 33 in
  // all.
  const size_t room = static_cast<size_t>(3 * limits.norm);
  if (shown.size() > room) shown = shown.substr(0, room) + u"...";
  String title;
  if (!shown.empty()) title = frame::localized(u"Имя=", u"Name=") + shown + u"; ";
  title += u"R=" + decimal(r1) + u".." + decimal(r2) + u"; F=" + decimal(f1) + u".." + decimal(f2);
  return title;
}

}  // namespace

void write_coltable(const Variant& appl, const Variant& src, const ColtableRequest& request) {
  const WidthLimits limits = WidthLimits::from(request.norm_col_w, request.max_col_w);
  const ColtableDesign design = ColtableDesign::decode(request.design);
  // Leaves before the source is read or a sheet is added, so a design such as 0 creates nothing.
  if (!design.anything()) return;

  ColumnTable table(src);
  TableExtent extent;
  extent.f1 = table.first_column();
  extent.f2 = table.last_column();
  extent.r1 = table.first_row();
  extent.r2 = table.last_row();
  extent.row_numbers = design.row_numbers;
  const int32_t f1 = extent.f1, f2 = extent.f2, r1 = extent.r1, r2 = extent.r2;
  const int64_t c0 = extent.c0();
  // A companion list cannot hold more columns than an int counts, nor can a sheet show them.
  const auto columns = static_cast<int32_t>(std::min<int64_t>(extent.columns(), INT32_MAX));
  ColumnWidths widths(static_cast<size_t>(columns));
  take_explicit_widths(request.col_w, f1, f2, static_cast<int32_t>(c0), widths);
  if (design.row_numbers && columns > 0) {
    widths.width[0] = 0;
    widths.fixed[0] = false;
  }

  Variant sheet = add_workbook_sheet(appl);
  // Declared outside the try block so that the handler can still reach it.
  ObjectRef saved_modes = switch_output_modes(appl);
  try {
    TextForm text;
    const int32_t title_row = design.title_row(), header_row = design.header_row();
    const int32_t data_row = design.data_row();

    if (design.title) {
      put(sheet_cell(sheet, title_row, 1), u"Value",
          Variant(title_text(table.name(), r1, r2, f1, f2, limits, text)));
    }

    std::vector<int64_t> header_length(static_cast<size_t>(columns), 0);
    if (design.header && columns > 0) {
      Array header = Array::matrix(VarType::Variant, 1, 1, 1, columns);
      Variant* cells = header.mutable_data();
      if (design.row_numbers) {
        cells[0] = Variant(String(u"[R]"));
        // The length of "[R]". Its need is floor(1.15 * 3 + 1) = 4, so when r2 is 999 the column
        // grows from 3 digits to 4, if norm allows.
        header_length[0] = 3;
      }
      for (int64_t i = f1; i <= f2; ++i) {
        Variant name = header_of(table, static_cast<int32_t>(i));
        header_length[i - c0] = text.length_of(name);
        cells[i - c0] = std::move(name);
      }
      write_header(sheet, header_row, Variant(std::move(header)), columns);
    }

    if (design.data) {
      if (r2 < r1) {
        put(sheet_cell(sheet, header_row, 1), u"Value", Variant(empty_table_text()));
      } else if (columns > 0) {
        // The destination first: a block the sheet cannot hold is refused before it is built.
        Variant dest = sheet_block(sheet, data_row, 1, static_cast<int32_t>(extent.rows()), columns);
        // Also sets the widths that are not fixed, so it has to run before the header step below,
        // which compares the header's need with them.
        Array block = build_data_block(table, extent, limits, widths, text);
        put(dest, u"Value", Variant(std::move(block)));
      }
    }

    if (design.header) {
      for (int32_t j = 0; j < columns; ++j) {
        if (!widths.fixed[j]) widths.width[j] = widen_for_header(widths.width[j], header_length[j], limits);
      }
    }
    for (int32_t j = 0; j < columns; ++j) {
      // Without a header a width can still be 0 here, for example when all cells of the column are
      // empty. A ColumnWidth of 0 would hide the column, so it becomes 1.
      int32_t w = widths.width[j] == 0 ? 1 : widths.width[j];
      put(sheet_column(sheet, j + 1), u"ColumnWidth", Variant(w));
    }

    Variant all = get(sheet, u"Cells");
    put(all, u"WrapText", Variant(true));
    // Has to follow the setting for all cells, which would turn wrapping on again and fold the
    // title into the width of column 1.
    if (design.title) put(sheet_cell(sheet, title_row, 1), u"WrapText", Variant(false));
    put(all, u"VerticalAlignment", Variant(ranges::xl::xlTop));
    put(get(all, u"Font"), u"Size", Variant(int32_t(10)));
    // Row heights depend on how the text is laid out, so column widths, wrapping and font size
    // must be in place before this call.
    call(get(sheet, u"Rows"), u"AutoFit");

    apply_print_setup(sheet, header_row);
    saved_modes.reset();
    mark_active_saved(appl);
  } catch (...) {
    raise_sheet_work_error(u"kexColtableW_DLL", std::current_exception(), saved_modes);
  }
}

}  // namespace lorvane::companion_out
