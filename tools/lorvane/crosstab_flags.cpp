#include "crosstab_flags.h"

#include "crosstab/crosstab_error.h"
#include "crosstab/row_value.h"
#include "lorvane/string.h"

namespace lorvane::cli {

using namespace lorvane::crosstab;

void add_crosstab_flags(CLI::App& cmd, CrosstabFlags& f) {
  cmd.add_option(
         "--value", f.values,
         "a measure: COLUMN[:AGGREGATION][=LABEL] (repeatable): amount, amount:mean, "
         "'delay:p90=Delay (90th percentile)'. Aggregations: sum, count, size, mean, min, max, median, "
         "distinct, first, last, std, var, pNN (percentile: p90), qF (quantile: q0.25)")
      ->allow_extra_args(false);
  cmd.add_flag("--count", f.count, "count the rows of each cell (a measure of its own beside any --value)");
  cmd.add_option("--op", f.op,
                 "how rows of the same cell combine for a --value without an aggregation: add (default), "
                 "replace (last wins), keep (first wins)")
      ->check(CLI::IsMember({"add", "replace", "keep"}));
  cmd.add_option("--number-format", f.number_formats,
                 "number format of the value block ('#,##0.00'); given once per measure, one for each")
      ->allow_extra_args(false);
  cmd.add_option("--order", f.orders,
                 "order of the keys: asc (default: numbers by value, dates by time, texts alphabetically), "
                 "desc or first-seen, for every key column or one: --order month=desc (repeatable)")
      ->allow_extra_args(false);
  cmd.add_flag("--sort-by-total", f.sort_by_total,
               "the keys with the largest totals first (by the first measure)");
  cmd.add_option("--top", f.top,
                 "keep the N largest keys of the outermost Y column, the rest under \"Other\"")
      ->check(CLI::PositiveNumber);
  cmd.add_option("--show", f.show, "each cell as a share of a total, as a percentage")
      ->check(CLI::IsMember(
          {"values", "percent-of-row", "percent-of-column", "percent-of-total", "percent-of-parent"}));
  cmd.add_option("--fill-value", f.fill_value, "shown in the cells no row reaches (default: empty)");
  cmd.add_option("--measures-on", f.measures_on, "the axis of the measures' heading level (default: x)")
      ->check(CLI::IsMember({"x", "y"}));
}

void apply_crosstab_flags(const CLI::App& cmd, const CrosstabFlags& f, CrosstabOptions& co) {
  const bool op_given = cmd.count("--op") > 0;
  Combine combine = Combine::Add;
  parse_combine(f.op, combine);
  // One plain column is the report's one value, combined as --op says.
  if (f.values.size() == 1 && !f.count && f.values[0].find_first_of(":=") == std::string::npos) {
    co.value = f.values[0];
    co.combine = combine;
  } else if (f.values.empty()) {
    co.count = f.count;
  } else {
    for (const std::string& text : f.values) {
      Measure m;
      std::string problem;
      if (!parse_measure(text, m, problem)) raise_input("--value " + quote_text(text) + ": " + problem);
      const bool named = text.rfind(':', text.find('=')) != std::string::npos;
      if (!named && op_given) parse_aggregation(f.op, m.agg);
      co.measures.push_back(m);
    }
    if (f.count) {
      Measure rows;
      rows.agg.kind = AggKind::Rows;
      co.measures.push_back(rows);
    }
  }
  if (f.values.empty() && !f.count) raise_input("--value COLUMN or --count is required");
  if (f.number_formats.size() == 1) {
    co.number_format = f.number_formats[0];
  } else if (!f.number_formats.empty()) {
    if (f.number_formats.size() != co.measures.size())
      raise_input(std::to_string(f.number_formats.size()) + " number formats given for " +
                  std::to_string(std::max<size_t>(1, co.measures.size())) +
                  " measures: give one for the whole block or one per measure");
    for (size_t i = 0; i < co.measures.size(); ++i) co.measures[i].number_format = f.number_formats[i];
  }
  for (const std::string& text : f.orders) {
    const size_t eq = text.rfind('=');
    KeyOrder order;
    const std::string word = eq == std::string::npos ? text : text.substr(eq + 1);
    if (!parse_key_order(word, order))
      raise_input("--order " + quote_text(text) + ": the order is asc, desc or first-seen");
    if (eq == std::string::npos)
      co.order = order;
    else
      co.level_orders.emplace_back(text.substr(0, eq), order);
  }
  co.sort_by_total = f.sort_by_total;
  co.top = f.top;
  if (!f.show.empty()) parse_show(f.show, co.show);
  if (!f.fill_value.empty()) {
    double number = 0;
    co.fill_value = parse_number(f.fill_value, number) ? Variant(number) : Variant(utf16(f.fill_value));
  }
  co.measures_on_y = f.measures_on == "y";
}

}  // namespace lorvane::cli
