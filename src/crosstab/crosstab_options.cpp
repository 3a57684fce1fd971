/*
 * Turns setting words and format rules into option values, and phases into their names; a parser
 * that returns false leaves `out` as it was.
 */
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
