// Rows written as a named table of the library's own kind: a title, a row of column titles, the column
// names as workbook names, borders, laid out by RangeIteratorUtils.riuCreateTable and filled by
// rm_utils.write_range, so that a RangeIterator reads the table back by its name and column names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crosstab/crosstab_options.h"
#include "crosstab/row_source.h"
#include "lorvane/variant.h"

namespace lorvane::crosstab {

struct TableOptions {
  std::string name = "table1";            // the table's workbook name
  std::string title;                      // the title row (empty: none)
  std::string sheet_name;                 // of the sheet (empty: the host's default)
  std::vector<std::string> text_columns;  // columns written as texts even where they read as numbers
};

// Whether a field that reads as a number would show otherwise as one, so that it stays a text: a
// leading "+", leading zeros ("00501"), more than the 15 significant digits a number keeps.
bool number_would_change(std::string_view text);

// A column name made into a workbook name: characters a name cannot hold become "_"; a name that starts
// with a digit, reads as a cell reference or a logical (TRUE, FALSE) or starts as a built-in name does
// ("_xlnm.") gets a leading "_"; a name is cut after 255 characters.
std::string workbook_name_of(const std::string& column);

// The rows of `source` as a table on the first sheet of a new workbook; texts that read as numbers are
// stored as numbers, unless their number would show otherwise (number_would_change) or their column is
// one of options.text_columns. Returns the workbook. Raises CrosstabError.
Variant write_table(RowSource& source, const TableOptions& options, const ProgressFn& progress = {},
                    int64_t* rows = nullptr);

}  // namespace lorvane::crosstab
