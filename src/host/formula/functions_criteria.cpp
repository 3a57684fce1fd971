// COUNTIF(S), SUMIF(S) and AVERAGEIF(S). A criterion is a value (equal to it) or a text with an
// operator in front (">5", "<>x", "<=1/2/2024"); "=" and "<>" take the wildcards * ? ~ for texts,
// "" matches blank cells and "<>" cells that are not blank.
#include <cmath>

#include "host/formula/function_call.h"
#include "host/formula/match_rules.h"
#include "host/value_entry.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

struct Criterion {
  Cmp cmp = Cmp::Eq;
  Variant operand;  // a number, a text, a logical or an error; Empty for "" and "<>"
  // The number was written as text ("7", ">=1/2/2024"): a text cell that reads as the same number
  // equals it too.
  bool number_from_text = false;
};

Criterion criterion_of(const Variant& v) {
  Criterion c;
  if (!v.is_string()) {
    c.operand = v.is_empty() ? Variant(0.0) : v;
    if (auto d = held_number(v)) c.operand = Variant(*d);
    return c;
  }
  StringView s = v.string();
  static const std::pair<StringView, Cmp> ops[] = {{u"<=", Cmp::Le}, {u">=", Cmp::Ge}, {u"<>", Cmp::Ne},
                                                   {u"<", Cmp::Lt},  {u">", Cmp::Gt},  {u"=", Cmp::Eq}};
  for (const auto& [text, cmp] : ops) {
    if (s.substr(0, text.size()) == text) {
      c.cmp = cmp;
      s.remove_prefix(text.size());
      break;
    }
  }
  if (s.empty()) return c;
  if (int32_t code = error_code_of(s)) {
    c.operand = error_value(code);
    return c;
  }
  ParsedEntry e = parse_entry(s);
  if (!e.formula && !e.plain_text && !e.value.is_empty() && !e.value.is_string() && !e.value.is_error()) {
    if (e.value.is(VarType::Boolean)) {
      c.operand = e.value;
    } else if (auto d = held_number(e.value)) {
      c.operand = Variant(*d);
      c.number_from_text = true;
    } else {
      c.operand = Variant(String(s));
    }
  } else {
    c.operand = Variant(String(s));
  }
  return c;
}

bool meets(const Variant& cell, const Criterion& c) {
  if (c.operand.is_empty()) {
    const bool blank = cell.is_empty() || (cell.is_string() && cell.string().empty());
    return c.cmp == Cmp::Eq ? blank : c.cmp == Cmp::Ne ? !cell.is_empty() : false;
  }
  if (c.operand.is_error()) {
    const bool same = cell.is_error() && cell.error().scode == c.operand.error().scode;
    return c.cmp == Cmp::Eq ? same : c.cmp == Cmp::Ne ? !same : false;
  }
  if (c.cmp == Cmp::Eq || c.cmp == Cmp::Ne) {
    bool same = lookup_equal(cell, c.operand, true);
    if (!same && c.number_from_text && cell.is_string()) {
      double d;
      int32_t e = 0;
      same = number_of(cell, d, e) && numbers_equal(d, c.operand.double_value());
    }
    return c.cmp == Cmp::Eq ? same : !same;
  }
  auto o = lookup_order(cell, c.operand);
  if (!o) return false;
  switch (c.cmp) {
    case Cmp::Lt:
      return *o < 0;
    case Cmp::Le:
      return *o <= 0;
    case Cmp::Gt:
      return *o > 0;
    default:
      return *o >= 0;
  }
}

// Pairs of (range, criterion), all of one size; `sum` (optional) is the range whose numbers add up.
struct Condition {
  AreaRef area;
  Criterion criterion;
};

bool area_arg(F& f, size_t i, AreaRef& out, int32_t& error) {
  EvalValue v = f.eval(i);
  if (!v.is_ref()) return error = v.value.is_error() ? v.value.error().scode : kErrValue, false;
  if (v.areas.size() != 1) return error = kErrValue, false;
  out = v.areas[0];
  return true;
}

bool criterion_arg(F& f, size_t i, Criterion& out, int32_t& error) {
  Variant v = f.scalar(i);
  if (v.is_error()) return error = v.error().scode, false;
  out = criterion_of(v);
  return true;
}

struct Tally {
  double count = 0, sum = 0;
  int32_t error = 0;
};

// Visits the offsets of the first condition's rectangle where every condition holds. Offsets outside
// the used cells of all the ranges are blank everywhere and are counted at once.
Tally tally(F& f, const std::vector<Condition>& conds, const AreaRef* sum) {
  Tally t;
  const Rect& base = conds[0].area.rect;
  std::optional<Rect> box;  // in offsets from the top left
  auto add_box = [&](const AreaRef& a) {
    if (auto b = f.host().content_box(a)) {
      Rect off{b->r1 - a.rect.r1, b->c1 - a.rect.c1, b->r2 - a.rect.r1, b->c2 - a.rect.c1};
      box = box ? bounding(*box, off) : off;
    }
  };
  for (const auto& c : conds) add_box(c.area);
  if (sum) add_box(*sum);
  auto at = [&](const AreaRef& a, int32_t dr, int32_t dc) {
    return f.host().cell_value(a.sheet, a.rect.r1 + dr, a.rect.c1 + dc);
  };
  int64_t visited = 0;
  if (box) {
    for (int32_t dr = box->r1; dr <= box->r2; ++dr) {
      for (int32_t dc = box->c1; dc <= box->c2; ++dc) {
        ++visited;
        bool all = true;
        for (const auto& c : conds)
          if (!(all = meets(at(c.area, dr, dc), c.criterion))) break;
        if (!all) continue;
        ++t.count;
        if (sum) {
          Variant x = at(*sum, dr, dc);
          if (x.is_error()) {
            t.error = x.error().scode;
            return t;
          }
          if (auto d = held_number(x)) t.sum += *d;
        }
      }
    }
  }
  bool blanks_meet = true;
  for (const auto& c : conds) blanks_meet = blanks_meet && meets(Variant(), c.criterion);
  if (blanks_meet) t.count += double(base.cells() - visited);
  return t;
}

