#include "crosstab/crosstab.h"

#include "crosstab/crosstab_error.h"
#include "crosstab/format_matches.h"
#include "crosstab/key_headings.h"
#include "crosstab/output_csv.h"
#include "crosstab/output_html.h"
#include "crosstab/output_markdown.h"
#include "crosstab/page_fit.h"
#include "crosstab/report_output.h"
#include "crosstab/workbook_io.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "server/save_progress.h"

namespace lorvane::crosstab {

namespace {

constexpr int64_t kSheetColumns = 16384;

// Inner quotes are doubled: a"b becomes "a""b".
std::string quoted_parameter(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Whether the caller's parameter string sets `key` itself (a second one would be rejected as a duplicate).
bool sets_key(const std::string& params, const std::string& key) {
  // A match counts only as a whole key: in my_readable_headings the underscore before it rules it
  // out, and the search goes on from one character further.
  for (size_t pos = params.find(key); pos != std::string::npos; pos = params.find(key, pos + 1)) {
    const bool starts =
        pos == 0 || params[pos - 1] == ';' || params[pos - 1] == ' ' || params[pos - 1] == '\t';
    const size_t end = pos + key.size();
    const bool ends = end == params.size() || params[end] == '=' || params[end] == ';' ||
                      params[end] == ' ' || params[end] == '\t';
    if (starts && ends) return true;
  }
  return false;
}

// A number format the host refuses is the caller's mistake: tried on a cell of a scratch workbook, so
// that the message names the format instead of the rendering step it would fail in.
void check_number_format(const std::string& format) {
  Variant scratch = new_workbook();
  try {
    Variant sheet = get(get(scratch, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
    put(get(sheet, u"Range", {byval(Variant(u"A1"))}), u"NumberFormat", Variant(utf16(format)));
  } catch (const AutomationError& e) {
    close_workbook(scratch);
    raise_input("number format " + quote_text(format) + ": " + utf8(e.description()));
  }
  close_workbook(scratch);
}

// What to do about a table that does not fit on a sheet, naming the axis whose keys overflow it.
std::string space_advice(report::md_report& report) {
  const int64_t columns = report.VisColCount(), keys_x = report.ValueCountX(), keys_y = report.ValueCountY();
  if (columns > kSheetColumns)
    return "the table does not fit on a sheet: the X axis has " + std::to_string(keys_x) +
           " keys and a sheet has 16,384 columns; put the columns with many values on the Y axis";
  return "the table does not fit on a sheet: the Y axis has " + std::to_string(keys_y) +
         " keys and a sheet has 1,048,576 rows; put fewer columns on the Y axis or fewer rows in the input";
}

}  // namespace

std::string visualize_parameters(const CrosstabOptions& options) {
  std::string params = options.visualize_params;
  if (!options.readable_headings || sets_key(params, kReadableHeadingsKey)) return params;
  if (!params.empty() && params.back() != ';') params += ';';
  params += kReadableHeadingsKey;
  // With parameters a=1, subtotals on and the label Sum, the result is
  // a=1;readable_headings="Sum"; without subtotals the key stands alone.
  if (options.subtotals != Subtotals::None && !options.total_label.empty())
    params += "=" + quoted_parameter(options.total_label);
  return params;
}

Variant render_workbook(report::md_report& report, const CrosstabOptions& options) {
  Variant book = new_workbook();
  try {
    Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
    if (!options.sheet_name.empty()) {
      try {
        put(sheet, u"Name", Variant(utf16(options.sheet_name)));
      } catch (const AutomationError& e) {
        raise_input("sheet name " + quote_text(options.sheet_name) + ": " + utf8(e.description()));
      }
    }
    if (!options.number_format.empty()) check_number_format(options.number_format);
    Variant params(utf16(visualize_parameters(options)));
    Variant target(static_cast<Object*>(&report));
    try {
      call(target, u"Visualize", {sheet, params});
    } catch (const CrosstabError&) {
      throw;
    } catch (const AutomationError& e) {
      const int32_t bad_params = kObjectErrorBase + report.ErrorCodeBase() + frame::Err_VisParameters;
      if (e.number() == bad_params)
        raise_input("visualization parameters " + quote_text(utf8(params.string())) + ": " +
                    utf8(e.description()));
      if (e.number() == kObjectErrorBase + report.ErrorCodeBase() + frame::Err_VisSpace)
        raise_input(space_advice(report) + " (" + utf8(e.description()) + ")");
      raise_work("rendering: " + utf8(e.description()));
    }
    write_keys_as_written(report, sheet);
    fit_slightly_wider_table(sheet);
  } catch (...) {
    close_workbook(book);
    throw;
  }
  return book;
}

std::shared_ptr<ReportGrid> write_report_output(report::md_report& report, const Variant& book,
                                                const std::string& output, const std::string& title) {
  OutputKind kind = OutputKind::Xlsx;
  if (!output_kind_of(output, kind))
    raise_input(output +
                ": the output's extension says what it is: .xlsx, .csv, .md or .html (or - for the "
                "terminal)");
  if (kind == OutputKind::Xlsx) {
    save_workbook_atomically(book, output);
    return nullptr;
  }
  // The other outputs show the sheet the workbook would hold.
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  auto grid = std::make_shared<ReportGrid>(build_report_grid(report, sheet));
  if (kind == OutputKind::Csv) write_text_atomically(output, grid_to_csv(*grid));
  if (kind == OutputKind::Markdown) write_text_atomically(output, grid_to_markdown(*grid));
  if (kind == OutputKind::Html) write_text_atomically(output, grid_to_html(*grid, title));
  return kind == OutputKind::Terminal ? grid : nullptr;
}

CrosstabResult run_crosstab(RowSource& source, const CrosstabOptions& options, const std::string& output,
                            const ProgressFn& progress) {
  CrosstabResult result;
  Ref<report::md_report> report = load_report(source, options, progress, &result.rows);
  result.sheet_columns = report->VisColCount();
  result.sheet_rows = report->VisRowCount();
  result.warnings = unmatched_format_rules(*report, options);
  if (progress) progress(ProgressEvent{Phase::Rendering, result.rows, 0, 0, false});
  Variant book = render_workbook(*report, options);
  if (progress) progress(ProgressEvent{Phase::Rendering, result.rows, 0, 0, true});
  if (progress) progress(ProgressEvent{Phase::Saving, result.rows, 0, 0, false});
  try {
    // The writer says how far it is, in cells.
    server::SaveProgressScope scope(
        progress ? std::function<void(uint64_t, uint64_t)>([&](uint64_t done, uint64_t total) {
          progress(ProgressEvent{Phase::Saving, result.rows, int64_t(done), int64_t(total), false});
        })
                 : nullptr);
    result.grid = write_report_output(*report, book, output,
                                      options.titles.empty() ? "Cross-table" : options.titles.front());
  } catch (...) {
    close_workbook(book);
    throw;
  }
  close_workbook(book);
  if (progress) progress(ProgressEvent{Phase::Saving, result.rows, 0, 0, true});
  return result;
}

}  // namespace lorvane::crosstab
