#include "crosstab/aggregation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace lorvane::crosstab {

namespace {

bool read_fraction(std::string_view s, double& out) {
  if (s.empty() || s.front() == '+' || s.front() == '-') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// At most 12 significant digits: p99.9 reads back as q0.999, not as its binary neighbour.
std::string shortest(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.12g", v);
  return buf;
}

}  // namespace

bool parse_aggregation(std::string_view w, Aggregation& out) {
  struct Word {
    const char* text;
    AggKind kind;
  };
  static const Word words[] = {
      {"sum", AggKind::Sum},           {"add", AggKind::Sum},       {"count", AggKind::Count},
      {"size", AggKind::Rows},         {"mean", AggKind::Mean},     {"min", AggKind::Min},
      {"max", AggKind::Max},           {"median", AggKind::Median}, {"nunique", AggKind::Distinct},
      {"distinct", AggKind::Distinct}, {"first", AggKind::First},   {"keep", AggKind::First},
      {"last", AggKind::Last},         {"replace", AggKind::Last},  {"std", AggKind::Std},
      {"var", AggKind::Var},
  };
  for (const Word& word : words)
    if (w == word.text) {
      out = Aggregation{word.kind};
      return true;
    }
  double v = 0;
  if (w.size() > 1 && w[0] == 'p' && read_fraction(w.substr(1), v) && v <= 100) {
    out = Aggregation{AggKind::Quantile, v / 100};
    return true;
  }
  if (w.size() > 1 && w[0] == 'q' && read_fraction(w.substr(1), v) && v <= 1) {
    out = Aggregation{AggKind::Quantile, v};
    return true;
  }
  return false;
}

std::string aggregation_name(const Aggregation& a) {
  switch (a.kind) {
    case AggKind::Sum:
      return "sum";
    case AggKind::Count:
      return "count";
    case AggKind::Rows:
      return "rows";
    case AggKind::Mean:
      return "mean";
    case AggKind::Min:
      return "min";
    case AggKind::Max:
      return "max";
    case AggKind::Median:
      return "median";
    case AggKind::Quantile: {
      // p90 when the quantile is a whole percent, q0.125 otherwise.
      const double pct = a.q * 100;
      if (std::abs(pct - std::round(pct)) < 1e-9) return "p" + shortest(std::round(pct));
      return "q" + shortest(a.q);
    }
    case AggKind::Distinct:
      return "distinct";
    case AggKind::First:
      return "first";
    case AggKind::Last:
      return "last";
    case AggKind::Std:
      return "std";
    case AggKind::Var:
      return "var";
  }
  return "";
}

const char* aggregation_words() {
  return "sum, count, size, mean, min, max, median, distinct (nunique), first, last, std, var, pNN (p90) "
         "or qF (q0.25)";
}

}  // namespace lorvane::crosstab
