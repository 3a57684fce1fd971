#include "crosstab/report_outputs.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace lorvane::crosstab {

namespace {

std::string csv_field(const GridCell& c) {
  std::string t = c.covered ? std::string() : c.text;
  if (!c.number && !t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@')) t = "'" + t;
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (char ch : t) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

std::string md_escape(const std::string& t) {
  std::string out;
  for (char ch : t) {
    if (ch == '|' || ch == '\\' || ch == '*' || ch == '_' || ch == '`' || ch == '<' || ch == '[') out += '\\';
    out += ch == '\n' || ch == '\r' ? ' ' : ch;
  }
  return out;
}

std::string html_escape(const std::string& t) {
  std::string out;
  for (char ch : t) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "<br>";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// The text of the heading whose span covers (r, c) on an axis: for a key repeated along a run.
const GridCell* owner(const ReportGrid& g, int32_t r, int32_t c) {
  for (int32_t rr = r; rr >= 0; --rr)
    for (int32_t cc = c; cc >= 0; --cc) {
      const GridCell& x = g.at(rr, cc);
      if (!x.covered && rr + x.row_span > r && cc + x.col_span > c) return &x;
    }
  return nullptr;
}

}  // namespace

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

std::string grid_to_csv(const ReportGrid& g) {
  std::string out;
  for (int32_t r = 0; r < g.rows; ++r) {
    for (int32_t c = 0; c < g.columns; ++c) {
      if (c) out += ',';
      out += csv_field(g.at(r, c));
    }
    out += "\r\n";
  }
  return out;
}

std::string grid_to_markdown(const ReportGrid& g) {
  std::string out;
  for (int32_t r = 0; r < g.title_rows; ++r)
    if (!g.at(r, 0).text.empty()) out += md_escape(g.at(r, 0).text) + "\n\n";
  if (g.rows <= g.title_rows) return out;
  const int32_t top = g.title_rows, first_value_row = top + g.heading_rows, hc = g.heading_columns;
  // Header: the Y names (the row of the corner), then each value column's X keys outermost first.
  std::vector<std::string> header;
  for (int32_t c = 0; c < g.columns; ++c) {
    std::string text;
    if (c < hc) {
      // The innermost Y name stands in the corner row, the others span the heading band from its top.
      const GridCell* name = owner(g, first_value_row - 1, c);
      text = name ? md_escape(name->text) : std::string();
      if (c == hc - 1) {
        // The X names stand in the same column, above: "region / product \ month".
        std::string xs;
        for (int32_t r = top; r < first_value_row - 1; ++r)
          if (g.at(r, c).kind == GridKind::Name && !g.at(r, c).text.empty())
            xs += (xs.empty() ? "" : " / ") + md_escape(g.at(r, c).text);
        if (!xs.empty()) text = xs + " \\ " + text;
      }
    } else {
      for (int32_t r = top; r < first_value_row - 1; ++r) {
        const GridCell* k = owner(g, r, c);
        if (k && k->kind == GridKind::Heading) text += (text.empty() ? "" : " / ") + md_escape(k->text);
      }
    }
    header.push_back(text);
  }
  out += "|";
  for (const std::string& h : header) out += " " + h + " |";
  out += "\n|";
  for (int32_t c = 0; c < g.columns; ++c) out += c < hc ? " --- |" : " ---: |";
  out += "\n";
  for (int32_t r = first_value_row; r < g.rows; ++r) {
    out += "|";
    for (int32_t c = 0; c < g.columns; ++c) {
      const GridCell& x = g.at(r, c);
      out += " " + (x.covered ? std::string() : md_escape(x.text)) + " |";
    }
    out += "\n";
  }
  return out;
}

std::string grid_to_html(const ReportGrid& g, const std::string& title) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + html_escape(title) +
      "</title>\n<style>\n"
      "body { font-family: Arial, \"Liberation Sans\", sans-serif; font-size: 10pt; }\n"
      "table { border-collapse: collapse; }\n"
      "th, td { border: 1px solid #808080; padding: 2px 6px; }\n"
      "th { background: #f2f2f2; font-weight: normal; text-align: center; vertical-align: middle; }\n"
      "th.name { font-style: italic; }\n"
      "td { text-align: left; white-space: nowrap; }\n"
      "td.num { text-align: right; }\n"
      "p.title { font-weight: bold; margin: 0 0 4px 0; }\n"
      "</style>\n</head>\n<body>\n";
  for (int32_t r = 0; r < g.title_rows; ++r)
    if (!g.at(r, 0).text.empty()) out += "<p class=\"title\">" + html_escape(g.at(r, 0).text) + "</p>\n";
  if (g.rows > g.title_rows) {
    out += "<table>\n";
    for (int32_t r = g.title_rows; r < g.rows; ++r) {
      out += "<tr>";
      for (int32_t c = 0; c < g.columns; ++c) {
        const GridCell& x = g.at(r, c);
        if (x.covered) continue;
        std::string attrs;
        if (x.row_span > 1) attrs += " rowspan=\"" + std::to_string(x.row_span) + "\"";
        if (x.col_span > 1) attrs += " colspan=\"" + std::to_string(x.col_span) + "\"";
        switch (x.kind) {
          case GridKind::Name:
            out += "<th class=\"name\"" + attrs + ">" + html_escape(x.text) + "</th>";
            break;
          case GridKind::Heading:
            out += "<th" + attrs + ">" + html_escape(x.text) + "</th>";
            break;
          case GridKind::Value:
            out += std::string(x.number ? "<td class=\"num\"" : "<td") + attrs + ">" + html_escape(x.text) +
                   "</td>";
            break;
          default:
            out += "<td" + attrs + "></td>";
            break;
        }
      }
      out += "</tr>\n";
    }
    out += "</table>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string grid_to_terminal(const ReportGrid& g, int width) {
  std::string out;
  for (int32_t r = 0; r < g.title_rows; ++r)
    if (!g.at(r, 0).text.empty()) out += g.at(r, 0).text + "\n";
  if (g.title_rows) out += "\n";
  if (g.rows <= g.title_rows) return out;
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
