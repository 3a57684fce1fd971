#include "host/formula/evaluator.h"
#include "host/formula/match_rules.h"
#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/sheet_engine.h"
#include "lorvane/array.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

namespace {

[[noreturn]] void unable(StringView fn) {
  raise_unable_to_get(fn, u"WorksheetFunction");
}

// The lookup values of a single row or column, or of a one-dimensional (or single-line) array.
std::vector<Variant> lookup_values(const Variant& arr) {
  std::vector<Variant> out;
  if (Range* r = range_of(arr)) {
    auto rs = r->areas();
    if (rs.size() != 1) unable(u"Match");
    Rect a = rs[0];
    if (a.rows() != 1 && a.cols() != 1) unable(u"Match");
    // Only the used part matters: beyond the last used cell everything is blank.
    SheetModel& s = r->sheet();
    int64_t n = a.cells();
    int64_t used = 0;
    s.cells.for_each(a, [&](int32_t row, const Cell& c) {
      used = std::max<int64_t>(used, (row - a.r1) + (c.col - a.c1) + 1);
    });
    out.resize(static_cast<size_t>(std::min(n, used)));
    for (int64_t k = 0; k < static_cast<int64_t>(out.size()); ++k) {
      int32_t row = a.rows() == 1 ? a.r1 : static_cast<int32_t>(a.r1 + k);
      int32_t col = a.rows() == 1 ? static_cast<int32_t>(a.c1 + k) : a.c1;
      out[k] = read_value(s, row, col);
    }
    return out;
  }
  if (arr.is_array()) {
    const Array& a = arr.array();
    if (a.dims() > 2) unable(u"Match");
    if (a.dims() == 2 && a.bound(1).count() != 1 && a.bound(2).count() != 1) unable(u"Match");
    out.assign(a.data(), a.data() + a.size());
    return out;
  }
  out.push_back(arr);
  return out;
}

bool equal_for_match(const Variant& x, const Variant& want, bool wild) {
  if (x.is_empty()) return false;
  if (want.is_string()) {
    if (!x.is_string()) return false;
    return wild ? wildcard_match(x.string(), want.string()) : runtime::equal_ci(x.string(), want.string());
  }
  if (want.is(VarType::Boolean)) return x.is(VarType::Boolean) && x.boolean() == want.boolean();
  if (x.is_string() || x.is(VarType::Boolean) || x.is_error()) return false;
  try {
    return runtime::to_double(x) == runtime::to_double(want);
  } catch (...) {
    return false;
  }
}

// -1, 0, 1 as Match orders values: numbers < texts < logicals; nullopt for blanks and errors.
std::optional<int> order(const Variant& x, const Variant& want) {
  if (x.is_empty() || x.is_error()) return std::nullopt;
  auto rank = [](const Variant& v) { return v.is(VarType::Boolean) ? 2 : v.is_string() ? 1 : 0; };
  int rx = rank(x), rw = rank(want);
  if (rx != rw) return std::nullopt;  // other kinds are skipped
  if (rx == 1) {
    String a = runtime::fold_case(x.string()), b = runtime::fold_case(want.string());
    return a < b ? -1 : a > b ? 1 : 0;
  }
  double a = rx == 2 ? (x.boolean() ? 1 : 0) : runtime::to_double(x);
  double b = rw == 2 ? (want.boolean() ? 1 : 0) : runtime::to_double(want);
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

double WorksheetFunction::Match(const Variant& value0, const Variant& array, const Variant& type) {
  Variant value = value0;
  if (Range* r = range_of(value)) value = r->Value();
  if (value.is_array() || value.is_error() || value.is_null()) unable(u"Match");
  int32_t mt = type.is_missing() ? 1 : long_arg(type);
  if (mt > 0) mt = 1;
  if (mt < 0) mt = -1;
  std::vector<Variant> values = lookup_values(array);
  if (value.is_empty()) unable(u"Match");
  if (mt == 0) {
    bool wild = value.is_string() && value.string().find_first_of(u"*?~") != String::npos;
    for (size_t i = 0; i < values.size(); ++i)
      if (equal_for_match(values[i], value, wild)) return double(i + 1);
    unable(u"Match");
  }
  // Sorted lookups: the last position whose value does not pass the lookup value.
  int64_t found = -1;
  for (size_t i = 0; i < values.size(); ++i) {
    auto o = order(values[i], value);
    if (!o) continue;
    if ((mt == 1 && *o <= 0) || (mt == -1 && *o >= 0))
      found = static_cast<int64_t>(i);
    else
      break;
  }
  if (found < 0) unable(u"Match");
  return double(found + 1);
}

double WorksheetFunction::CountA(const std::vector<Variant>& args) {
  double n = 0;
  for (const Variant& a : args) {
    if (a.is_missing()) continue;
    if (Range* r = range_of(a)) {
      for (const Rect& rect : r->areas()) {
        std::vector<std::pair<int32_t, int32_t>> formulas;
        r->sheet().cells.for_each(rect, [&](int32_t row, const Cell& c) {
          if (c.formula)
            formulas.emplace_back(row, c.col);
          else if (!c.value.is_empty())
            ++n;
        });
        n += static_cast<double>(formulas.size());  // a formula counts even when it gives ""
      }
    } else if (a.is_array()) {
      const Array& x = a.array();
      for (size_t i = 0; i < x.size(); ++i) n += x.linear(i).is_empty() ? 0 : 1;
    } else if (!a.is_empty()) {
      ++n;
    }
  }
  return n;
}

void WorksheetFunction::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<WorksheetFunction> table = [] {
    DispatchTable<WorksheetFunction> t;
    t.method(u"Match", {{u"Arg1"}, {u"Arg2"}, {u"Arg3", true}}, [](WorksheetFunction& w, CallFrame& f) {
      f.result() = Variant(w.Match(f.arg(0), f.arg(1), f.arg(2)));
    });
    std::vector<Param> thirty{{u"Arg1"}};
    for (int i = 2; i <= 30; ++i) {
      std::string s = "Arg" + std::to_string(i);
      thirty.push_back({String(s.begin(), s.end()), true});
    }
    t.method(u"CountA", thirty, [](WorksheetFunction& w, CallFrame& f) {
      std::vector<Variant> v;
      for (size_t i = 0; i < f.count(); ++i) v.push_back(f.arg(i));
      f.result() = Variant(w.CountA(v));
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
