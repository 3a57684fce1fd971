#include "host/formula/coerce.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "host/formula/evaluator.h"
#include "host/value_entry.h"
#include "runtime/convert.h"

namespace lorvane::host {

namespace {

const icu::Collator* collator() {
  static std::unique_ptr<icu::Collator> c = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> out(icu::Collator::createInstance(icu::Locale::getUS(), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    // Secondary strength: accents count, case does not.
    out->setStrength(icu::Collator::SECONDARY);
    return out;
  }();
  return c.get();
}

bool equals_word(StringView s, StringView word) {
  return runtime::equal_ci(s, word);
}

}  // namespace

bool number_of(const Variant& v, double& out, int32_t& error) {
  if (v.is_empty()) return out = 0, true;
  if (v.is_error()) return error = v.error().scode, false;
  if (v.is(VarType::Boolean)) return out = v.boolean() ? 1 : 0, true;
  if (v.is_string()) {
    // The text is read as a typed entry would be; logicals typed as text stay texts here.
    ParsedEntry e = parse_entry(v.string());
    if (!e.formula && !e.plain_text && !e.value.is_empty() && !e.value.is(VarType::Boolean) &&
        !e.value.is_string() && !e.value.is_error()) {
      try {
        out = runtime::to_double(e.value);
        return true;
      } catch (...) {
      }
    }
    return error = kErrValue, false;
  }
  if (v.is_array() || v.is_object() || v.is_null()) return error = kErrValue, false;
  try {
    out = runtime::to_double(v);
    return true;
  } catch (...) {
    return error = kErrValue, false;
  }
}

bool truth_of(const Variant& v, bool& out, int32_t& error) {
  if (v.is_error()) return error = v.error().scode, false;
  if (v.is(VarType::Boolean)) return out = v.boolean(), true;
  if (v.is_empty()) return out = false, true;
  if (v.is_string()) {
    if (equals_word(v.string(), u"TRUE")) return out = true, true;
    if (equals_word(v.string(), u"FALSE")) return out = false, true;
    return error = kErrValue, false;
  }
  double d;
  if (!number_of(v, d, error)) return false;
  out = d != 0;
  return true;
}

std::optional<double> held_number(const Variant& v) {
  if (v.is_number() || v.is(VarType::Date) || v.is(VarType::Currency)) {
    try {
      return runtime::to_double(v);
    } catch (...) {
    }
  }
  return std::nullopt;
}

String text_of(const Variant& v) {
  return value_text(v);
}

int compare_texts(StringView a, StringView b) {
  if (const icu::Collator* c = collator()) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r =
        c->compare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                   reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  String x = runtime::fold_case(a), y = runtime::fold_case(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

bool numbers_equal(double a, double b) {
  if (a == b) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  char x[32], y[32];
  std::snprintf(x, sizeof x, "%.14e", a);
  std::snprintf(y, sizeof y, "%.14e", b);
  return std::string_view(x) == std::string_view(y);
}

namespace {

int kind_rank(const Variant& v) {
  if (v.is(VarType::Boolean)) return 2;
  if (v.is_string()) return 1;
  return 0;
}

}  // namespace

int compare_values(const Variant& a0, const Variant& b0) {
  Variant a = a0, b = b0;
  if (a.is_empty())
    a = b.is_string() ? Variant(String()) : b.is(VarType::Boolean) ? Variant(false) : Variant(0.0);
  if (b.is_empty())
    b = a.is_string() ? Variant(String()) : a.is(VarType::Boolean) ? Variant(false) : Variant(0.0);
  int ra = kind_rank(a), rb = kind_rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) return compare_texts(a.string(), b.string());
  if (ra == 2) return a.boolean() == b.boolean() ? 0 : (a.boolean() ? 1 : -1);
  double x = runtime::to_double(a), y = runtime::to_double(b);
  if (numbers_equal(x, y)) return 0;
  return x < y ? -1 : 1;
}

Variant power_result(double x, double y) {
  if (x == 0 && y == 0) return error_value(kErrNum);
  if (x == 0 && y < 0) return error_value(kErrDiv0);
  if (x < 0 && y != std::trunc(y)) return error_value(kErrNum);
  return number_result(std::pow(x, y));
}

Variant number_result(double d) {
  if (!std::isfinite(d)) return error_value(kErrNum);
  return Variant(d == 0 ? 0.0 : d);
}

}  // namespace lorvane::host
