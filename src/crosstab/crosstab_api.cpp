// The public cross-table entry points of include/lorvane/crosstab.h, over the loader and renderer here.
#include "lorvane/crosstab.h"

#include "crosstab/crosstab.h"
#include "crosstab/csv_source.h"
#include "crosstab/workbook_io.h"
#include "report/md_report.h"

namespace lorvane {

namespace {

crosstab::CrosstabOptions internal_options(const CrosstabOptions& o) {
  crosstab::CrosstabOptions out;
  out.x = o.x;
  out.y = o.y;
  out.value = o.value;
  out.count = o.count;
  if (!crosstab::parse_combine(o.op, out.combine))
    crosstab::raise_input("op " + crosstab::quote_text(o.op) + " is not add, replace or keep");
  if (!crosstab::parse_subtotals(o.subtotals, out.subtotals))
    crosstab::raise_input("subtotals " + crosstab::quote_text(o.subtotals) + " is not none, x, y or both");
  out.names = o.names;
  out.total_label = o.total_label;
  out.titles = o.titles;
  for (const auto& [pattern, format] : o.formats)
    out.formats.push_back(crosstab::FormatRule{pattern, format});
  out.number_format = o.number_format;
  out.visualize_params = o.params;
  out.readable_headings = o.readable_headings;
  out.sheet_name = o.sheet;
  return out;
}

// Rows the caller holds, handed to the loader as values.
class ValueRows final : public crosstab::RowSource {
 public:
  ValueRows(const std::vector<std::string>& columns, const std::vector<std::vector<Variant>>& rows)
      : columns_(columns), rows_(rows) {}
  const std::vector<std::string>& columns() override { return columns_; }
  bool next(crosstab::Row& row) override {
    if (at_ == rows_.size()) return false;
    row.textual = false;
    row.values = rows_[at_++];
    return true;
  }
  std::string place() const override { return "row " + std::to_string(at_); }
  std::string source_name() const override { return "the rows"; }
  crosstab::SourceProgress progress() const override { return {int64_t(at_), int64_t(rows_.size())}; }

 private:
  const std::vector<std::string>& columns_;
  const std::vector<std::vector<Variant>>& rows_;
  size_t at_ = 0;
};

}  // namespace

ObjectRef crosstab_from_csv(const std::string& path, const CrosstabOptions& options,
                            const CsvLayout& layout) {
  const crosstab::CrosstabOptions o = internal_options(options);
  crosstab::CsvOptions csv;
  csv.delimiter = layout.delimiter;
  csv.header = layout.header;
  crosstab::CsvSource source(path, csv);
  return ObjectRef(crosstab::load_report(source, o).get());
}

ObjectRef crosstab_from_rows(const std::vector<std::string>& columns,
                             const std::vector<std::vector<Variant>>& rows, const CrosstabOptions& options) {
  const crosstab::CrosstabOptions o = internal_options(options);
  ValueRows source(columns, rows);
  return ObjectRef(crosstab::load_report(source, o).get());
}

void crosstab_save(Object& report, const CrosstabOptions& options, const std::string& path) {
  auto* r = dynamic_cast<report::md_report*>(&report);
  if (!r) crosstab::raise_input("crosstab_save renders an md_report, not a " + utf8(report.type_name()));
  const crosstab::CrosstabOptions o = internal_options(options);
  Variant book = crosstab::render_workbook(*r, o);
  try {
    crosstab::write_report_output(*r, book, path, o.titles.empty() ? "Cross-table" : o.titles.front());
  } catch (...) {
    crosstab::close_workbook(book);
    throw;
  }
  crosstab::close_workbook(book);
}

}  // namespace lorvane
