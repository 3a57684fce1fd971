/*
 * Draws a report onto a blank worksheet through host calls by member name. visualize opens the
 * error scope and hands over to run, which checks its input, switches the host modes and then
 * calls the phases one after another. The phases pass results on through the members: the layout
 * counts place each block, and the stored formats leave widths and highlight flags that the sizing
 * step reads. The order of the calls in run is therefore part of the logic.
 */
#include "report_render/renderer.h"

#include <algorithm>

#include "frame/error_description.h"
#include "hoststate/mode_switch.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "ranges/cell_form.h"
#include "ranges/companion_value.h"
#include "ranges/range_io.h"
#include "report/report_view.h"
#include "report_render/visualize.h"
#include "runtime/convert.h"

namespace lorvane::report_render {

using frame::localized;

namespace {

constexpr int32_t xlMaximized = -4137;

}  // namespace

void visualize(report::md_report& report, Variant& dest, const Variant& str_parameters) {
  report.errors().run(u"Visualize", [&](frame::ReportOperation&) {
    if (!report.IsActual()) report.errors().raise_NotActual(u"Visualize");
    Renderer renderer(report, dest);
    renderer.run(str_parameters);
  });
}

Renderer::Renderer(report::md_report& report, const Variant& sheet)
    : r_(report), errors_(report.errors()), sheet_(sheet), fonts_(report.errors()) {}

// ---------------------------------------------------------------- host access

Variant Renderer::cell(int32_t r, int32_t c) const {
  // Needs cells_, which run sets only after the destination check; check_destination therefore
  // fetches Cells from the sheet itself.
  return call(cells_, u"Item", {r, c});
}
Variant Renderer::block(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const {
  return get(sheet_, u"Range", {cell(r1, c1), cell(r2, c2)});
}
Variant Renderer::row(int32_t r) const {
  return call(get(sheet_, u"Rows"), u"Item", {r});
}
Variant Renderer::rows(int32_t r1, int32_t r2) const {
  return get(block(r1, 1, r2, 1), u"EntireRow");
}
Variant Renderer::column(int32_t c) const {
  return call(get(sheet_, u"Columns"), u"Item", {c});
}
void Renderer::set_font(const Variant& range, StringView name, double size) const {
  Variant font = get(range, u"Font");
  put(font, u"Name", Variant(String(name)));
  put(font, u"Size", Variant(size));
}

// ---------------------------------------------------------------- the run

void Renderer::run(const Variant& str_parameters) {
  // Both checks come before the mode switch, so a refused destination or bad parameters leave the
  // host's modes and the sheet as they were.
  check_destination();
  parse_parameters(str_parameters);

  app_ = get(sheet_, u"Application");
  hoststate::ModeRequest modes;
  modes.changeCalculation = true;
  modes.newCalculation = hoststate::xlCalculationManual;
  modes.changeAlerts = true;
  modes.newAlerts = false;
  modes.changeESC = true;
  modes.newESC = false;
  modes.changeScreenUpdating = true;
  modes.newScreenUpdating = false;
  modes.changeEvents = true;
  modes.newEvents = false;
  // Held to the end of the run: releasing it, normally or by an error, puts the modes back.
  ObjectRef saved_modes = hoststate::switch_modes(app_, modes);
  // Activated first so that ActiveWindow shows this sheet; freeze_panes selects cells in it, and
  // Select fails on an inactive sheet.
  call(sheet_, u"Activate");
  window_ = get(app_, u"ActiveWindow");
  cells_ = get(sheet_, u"Cells");

  const Variant& heading = r_.heading_value();
  hw_ = heading.is_array() && heading.array().allocated() && heading.array().ubound(1) > 0
            ? heading.array().ubound(1)
            : 0;
  // One spacer row follows the heading lines: two lines give hw_ = 2 and ge_ = 3, none gives 0 for
  // both.
  ge_ = hw_ > 0 ? hw_ + 1 : 0;
  nx_ = r_.data().x.used_indexes();
  ny_ = r_.data().y.used_indexes();
  // Past this test nx_ > 0 implies ny_ > 0, which is why the phases below are guarded by nx_
  // alone.
  if ((nx_ == 0) != (ny_ == 0)) {
    errors_.raise_ExecutionError(u"Visualize",
                                 localized(u"Только одна ось пуста.", u"Only one axis is empty."));
  }
  if (nx_ > 0) {
    // Stored formats must go over the default format that draw_grid applies, and they collect the
    // widths for size_table, which also needs the values in place for its AutoFit.
    count_and_lay_out();
    draw_grid();
    apply_stored_formats();
    write_values();
    size_table();
    write_headings();
    freeze_panes();
  }
  write_heading_lines();
  if (nx_ == 0) write_no_data_message();
}

void Renderer::check_destination() const {
  if (runtime::type_name(sheet_) != u"Worksheet") {
    errors_.raise_VisDest(u"Visualize", localized(u"Некорректный целевой объект визуализации.",
                                                  u"Incorrect visualization destination."));
  }
  Variant first = call(get(sheet_, u"Cells"), u"Item", {1, 1});
  // A blank sheet reports A1 as its used range, but so does one with a value in A1 alone, hence
  // both tests.
  const bool empty =
      get(first, u"Value").is_empty() && runtime::to_text(get(first, u"Address")) ==
                                             runtime::to_text(get(get(sheet_, u"UsedRange"), u"Address"));
  if (!empty) {
    errors_.raise_VisDest(u"Visualize",
                          localized(u"Целевой лист не пустой.", u"Destination worksheet is not empty."));
  }
}

void Renderer::parse_parameters(const Variant& str_parameters) {
  try {
    String text;
    if (!str_parameters.is_missing() && !str_parameters.is_empty()) text = runtime::to_text(str_parameters);
    params_ = read_visualization_parameters(ParamTable::parse(text));
  } catch (...) {
    errors_.raise_VisParameters(u"Visualize");
  }
}

void Renderer::count_and_lay_out() {
  const report::CoordSystem& cs = r_.coord_system();
  dx_ = cs.x_size;
  dy_ = cs.y_size;
  // am_ and al_ are the last heading row and column, so display position (i, j) lands at row am_ +
  // i, column al_ + j. With ge_ = 3, dx_ = 2 and dy_ = 1, am_ is 6 and the first value goes to row
  // 7, column 2.
  am_ = ge_ + dx_ + 1;
  al_ = dy_;
  check_space();

  for (bool is_x : {true, false}) {
    const report::Axis& ax = r_.data().axis(is_x);
    DisplayOrder order = axis_display_order(report::axis_keys(r_, is_x));
    bool too_short = false;
    HeadingTable t = build_axis_heading_table(
        ax.positions(), order, [&](int32_t num) -> StringView { return ax.key(num); }, too_short);
    if (too_short) {
      errors_.raise_ExecutionError(u"xBuildAxisHeadingTable",
                                   localized(u"Ключ StrKey слишком короткий.", u"StrKey is too short."));
    }
    std::vector<int32_t> ind(size_t(order.count()) + 1, 0);
    for (int32_t j = 1; j <= order.count(); ++j) ind[size_t(j)] = ax.num_to_ind(order.order[size_t(j)]);
    if (is_x) {
      order_x_ = std::move(order);
      tx_ = std::move(t);
      ind_x_ = std::move(ind);
    } else {
      order_y_ = std::move(order);
      ty_ = std::move(t);
      ind_y_ = std::move(ind);
    }
  }
  // Element 0 stays unused. A width of 0 in nw_ or mw_ means that no format has set one, and
  // size_table then takes its default.
  nw_.assign(size_t(nx_) + 1, 0);
  mw_.assign(size_t(nx_) + 1, 0);
  col_w_.assign(size_t(nx_) + 1, 0);
  row_h_.assign(size_t(ny_) + 1, 0);
  bx_.assign(size_t(nx_) + 1, false);
  by_.assign(size_t(ny_) + 1, false);
}

void Renderer::check_space() const {
  const int64_t columns = runtime::to_long(get(get(sheet_, u"Columns"), u"Count"));
  const int64_t rows = runtime::to_long(get(get(sheet_, u"Rows"), u"Count"));
  // Summed in 64 bits so that large counts cannot wrap. With 16384 columns and dy_ = 2, up to
  // 16382 value columns fit.
  if (columns < int64_t(dy_) + nx_) errors_.raise_VisSpace(u"Visualize", u"X");
  if (rows < int64_t(am_) + ny_) errors_.raise_VisSpace(u"Visualize", u"Y");
}

void Renderer::write_values() {
  // Bands of whole columns, about 65,000 values each, in one put: the host then walks each row
  // once per band instead of once per column.
  constexpr int64_t kBandValues = int64_t(1) << 16;
  // For ny_ = 1000 a band is 65 columns, so 200 columns go out as 65, 65, 65 and 5. Above 65536
  // rows the quotient is 0 and the clamp makes it 1; the upper bound nx_ is at least 1 here.
  const int32_t band = int32_t(std::clamp<int64_t>(kBandValues / std::max<int64_t>(ny_, 1), 1, nx_));
  for (int32_t j1 = 1; j1 <= nx_; j1 += band) {
    const int32_t j2 = int32_t(std::min<int64_t>(int64_t(j1) + band - 1, nx_));
    Array values = Array::matrix(VarType::Variant, 1, ny_, 1, j2 - j1 + 1);
    Variant* out = values.mutable_data();
    for (int32_t j = j1; j <= j2; ++j) {
      const int32_t ix = ind_x_[size_t(j)];
      Variant* column_out = out + int64_t(j - j1) * ny_;  // column by column, as the host stores arrays
      for (int32_t i = 1; i <= ny_; ++i) {
        const Variant* v = r_.cell(ix, ind_y_[size_t(i)]);
        if (!v || v->is_null()) continue;
        // The copy takes the preformatting; the report's own value stays as it is.
        Variant x = *v;
        ranges::worksheet_preformat(x);
        column_out[i - 1] = std::move(x);
      }
    }
    put(block(am_ + 1, al_ + j1, am_ + ny_, al_ + j2), u"Value", Variant(std::move(values)));
  }
}

void Renderer::freeze_panes() {
  // Freezing works from the visible part of the window, so old panes are dropped and A1 is brought
  // into view first.
  put(window_, u"FreezePanes", Variant(false));
  put(window_, u"SplitRow", Variant(int32_t(0)));
  call(cell(1, 1), u"Select");
  Variant c = cell(am_ + 1, al_ + 1);
  const double right = runtime::to_double(get(c, u"Left")) + runtime::to_double(get(c, u"Width"));
  const double bottom = runtime::to_double(get(c, u"Top")) + runtime::to_double(get(c, u"Height"));
  auto fits = [&](double share) {
    return runtime::to_double(get(window_, u"Width")) * share >= right &&
           runtime::to_double(get(window_, u"Height")) * share >= bottom;
  };
  auto freeze = [&] {
    call(c, u"Select");
    put(window_, u"FreezePanes", Variant(true));
  };
  if (fits(0.7)) {
    freeze();
    return;
  }
  Variant window_state = get(window_, u"WindowState");
  Variant app_state = get(app_, u"WindowState");
  put(app_, u"WindowState", Variant(xlMaximized));
  put(window_, u"WindowState", Variant(xlMaximized));
  // Maximized, the window must pass with the smaller share: a right edge at 350 points needs a
  // width of 500 at 0.7 but about 583 at 0.6. If it fails, the panes stay unfrozen; the saved
  // states are put back either way.
  if (fits(0.6)) freeze();
  put(app_, u"WindowState", app_state);
  put(window_, u"WindowState", window_state);
}

void Renderer::write_heading_lines() {
  if (hw_ <= 0) return;
  ranges::CompanionValue lines = ranges::CompanionValue::list_of(r_.heading_value());
  ranges::write_range(true, lines.object(), block(1, 1, hw_, 1), true, false);
  Variant first = row(1);
  set_font(first, kTahoma, 10);
  put(first, u"RowHeight", Variant(12.75));
  put(get(first, u"Font"), u"Bold", Variant(true));
  // With a single line, rows(2, 1) would span rows 1 and 2 and overwrite the font just set on row
  // 1.
  if (hw_ >= 2) {
    Variant rest = rows(2, hw_);
    set_font(rest, kTahoma, 8);
    put(rest, u"RowHeight", Variant(11.25));
  }
  put(row(hw_ + 1), u"RowHeight", Variant(6.0));
}

void Renderer::write_no_data_message() {
  put(window_, u"FreezePanes", Variant(false));
  String message = localized(u"Отчёт не содержит данных!", u"No data in the report!");
  if (!params_.warn) return;
  if (params_.warn_custom) message = params_.warn_text;
  // ge_ + 1 is row 1 without heading lines, and otherwise the row below the spacer: row 4 for two
  // lines.
  Variant r = row(ge_ + 1);
  set_font(r, kTahoma, 8);
  put(r, u"RowHeight", Variant(11.25));
  Variant font = get(r, u"Font");
  put(font, u"Bold", Variant(true));
  put(font, u"Italic", Variant(true));
  ranges::write_range(true, Variant(std::move(message)), cell(ge_ + 1, 1), true, false);
}

}  // namespace lorvane::report_render
