#include "crosstab/output_html.h"

#include <algorithm>

namespace lorvane::crosstab {

namespace {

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

}  // namespace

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

}  // namespace lorvane::crosstab
