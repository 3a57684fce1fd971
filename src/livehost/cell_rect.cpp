#include "livehost/cell_rect.h"

#include <algorithm>
#include <string>

namespace lorvane::livehost {

String column_letters(int32_t col) {
  String s;
  while (col > 0) {
    const int32_t d = (col - 1) % 26;
    s.insert(s.begin(), char16_t(u'A' + d));
    col = (col - 1) / 26;
  }
  return s;
}

namespace {

String number_text(int32_t n) {
  std::string s = std::to_string(n);
  return String(s.begin(), s.end());
}

String cell_text(int32_t row, int32_t col, bool row_abs, bool col_abs) {
  return (col_abs ? u"$" : u"") + column_letters(col) + (row_abs ? u"$" : u"") + number_text(row);
}

// One end of a reference: column letters and/or a row number, each optionally preceded by "$".
struct Corner {
  int32_t row = 0;  // 0: none
  int32_t col = 0;
};

std::optional<Corner> parse_corner(StringView t, GridLimits grid) {
  Corner c;
  size_t i = 0;
  if (i < t.size() && t[i] == u'$') ++i;
  int64_t col = 0;
  size_t letters = 0;
  while (i < t.size() && ((t[i] >= u'A' && t[i] <= u'Z') || (t[i] >= u'a' && t[i] <= u'z'))) {
    const char16_t ch = t[i] >= u'a' ? char16_t(t[i] - u'a' + u'A') : t[i];
    col = col * 26 + (ch - u'A' + 1);
    if (col > grid.cols) return std::nullopt;
    ++i, ++letters;
  }
  if (letters > 0) c.col = static_cast<int32_t>(col);
  if (i < t.size() && t[i] == u'$') {
    if (letters == 0 && i != 0) return std::nullopt;
    ++i;
  }
  int64_t row = 0;
  size_t digits = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    row = row * 10 + (t[i] - u'0');
    if (row > grid.rows) return std::nullopt;
    ++i, ++digits;
  }
  if (i != t.size() || (letters == 0 && digits == 0)) return std::nullopt;
  if (digits > 0) {
    if (row == 0) return std::nullopt;
    c.row = static_cast<int32_t>(row);
  }
  return c;
}

std::optional<CellRect> parse_area(StringView t, GridLimits grid) {
  const size_t colon = t.find(u':');
  auto a = parse_corner(t.substr(0, colon), grid);
  if (!a) return std::nullopt;
  Corner b = *a;
  if (colon != StringView::npos) {
    auto e = parse_corner(t.substr(colon + 1), grid);
    if (!e) return std::nullopt;
    b = *e;
  }
  const bool a_cell = a->row && a->col, b_cell = b.row && b.col;
  CellRect r;
  if (a_cell && b_cell) {
    r = {std::min(a->row, b.row), std::min(a->col, b.col), std::max(a->row, b.row), std::max(a->col, b.col)};
  } else if (colon != StringView::npos && !a->row && !b.row && a->col && b.col) {
    r = {1, std::min(a->col, b.col), grid.rows, std::max(a->col, b.col)};
  } else if (colon != StringView::npos && !a->col && !b.col && a->row && b.row) {
    r = {std::min(a->row, b.row), 1, std::max(a->row, b.row), grid.cols};
  } else {
    return std::nullopt;
  }
  return r;
}

}  // namespace

String area_address(const CellRect& r, bool row_abs, bool col_abs, GridLimits grid) {
  const String rd = row_abs ? u"$" : u"", cd = col_abs ? u"$" : u"";
  if (r.c1 == 1 && r.c2 == grid.cols) return rd + number_text(r.r1) + u":" + rd + number_text(r.r2);
  if (r.r1 == 1 && r.r2 == grid.rows) return cd + column_letters(r.c1) + u":" + cd + column_letters(r.c2);
  String s = cell_text(r.r1, r.c1, row_abs, col_abs);
  if (r.r1 != r.r2 || r.c1 != r.c2) s += u":" + cell_text(r.r2, r.c2, row_abs, col_abs);
  return s;
}

std::optional<std::vector<CellRect>> parse_areas(StringView text, GridLimits grid) {
  std::vector<CellRect> out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(u',', start);
    StringView part = text.substr(start, comma == StringView::npos ? StringView::npos : comma - start);
    while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
    auto a = parse_area(part, grid);
    if (!a) return std::nullopt;
    out.push_back(*a);
    if (comma == StringView::npos) break;
    start = comma + 1;
  }
  return out;
}

CellRect bounding(const CellRect& a, const CellRect& b) {
  return {std::min(a.r1, b.r1), std::min(a.c1, b.c1), std::max(a.r2, b.r2), std::max(a.c2, b.c2)};
}

std::optional<CellRect> intersection(const CellRect& a, const CellRect& b) {
  CellRect r{std::max(a.r1, b.r1), std::max(a.c1, b.c1), std::min(a.r2, b.r2), std::min(a.c2, b.c2)};
  if (r.r1 > r.r2 || r.c1 > r.c2) return std::nullopt;
  return r;
}

}  // namespace lorvane::livehost
