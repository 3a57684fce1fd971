// IF, AND, OR, NOT, IFERROR, TRUE, FALSE, NA.
#include "host/formula/function_call.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

EvalValue if_(F& f) {
  bool truth;
  int32_t e = 0;
  if (!f.truth(0, truth, e)) return F::error(e);
  // A result left out between commas is 0; a third one not written at all is FALSE.
  if (truth) return f.given(1) ? f.eval(1) : F::value(Variant(0.0));
  return f.given(2) ? f.eval(2) : F::value(f.count() >= 3 ? Variant(0.0) : Variant(false));
}

// In references only logicals and numbers take part; texts and blanks are skipped, and #VALUE! is the
// answer when nothing is left. A written argument must read as a logical.
template <bool And>
EvalValue and_or(F& f) {
  bool acc = And, any = false;
  for (size_t i = 0; i < f.count(); ++i) {
    if (f.missing(i)) {
      acc = And ? false : acc;
      any = true;
      continue;
    }
    EvalValue v = f.eval(i);
    if (v.is_ref()) {
      int32_t error = 0;
      for (const auto& area : v.areas) {
        f.host().for_each_value(area, [&](const Variant& x) {
          if (error) return;
          if (x.is_error()) {
            error = x.error().scode;
          } else if (x.is(VarType::Boolean) || held_number(x)) {
            bool b = x.is(VarType::Boolean) ? x.boolean() : *held_number(x) != 0;
            acc = And ? (acc && b) : (acc || b);
            any = true;
          }
        });
      }
      if (error) return F::error(error);
      continue;
    }
    bool b;
    int32_t e = 0;
    if (!truth_of(v.value, b, e)) return F::error(e);
    acc = And ? (acc && b) : (acc || b);
    any = true;
  }
  if (!any) return F::error(kErrValue);
  return F::value(Variant(acc));
}

EvalValue not_(F& f) {
  bool b;
  int32_t e = 0;
  if (!f.truth(0, b, e)) return F::error(e);
  return F::value(Variant(!b));
}

EvalValue iferror(F& f) {
  EvalValue v = f.eval(0);
  Variant x = scalar_of(v, f.ctx());
  if (x.is_error()) return f.given(1) ? f.eval(1) : F::value(Variant(0.0));
  return v;
}

}  // namespace

void register_logic_functions(FunctionTable& t) {
  t[u"IF"] = {if_, 2, 3};
  t[u"AND"] = {and_or<true>, 1};
  t[u"OR"] = {and_or<false>, 1};
  t[u"NOT"] = {not_, 1, 1};
  t[u"IFERROR"] = {iferror, 2, 2};
  t[u"TRUE"] = {[](F&) { return F::value(Variant(true)); }, 0, 0};
  t[u"FALSE"] = {[](F&) { return F::value(Variant(false)); }, 0, 0};
  t[u"NA"] = {[](F&) { return F::error(kErrNA); }, 0, 0};
}

}  // namespace lorvane::host
