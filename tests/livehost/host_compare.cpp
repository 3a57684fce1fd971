#include "host_compare.h"

#include <algorithm>
#include <cmath>

#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::livehost::testing {

namespace {

std::string show(const Variant& v) {
  if (v.is_empty()) return "<Empty>";
  if (v.is_null()) return "<Null>";
  if (v.is_error()) return "<Error " + std::to_string(v.error().scode & 0xFFFF) + ">";
  return utf8(runtime::type_name(v)) + " " + utf8(runtime::to_text(v));
}

bool same_value(const Variant& a, const Variant& b) {
  if (a.is_empty() || b.is_empty() || a.is_null() || b.is_null() || a.is_error() || b.is_error())
    return a.var_type_code() == b.var_type_code() && (!a.is_error() || a.error() == b.error());
  if (a.is_string() || b.is_string()) return a.is_string() && b.is_string() && a.string() == b.string();
  if (runtime::is_numeric(a) && runtime::is_numeric(b)) return runtime::to_double(a) == runtime::to_double(b);
  return runtime::to_text(a) == runtime::to_text(b);
}

Variant cell(const Variant& sheet, int32_t r, int32_t c) {
  return call(get(sheet, u"Cells"), u"Item", {r, c});
}

std::string where(int32_t r, int32_t c) {
  std::string col;
  for (int32_t n = c; n > 0; n = (n - 1) / 26) col.insert(col.begin(), char('A' + (n - 1) % 26));
  return col + std::to_string(r);
}

int32_t used_extent(const Variant& sheet, bool rows) {
  Variant u = get(sheet, u"UsedRange");
  const int32_t first = runtime::to_long(get(u, rows ? u"Row" : u"Column"));
  const int32_t n = runtime::to_long(get(get(u, rows ? u"Rows" : u"Columns"), u"Count"));
  return first + n - 1;
}

}  // namespace

void expect_same_sheets(const Variant& live, const Variant& memory, CompareScope scope) {
  const int32_t rows = scope.rows ? scope.rows : std::max(used_extent(live, true), used_extent(memory, true));
  const int32_t cols =
      scope.cols ? scope.cols : std::max(used_extent(live, false), used_extent(memory, false));
  struct Probe {
    const char* what;
    Variant (*read)(const Variant& cell);
    bool format;
  };
  static const Probe probes[] = {
      {"Value", [](const Variant& c) { return get(c, u"Value"); }, false},
      {"Text", [](const Variant& c) { return get(c, u"Text"); }, false},
      {"MergeArea", [](const Variant& c) { return get(get(c, u"MergeArea"), u"Address"); }, false},
      {"NumberFormat", [](const Variant& c) { return get(c, u"NumberFormat"); }, true},
      {"Font.Name", [](const Variant& c) { return get(get(c, u"Font"), u"Name"); }, true},
      {"Font.Size", [](const Variant& c) { return get(get(c, u"Font"), u"Size"); }, true},
      {"Font.Bold", [](const Variant& c) { return get(get(c, u"Font"), u"Bold"); }, true},
      {"Font.Italic", [](const Variant& c) { return get(get(c, u"Font"), u"Italic"); }, true},
      {"Font.ColorIndex", [](const Variant& c) { return get(get(c, u"Font"), u"ColorIndex"); }, true},
      {"Interior.ColorIndex", [](const Variant& c) { return get(get(c, u"Interior"), u"ColorIndex"); }, true},
      {"HorizontalAlignment", [](const Variant& c) { return get(c, u"HorizontalAlignment"); }, true},
      {"WrapText", [](const Variant& c) { return get(c, u"WrapText"); }, true},
  };
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) {
      Variant a = cell(live, r, c), b = cell(memory, r, c);
      for (const Probe& p : probes) {
        if (p.format && !scope.formats) continue;
        Variant x = p.read(a), y = p.read(b);
        EXPECT_TRUE(same_value(x, y))
            << where(r, c) << " " << p.what << ": live " << show(x) << ", in memory " << show(y);
      }
      if (!scope.formats) continue;
      // A line between two cells belongs to either of them: compare what is drawn there. A side inside a
      // merged cell is drawn by neither application (the merge areas are compared above).
      Variant merge = get(b, u"MergeArea");
      const int32_t m1 = runtime::to_long(get(merge, u"Row")), n1 = runtime::to_long(get(merge, u"Column"));
      const int32_t m2 = m1 + runtime::to_long(get(get(merge, u"Rows"), u"Count")) - 1;
      const int32_t n2 = n1 + runtime::to_long(get(get(merge, u"Columns"), u"Count")) - 1;
      for (int32_t edge : {8, 9, 7, 10}) {
        if ((edge == 8 && r > m1) || (edge == 9 && r < m2) || (edge == 7 && c > n1) || (edge == 10 && c < n2))
          continue;
        auto line = [&](const Variant& sheet, int32_t rr, int32_t cc, int32_t e) {
          Variant b2 = call(get(cell(sheet, rr, cc), u"Borders"), u"Item", {e});
          const int32_t style = runtime::to_long(get(b2, u"LineStyle"));
          return style == -4142 ? std::string("none")
                                : std::to_string(style) + "/" + utf8(runtime::to_text(get(b2, u"Weight")));
        };
        auto drawn = [&](const Variant& sheet) {
          std::string own = line(sheet, r, c, edge);
          if (own != "none") return own;
          if (edge == 8 && r > 1) return line(sheet, r - 1, c, 9);
          if (edge == 9) return line(sheet, r + 1, c, 8);
          if (edge == 7 && c > 1) return line(sheet, r, c - 1, 10);
          if (edge == 10) return line(sheet, r, c + 1, 7);
          return own;
        };
        const std::string x = drawn(live), y = drawn(memory);
        EXPECT_EQ(x, y) << where(r, c) << " Borders(" << edge << ")";
      }
    }
  if (!scope.widths) return;
  for (int32_t c = 1; c <= cols; ++c) {
    const double x = runtime::to_double(get(call(get(live, u"Columns"), u"Item", {c}), u"ColumnWidth"));
    const double y = runtime::to_double(get(call(get(memory, u"Columns"), u"Item", {c}), u"ColumnWidth"));
    EXPECT_NEAR(x, y, y * 0.1) << "column " << c << " ColumnWidth";
  }
}

}  // namespace lorvane::livehost::testing
