// The application's units, colour indexes and constants, and their counterparts in the office.
#pragma once

#include <cstdint>

namespace lorvane::livehost {

// Column widths: the application counts characters of the standard font's digit, realised in whole
// pixels at 96 dpi; the office keeps 1/100 mm.
int32_t column_width_from_chars(double chars);
double column_chars_from_width(int32_t width_100mm);
// The application's standard column width of a new sheet, in characters.
inline constexpr double kStandardWidthChars = 8.43;
// Row heights: points against 1/100 mm; read back to the quarter point the application shows.
int32_t row_height_from_points(double points);
double row_points_from_height(int32_t height_100mm);
inline double points_from_100mm(double v) {
  return v * 72.0 / 2540.0;
}
inline int32_t hundredth_mm_from_points(double pt) {
  return static_cast<int32_t>(pt * 2540.0 / 72.0 + (pt >= 0 ? 0.5 : -0.5));
}

// The application's default 56-colour palette (index 1..56) as the office's 0xRRGGBB.
int32_t palette_rgb(int32_t index);
// The palette index of an office colour: the exact one (lowest index) or the nearest.
int32_t palette_index_of_rgb(int32_t rgb);

// Constants of the application the live host translates.
enum : int32_t {
  xlNone = -4142,
  xlAutomatic = -4105,
  xlContinuous = 1,
  xlDash = -4115,
  xlDot = -4118,
  xlDouble = -4119,
  xlDashDot = 4,
  xlHairline = 1,
  xlThin = 2,
  xlMedium = -4138,
  xlThick = 4,
  xlDiagonalDown = 5,
  xlDiagonalUp = 6,
  xlEdgeLeft = 7,
  xlEdgeTop = 8,
  xlEdgeBottom = 9,
  xlEdgeRight = 10,
  xlInsideVertical = 11,
  xlInsideHorizontal = 12,
  xlGeneral = 1,
  xlLeft = -4131,
  xlCenter = -4108,
  xlRight = -4152,
  xlJustify = -4130,
  xlFill = 5,
  xlCenterAcrossSelection = 7,
  xlTop = -4160,
  xlBottom = -4107,
  xlHorizontal = -4128,
  xlVertical = -4166,
  xlUpward = -4171,
  xlDownward = -4170,
  xlUnderlineStyleSingle = 2,
  xlUnderlineStyleDouble = -4119,
  xlShiftDown = -4121,
  xlShiftToRight = -4161,
  xlShiftUp = -4162,
  xlShiftToLeft = -4159,
  xlCalculationAutomatic = -4105,
  xlCalculationManual = -4135,
  xlCalculationSemiautomatic = 2,
  xlNormal = -4143,
  xlMaximized = -4137,
  xlMinimized = -4140,
  xlPortrait = 1,
  xlLandscape = 2,
  xlA1 = 1,
  xlR1C1 = -4150,
};

}  // namespace lorvane::livehost
