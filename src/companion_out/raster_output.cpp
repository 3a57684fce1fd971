/*
 * Turns a value into a raster and lays it out on a new sheet, header in row 1 and items from row
 * 2. Cells are gathered in memory and written as whole blocks, which avoids a host call per cell.
 * Formatting follows with the host modes switched: indents, column widths, wrapping, row heights,
 * print setup. An empty raster gets a single text cell and skips all of that.
 */
#include "companion_out/raster_output.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "companion_out/column_table.h"
#include "companion_out/output_error.h"
#include "companion_out/sheet_output.h"
#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "ranges/cell_form.h"
#include "runtime/convert.h"

namespace lorvane::companion_out {

namespace {

namespace api = frame::companion;

struct FieldCap {
  const char16_t* field;
  int32_t cap;
};
// In the order the widths are fitted.
constexpr FieldCap kFieldCaps[] = {{u"N", 5},     {u"L", 2},     {u"NEqL", 12},
                                   {u"Name", 40}, {u"Type", 18}, {u"Value", 32}};
constexpr size_t kFields = sizeof(kFieldCaps) / sizeof(kFieldCaps[0]);
// Positions in kFieldCaps; reordering that list means changing both constants.
constexpr size_t kLevelField = 1;
constexpr size_t kNameField = 3;

Variant raster_of(const Variant& src, const Variant& server) {
  Variant srv = server;
  if (srv.is_missing() || srv.is_nothing())
    srv = Variant(frame::create_companion(api::kRasterServerClass).get());
  Variant raster = Variant::nothing();
  // src is passed by value, raster by reference: the server returns the new raster by filling that
  // argument.
  call(srv, api::kRasterCreate, {byval(src), raster});
  return raster;
}

// A level as an indentation: rounded (halves to even), then the remainder by 16 with the level's sign, so a
// negative level is refused by the host.
int32_t indentation(const Variant& level) {
  // 2.5 gives 2, 18 gives 2 and -3 stays -3.
  return runtime::to_long(level) % 16;
}

void indent_names(const Variant& sheet, const std::vector<int32_t>& levels, int64_t name_column) {
  for (size_t r = 0; r < levels.size(); ++r) {
    put(sheet_cell(sheet, static_cast<int32_t>(r + 2), static_cast<int32_t>(name_column)), u"IndentLevel",
        Variant(levels[r]));
  }
}

}  // namespace

void write_raster(const Variant& appl, const Variant& src, const Variant& server) {
  ColumnTable table(raster_of(src, server));
  const int32_t f1 = table.first_column(), f2 = table.last_column();
  const int32_t r1 = table.first_row(), r2 = table.last_row();

  // The raster and its bounds are read first, so a failure there adds no workbook.
  Variant sheet = add_workbook_sheet(appl);
  if (r2 < r1) {
    put(sheet_cell(sheet, 1, 1), u"Value", Variant(empty_table_text()));
    mark_active_saved(appl);
    return;
  }

  int32_t index[kFields];
  for (size_t k = 0; k < kFields; ++k) index[k] = table.field_index(kFieldCaps[k].field);

  // Widened to 64 bits so that the subtraction cannot overflow; bounds 1 to 6 give 6 columns, and
  // 1 to 0 give none.
  const int32_t columns = static_cast<int32_t>(std::max<int64_t>(0, int64_t(f2) - f1 + 1));
  const int32_t rows = static_cast<int32_t>(int64_t(r2) - r1 + 1);
  if (columns > 0) {
    Variant dest = sheet_block(sheet, 2, 1, rows, columns);
    Array header = Array::matrix(VarType::Variant, 1, 1, 1, columns);
    Array block = Array::matrix(VarType::Variant, 1, rows, 1, columns);
    Variant* heads = header.mutable_data();
    Variant* cells = block.mutable_data();
    ElementReader elements(table);
    for (int64_t i = f1; i <= f2; ++i) {
      const size_t j = static_cast<size_t>(i - f1);
      heads[j] = header_of(table, static_cast<int32_t>(i));
      // The array is stored column by column: with 10 rows, column j = 2 starts at cell 20.
      Variant* column = cells + j * static_cast<size_t>(rows);
      for (int32_t r = 0; r < rows; ++r) {
        Variant x = elements.at(static_cast<int32_t>(i), r1 + r);
        ranges::worksheet_preformat(x);
        column[r] = std::move(x);
      }
    }
    put(dest, u"Value", Variant(std::move(block)));
    write_header(sheet, 1, Variant(std::move(header)), columns);
  }

  ObjectRef saved_modes = switch_output_modes(appl);
  try {
    // Table indexes start at f1, sheet columns at 1: with f1 = 0, index 3 is column 4.
    const int64_t name_column = int64_t(index[kNameField]) - f1 + 1;
    std::vector<int32_t> levels(static_cast<size_t>(rows));
    ElementReader elements(table);
    for (int32_t r = 0; r < rows; ++r) levels[r] = indentation(elements.at(index[kLevelField], r1 + r));
    // Indents come before AutoFit so that the fitted Name width includes them.
    indent_names(sheet, levels, name_column);
    for (size_t k = 0; k < kFields; ++k) {
      Variant column = sheet_column(sheet, static_cast<int32_t>(int64_t(index[k]) - f1 + 1));
      call(column, u"AutoFit");
      if (runtime::to_double(get(column, u"ColumnWidth")) > kFieldCaps[k].cap) {
        put(column, u"ColumnWidth", Variant(kFieldCaps[k].cap));
      }
    }
    // Wrapping follows the width caps and precedes the row fit, so rows grow to show text that a
    // cap breaks into lines.
    put(get(sheet, u"Cells"), u"WrapText", Variant(true));
    indent_names(sheet, levels, name_column);
    call(get(sheet, u"Rows"), u"AutoFit");
    apply_print_setup(sheet, 1);
    saved_modes.reset();
    // Comes last, because a later change to the workbook would clear the mark.
    mark_active_saved(appl);
  } catch (...) {
    raise_sheet_work_error(u"kexRasterW_DLL", std::current_exception(), saved_modes);
  }
}

}  // namespace lorvane::companion_out
