#include "host/sizes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "host/host_error.h"
#include "host/number_format/number_format.h"
#include "host/sheet_engine.h"
#include "platform/font_column_width.h"
#include "platform/font_metrics.h"

namespace lorvane::host {

int standard_mdw() {
  static const int mdw = [] {
    auto m = platform::max_digit_width_px(platform::FontSpec{u"Arial", 10, false, false});
    return m ? *m : 7;
  }();
  return mdw;
}

int default_col_px(const SheetModel& sheet) {
  if (sheet.base_col_px > 0) return sheet.base_col_px;
  // The standard width is shown in whole pixels; 8.43 characters give 64 px.
  return platform::column_px_from_chars(sheet.standard_width, standard_mdw());
}

int col_px(const SheetModel& sheet, int32_t col) {
  auto& m = sheet.cells.col_px();
  auto it = m.find(col);
  return it != m.end() ? it->second : default_col_px(sheet);
}

double row_pt(const SheetModel& sheet, int32_t row) {
  auto& m = sheet.cells.row_pt();
  auto it = m.find(row);
  if (it != m.end()) return it->second;
  return sheet.base_row_pt > 0 ? sheet.base_row_pt : kDefaultRowHeight;
}

double col_chars(int px) {
  return platform::column_chars_from_px(px, standard_mdw());
}

int px_from_chars(double chars) {
  if (!(chars >= 0 && chars <= platform::kMaxColumnChars)) raise_host_error();
  return platform::column_px_from_chars(chars, standard_mdw());
}

double cols_width_pt(const SheetModel& sheet, int32_t c1, int32_t c2) {
  int64_t px = int64_t(c2 - c1 + 1) * default_col_px(sheet);
  const int def = default_col_px(sheet);
  auto& m = sheet.cells.col_px();
  for (auto it = m.lower_bound(c1); it != m.end() && it->first <= c2; ++it) px += it->second - def;
  return px * 0.75;
}

double rows_height_pt(const SheetModel& sheet, int32_t r1, int32_t r2) {
  const double def = row_pt(sheet, -1);
  double pt = double(r2 - r1 + 1) * def;
  auto& m = sheet.cells.row_pt();
  for (auto it = m.lower_bound(r1); it != m.end() && it->first <= r2; ++it) pt += it->second - def;
  return pt;
}

namespace {

platform::FontSpec font_of(const Style& s) {
  return platform::FontSpec{s.font_name, s.font_size, s.bold, s.italic};
}

std::vector<StringView> split_lines(StringView text) {
  std::vector<StringView> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\n') {
      StringView line = text.substr(start, i - start);
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      out.push_back(line);
      start = i + 1;
    }
  }
  return out;
}

int line_width(const platform::FontSpec& f, StringView line) {
  auto w = platform::text_width_px(f, line);
  return w ? *w : static_cast<int>(line.size() * 7);
}

int line_height_px(const platform::FontSpec& f) {
  auto m = platform::font_metrics(f);
  // The row takes the font's line height plus one pixel above and below.
  return m ? m->height_px + 2 : 17;
}

// Breaks text into the lines a wrapped cell of `width` pixels shows.
int wrapped_lines(const platform::FontSpec& f, StringView text, int width) {
  int lines = 0;
  for (StringView para : split_lines(text)) {
    ++lines;
    int x = 0;
    size_t i = 0;
    while (i < para.size()) {
      size_t j = para.find(u' ', i);
      if (j == StringView::npos) j = para.size();
      int w = line_width(f, para.substr(i, j - i));
      int space = j < para.size() ? line_width(f, u" ") : 0;
      if (x > 0 && x + w > width) {
        ++lines;
        x = 0;
      }
      x += w + space;
      i = j + 1;
    }
  }
  return std::max(lines, 1);
}

String shown_text(SheetModel& s, int32_t r, const Cell& cell) {
  Variant v = cell.formula ? read_value(s, r, cell.col) : cell.value;
  return display_text(v, s.book->styles.get(cell.style).number_format);
}

double angle_of(int32_t orientation) {
  if (orientation == -4128) return 0;
  if (orientation == -4171) return 90;
  if (orientation == -4170) return -90;
  return orientation;
}

}  // namespace

