// ROW, COLUMN, ROWS and COLUMNS.
#include "host/formula/function_call.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

template <bool Row>
EvalValue position(F& f) {
  if (!f.given(0)) return F::value(Variant(double(Row ? f.ctx().row : f.ctx().col)));
  EvalValue v = f.eval(0);
  if (!v.is_ref()) return F::value(v.value.is_error() ? v.value : error_value(kErrValue));
  const Rect& r = v.areas[0].rect;
  return F::value(Variant(double(Row ? r.r1 : r.c1)));
}

template <bool Rows>
EvalValue extent(F& f) {
  if (!f.given(0)) return F::error(kErrValue);
  EvalValue v = f.eval(0);
  if (!v.is_ref()) return F::value(v.value.is_error() ? v.value : Variant(1.0));
  if (v.areas.size() != 1) return F::error(kErrRef);
  const Rect& r = v.areas[0].rect;
  return F::value(Variant(double(Rows ? r.rows() : r.cols())));
}

}  // namespace

void register_reference_functions(FunctionTable& t) {
  t[u"ROW"] = {position<true>, 0, 1};
  t[u"COLUMN"] = {position<false>, 0, 1};
  t[u"ROWS"] = {extent<true>, 1, 1};
  t[u"COLUMNS"] = {extent<false>, 1, 1};
}

}  // namespace lorvane::host
