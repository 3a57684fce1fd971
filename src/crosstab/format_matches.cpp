#include "crosstab/format_matches.h"

#include "crosstab/crosstab_error.h"
#include "lorvane/array.h"
#include "lorvane/error.h"

namespace lorvane::crosstab {

namespace {

std::vector<std::string> fields_of(const std::string& pattern) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = pattern.find(',', start);
    out.push_back(pattern.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// Whether the keys of one axis that hold values include one the pattern selects.
bool selects_keys(report::md_report& report, Variant pattern, bool axis_x) {
  Variant keys;
  report.Select_(pattern, report::mdr_skRealAxisKeys, keys, axis_x);
  return keys.is_array() && keys.array().allocated() && keys.array().size() > 0;
}

}  // namespace

std::vector<std::string> unmatched_format_rules(report::md_report& report, const CrosstabOptions& options) {
  std::vector<std::string> out;
  const size_t n = options.x.size() + options.y.size();
  for (const FormatRule& rule : options.formats) {
    const std::vector<std::string> fields = fields_of(rule.pattern);
    if (fields.size() != n) continue;
    Variant pattern(Array::vector(VarType::Variant, 1, int32_t(n)));
    Variant* q = pattern.array_mut().mutable_data();
    for (size_t k = 0; k < n; ++k) q[k] = fields[k] == "*" ? Variant(int32_t{0}) : Variant(utf16(fields[k]));
    bool found = false;
    try {
      found = selects_keys(report, pattern, true) && selects_keys(report, pattern, false);
    } catch (const AutomationError&) {
      continue;  // a pattern the report refuses was reported by the load
    }
    if (!found)
      out.push_back("--format " + quote_text(rule.pattern + "=" + rule.format) +
                    ": the pattern selects no cell of the table (its fields are the keys of " +
                    std::to_string(options.x.size()) + " X and " + std::to_string(options.y.size()) +
                    " Y columns in that order, * for any key, empty for a subtotal)");
  }
  return out;
}

}  // namespace lorvane::crosstab
