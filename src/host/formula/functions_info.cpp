// ISBLANK, ISERROR, ISNA, ISNUMBER, ISTEXT, ISLOGICAL and IFNA: questions about a value's kind.
#include "host/formula/function_call.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

enum class Kind { Blank, Error, NA, Number, Text, Logical };

// A reference is asked about its cell (implicit intersection); a blank cell is blank, "" is a text.
template <Kind K>
EvalValue is(F& f) {
  const Variant v = f.scalar(0);
  bool yes = false;
  switch (K) {
    case Kind::Blank:
      yes = v.is_empty();
      break;
    case Kind::Error:
      yes = v.is_error();
      break;
    case Kind::NA:
      yes = v.is_error() && v.error().scode == kErrNA;
      break;
    case Kind::Number:
      yes = held_number(v).has_value();
      break;
    case Kind::Text:
      yes = v.is_string();
      break;
    case Kind::Logical:
      yes = v.is(VarType::Boolean);
      break;
  }
  return F::value(Variant(yes));
}

EvalValue ifna(F& f) {
  EvalValue v = f.eval(0);
  Variant x = scalar_of(v, f.ctx());
  if (x.is_error() && x.error().scode == kErrNA) return f.given(1) ? f.eval(1) : F::value(Variant(0.0));
  return v;
}

}  // namespace

void register_info_functions(FunctionTable& t) {
  t[u"ISBLANK"] = {is<Kind::Blank>, 1, 1};
  t[u"ISERROR"] = {is<Kind::Error>, 1, 1};
  t[u"ISNA"] = {is<Kind::NA>, 1, 1};
  t[u"ISNUMBER"] = {is<Kind::Number>, 1, 1};
  t[u"ISTEXT"] = {is<Kind::Text>, 1, 1};
  t[u"ISLOGICAL"] = {is<Kind::Logical>, 1, 1};
  t[u"IFNA"] = {ifna, 2, 2, u"_xlfn."};
}

}  // namespace lorvane::host
