#include "crosstab/output_csv.h"

#include <algorithm>

namespace lorvane::crosstab {

namespace {

std::string csv_field(const GridCell& c) {
  std::string t = c.covered ? std::string() : c.text;
  if (!c.number && !t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@')) t = "'" + t;
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (char ch : t) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

}  // namespace

std::string grid_to_csv(const ReportGrid& g) {
  std::string out;
  for (int32_t r = 0; r < g.rows; ++r) {
    for (int32_t c = 0; c < g.columns; ++c) {
      if (c) out += ',';
      out += csv_field(g.at(r, c));
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace lorvane::crosstab
