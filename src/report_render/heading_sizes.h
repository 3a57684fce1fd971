// Sizes of the heading band: how tall the X headings and how wide the Y heading columns must be for
// their texts, and how much the value columns and rows they span must grow. Lengths in points.
#pragma once

#include <cstdint>
#include <vector>

#include "lorvane/string.h"
#include "report_render/axis_layout.h"
#include "report_render/heading_fonts.h"

namespace lorvane::report_render {

// Host column-width units per point (k) and a column's margin in units (mu) and points (m), from the
// widths in points of a column 1 and 11 units wide.
struct WidthCalibration {
  double k = 0, mu = 0, m = 0;
  static WidthCalibration from_widths(double w1, double w11);
  double column_width(double points) const { return k * points - mu; }
};

// xHeadingBandWidth: lines and bold are 1-based by display position.
double heading_band_width(const HeadingTable& t, const std::vector<int32_t>& lines, StringView font_name,
                          const std::vector<bool>& bold, double wp, HeadingFonts& fonts);

struct HeadingSizeInput {
  const HeadingTable* tx = nullptr;
  const HeadingTable* ty = nullptr;
  const std::vector<bool>* bx = nullptr;  // 1-based
  const std::vector<bool>* by = nullptr;
  const std::vector<String>* names_x = nullptr;  // CoordNamesX, 1-based
  const std::vector<String>* names_y = nullptr;
  double wp = 0.975;
  double m = 0;
  // The readable-headings opt-in (param_table.h): whole words in the corner, and the total label in
  // place of the empty position-1 headings of parent keys (null or empty: none).
  bool readable = false;
  const String* total_label = nullptr;
};

// The heading table with `label` in place of empty position-1 texts (the headings of parent keys).
HeadingTable with_total_label(const HeadingTable& t, StringView label);

struct HeadingSizes {
  std::vector<double> hx;  // 1..DX
  std::vector<double> wy;  // 1..DY
  double hc = 0;
};

// xComputeHeadingSizes; col_w and row_h (1-based) grow in place.
HeadingSizes compute_heading_sizes(const HeadingSizeInput& in, std::vector<double>& col_w,
                                   std::vector<double>& row_h, HeadingFonts& fonts);

}  // namespace lorvane::report_render
