#include "ranges/cell_form.h"

#include <cmath>
#include <cstdint>

#include "frame/error_description.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::ranges {

namespace {

// The first and last day the runtime's dates can hold: 100-01-01 and 9999-12-31.
constexpr double kMinDateSerial = -657434.0;
constexpr double kMaxDateSerialEnd = 2958466.0;

// Civil date of a day count from 1970-01-01 (H. Hinnant's algorithm).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
}

}  // namespace

bool is_leading_special(char16_t c) {
  static constexpr StringView kClass = u"-+/=<>(){}[]\"'.,!:;_|\\~`@#$%^&?*";
  // Every text written passes here: one bit per ASCII character instead of a search of the class.
  struct Bits {
    uint64_t lo = 0, hi = 0;
    constexpr Bits() {
      for (char16_t k : kClass) (k < 64 ? lo : hi) |= uint64_t(1) << (k % 64);
    }
  };
  static constexpr Bits kBits;
  if (c >= 128) return false;
  return (((c < 64 ? kBits.lo : kBits.hi) >> (c % 64)) & 1) != 0;
}

namespace {

// The runtime recognises numbers and dates only in texts with an ASCII digit, or "&" for its hexadecimal
// and octal forms; other texts skip both recognisers, which are the dearest part of writing a text.
bool may_be_number_or_date(StringView text) {
  for (char16_t c : text) {
    if ((c >= u'0' && c <= u'9') || c == u'&') return true;
  }
  return false;
}

bool needs_prefix(const Variant& text) {
  const String& s = text.string();
  if (s.empty()) return false;
  if (is_leading_special(s[0])) return true;
  if (!may_be_number_or_date(s)) return false;
  return runtime::is_numeric(text) || runtime::is_date(text);
}

void put_digits(char16_t*& out, int64_t value, int width) {
  char16_t buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) *out++ = u'0';
  while (n > 0) *out++ = buf[--n];
}

}  // namespace

bool text_needs_prefix(StringView text) {
  return needs_prefix(Variant(String(text)));
}

String date_cell_text(double serial) {
  if (!(serial >= kMinDateSerial && serial < kMaxDateSerialEnd))
    runtime::raise_runtime_error(runtime::kOverflow);
  // The runtime counts the time of day away from day 0 on both sides: -1.25 is 1899-12-29 06:00.
  double day = std::trunc(serial);
  double fraction = std::fabs(serial - day);
  int64_t seconds = static_cast<int64_t>(std::llround(fraction * 86400.0));
  int64_t days = static_cast<int64_t>(day);
  if (seconds >= 86400) {
    // Rounding up to midnight moves to the next day, except past the last day the runtime can show.
    if (days + 1 < kMaxDateSerialEnd) {
      seconds -= 86400;
      days += 1;
    } else {
      seconds = 86399;
    }
  }
  int64_t y;
  unsigned m, d;
  civil_from_days(days - 25569, y, m, d);  // 25569: serial of 1970-01-01
  char16_t buf[32];
  char16_t* out = buf;
  // Every field but the year has two digits, and the year four within the date range.
  auto two = [&out](int64_t v) {
    *out++ = static_cast<char16_t>(u'0' + v / 10);
    *out++ = static_cast<char16_t>(u'0' + v % 10);
  };
  if (y >= 1000 && y <= 9999) {
    two(y / 100);
    two(y % 100);
  } else {
    put_digits(out, y, 4);
  }
  *out++ = u'-';
  two(m);
  *out++ = u'-';
  two(d);
  if (serial != day) {
    *out++ = u' ';
    two(seconds / 3600);
    *out++ = u':';
    two(seconds / 60 % 60);
    *out++ = u':';
    two(seconds % 60);
  }
  return String(buf, out);
}

bool cell_form_of(const Variant& x, Variant& out) {
  if (x.is_object()) {
    out = Variant(frame::localized(u"'?объект ", u"'?object ") + runtime::type_name(x));
    return true;
  }
  if (x.is_array()) {
    out = Variant(frame::localized(u"'?массив ", u"'?array ") + runtime::type_name(x));
    return true;
  }
  switch (x.type()) {
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Boolean:
    case VarType::Decimal:
    case VarType::Byte:
      return false;
    case VarType::Null:
      out = Variant(String(u"null"));
      return true;
    case VarType::Date:
      out = Variant(date_cell_text(x.date().serial));
      return true;
    case VarType::String:
      if (!needs_prefix(x)) return false;
      out = Variant(u"'" + x.string());
      return true;
    case VarType::Error:
      out = Variant(u"Error " + utf16(std::to_string(x.error().scode)));
      return true;
    default:
      out = Variant(frame::localized(u"'?значение ", u"'?value ") + runtime::type_name(x));
      return true;
  }
}

void worksheet_preformat(Variant& x) {
  Variant form;
  if (cell_form_of(x, form)) x = std::move(form);
}

}  // namespace lorvane::ranges
