// LEN, LEFT, RIGHT, MID, TRIM, SUBSTITUTE, CONCATENATE, UPPER, LOWER and TEXT. Positions and lengths
// count UTF-16 code units, as the application's do.
#include <cmath>

#include "host/formula/function_call.h"
#include "host/number_format/number_format.h"
#include "runtime/convert.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

bool text_arg(F& f, size_t i, String& out, int32_t& error) {
  Variant v = f.scalar(i);
  if (v.is_error()) return error = v.error().scode, false;
  out = text_of(v);
  return true;
}

// A count or position: truncated; false (#VALUE!) below `least`.
bool count_arg(F& f, size_t i, double least, double& out, int32_t& error) {
  if (!f.number(i, out, error)) return false;
  out = std::trunc(out);
  if (out < least) return error = kErrValue, false;
  return true;
}

size_t clamp_size(double n, size_t limit) {
  return n >= double(limit) ? limit : static_cast<size_t>(n);
}

EvalValue len(F& f) {
  String s;
  int32_t e = 0;
  if (!text_arg(f, 0, s, e)) return F::error(e);
  return F::value(Variant(double(s.size())));
}

template <bool Left>
EvalValue side(F& f) {
  String s;
  double n = 1;
  int32_t e = 0;
  if (!text_arg(f, 0, s, e)) return F::error(e);
  if (f.given(1) && !count_arg(f, 1, 0, n, e)) return F::error(e);
  const size_t k = clamp_size(n, s.size());
  return F::value(Variant(Left ? s.substr(0, k) : s.substr(s.size() - k)));
}

EvalValue mid(F& f) {
  String s;
  double start, n;
  int32_t e = 0;
  if (!text_arg(f, 0, s, e) || !count_arg(f, 1, 1, start, e) || !count_arg(f, 2, 0, n, e)) return F::error(e);
  if (start > double(s.size())) return F::value(Variant(String()));
  const size_t from = static_cast<size_t>(start) - 1;
  return F::value(Variant(s.substr(from, clamp_size(n, s.size() - from))));
}

// Spaces at both ends go, runs of spaces inside become one.
EvalValue trim(F& f) {
  String s, out;
  int32_t e = 0;
  if (!text_arg(f, 0, s, e)) return F::error(e);
  for (char16_t c : s) {
    if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return F::value(Variant(out));
}

EvalValue substitute(F& f) {
  String s, from, to;
  int32_t e = 0;
  if (!text_arg(f, 0, s, e) || !text_arg(f, 1, from, e) || !text_arg(f, 2, to, e)) return F::error(e);
  double which = 0;
  if (f.given(3) && !count_arg(f, 3, 1, which, e)) return F::error(e);
  if (from.empty()) return F::value(Variant(s));
  String out;
  size_t at = 0, seen = 0;
  for (size_t k = s.find(from); k != String::npos; k = s.find(from, k + from.size())) {
    ++seen;
    if (which != 0 && double(seen) != which) continue;
    out += s.substr(at, k - at);
    out += to;
    at = k + from.size();
    if (which != 0) break;
  }
  out += s.substr(at);
  return F::value(Variant(out));
}

EvalValue concatenate(F& f) {
  String out;
  for (size_t i = 0; i < f.count(); ++i) {
    String s;
    int32_t e = 0;
    if (!text_arg(f, i, s, e)) return F::error(e);
    out += s;
  }
  return F::value(Variant(out));
}

template <bool Upper>
EvalValue change_case(F& f) {
  String s;
  int32_t e = 0;
  if (!text_arg(f, 0, s, e)) return F::error(e);
  return F::value(Variant(Upper ? runtime::to_upper(s) : runtime::to_lower(s)));
}

// The value as a cell with that number format shows it; a numeric text is formatted as its number.
EvalValue text(F& f) {
  Variant v = f.scalar(0);
  if (v.is_error()) return F::value(v);
  String format;
  int32_t e = 0;
  if (!text_arg(f, 1, format, e)) return F::error(e);
  double d;
  if (v.is_empty()) v = Variant(0.0);
  if (v.is_string() && number_of(v, d, e)) v = Variant(d);
  if (v.is(VarType::Date) || v.is(VarType::Currency)) v = Variant(runtime::to_double(v));
  return F::value(Variant(display_text(v, format)));
}

}  // namespace

void register_text_functions(FunctionTable& t) {
  t[u"LEN"] = {len, 1, 1};
  t[u"LEFT"] = {side<true>, 1, 2};
  t[u"RIGHT"] = {side<false>, 1, 2};
  t[u"MID"] = {mid, 3, 3};
  t[u"TRIM"] = {trim, 1, 1};
  t[u"SUBSTITUTE"] = {substitute, 3, 4};
  t[u"CONCATENATE"] = {concatenate, 1};
  t[u"UPPER"] = {change_case<true>, 1, 1};
  t[u"LOWER"] = {change_case<false>, 1, 1};
  t[u"TEXT"] = {text, 2, 2};
}

}  // namespace lorvane::host