namespace {

// One style's font and the advances of the ASCII characters in it, measured on first use: the texts
// of a column, numbers above all, are then measured without a font lookup per cell. Advances add up
// (text is measured without kerning), so a text's width is the sum of its characters'.
struct StyleFit {
  platform::FontSpec font;
  bool general = false;  // numbers show their General text (General, no format, "@")
  std::array<int, 128> ascii;

  explicit StyleFit(const Style& st) : font(font_of(st)) {
    const String& nf = st.number_format;
    general = nf.empty() || nf == u"General" || nf == u"@";
    ascii.fill(-1);
  }
  int advance(char ch) {
    int& w = ascii[static_cast<unsigned char>(ch)];
    if (w < 0) {
      const char16_t c = static_cast<char16_t>(ch);
      w = line_width(font, StringView(&c, 1));
    }
    return w;
  }
  // The width of one line, through the ASCII advances when every character has one.
  int width(StringView line) {
    int64_t total = 0;
    for (char16_t ch : line) {
      if (ch >= 128) return line_width(font, line);
      total += advance(static_cast<char>(ch));
    }
    return static_cast<int>(std::min<int64_t>(total, INT_MAX));
  }
  int width(std::string_view ascii_line) {
    int64_t total = 0;
    for (char ch : ascii_line) total += advance(ch);
    return static_cast<int>(std::min<int64_t>(total, INT_MAX));
  }
};

}  // namespace

void autofit_columns(SheetModel& sheet, int32_t c1, int32_t c2, int32_t r1, int32_t r2) {
  std::map<int32_t, int> best;
  // The widest cell of each column, in a table when the columns are not too many to list (-1: none).
  const int64_t span = int64_t(c2) - c1 + 1;
  std::vector<int> dense(span <= 65536 ? size_t(span) : 0, -1);
  const StyleTable& styles = sheet.book->styles;
  // Only the merges over the area can hold one of its cells.
  std::vector<Rect> merges;
  for (const Rect& m : sheet.merges)
    if (m.r1 <= r2 && m.r2 >= r1 && m.c1 <= c2 && m.c2 >= c1) merges.push_back(m);
  auto merged = [&](int32_t r, int32_t c) {
    for (const Rect& m : merges)
      if (m.contains(r, c)) return true;
    return false;
  };
  std::unordered_map<uint32_t, StyleFit> fits;
  uint32_t last_style = 0;
  StyleFit* last_fit = nullptr;
  sheet.cells.for_each(Rect{r1, c1, r2, c2}, [&](int32_t r, const Cell& cell) {
    if (!cell.has_content() || (!merges.empty() && merged(r, cell.col))) return;
    const Style& st = styles.get(cell.style);
    if (!last_fit || last_style != cell.style) {
      last_fit = &fits.try_emplace(cell.style, st).first->second;
      last_style = cell.style;
    }
    StyleFit& fit = *last_fit;
    const platform::FontSpec& f = fit.font;
    int w = 0;
    double a = angle_of(st.orientation);
    if (fit.general && !cell.formula && cell.value.is(VarType::Double) && st.orientation != -4166) {
      // A number's General text is ASCII on one line: measured without making a String.
      w = fit.width(std::string_view(general_number_ascii(cell.value.double_value())));
    } else {
      String text = shown_text(sheet, r, cell);
      if (text.empty()) return;
      if (st.orientation == -4166) {
        // Stacked letters: one character wide.
        for (char16_t ch : text) w = std::max(w, line_width(f, StringView(&ch, 1)));
        a = 0;
      } else if (text.find_first_of(u"\n\r") == String::npos) {
        w = fit.width(StringView(text));
      } else {
        for (StringView line : split_lines(text)) w = std::max(w, fit.width(line));
      }
    }
    if (a != 0) {
      double rad = std::fabs(a) * M_PI / 180;
      w = static_cast<int>(std::ceil(w * std::cos(rad) + line_height_px(f) * std::sin(rad)));
    }
    w += st.indent * 9;
    int px = w + 5;
    int& b = dense.empty() ? best[cell.col] : dense[size_t(cell.col - c1)];
    b = std::max(b, px);
  });
  for (size_t i = 0; i < dense.size(); ++i)
    if (dense[i] >= 0) best.emplace(c1 + int32_t(i), dense[i]);
  const int mdw = standard_mdw();
  for (int32_t c = c1; c <= c2; ++c) {
    auto it = best.find(c);
    if (it == best.end()) {
      sheet.cells.col_px().erase(c);  // nothing to show: the standard width
    } else {
      int max_px = platform::column_px_from_chars(platform::kMaxColumnChars, mdw);
      sheet.cells.col_px()[c] = std::min(it->second, max_px);
    }
    if (c == c2) break;
    // Columns without cells need no visit each: jump to the next one that matters.
    auto next_cell = best.upper_bound(c);
    auto next_custom = sheet.cells.col_px().upper_bound(c);
    int32_t next = c2;
    if (next_cell != best.end()) next = std::min(next, next_cell->first);
    if (next_custom != sheet.cells.col_px().end()) next = std::min(next, next_custom->first);
    c = next - 1;
  }
}

