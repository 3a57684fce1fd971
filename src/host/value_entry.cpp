#include "host/value_entry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "host/formula/ast.h"
#include "host/host_error.h"
#include "runtime/convert.h"
#include "runtime/date_text.h"

namespace lorvane::host {

namespace {

bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// A number with optional sign, "$", thousands separators, fraction, exponent, "%" and parentheses.
bool parse_number(StringView s, double& out, StringView& format) {
  // out and format are written only on success, and a plain number such as 12.5 leaves format
  // untouched, so the caller has to pass it in empty.
  size_t i = 0, n = s.size();
  while (i < n && s[i] == u' ') ++i;
  while (n > i && s[n - 1] == u' ') --n;
  if (i >= n) return false;
  bool negative = false, parens = false, currency = false, percent = false, grouped = false;
  if (s[i] == u'(' && s[n - 1] == u')') parens = true, ++i, --n;
  if (i < n && (s[i] == u'-' || s[i] == u'+')) negative = s[i] == u'-', ++i;
  if (i < n && s[i] == u'$') currency = true, ++i;
  if (i < n && !currency && (s[i] == u'-' || s[i] == u'+') && !negative) negative = s[i] == u'-', ++i;
  if (n > i && s[n - 1] == u'%') percent = true, --n;
  std::string digits;
  size_t int_digits = 0, group_run = 0;
  bool seen_group = false, seen_point = false, seen_exp = false;
  int decimals = 0;
  for (size_t k = i; k < n; ++k) {
    char16_t c = s[k];
    if (is_digit(c)) {
      digits += char(c);
      if (!seen_point && !seen_exp) ++int_digits, ++group_run;
      if (seen_point && !seen_exp) ++decimals;
    } else if (c == u',' && !seen_point && !seen_exp) {
      // A comma needs a digit before it, at most three digits in the first group and exactly three
      // in each later one. In 1,234,567 the run is 1 and then 3 at the two commas; 1234,567 fails
      // here with a run of 4.
      if (int_digits == 0 || (seen_group && group_run != 3) || (!seen_group && group_run > 3)) return false;
      seen_group = grouped = true;
      group_run = 0;
    } else if (c == u'.' && !seen_point && !seen_exp) {
      if (seen_group && group_run != 3) return false;
      seen_point = true;
      digits += '.';
    } else if ((c == u'e' || c == u'E') && !seen_exp && !digits.empty()) {
      if (seen_group && group_run != 3) return false;
      seen_exp = true;
      digits += 'e';
      // The sign is consumed here because the loop would refuse it. A digit must follow, so 1e+5
      // passes and 1e+ fails.
      if (k + 1 < n && (s[k + 1] == u'+' || s[k + 1] == u'-')) digits += char(s[++k]);
      if (k + 1 >= n || !is_digit(s[k + 1])) return false;
    } else {
      return false;
    }
  }
  // No comma, point or exponent follows the last group to check its length, so 12,34 is refused
  // here with a run of 2.
  if (seen_group && !seen_point && !seen_exp && group_run != 3) return false;
  if (digits.empty() || digits == ".") return false;
  double v = std::strtod(digits.c_str(), nullptr);
  // A number too large for a double, such as 1e999, is not read as a number.
  if (!std::isfinite(v)) return false;
  if (negative || parens) v = -v;
  if (percent) v /= 100;
  // One format is chosen, in the order percent, currency, grouping, exponent. So $1,234.50 takes
  // the currency format with decimals, and 12.5% gives 0.125 with 0.00%.
  if (percent) {
    format = decimals ? u"0.00%" : u"0%";
  } else if (currency) {
    format = decimals ? u"$#,##0.00_);($#,##0.00)" : u"$#,##0_);($#,##0)";
  } else if (grouped) {
    format = decimals ? u"#,##0.00" : u"#,##0";
  } else if (seen_exp) {
    format = u"0.00E+00";
  }
  out = v;
  return true;
}

// Dates and times hold a digit and a separator or a month name; other texts skip the date reader.
bool could_be_date(StringView s) {
  bool digit = false, other = false;
  for (char16_t c : s) {
    if (c >= u'0' && c <= u'9') digit = true;
    if (c == u'/' || c == u'-' || c == u':' || c == u'.' || c == u' ' || c == u',' ||
        (c >= u'A' && c <= u'z'))
      other = true;
    if (digit && other) return true;
  }
  return digit && other;
}

}  // namespace

void check_entered_text(StringView text) {
  if (text.size() <= kMaxCellText) return;
  if (text.size() > 1 && text[0] == u'=') return;  // a formula, read by the formula reader
  // 32768 characters pass when the first is an apostrophe, since 32767 remain.
  if (text[0] == u'\'' && text.size() - 1 <= kMaxCellText) return;
  raise_host_error();
}

Variant cell_number(const Variant& number) {
  double d = number.is(VarType::Double) ? number.double_value() : runtime::to_double(number);
  if (d == 0) return Variant(0.0);  // a cell has no negative zero
  if (std::isfinite(d)) return number.is(VarType::Double) ? number : Variant(d);
  return Variant(ErrorValue{kErrNum});
}

ParsedEntry parse_entry(StringView s) {
  ParsedEntry e;
  if (s.empty()) return e;
  if (s[0] == u'\'') {
    e.apostrophe = true;
    e.value = Variant(String(s.substr(1)));
    return e;
  }
  if (s[0] == u'=' && s.size() > 1) {
    e.formula = true;
    e.formula_text = String(s);
    return e;
  }
  // An error literal typed into a cell is that error value ("#N/A", "#div/0!").
  if (s[0] == u'#') {
    if (int32_t code = error_code_of(s)) return e.value = Variant(ErrorValue{code}), e;
  }
  static constexpr StringView kTrue = u"TRUE", kFalse = u"FALSE";
  if (s.size() == kTrue.size() && runtime::equal_ci(s, kTrue)) return e.value = Variant(true), e;
  if (s.size() == kFalse.size() && runtime::equal_ci(s, kFalse)) return e.value = Variant(false), e;
  double d;
  StringView format;
  if (parse_number(s, d, format)) {
    e.value = Variant(d);
    e.number_format = format;
    return e;
  }
  // Dates and times the runtime recognises (month/day order of locale 1033).
  if (s.size() <= 64 && could_be_date(s)) {
    // One reading gives both the answer and the serial; a date outside the runtime's range stays text.
    std::optional<double> serial = runtime::parse_date_text(s);
    if (serial && *serial > runtime::kMinDateSerial - 1.0 && *serial < runtime::kMaxDateSerial + 1e-8) {
      bool has_time = s.find(u':') != StringView::npos;
      bool has_date =
          std::floor(*serial) != 0 || s.find(u'/') != StringView::npos || s.find(u'-') != StringView::npos;
      double held = *serial;
      if (has_date && std::floor(held) != 0) {
        // The application's days start at 1900-01-01 (day 1) and count a 29 February 1900: earlier
        // dates are texts, and days before March 1900 are one less than the runtime's serial.
        if (held < 2) {
          e.plain_text = true;
          return e;
        }
        if (held < 61) held -= 1;
      }
      e.value = Variant(held);
      if (has_time && has_date && std::floor(*serial) != 0)
        e.number_format = u"m/d/yyyy h:mm";
      else if (has_time)
        e.number_format = std::count(s.begin(), s.end(), u':') >= 2 ? u"h:mm:ss" : u"h:mm";
      else
        e.number_format = u"m/d/yyyy";
      return e;
    }
  }
  e.plain_text = true;
  return e;
}

}  // namespace lorvane::host
