#include "crosstab/output_markdown.h"

#include <algorithm>
#include <vector>

namespace lorvane::crosstab {

namespace {

std::string md_escape(const std::string& t) {
  std::string out;
  for (char ch : t) {
    if (ch == '|' || ch == '\\' || ch == '*' || ch == '_' || ch == '`' || ch == '<' || ch == '[') out += '\\';
    out += ch == '\n' || ch == '\r' ? ' ' : ch;
  }
  return out;
}

// For every cell, the cell whose text stands there: itself, or the heading whose span covers it.
std::vector<const GridCell*> owners(const ReportGrid& g) {
  std::vector<const GridCell*> out(g.cells.size(), nullptr);
  for (int32_t r = 0; r < g.rows; ++r)
    for (int32_t c = 0; c < g.columns; ++c) {
      const GridCell& x = g.at(r, c);
      if (x.covered) continue;
      for (int32_t i = 0; i < x.row_span && r + i < g.rows; ++i)
        for (int32_t j = 0; j < x.col_span && c + j < g.columns; ++j)
          out[size_t(r + i) * size_t(g.columns) + size_t(c + j)] = &x;
    }
  return out;
}

}  // namespace

std::string grid_to_markdown(const ReportGrid& g) {
  std::string out;
  for (int32_t r = 0; r < g.title_rows; ++r)
    if (!g.at(r, 0).text.empty()) out += md_escape(g.at(r, 0).text) + "\n\n";
  if (g.rows <= g.title_rows) return out;
  const int32_t top = g.title_rows, first_value_row = top + g.heading_rows, hc = g.heading_columns;
  const std::vector<const GridCell*> own = owners(g);
  auto owner = [&](int32_t r, int32_t c) { return own[size_t(r) * size_t(g.columns) + size_t(c)]; };
  // Header: the Y names (the row of the corner), then each value column's X keys outermost first.
  std::vector<std::string> header;
  for (int32_t c = 0; c < g.columns; ++c) {
    std::string text;
    if (c < hc) {
      // The innermost Y name stands in the corner row, the others span the heading band from its top.
      const GridCell* name = owner(first_value_row - 1, c);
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
        const GridCell* k = owner(r, c);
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

}  // namespace lorvane::crosstab
