// The spreadsheet application's constants that rm_utils sends to the host.
#pragma once

#include <cstdint>

namespace lorvane::ranges::xl {

inline constexpr int32_t xlLeft = -4131;
// Serves both alignment directions, horizontal and vertical.
inline constexpr int32_t xlCenter = -4108;
inline constexpr int32_t xlRight = -4152;
inline constexpr int32_t xlCenterAcrossSelection = 7;
inline constexpr int32_t xlGeneral = 1;
inline constexpr int32_t xlJustify = -4130;
inline constexpr int32_t xlTop = -4160;
inline constexpr int32_t xlBottom = -4107;

inline constexpr int32_t xlUnderlineStyleNone = -4142;
inline constexpr int32_t xlUnderlineStyleSingle = 2;

// Indices into the host's Borders collection: 7 to 10 are the outer edges, 11 and 12 the inner
// lines.
inline constexpr int32_t xlEdgeLeft = 7;
inline constexpr int32_t xlEdgeTop = 8;
inline constexpr int32_t xlEdgeBottom = 9;
inline constexpr int32_t xlEdgeRight = 10;
inline constexpr int32_t xlInsideVertical = 11;
inline constexpr int32_t xlInsideHorizontal = 12;

// Shares its number with the underline and colour index "none" values, but belongs to LineStyle.
inline constexpr int32_t xlLineStyleNone = -4142;
inline constexpr int32_t xlContinuous = 1;
// A border weight, not a line style; it equals xlContinuous in number, so a mix-up of the two
// would compile unnoticed.
inline constexpr int32_t xlHairline = 1;
inline constexpr int32_t xlThin = 2;

inline constexpr int32_t xlColorIndexNone = -4142;
inline constexpr int32_t xlColorIndexAutomatic = -4105;

inline constexpr int32_t xlShiftDown = -4121;
inline constexpr int32_t xlShiftToRight = -4161;

inline constexpr int32_t xlCalculationManual = -4135;

}  // namespace lorvane::ranges::xl
