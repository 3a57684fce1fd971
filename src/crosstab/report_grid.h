// A rendered cross-table as a grid of cells, for the outputs other than a workbook (.csv, .md, .html, the
// terminal): where each heading line, coordinate name, key heading and value stands, what it shows and
// over how many rows and columns a heading spans. It is taken from the report and the sheet Visualize
// rendered it on, so that every output shows the table of the workbook: the same places, the key texts as
// the rows wrote them, the values as their number formats show them.
#pragma once

#include <string>
#include <vector>

#include "lorvane/variant.h"
#include "report/md_report.h"

namespace lorvane::crosstab {

enum class GridKind {
  Empty,    // a cell of the corner or the separator row
  Title,    // a heading line above the table
  Name,     // a coordinate name
  Heading,  // a key heading of the X axis (across) or the Y axis (down)
  Value,    // a cell of the value block (empty when the report holds no value there)
};

struct GridCell {
  GridKind kind = GridKind::Empty;
  std::string text;  // UTF-8, as the workbook shows it
  bool number = false;
  int32_t row_span = 1, col_span = 1;
  bool covered = false;  // inside another cell's span: shows nothing of its own
};

struct ReportGrid {
  int32_t rows = 0, columns = 0;
  int32_t title_rows = 0;       // heading lines, with the blank row below them
  int32_t heading_rows = 0;     // rows of the table above the value block (X headings and the corner)
  int32_t heading_columns = 0;  // columns left of the value block (the Y headings)
  std::vector<GridCell> cells;  // row-major
  GridCell& at(int32_t r, int32_t c) { return cells[size_t(r) * size_t(columns) + size_t(c)]; }
  const GridCell& at(int32_t r, int32_t c) const { return cells[size_t(r) * size_t(columns) + size_t(c)]; }
};

// The grid of `report` as rendered on `sheet` (by Visualize, in its default merged layout).
ReportGrid build_report_grid(const report::md_report& report, const Variant& sheet);

}  // namespace lorvane::crosstab
