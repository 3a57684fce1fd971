#include "crosstab/report_grid.h"

#include "lorvane/dispatch.h"
#include "report/report_view.h"
#include "runtime/convert.h"

namespace lorvane::crosstab {

namespace {

std::string one_line(std::string s) {
  // Line feeds the renderer put in to wrap a heading are the cell's, not the text's.
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

ReportGrid build_report_grid(const report::md_report& report, const Variant& sheet) {
  ReportGrid g;
  const report::ReportData& data = report.data();
  const int32_t nx = data.x.used_indexes(), ny = data.y.used_indexes();
  const int dx = data.axis(true).positions(), dy = data.axis(false).positions();
  const Variant& heading = report.heading_value();
  const int32_t hw = heading.is_array() && heading.array().allocated() && heading.array().ubound(1) > 0
                         ? heading.array().ubound(1)
                         : 0;
  const int32_t ge = hw > 0 ? hw + 1 : 0;
  const int32_t am = ge + dx + 1, al = dy;
  g.columns = std::max<int32_t>(1, dy + nx);
  g.rows = nx > 0 ? am + ny : ge;
  g.title_rows = ge;
  g.heading_rows = am - ge;
  g.heading_columns = al;
  g.cells.assign(size_t(g.rows) * size_t(g.columns), GridCell{});
  // Sheet rows and columns count from 1, the grid's from 0.
  auto cell = [&](int32_t r, int32_t c) -> GridCell& { return g.at(r - 1, c - 1); };
  auto sheet_cell = [&](int32_t r, int32_t c) {
    return get(sheet, u"Cells", {byval(Variant(r)), byval(Variant(c))});
  };
  auto span = [&](int32_t r, int32_t c, int32_t rows, int32_t cols) {
    GridCell& head = cell(r, c);
    head.row_span = rows;
    head.col_span = cols;
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < cols; ++j)
        if (i || j) cell(r + i, c + j).covered = true;
  };

  for (int32_t k = 1; k <= hw; ++k) {
    GridCell& t = cell(k, 1);
    t.kind = GridKind::Title;
    t.text = utf8(runtime::to_text(heading.array()(heading.array().lbound(1) + k - 1)));
    span(k, 1, 1, g.columns);
  }
  if (nx == 0) {
    // A report without values renders as its heading lines and the renderer's message below them: lines
    // of text in the first column, as the sheet holds them.
    Variant used = get(sheet, u"UsedRange");
    const int32_t last =
        runtime::to_long(get(used, u"Row")) + runtime::to_long(get(get(used, u"Rows"), u"Count")) - 1;
    g.cells.resize(size_t(std::max(last, g.rows)) * size_t(g.columns));
    for (int32_t r = g.rows + 1; r <= last; ++r) {
      GridCell& c = cell(r, 1);
      c.text = utf8(runtime::to_text(get(sheet_cell(r, 1), u"Text")));
      if (!c.text.empty()) c.kind = GridKind::Title;
      span(r, 1, 1, g.columns);
    }
    g.rows = g.title_rows = std::max(last, g.rows);
    return g;
  }

  // Coordinate names: the X names in the column left of the X headings, the first Y name in the corner,
  // the other Y names over the whole heading band of their column.
  auto name_of = [&](bool is_x, int p) {
    const std::vector<String>& names = report.coord_names(is_x);
    return size_t(p) < names.size() ? utf8(names[size_t(p)]) : std::string();
  };
  for (int p = 1; p <= dx; ++p) {
    GridCell& c = cell(am - p, al);
    c.kind = GridKind::Name;
    c.text = name_of(true, p);
  }
  cell(am, al).kind = GridKind::Name;
  cell(am, al).text = name_of(false, 1);
  for (int p = 2; p <= dy; ++p) {
    GridCell& c = cell(ge + 1, dy - p + 1);
    c.kind = GridKind::Name;
    c.text = name_of(false, p);
    span(ge + 1, dy - p + 1, am - ge, 1);
  }

  // Key headings, in display order; a run of equal outer parts is one heading over the run.
  for (bool is_x : {true, false}) {
    const int n = is_x ? dx : dy;
    std::vector<int32_t> start(size_t(n) + 1, 0);
    std::vector<StringView> current(size_t(n) + 1);
    int32_t shown = 0;
    const std::vector<report::AxisKeyEntry> keys = report::axis_keys(report, is_x);
    const int32_t total = is_x ? nx : ny;
    auto close_run = [&](int p, int32_t end) {
      if (start[size_t(p)] == 0 || p == 1) return;
      const int32_t len = end - start[size_t(p)];
      if (is_x)
        span(am - p, al + start[size_t(p)], 1, len);
      else
        span(am + start[size_t(p)], dy - p + 1, len, 1);
    };
    for (const report::AxisKeyEntry& e : keys) {
      if (e.value_index == 0 || e.begin_marker || e.end_marker) continue;
      ++shown;
      bool changed = false;
      for (int k = 1; k <= n; ++k) {
        const int p = n + 1 - k;
        const StringView part = report::key_part(e.key, n, k);
        changed = changed || p == 1 || shown == 1 || part != current[size_t(p)];
        if (!changed) continue;
        close_run(p, shown);
        start[size_t(p)] = shown;
        current[size_t(p)] = part;
        const int32_t row = is_x ? am - p : am + shown, column = is_x ? al + shown : dy - p + 1;
        GridCell& c = cell(row, column);
        c.kind = GridKind::Heading;
        // A parent key's empty part shows what the renderer wrote there (the total label, or nothing).
        c.text = !part.empty() ? utf8(part)
                               : one_line(utf8(runtime::to_text(get(sheet_cell(row, column), u"Value"))));
        if (c.text == " ") c.text.clear();
      }
    }
    for (int p = 2; p <= n; ++p) close_run(p, total + 1);
  }
  // Position-1 X headings take the corner row below them as well.
  for (int32_t j = 1; j <= nx; ++j) span(am - 1, al + j, 2, 1);

  // Values as their number formats show them.
  for (int32_t i = 1; i <= ny; ++i)
    for (int32_t j = 1; j <= nx; ++j) {
      Variant c = sheet_cell(am + i, al + j);
      GridCell& v = cell(am + i, al + j);
      v.kind = GridKind::Value;
      const Variant value = get(c, u"Value");
      if (value.is_empty()) continue;
      v.number = value.is_number();
      v.text = utf8(runtime::to_text(get(c, u"Text")));
    }
  return g;
}

}  // namespace lorvane::crosstab
