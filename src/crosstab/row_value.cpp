#include "crosstab/row_value.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace lorvane::crosstab {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool parse_number(std::string_view s, double& out) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

RowValue RowValue::of_text(std::string_view text) {
  RowValue v;
  if (trimmed(text).empty()) {
    v.kind = Empty;
  } else if (parse_number(text, v.number)) {
    v.kind = Number;
  } else {
    v.kind = Text;
    v.text = text;
  }
  return v;
}

}  // namespace lorvane::crosstab
