// Column widths and row heights in the application's units: widths in characters of the standard
// font (Arial 10, maximum digit width 7 px) shown as whole pixels, heights in points.
#pragma once

#include "host/workbook_model.h"

namespace lorvane::host {

inline constexpr double kDefaultRowHeight = 12.75;  // Arial 10 at 96 dpi: 17 px
inline constexpr double kMaxRowHeight = 409;

// The maximum digit width of the standard font, in pixels.
int standard_mdw();
int default_col_px(const SheetModel& sheet);
int col_px(const SheetModel& sheet, int32_t col);
double row_pt(const SheetModel& sheet, int32_t row);
double col_chars(int px);
// Raises 1004 for widths outside 0..255.
int px_from_chars(double chars);

// Sum of widths (points) of columns c1..c2 and of heights of rows r1..r2, in time proportional to
// the custom sizes in the span.
double cols_width_pt(const SheetModel& sheet, int32_t c1, int32_t c2);
double rows_height_pt(const SheetModel& sheet, int32_t r1, int32_t r2);

// AutoFit: the width (pixels) that shows every cell of columns c1..c2 in rows r1..r2; the height
// (points) that shows every cell of the given rows.
void autofit_columns(SheetModel& sheet, int32_t c1, int32_t c2, int32_t r1, int32_t r2);
void autofit_rows(SheetModel& sheet, int32_t r1, int32_t r2);

}  // namespace lorvane::host
