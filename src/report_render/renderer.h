// The state of one Visualize run and its phases, in the order they write to the sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "lorvane/string.h"
#include "lorvane/variant.h"
#include "report/md_report.h"
#include "report_render/axis_layout.h"
#include "report_render/heading_fonts.h"
#include "report_render/heading_sizes.h"
#include "report_render/param_table.h"
#include "report_render/range_batch.h"

namespace lorvane::report_render {

class Renderer {
 public:
  Renderer(report::md_report& report, const Variant& sheet);

  void run(const Variant& str_parameters);

 private:
  // ---- host access
  Variant cell(int32_t r, int32_t c) const;
  Variant block(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const;
  Variant row(int32_t r) const;
  Variant rows(int32_t r1, int32_t r2) const;
  Variant column(int32_t c) const;
  void set_font(const Variant& range, StringView name, double size) const;

  // ---- phases
  void check_destination() const;
  void parse_parameters(const Variant& str_parameters);
  void count_and_lay_out();
  void check_space() const;
  void draw_grid();
  void apply_stored_formats();
  void write_values();
  void size_table();
  void write_headings();
  void color_headings(bool is_x);
  void freeze_panes();
  void write_heading_lines();
  void write_no_data_message();

  void apply_format_params(const RangeBatch& batch, const ParamTable& table) const;
  void apply_format_params(const Variant& range, const ParamTable& table) const;
  void apply_one_format(int32_t index, int32_t format_class);

  report::md_report& r_;
  const frame::ReportErrors& errors_;
  Variant sheet_, cells_, app_, window_;
  VisualizationParameters params_;
  ParamTable default_format_;
  HeadingFonts fonts_;
  WidthCalibration wc_;

  // Counts and places (1-based rows and columns of the sheet).
  int32_t dx_ = 0, dy_ = 0, nx_ = 0, ny_ = 0, hw_ = 0, ge_ = 0, am_ = 0, al_ = 0;
  DisplayOrder order_x_, order_y_;
  HeadingTable tx_, ty_;
  std::vector<int32_t> ind_x_, ind_y_;  // value index by display position

  // Sizes and highlight flags by display position.
  std::vector<double> nw_, mw_, col_w_, row_h_;
  std::vector<bool> bx_, by_;
  HeadingSizes sizes_;
};

}  // namespace lorvane::report_render
