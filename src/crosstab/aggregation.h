// How the values of a group of rows become one number: the aggregations a measure names ("sum", "mean",
// "p90", ...). Each knows whether it needs the group's values themselves (median, quantiles, distinct
// count) or only a small state that merges exactly from the states of the group's parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvane::crosstab {

enum class AggKind : uint8_t {
  Sum,
  Count,  // the values present (an empty field is not one)
  Rows,   // the rows, whether their value is present or not (--count)
  Mean,
  Min,
  Max,
  Median,
  Quantile,  // q in [0, 1], interpolated linearly between the two nearest values
  Distinct,  // the distinct values present (numbers by value, texts as written)
  First,
  Last,
  Std,  // sample standard deviation (n - 1)
  Var,  // sample variance (n - 1)
};

struct Aggregation {
  AggKind kind = AggKind::Sum;
  double q = 0.5;  // Quantile
  // The kept value of each cell with the totals adding the kept values: the report's replace and keep
  // kinds as they always combined.
  bool totals_add_leaves = false;

  // Needs the values of a group, not a mergeable state.
  bool keeps_values() const noexcept {
    return kind == AggKind::Median || kind == AggKind::Quantile || kind == AggKind::Distinct;
  }
  // Takes texts as well as numbers.
  bool takes_text() const noexcept {
    return kind == AggKind::First || kind == AggKind::Last || kind == AggKind::Distinct ||
           kind == AggKind::Count || kind == AggKind::Rows;
  }
};

// Reads "sum", "count", "size" (rows), "mean", "min", "max", "median", "nunique" or "distinct", "first",
// "last", "std", "var", "pNN" (a percentile: p90, p99.9) and "qF" (a quantile: q0.25); also the report's
// combining kinds "add" (sum), "replace" (last) and "keep" (first). False for another word.
bool parse_aggregation(std::string_view word, Aggregation& out);

// The name shown in a measure's label: "sum", "p90", "q0.25".
std::string aggregation_name(const Aggregation& a);

// The words parse_aggregation reads, for a message.
const char* aggregation_words();

}  // namespace lorvane::crosstab
