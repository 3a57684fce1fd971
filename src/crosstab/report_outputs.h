// The report's grid (report_grid.h) as text: a CSV file of the sheet (as a spreadsheet saves one), a
// Markdown table, one self-contained HTML page, and an aligned table for a terminal.
#pragma once

#include <string>

#include "crosstab/report_grid.h"

namespace lorvane::crosstab {

// Every row of the grid, a heading's text in its first cell, covered cells empty; fields quoted as RFC 4180
// asks (CRLF line ends). A text that a spreadsheet would take for a formula (starting with = + - @) gets
// a leading apostrophe, as a spreadsheet's own entry of such a text does.
std::string grid_to_csv(const ReportGrid& g);

// The heading lines as paragraphs, then a pipe table: its header row names the Y columns and gives each
// value column its X keys ("North / tea"), its rows the Y keys (an outer key on the first row of its run)
// and the values, right-aligned.
std::string grid_to_markdown(const ReportGrid& g);

// A complete HTML page: the heading lines, then one table with the merged headings (rowspan, colspan),
// th for names and keys, the values as their formats show them, right-aligned; `title` names the page.
std::string grid_to_html(const ReportGrid& g, const std::string& title);

// The grid aligned in columns for a terminal `width` characters wide (0: no limit): the columns that do not
// fit are left out and a last line says how many.
std::string grid_to_terminal(const ReportGrid& g, int width);

// The characters a terminal gives `text` (UTF-8): East Asian wide and fullwidth characters two, combining
// marks none.
int display_width(const std::string& text);

}  // namespace lorvane::crosstab
