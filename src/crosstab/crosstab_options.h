// What a cross-table run makes of its rows: which columns form each axis, which column holds the value
// and how repeated cells combine, subtotals, heading lines, formats and the rendering parameters.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crosstab/aggregation.h"
#include "crosstab/key_order.h"
#include "lorvane/variant.h"

namespace lorvane::crosstab {

// The report's combining kinds (mdr_SetValueOpKind).
enum class Combine : int32_t {
  Replace = 0,  // the last row of a cell wins
  Keep = 1,     // the first row of a cell wins
  Add = 2,      // the rows of a cell add up
};

enum class Subtotals { None, X, Y, Both };

// A format for the cells a pattern selects: `pattern` is the coordinate values in axis order (the X
// columns, then the Y columns) separated by commas, "*" for any value and an empty field for the parent
// (subtotal) key; `format` a format string (number_format=...; font_name=...; ...).
struct FormatRule {
  std::string pattern;
  std::string format;
};

// One measure of the report: a value column and its aggregation (a Rows measure reads no column), with
// the label of its heading and its number format.
struct Measure {
  std::string column;
  Aggregation agg;
  std::string label;          // empty: "amount (sum)"
  std::string number_format;  // empty: the report's
};

// What a cell shows: its value, or its share of a total ("show values as").
enum class Show { Values, PercentOfRow, PercentOfColumn, PercentOfTotal, PercentOfParent };

struct CrosstabOptions {
  std::vector<std::string> x;      // X axis columns, outermost first
  std::vector<std::string> y;      // Y axis columns, outermost first
  std::vector<std::string> names;  // coordinate names shown, X then Y (empty: the column names)
  std::string value;               // the value column (ignored with count)
  bool count = false;              // count rows instead of reading a value
  Combine combine = Combine::Add;
  Subtotals subtotals = Subtotals::None;
  std::string total_label = "Total";
  std::vector<std::string> titles;  // heading lines of the report
  std::vector<FormatRule> formats;
  std::string number_format;      // for the whole value block (empty: none)
  std::string visualize_params;   // passed to Visualize
  bool readable_headings = true;  // the renderer's readable-headings opt-in
  std::string sheet_name;         // of the output sheet (empty: the host's default)

  // Several measures (each one more innermost heading level); when empty, the one measure of `value`,
  // `count` and `combine`.
  std::vector<Measure> measures;
  bool measures_on_y = false;
  Variant fill_value;  // shown in a cell no row reaches (Empty: the cell stays empty)
  KeyOrder order = KeyOrder::Ascending;
  std::vector<std::pair<std::string, KeyOrder>> level_orders;  // per key column, over `order`
  bool sort_by_total = false;  // the largest groups first (by the first measure)
  int32_t top = 0;             // keep the N largest outermost Y keys, the rest under other_label
  std::string other_label = "Other";
  Show show = Show::Values;
  bool grand_totals_only = false;  // of the totals, only the grand ones (the margins of a pivot)
  bool totals_last = false;        // totals after their groups instead of before
  bool drop_empty_keys = false;    // a row with an empty key is left out (counted as skipped)
};

// The label of a measure's heading: its own, or "amount (sum)" ("count" for the rows).
std::string measure_label(const Measure& m);
// Reads "amount", "amount:mean", "amount:p90=Delay, 90th percentile"; false (with `problem`) otherwise.
bool parse_measure(const std::string& text, Measure& out, std::string& problem);
// Reads "values", "percent-of-row", "percent-of-column", "percent-of-total", "percent-of-parent".
bool parse_show(const std::string& word, Show& out);
// The measures the options ask for: `measures`, or the one of value/count/combine.
std::vector<Measure> effective_measures(const CrosstabOptions& o);

enum class Phase { Loading, Rendering, Saving };

// One progress report. Loading reports rows as they go (done/total in the source's unit, total 0 when
// unknown); the other phases report their start and their end.
struct ProgressEvent {
  Phase phase = Phase::Loading;
  int64_t rows = 0;
  int64_t done = 0;
  int64_t total = 0;
  bool finished = false;
};
using ProgressFn = std::function<void(const ProgressEvent&)>;

// "loading", "rendering", "saving".
const char* phase_name(Phase p);

// Parses "add", "replace", "keep"; false for another word.
bool parse_combine(const std::string& word, Combine& out);
// Parses "x", "y", "both" (and "none"); false for another word.
bool parse_subtotals(const std::string& word, Subtotals& out);
// Splits "PATTERN=FORMAT" at its first "="; false without one.
bool parse_format_rule(const std::string& text, FormatRule& out);

}  // namespace lorvane::crosstab
