// Rows into an md_report: each row's coordinate columns form its coordinate vector (the X columns, then
// the Y columns), its value column (or 1 for a count) is stored with the chosen combining kind, and at
// the end the parent (subtotal) keys of the chosen axes and the grand total get the sums of their
// children. Coordinate names, heading lines and formats come from the options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "crosstab/crosstab_options.h"
#include "crosstab/csv_source.h"
#include "crosstab/row_source.h"
#include "lorvane/object.h"
#include "report/md_report.h"

namespace lorvane::crosstab {

// The final numbers of a report in the order it shows them, for a caller that wants them as a table: per
// column its keys (the X levels, then the measure when it is on X), per row likewise, and the cells row by
// row (Empty where a cell has no value). Totals have empty keys at the levels they gather and come after
// the members of their group.
struct CrossTable {
  size_t x_levels = 0, y_levels = 0;
  size_t columns = 0, rows = 0;
  std::vector<Variant> x_keys;            // columns * x_levels
  std::vector<Variant> y_keys;            // rows * y_levels
  std::vector<Variant> cells;             // rows * columns
  std::vector<uint8_t> x_total, y_total;  // per column, per row: 1 for a total (an empty key is not one)
};

class ReportLoader {
 public:
  // Checks the options against the columns: an unknown column raises CrosstabError (Input) listing the
  // available ones.
  ReportLoader(const CrosstabOptions& options, const std::vector<std::string>& columns);
  ~ReportLoader();
  ReportLoader(const ReportLoader&) = delete;
  ReportLoader& operator=(const ReportLoader&) = delete;

  // One row; `source` names the row's place in a message.
  void add(const Row& row, const RowSource& source);
  // Subtotals, coordinate names, heading lines and formats; the loader is done after this.
  // `table`, when given, receives the numbers as a table too.
  Ref<report::md_report> finish(CrossTable* table = nullptr);

  int64_t rows() const noexcept;     // rows added
  int64_t skipped() const noexcept;  // rows without a value (an empty value field)

 private:
  friend Ref<report::md_report> load_report(RowSource&, const CrosstabOptions&, const ProgressFn&, int64_t*,
                                            CrossTable*);
  // A CSV file: a second thread parses the file and finds the coordinate values while this one stores
  // the rows (the report and every other object are only touched here).
  void load_read_ahead(CsvSource& source, const ProgressFn& progress);

  struct State;
  std::unique_ptr<State> s_;
};

// Every row of `source` into a new report, reporting progress every few thousand rows. A CSV file is
// parsed ahead on a thread of its own; every call into the report and the host stays on the caller's.
// A source without columns (an empty file) raises CrosstabError (Input).
Ref<report::md_report> load_report(RowSource& source, const CrosstabOptions& options,
                                   const ProgressFn& progress = {}, int64_t* rows = nullptr,
                                   CrossTable* table = nullptr);

// The message for a source that names no columns: "sales.csv: the input is empty".
std::string empty_input_message(const RowSource& source);

}  // namespace lorvane::crosstab
