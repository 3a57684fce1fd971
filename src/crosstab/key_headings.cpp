#include "crosstab/key_headings.h"

#include <vector>

#include "lorvane/dispatch.h"
#include "report/report_view.h"

namespace lorvane::crosstab {

namespace {

bool equals_ascii_nocase(StringView s, const char* word) {
  size_t i = 0;
  for (; word[i]; ++i) {
    if (i >= s.size()) return false;
    char16_t c = s[i];
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (c != char16_t(word[i])) return false;
  }
  return i == s.size();
}

// The host's value entry takes a logical with blanks around it as well.
StringView trimmed(StringView s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.substr(a, b - a);
}

void write_text(const Variant& sheet, int32_t row, int32_t column, StringView text) {
  Variant cell = get(sheet, u"Cells", {byval(Variant(row)), byval(Variant(column))});
  // The apostrophe makes the entry a text whatever it reads as; the cell keeps the text without it.
  put(cell, u"Value", Variant(u"'" + String(text)));
}

}  // namespace

bool key_needs_rewrite(StringView key) {
  if (key.find(u'|') != StringView::npos) return true;
  const StringView t = trimmed(key);
  return equals_ascii_nocase(t, "TRUE") || equals_ascii_nocase(t, "FALSE");
}

int64_t write_keys_as_written(const report::md_report& report, const Variant& sheet) {
  const report::ReportData& data = report.data();
  if (data.x.used_indexes() == 0 || data.y.used_indexes() == 0) return 0;
  const int dx = data.axis(true).positions(), dy = data.axis(false).positions();
  const Variant& heading = report.heading_value();
  const int32_t hw = heading.is_array() && heading.array().allocated() && heading.array().ubound(1) > 0
                         ? heading.array().ubound(1)
                         : 0;
  const int32_t ge = hw > 0 ? hw + 1 : 0;
  const int32_t am = ge + dx + 1, al = dy;
  int64_t written = 0;
  for (bool is_x : {true, false}) {
    const int n = is_x ? dx : dy;
    int32_t shown = 0;
    for (const report::AxisKeyEntry& e : report::axis_keys(report, is_x)) {
      if (e.value_index == 0 || e.begin_marker || e.end_marker) continue;
      ++shown;
      for (int k = 1; k <= n; ++k) {
        const StringView part = report::key_part(e.key, n, k);
        if (!key_needs_rewrite(part)) continue;
        // Part k (1 = outermost) stands at axis position p = n + 1 - k.
        const int p = n + 1 - k;
        const int32_t row = is_x ? am - p : am + shown, column = is_x ? al + shown : dy - p + 1;
        if (p >= 2) {
          // Outer headings are not indented, and a run's text stands in its first cell only (or is
          // repeated along the cell): only a cell that took the key as a logical is wrong there.
          Variant cell = get(sheet, u"Cells", {byval(Variant(row)), byval(Variant(column))});
          if (!get(cell, u"Value").is(VarType::Boolean)) continue;
        }
        write_text(sheet, row, column, part);
        ++written;
      }
    }
  }
  return written;
}

}  // namespace lorvane::crosstab
