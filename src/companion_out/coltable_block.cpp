/*
 * Fills a Variant matrix column by column and derives the column widths in the same pass. Each
 * element is read, put in cell form, measured unless its column is fixed, and moved into place.
 * One histogram serves the columns in turn, so it is cleared after each measured one.
 */
#include "companion_out/coltable_block.h"

#include <string>

#include "ranges/cell_form.h"

namespace lorvane::companion_out {

Array build_data_block(const ColumnTable& table, const TableExtent& extent, const WidthLimits& limits,
                       ColumnWidths& widths, TextForm& text) {
  const auto rows = static_cast<int32_t>(extent.rows());
  const auto columns = static_cast<int32_t>(extent.columns());
  const int64_t c0 = extent.c0();
  Array block = Array::matrix(VarType::Variant, 1, rows, 1, columns);
  Variant* cells = block.mutable_data();  // first index fastest: one column after another
  if (extent.row_numbers) {
    for (int32_t r = 0; r < rows; ++r) cells[r] = Variant(int32_t(extent.r1 + r));
    widths.width[0] = static_cast<int32_t>(std::to_string(extent.r2).size());
  }
  ElementReader elements(table);
  LengthHistogram lengths;
  for (int64_t i = extent.f1; i <= extent.f2; ++i) {
    // With f1 = 1 and row numbers, c0 is 0: table column 1 goes to slot 1, and slot 0 keeps the
    // row numbers.
    const auto j = static_cast<size_t>(i - c0);
    Variant* column = cells + j * static_cast<size_t>(rows);
    const bool measure = !widths.fixed[j];
    for (int32_t r = 0; r < rows; ++r) {
      Variant x = elements.at(static_cast<int32_t>(i), extent.r1 + r);
      ranges::worksheet_preformat(x);
      // Measured after worksheet_preformat, so that the width suits the form that is written, and
      // before the move empties x.
      if (measure) lengths.add(text.length_of(x));
      column[r] = std::move(x);
    }
    if (measure) {
      widths.width[j] = lengths.content_width(widths.width[j], rows, limits);
      lengths.clear();
    }
  }
  return block;
}

}  // namespace lorvane::companion_out
