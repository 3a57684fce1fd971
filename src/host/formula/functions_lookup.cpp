// VLOOKUP, HLOOKUP, INDEX and MATCH over references.
#include <cmath>

#include "host/formula/function_call.h"
#include "host/formula/match_rules.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

// The argument as one rectangular reference; false with the error otherwise.
bool area_arg(F& f, size_t i, AreaRef& out, int32_t& error) {
  EvalValue v = f.eval(i);
  if (!v.is_ref()) return error = v.value.is_error() ? v.value.error().scode : kErrValue, false;
  if (v.areas.size() != 1) return error = kErrRef, false;
  out = v.areas[0];
  return true;
}

// The value to look for: a blank is looked for as 0.
bool wanted_arg(F& f, size_t i, Variant& out, int32_t& error) {
  out = f.scalar(i);
  if (out.is_error()) return error = out.error().scode, false;
  if (out.is_empty()) out = Variant(0.0);
  if (out.is(VarType::Date) || out.is(VarType::Currency)) out = Variant(*held_number(out));
  return true;
}

// The position (0-based) of `want` along a line of `n` cells read by `at`: exact (0), the last not
// above it in ascending order (1) or the last not below it in descending order (-1); -1 when none.
template <typename At>
int64_t find_in_line(int64_t n, const Variant& want, int type, At at) {
  int64_t found = -1;
  for (int64_t k = 0; k < n; ++k) {
    Variant x = at(k);
    if (type == 0) {
      if (lookup_equal(x, want, true)) return k;
      continue;
    }
    auto o = lookup_order(x, want);
    if (!o) continue;
    if ((type > 0 && *o <= 0) || (type < 0 && *o >= 0))
      found = k;
    else
      break;
  }
  return found;
}

// Rows (or columns) beyond the last used one are blank and never match, so they are not read.
int64_t used_length(F& f, const AreaRef& a, bool rows) {
  auto box = f.host().content_box(a);
  if (!box) return 0;
  return rows ? int64_t(box->r2) - a.rect.r1 + 1 : int64_t(box->c2) - a.rect.c1 + 1;
}

template <bool Vertical>
EvalValue lookup(F& f) {
  Variant want;
  AreaRef table;
  double index;
  int32_t e = 0;
  if (!wanted_arg(f, 0, want, e) || !area_arg(f, 1, table, e) || !f.number(2, index, e)) return F::error(e);
  bool sorted = true;
  if (f.given(3) && !f.truth(3, sorted, e)) return F::error(e);
  index = std::trunc(index);
  const Rect& r = table.rect;
  if (index < 1) return F::error(kErrValue);
  if (index > double(Vertical ? r.cols() : r.rows())) return F::error(kErrRef);
  const int64_t n = used_length(f, table, Vertical);
  const int64_t k = find_in_line(n, want, sorted ? 1 : 0, [&](int64_t i) {
    return Vertical ? f.host().cell_value(table.sheet, static_cast<int32_t>(r.r1 + i), r.c1)
                    : f.host().cell_value(table.sheet, r.r1, static_cast<int32_t>(r.c1 + i));
  });
  if (k < 0) return F::error(kErrNA);
  const int32_t off = static_cast<int32_t>(index) - 1;
  return F::value(Vertical ? f.host().cell_value(table.sheet, static_cast<int32_t>(r.r1 + k), r.c1 + off)
                           : f.host().cell_value(table.sheet, r.r1 + off, static_cast<int32_t>(r.c1 + k)));
}

EvalValue match(F& f) {
  Variant want;
  AreaRef line;
  int32_t e = 0;
  if (!wanted_arg(f, 0, want, e) || !area_arg(f, 1, line, e)) return F::error(e);
  double type = 1;
  if (f.given(2) && !f.number(2, type, e)) return F::error(e);
  const Rect& r = line.rect;
  if (r.rows() != 1 && r.cols() != 1) return F::error(kErrNA);
  const bool vertical = r.cols() == 1;
  const int64_t n = used_length(f, line, vertical);
  const int64_t k =
      find_in_line(n, want,
                   type > 0   ? 1
                   : type < 0 ? -1
                              : 0,
                   [&](int64_t i) {
                     return vertical ? f.host().cell_value(line.sheet, static_cast<int32_t>(r.r1 + i), r.c1)
                                     : f.host().cell_value(line.sheet, r.r1, static_cast<int32_t>(r.c1 + i));
                   });
  if (k < 0) return F::error(kErrNA);
  return F::value(Variant(double(k + 1)));
}

// A cell, a whole row (column 0) or a whole column (row 0) of the reference, as a reference; of its
// area given by the fourth argument when it has several.
EvalValue index(F& f) {
  AreaRef a;
  double row = 0, col = 0;
  int32_t e = 0;
  EvalValue ref = f.eval(0);
  if (!ref.is_ref()) return F::error(ref.value.is_error() ? ref.value.error().scode : kErrValue);
  double which = 1;
  if (f.given(3) && !f.number(3, which, e)) return F::error(e);
  which = std::trunc(which);
  if (which < 1 || which > double(ref.areas.size())) return F::error(kErrRef);
  a = ref.areas[static_cast<size_t>(which) - 1];
  if (f.given(1) && !f.number(1, row, e)) return F::error(e);
  if (f.given(2) && !f.number(2, col, e)) return F::error(e);
  row = std::trunc(row), col = std::trunc(col);
  Rect r = a.rect;
  // One index into a single row picks a column.
  if (!f.given(2) && r.rows() == 1 && r.cols() > 1) std::swap(row, col);
  if (row < 0 || col < 0) return F::error(kErrValue);
  if (row > double(r.rows()) || col > double(r.cols())) return F::error(kErrRef);
  if (row > 0) r.r1 = r.r2 = r.r1 + static_cast<int32_t>(row) - 1;
  if (col > 0) r.c1 = r.c2 = r.c1 + static_cast<int32_t>(col) - 1;
  EvalValue out;
  out.areas.push_back(AreaRef{a.sheet, r});
  return out;
}

}  // namespace

void register_lookup_functions(FunctionTable& t) {
  t[u"VLOOKUP"] = {lookup<true>, 3, 4};
  t[u"HLOOKUP"] = {lookup<false>, 3, 4};
  t[u"MATCH"] = {match, 2, 3};
  t[u"INDEX"] = {index, 2, 4};
}

}  // namespace lorvane::host
