#include "crosstab/output_terminal.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace lorvane::crosstab {

int display_width(const std::string& text) {
  int w = 0;
  const int32_t n = int32_t(text.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
    if (c < 0) {
      ++w;
      continue;
    }
    const int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) continue;
    const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    w += ea == U_EA_WIDE || ea == U_EA_FULLWIDTH ? 2 : 1;
  }
  return w;
}

std::string grid_to_terminal(const ReportGrid& g, int width) {
  std::string out;
  for (int32_t r = 0; r < g.title_rows; ++r)
    if (!g.at(r, 0).text.empty()) out += g.at(r, 0).text + "\n";
  if (g.rows <= g.title_rows) return out;
  if (g.title_rows) out += "\n";
  // Column widths from the cells of one column (a heading over several columns is not counted).
  std::vector<int> w(size_t(g.columns), 1);
  for (int32_t r = g.title_rows; r < g.rows; ++r)
    for (int32_t c = 0; c < g.columns; ++c) {
      const GridCell& x = g.at(r, c);
      if (!x.covered && x.col_span == 1) w[size_t(c)] = std::max(w[size_t(c)], display_width(x.text));
    }
  // The columns that fit, two blanks between them.
  int32_t shown = 0;
  int used = 0;
  for (; shown < g.columns; ++shown) {
    const int need = used + (shown ? 2 : 0) + w[size_t(shown)];
    if (width > 0 && need > width && shown > 0) break;
    used = need;
  }
  for (int32_t r = g.title_rows; r < g.rows; ++r) {
    std::string line;
    for (int32_t c = 0; c < shown; ++c) {
      const GridCell& x = g.at(r, c);
      std::string t = x.covered ? std::string() : x.text;
      int tw = display_width(t);
      int room = w[size_t(c)];
      // A heading over several columns may use their room (and the blanks between them).
      if (!x.covered && x.col_span > 1)
        for (int32_t k = 1; k < x.col_span && c + k < shown; ++k) room += 2 + w[size_t(c + k)];
      if (tw > room) {
        // Cut on a character boundary, with an ellipsis.
        std::string cut;
        int cw = 0;
        for (size_t i = 0; i < t.size();) {
          size_t n = 1;
          while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
          const int dw = display_width(t.substr(i, n));
          if (cw + dw > room - 1) break;
          cut += t.substr(i, n);
          cw += dw;
          i += n;
        }
        t = cut + "\xE2\x80\xA6";
        tw = cw + 1;
      }
      const std::string pad(size_t(std::max(0, room - tw)), ' ');
      line += (c ? "  " : "") + (x.number ? pad + t : t + pad);
      if (!x.covered && x.col_span > 1) {
        c += std::min(x.col_span, shown - c) - 1;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  if (shown < g.columns)
    out += "(" + std::to_string(g.columns - shown) + " of " + std::to_string(g.columns) +
           " columns do not fit in " + std::to_string(width) +
           " characters; write the table to a file: -o out.html)\n";
  return out;
}

}  // namespace lorvane::crosstab