bool same_shape(const Rect& a, const Rect& b) {
  return a.rows() == b.rows() && a.cols() == b.cols();
}

// The mean of the numbers among the matching cells of the sum range.
EvalValue tally_average(F& f, const std::vector<Condition>& conds, const AreaRef& sum);

// COUNTIF, SUMIF, AVERAGEIF: (range, criterion[, sum range]).
template <int Kind>  // 0 count, 1 sum, 2 average
EvalValue one_condition(F& f) {
  std::vector<Condition> conds(1);
  int32_t e = 0;
  if (!area_arg(f, 0, conds[0].area, e) || !criterion_arg(f, 1, conds[0].criterion, e)) return F::error(e);
  AreaRef sum = conds[0].area;
  if (Kind != 0 && f.given(2)) {
    if (!area_arg(f, 2, sum, e)) return F::error(e);
    // The sum range takes the criteria range's size from its own top left.
    sum.rect.r2 = sum.rect.r1 + static_cast<int32_t>(conds[0].area.rect.rows()) - 1;
    sum.rect.c2 = sum.rect.c1 + static_cast<int32_t>(conds[0].area.rect.cols()) - 1;
  }
  if (Kind == 0) return F::value(Variant(tally(f, conds, nullptr).count));
  Tally t = tally(f, conds, &sum);
  if (t.error) return F::error(t.error);
  if (Kind == 1) return F::value(number_result(t.sum));
  return tally_average(f, conds, sum);
}

// COUNTIFS: (range, criterion)...; SUMIFS, AVERAGEIFS: (sum range, range, criterion, ...).
template <int Kind>
EvalValue conditions(F& f) {
  const size_t first = Kind == 0 ? 0 : 1;
  if (f.count() < first + 2 || (f.count() - first) % 2 != 0) return F::error(kErrValue);
  std::vector<Condition> conds((f.count() - first) / 2);
  int32_t e = 0;
  for (size_t k = 0; k < conds.size(); ++k) {
    if (!area_arg(f, first + 2 * k, conds[k].area, e) ||
        !criterion_arg(f, first + 2 * k + 1, conds[k].criterion, e))
      return F::error(e);
    if (!same_shape(conds[k].area.rect, conds[0].area.rect)) return F::error(kErrValue);
  }
  if (Kind == 0) return F::value(Variant(tally(f, conds, nullptr).count));
  AreaRef sum;
  if (!area_arg(f, 0, sum, e)) return F::error(e);
  if (!same_shape(sum.rect, conds[0].area.rect)) return F::error(kErrValue);
  if (Kind == 1) {
    Tally t = tally(f, conds, &sum);
    if (t.error) return F::error(t.error);
    return F::value(number_result(t.sum));
  }
  return tally_average(f, conds, sum);
}

EvalValue tally_average(F& f, const std::vector<Condition>& conds, const AreaRef& sum) {
  // Only numbers of the sum range count toward the mean: a condition that the sum cell holds a number
  // is added for the count.
  std::vector<Condition> with_number = conds;
  Condition numeric{sum, Criterion{Cmp::Ge, Variant(-HUGE_VAL)}};
  with_number.push_back(numeric);
  Tally t = tally(f, with_number, &sum);
  if (t.error) return F::error(t.error);
  if (t.count == 0) return F::error(kErrDiv0);
  return F::value(number_result(t.sum / t.count));
}

// Blank cells and cells that hold an empty text.
EvalValue countblank(F& f) {
  AreaRef a;
  int32_t e = 0;
  if (!area_arg(f, 0, a, e)) return F::error(e);
  double filled = 0;
  f.host().for_each_value(a, [&](const Variant& x) {
    if (!(x.is_string() && x.string().empty())) ++filled;
  });
  return F::value(Variant(double(a.rect.cells()) - filled));
}

}  // namespace

void register_criteria_functions(FunctionTable& t) {
  t[u"COUNTIF"] = {one_condition<0>, 2, 2};
  t[u"COUNTBLANK"] = {countblank, 1, 1};
  t[u"SUMIF"] = {one_condition<1>, 2, 3};
  t[u"AVERAGEIF"] = {one_condition<2>, 2, 3};
  t[u"COUNTIFS"] = {conditions<0>, 2};
  t[u"SUMIFS"] = {conditions<1>, 3};
  t[u"AVERAGEIFS"] = {conditions<2>, 3};
}

}  // namespace lorvane::host
