// The cross-table loader behind `lorvane crosstab` and Python's lorvane.crosstab, for C++ clients: rows
// (a CSV or TSV file, or rows of values) loaded into an md_report with the exact subtotals of its parent
// keys, then rendered by Visualize onto a new workbook and saved as .xlsx.
//
//   lorvane::CrosstabOptions o;
//   o.x = {"region", "product"};
//   o.y = {"month"};
//   o.value = "amount";
//   o.subtotals = "both";
//   lorvane::ObjectRef report = lorvane::crosstab_from_csv("sales.csv", o);
//   lorvane::crosstab_save(*report, o, "sales.xlsx");
//
// The report is an ordinary md_report: call its members late-bound (lorvane::call, get) as with any object.
// Failures are AutomationErrors: number kObjectErrorBase + 1 for the caller's rows or options (an unknown
// column, a text where a number belongs, with the file and line), + 2 for a failure while working (the
// output cannot be written), both with source "lorvane.crosstab".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane {

// What a cross-table is made of. New options come as new members with defaults that keep today's
// behaviour, so code written against this struct keeps compiling and means the same.
struct CrosstabOptions {
  std::vector<std::string> x;      // X axis columns, outermost first
  std::vector<std::string> y;      // Y axis columns, outermost first
  std::string value;               // the value column (not read when count is set)
  bool count = false;              // count the rows of each cell instead
  std::string op = "add";          // how rows of one cell combine: "add", "replace" (last wins), "keep"
  std::string subtotals = "none";  // parent keys with the sums of their children: "none", "x", "y", "both"
  std::vector<std::string> names;  // the coordinate names shown, X then Y (empty: the column names)
  std::string total_label = "Total";
  std::vector<std::string> titles;                           // heading lines above the table
  std::vector<std::pair<std::string, std::string>> formats;  // (pattern, format string) for SetFormat
  std::string number_format;                                 // of the whole value block
  std::string params;                                        // Visualize's parameter string
  bool readable_headings = true;  // headings keep their words whole (Visualize's readable_headings)
  std::string sheet;              // the rendered sheet's name (empty: the host's default)
};

// The layout of a CSV file: delimiter 0 is a tab for a name ending in .tsv or .tab, else a comma; without
// a header the columns are named "1", "2", ...
struct CsvLayout {
  char delimiter = 0;
  bool header = true;
};

// The rows of a CSV or TSV file ("-": standard input) into a new report.
ObjectRef crosstab_from_csv(const std::string& path, const CrosstabOptions& options,
                            const CsvLayout& layout = {});
// Rows of values (one Variant per column, in the order of `columns`) into a new report.
ObjectRef crosstab_from_rows(const std::vector<std::string>& columns,
                             const std::vector<std::vector<Variant>>& rows, const CrosstabOptions& options);
// Renders a report made by crosstab_from_csv or crosstab_from_rows with the same options onto the first
// sheet of a new workbook and saves it to `path`, as its extension says: the workbook (.xlsx), or the table
// it shows as .csv, .md or .html (an existing file is replaced only when the save succeeds). The workbook
// is closed afterwards.
void crosstab_save(Object& report, const CrosstabOptions& options, const std::string& path);

}  // namespace lorvane