void autofit_rows(SheetModel& sheet, int32_t r1, int32_t r2) {
  const StyleTable& styles = sheet.book->styles;
  std::map<int32_t, double> heights;
  std::unordered_map<uint32_t, int> line_heights;  // per style: fonts are measured once
  uint32_t last_style = 0;
  int last_lh = -1;
  // The merges over the rows, and of those the ones over the row being fitted.
  std::vector<Rect> merges, row_merges;
  for (const Rect& m : sheet.merges)
    if (m.r1 <= r2 && m.r2 >= r1) merges.push_back(m);
  for (auto it = sheet.cells.rows().lower_bound(r1); it != sheet.cells.rows().end() && it->first <= r2;
       ++it) {
    const int32_t r = it->first;
    row_merges.clear();
    for (const Rect& m : merges)
      if (m.r1 <= r && r <= m.r2) row_merges.push_back(m);
    auto merged = [&](int32_t c) {
      for (const Rect& m : row_merges)
        if (m.c1 <= c && c <= m.c2) return true;
      return false;
    };
    int px = 0;
    for (const Cell& cell : it->second.cells) {
      const Style& st = styles.get(cell.style);
      if (last_lh < 0 || cell.style != last_style) {
        auto lh_it = line_heights.find(cell.style);
        if (lh_it == line_heights.end())
          lh_it = line_heights.emplace(cell.style, line_height_px(font_of(st))).first;
        last_style = cell.style;
        last_lh = lh_it->second;
      }
      const int lh = last_lh;
      if (!cell.has_content() || (!row_merges.empty() && merged(cell.col))) {
        px = std::max(px, lh);  // a larger font still raises the row
        continue;
      }
      double a = angle_of(st.orientation);
      if (st.orientation != -4166 && a == 0 && !st.wrap && !cell.formula && !cell.value.is_string() &&
          st.number_format.find(u'\n') == String::npos) {
        // A constant that is not a text shows on one line unless its format writes a line break: its
        // text need not be made just to count its lines.
        px = std::max(px, lh);
        continue;
      }
      String text = shown_text(sheet, r, cell);
      const platform::FontSpec f = font_of(st);
      int h;
      if (st.orientation == -4166) {
        h = lh * static_cast<int>(std::max<size_t>(text.size(), 1));
      } else if (a != 0) {
        int w = 0;
        for (StringView line : split_lines(text)) w = std::max(w, line_width(f, line));
        double rad = std::fabs(a) * M_PI / 180;
        h = static_cast<int>(std::ceil(w * std::sin(rad) + lh * std::cos(rad))) + 4;
      } else if (st.wrap) {
        int width = col_px(sheet, cell.col) - 5 - st.indent * 9;
        h = lh * wrapped_lines(f, text, std::max(width, 1));
      } else {
        h = lh * static_cast<int>(split_lines(text).size());
      }
      px = std::max(px, h);
    }
    heights[r] = std::min(kMaxRowHeight, px * 0.75);
  }
  auto& m = sheet.cells.row_pt();
  m.erase(m.lower_bound(r1), m.upper_bound(r2));
  const double def = kDefaultRowHeight;
  for (auto [r, h] : heights)
    if (h != def || sheet.base_row_pt > 0) m[r] = h;
}

}  // namespace lorvane::host
