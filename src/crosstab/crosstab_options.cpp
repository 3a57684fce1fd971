#include "crosstab/crosstab_options.h"

namespace lorvane::crosstab {

const char* phase_name(Phase p) {
  switch (p) {
    case Phase::Loading:
      return "loading";
    case Phase::Rendering:
      return "rendering";
    case Phase::Saving:
      return "saving";
  }
  return "";
}

bool parse_combine(const std::string& word, Combine& out) {
  if (word == "add")
    out = Combine::Add;
  else if (word == "replace")
    out = Combine::Replace;
  else if (word == "keep")
    out = Combine::Keep;
  else
    return false;
  return true;
}

bool parse_subtotals(const std::string& word, Subtotals& out) {
  if (word == "x")
    out = Subtotals::X;
  else if (word == "y")
    out = Subtotals::Y;
  else if (word == "both")
    out = Subtotals::Both;
  else if (word == "none")
    out = Subtotals::None;
  else
    return false;
  return true;
}

std::string measure_label(const Measure& m) {
  if (!m.label.empty()) return m.label;
  if (m.agg.kind == AggKind::Rows) return "count";
  return m.column + " (" + aggregation_name(m.agg) + ")";
}

bool parse_measure(const std::string& text, Measure& out, std::string& problem) {
  out = Measure{};
  std::string measure_text = text;
  const size_t eq = measure_text.find('=');
  if (eq != std::string::npos) {
    out.label = measure_text.substr(eq + 1);
    measure_text.resize(eq);
    if (out.label.empty()) {
      problem = "the label after \"=\" is empty";
      return false;
    }
  }
  // The aggregation follows the last colon, so that a column name may hold one.
  const size_t colon = measure_text.rfind(':');
  out.column = measure_text.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string word = measure_text.substr(colon + 1);
    if (!parse_aggregation(word, out.agg)) {
      problem = "unknown aggregation \"" + word + "\" (" + aggregation_words() + ")";
      return false;
    }
  }
  if (out.column.empty()) {
    problem = "no column named";
    return false;
  }
  return true;
}

bool parse_show(const std::string& word, Show& out) {
  static const std::pair<const char*, Show> words[] = {{"values", Show::Values},
                                                       {"percent-of-row", Show::PercentOfRow},
                                                       {"percent-of-column", Show::PercentOfColumn},
                                                       {"percent-of-total", Show::PercentOfTotal},
                                                       {"percent-of-parent", Show::PercentOfParent}};
  for (const auto& [w, s] : words)
    if (word == w) {
      out = s;
      return true;
    }
  return false;
}

std::vector<Measure> effective_measures(const CrosstabOptions& o) {
  if (!o.measures.empty()) return o.measures;
  Measure m;
  if (o.count) {
    m.agg.kind = AggKind::Rows;
    return {m};
  }
  m.column = o.value;
  switch (o.combine) {
    case Combine::Add:
      m.agg.kind = AggKind::Sum;
      break;
    case Combine::Replace:
      m.agg.kind = AggKind::Last;
      m.agg.totals_add_leaves = true;
      break;
    case Combine::Keep:
      m.agg.kind = AggKind::First;
      m.agg.totals_add_leaves = true;
      break;
  }
  return {m};
}

// Later "=" signs stay in the format: "North,*=number_format=0" gives the pattern "North,*" and
// the format "number_format=0". Either side may come out empty, and neither is checked here.
bool parse_format_rule(const std::string& text, FormatRule& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  out.pattern = text.substr(0, eq);
  out.format = text.substr(eq + 1);
  return true;
}

}  // namespace lorvane::crosstab
