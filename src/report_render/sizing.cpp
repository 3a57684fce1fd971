// Column widths and row heights of the table: value columns between their normal and maximum width,
// value rows fitted to their values, and the heading band sized for its texts.
#include <algorithm>

#include "lorvane/dispatch.h"
#include "report_render/renderer.h"
#include "runtime/convert.h"

namespace lorvane::report_render {

namespace {

constexpr double kDefaultMaxWidth = 132, kMinWidth = 55, kMaxWidth = 550, kDefaultNormalWidth = 55;

double number_of(const Variant& v) {
  return runtime::to_double(v);
}

}  // namespace

void Renderer::size_table() {
  // Calibration on column 1: host width units per point and the margin of a column.
  Variant first = column(1);
  const Variant w0 = get(first, u"ColumnWidth");
  put(first, u"ColumnWidth", Variant(1.0));
  const double w1 = number_of(get(first, u"Width"));
  put(first, u"ColumnWidth", Variant(11.0));
  const double w11 = number_of(get(first, u"Width"));
  put(first, u"ColumnWidth", w0);
  wc_ = WidthCalibration::from_widths(w1, w11);

  // A blank in the position-1 heading row gives AutoFit something to measure before the headings exist.
  put(call(cell(am_ - 1, al_ + 1), u"Resize", {Variant::missing(), nx_}), u"Value", Variant(String(u" ")));
  for (int32_t j = 1; j <= nx_; ++j) {
    double& mw = mw_[size_t(j)];
    if (mw == 0) mw = kDefaultMaxWidth;
    mw = std::clamp(mw, kMinWidth, kMaxWidth);
    double& nw = nw_[size_t(j)];
    // A positive normal width below the minimum is raised to it, as the maximum is.
    if (nw == 0 || nw < kMinWidth) nw = kDefaultNormalWidth;
    if (nw > mw) nw = mw;
    put(column(al_ + j), u"ColumnWidth", Variant(wc_.k * nw));
  }
  // One AutoFit over all the value columns: each column is fitted on its own as when fitted one by
  // one, but the rows are walked once instead of once per column.
  call(get(block(1, al_ + 1, 1, al_ + nx_), u"EntireColumn"), u"AutoFit");
  for (int32_t j = 1; j <= nx_; ++j) {
    Variant col = column(al_ + j);
    const double mw = mw_[size_t(j)];
    if (number_of(get(col, u"ColumnWidth")) > wc_.k * mw) put(col, u"ColumnWidth", Variant(wc_.k * mw));
  }
  call(get(block(am_ + 1, al_ + 1, am_ + ny_, al_ + nx_), u"Rows"), u"AutoFit");
  for (int32_t j = 1; j <= nx_; ++j) col_w_[size_t(j)] = number_of(get(column(al_ + j), u"Width"));
  for (int32_t i = 1; i <= ny_; ++i) row_h_[size_t(i)] = number_of(get(row(am_ + i), u"RowHeight"));

  HeadingSizeInput in;
  in.tx = &tx_;
  in.ty = &ty_;
  in.bx = &bx_;
  in.by = &by_;
  in.names_x = &r_.coord_names(true);
  in.names_y = &r_.coord_names(false);
  in.wp = params_.wrap_precision;
  in.m = wc_.m;
  in.readable = params_.readable;
  in.total_label = &params_.total_label;
  sizes_ = compute_heading_sizes(in, col_w_, row_h_, fonts_);

  put(row(am_), u"RowHeight", Variant(sizes_.hc));
  put(row(am_ - 1), u"RowHeight", Variant(sizes_.hx[1] - sizes_.hc));
  for (int32_t p = 2; p <= dx_; ++p) put(row(am_ - p), u"RowHeight", Variant(sizes_.hx[size_t(p)]));
  for (int32_t p = 1; p <= dy_; ++p)
    put(column(dy_ - p + 1), u"ColumnWidth", Variant(wc_.column_width(sizes_.wy[size_t(p)])));
  for (int32_t j = 1; j <= nx_; ++j)
    put(column(al_ + j), u"ColumnWidth", Variant(wc_.column_width(col_w_[size_t(j)])));
  for (int32_t i = 1; i <= ny_; ++i) put(row(am_ + i), u"RowHeight", Variant(row_h_[size_t(i)]));
}

}  // namespace lorvane::report_render
