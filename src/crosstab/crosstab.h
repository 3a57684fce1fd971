// The cross-table job in one call: rows from a source loaded into an md_report (with subtotals), rendered
// by Visualize onto a sheet of a new workbook, saved as .xlsx. The command line and the Python module
// both stand on these functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "crosstab/crosstab_error.h"
#include "crosstab/crosstab_options.h"
#include "crosstab/report_grid.h"
#include "crosstab/report_loader.h"
#include "crosstab/row_source.h"
#include "lorvane/variant.h"

namespace lorvane::crosstab {

// The readable-headings key of the visualization parameters (see report_render/param_table.h).
inline constexpr char kReadableHeadingsKey[] = "readable_headings";

// The parameter string given to Visualize: the caller's parameters, plus the readable-headings key when
// the options ask for it and the caller did not set it (with the total label when subtotals are on).
std::string visualize_parameters(const CrosstabOptions& options);

// A new workbook with the report rendered on its first sheet (named options.sheet_name when given).
// Raises CrosstabError: Input for a bad sheet name or parameter string, Work for a failing render.
Variant render_workbook(report::md_report& report, const CrosstabOptions& options);

// Writes the report rendered on the first sheet of `book` to `output`, in the form its extension chooses
// (see report_output.h): the workbook itself, or the table the sheet shows as .csv, .md or .html (`title`
// names the page); for "-" nothing is written and the table is given back for the caller to show. Raises
// CrosstabError: Input for a name without one of those extensions, Work naming the file that failed.
std::shared_ptr<ReportGrid> write_report_output(report::md_report& report, const Variant& book,
                                                const std::string& output, const std::string& title);

struct CrosstabResult {
  int64_t rows = 0;                   // rows read
  int32_t sheet_columns = 0;          // columns of the rendered table (VisColCount)
  int32_t sheet_rows = 0;             // rows of the rendered table (VisRowCount)
  std::vector<std::string> warnings;  // what the user should know of a run that succeeded
  std::shared_ptr<ReportGrid> grid;   // output "-": the table, for the caller to show
};

// Loads, renders and saves to `output` (atomically: an existing file is replaced only on success) as its
// extension asks (report_output.h): a workbook, or the rendered sheet as CSV, Markdown or HTML; for "-"
// the result holds the grid instead.
CrosstabResult run_crosstab(RowSource& source, const CrosstabOptions& options, const std::string& output,
                            const ProgressFn& progress = {});

}  // namespace lorvane::crosstab
