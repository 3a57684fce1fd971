/*
 * Turns one formatting token into property assignments without touching the host. The first
 * character picks the property, and the rest is read as a flag, as one-character alignment codes
 * or as a leading decimal number. In "s8 a00 o0 t0" the four tokens give size 8, left and top
 * alignment, orientation 0 and indent 0. Values outside a property's range give no assignment,
 * while an indent or orientation beyond 32 bits raises an error.
 */
#include "ranges/formatting_string.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "ranges/host_constants.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::ranges {

namespace {

bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Flag tokens: the letter alone, "1" or "+" as the second character mean true; anything else false.
bool token_flag(StringView token) {
  return token.size() < 2 || token[1] == u'1' || token[1] == u'+';
}

// The rest of an indent or orientation token as a rounded 32-bit number.
int32_t token_long(StringView rest) {
  // Ties go to the even neighbour, so "t2.5" gives 2 and "t3.5" gives 4. A token with no number
  // reads as 0, so "t" alone asks for indent 0.
  double x = runtime::round_half_even(read_leading_decimal(rest));
  // Written as a negated range test so that NaN would fail it too; an infinity from a huge
  // exponent is stopped here, before the cast, which would be undefined for it.
  if (!(x >= double(std::numeric_limits<int32_t>::min()) && x <= double(std::numeric_limits<int32_t>::max())))
    runtime::raise_runtime_error(runtime::kOverflow);
  return static_cast<int32_t>(x);
}

// Writes out only when it returns true. The letters are matched in upper case only.
bool horizontal_code(char16_t c, int32_t& out) {
  switch (c) {
    case u'0':
      out = xl::xlLeft;
      return true;
    case u'1':
      out = xl::xlCenter;
      return true;
    case u'2':
      out = xl::xlRight;
      return true;
    case u'S':
      out = xl::xlCenterAcrossSelection;
      return true;
    case u'V':
      out = xl::xlGeneral;
      return true;
    case u'J':
      out = xl::xlJustify;
      return true;
    default:
      return false;
  }
}

bool vertical_code(char16_t c, int32_t& out) {
  switch (c) {
    case u'0':
      out = xl::xlTop;
      return true;
    case u'1':
      out = xl::xlCenter;
      return true;
    case u'2':
      out = xl::xlBottom;
      return true;
    default:
      return false;
  }
}

}  // namespace

double read_leading_decimal(StringView text) {
  std::string ascii;
  size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    // A leading plus is skipped, not copied, because from_chars does not accept one.
    if (text[i] == u'-') ascii += '-';
    ++i;
  }
  // Counts digits on both sides of the period, so ".5" and "5." are numbers while "-." reads as 0.
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ascii += char(text[i++]), ++digits;
  if (i < text.size() && text[i] == u'.') {
    ascii += '.';
    ++i;
    while (i < text.size() && is_digit(text[i])) ascii += char(text[i++]), ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == u'E' || text[i] == u'e')) {
    size_t j = i + 1;
    // Stored in lower case even for "E", which lets the out-of-range branch search for a single
    // character.
    std::string exponent = "e";
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) exponent += char(text[j++]);
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) exponent += char(text[j++]);
      ascii += exponent;
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone out of range: tell overflow from underflow by the exponent.
    size_t e = ascii.find('e');
    // With a negative exponent the result is taken as zero, otherwise as infinity: "1e-999" gives
    // 0 and "-1e999" gives minus infinity.
    bool tiny = e != std::string::npos && e + 1 < ascii.size() && ascii[e + 1] == '-';
    bool negative = !ascii.empty() && ascii[0] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return value;
}

std::vector<FormatAssignment> parse_format_token(StringView token) {
  std::vector<FormatAssignment> out;
  if (token.empty()) return out;
  StringView rest = token.substr(1);
  switch (token[0]) {
    case u's': {
      double size = read_leading_decimal(rest);
      if (size > 0) out.push_back({true, u"Size", Variant(size)});
      break;
    }
    case u'b':
      out.push_back({true, u"Bold", Variant(token_flag(token))});
      break;
    case u'i':
      out.push_back({true, u"Italic", Variant(token_flag(token))});
      break;
    case u'u':
      out.push_back({true, u"Underline",
                     Variant(token_flag(token) ? xl::xlUnderlineStyleSingle : xl::xlUnderlineStyleNone)});
      break;
    case u'w':
      out.push_back({false, u"WrapText", Variant(token_flag(token))});
      break;
    case u'a': {
      int32_t code = 0;
      // The two positions are checked independently, so an unknown character leaves its own
      // direction alone: "a-1" sets only the vertical centre, "aS" only the horizontal alignment.
      if (token.size() >= 2 && horizontal_code(token[1], code))
        out.push_back({false, u"HorizontalAlignment", Variant(code)});
      if (token.size() >= 3 && vertical_code(token[2], code))
        out.push_back({false, u"VerticalAlignment", Variant(code)});
      break;
    }
    case u't': {
      int32_t n = token_long(rest);
      // An indent such as 16 is dropped silently; only a number beyond 32 bits raises.
      if (n >= 0 && n <= 15) out.push_back({false, u"IndentLevel", Variant(n)});
      break;
    }
    case u'o': {
      int32_t n = token_long(rest);
      if (n >= -90 && n <= 90) out.push_back({false, u"Orientation", Variant(n)});
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace lorvane::ranges
