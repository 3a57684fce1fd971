/*
 * Converts between date serials, calendar fields and text, with serial 0 standing for 1899-12-30.
 * Parsing first tries the fixed yyyy-mm-dd shape; other text is split into tokens, extract_time
 * removes the time of day from them, and what is left is sorted into a month name and numbers that
 * assemble_date orders into year, month and day. Time must come out first, because its numbers
 * would otherwise be read as date parts. Unrecognised text gives an empty optional, whereas a
 * serial out of range raises an overflow when it is turned into calendar fields.
 */
#include "runtime/date_text.h"

#include <cmath>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime_error.h"

namespace lorvane::runtime {
namespace {

// 1970-01-01 is serial 25569.
constexpr int64_t kUnixEpochSerial = 25569;

void append_number(String& out, int64_t value, int min_width = 1) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()); i < min_width; ++i) out.push_back(u'0');
  for (char c : digits) out.push_back(static_cast<char16_t>(c));
}

int32_t current_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// --- recognition ---------------------------------------------------------------------------------------

enum class TokenKind { Number, Month, Weekday, Am, Pm, Separator };

struct Token {
  TokenKind kind;
  int32_t value = 0;  // number value, month 1..12, or the separator character
  int digits = 0;     // digits of a number as written
};

// Views, not C strings: every word of every typed text is compared with these.
constexpr std::string_view kMonths[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
constexpr std::string_view kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                          "thursday", "friday", "saturday"};

// Full names and three-letter abbreviations ("sept" too, as the runtime accepts it).
bool classify_word(std::string_view w, Token& t) {
  if (w.empty()) return false;
  // Every name that can match starts with the word's letter; most words of a text share it with none.
  for (int m = 0; m < 12; ++m) {
    const std::string_view full = kMonths[m];
    if (full[0] != w[0]) continue;
    if (w == full || w == full.substr(0, 3) || (m == 8 && w == "sept")) {
      t = Token{TokenKind::Month, m + 1, 0};
      return true;
    }
  }
  for (const std::string_view full : kWeekdays) {
    if (full[0] != w[0]) continue;
    if (w == full || w == full.substr(0, 3)) {
      t = Token{TokenKind::Weekday, 0, 0};
      return true;
    }
  }
  if (w == "am") {
    t = Token{TokenKind::Am};
    return true;
  }
  if (w == "pm") {
    t = Token{TokenKind::Pm};
    return true;
  }
  return false;
}

bool tokenize(StringView text, std::vector<Token>& out) {
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      ++i;
    } else if (c >= u'0' && c <= u'9') {
      int64_t value = 0;
      int digits = 0;
      while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Accumulating stops after nine digits so that a long run cannot overflow, while the loop
        // still consumes and counts it.
        if (digits < 9) value = value * 10 + (text[i] - u'0');
        ++digits;
        ++i;
      }
      if (digits > 4) return false;  // no part of a date or time has more than four digits
      out.push_back(Token{TokenKind::Number, static_cast<int32_t>(value), digits});
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      // No word of a date is longer than nine letters, so a small buffer holds any that can match.
      char word[10];
      size_t length = 0;
      while (i < text.size() &&
             ((text[i] >= u'a' && text[i] <= u'z') || (text[i] >= u'A' && text[i] <= u'Z'))) {
        // A tenth letter would overrun the buffer; the longest names, september and wednesday,
        // have nine.
        if (length == 9) return false;
        word[length++] = static_cast<char>(text[i] | 0x20);
        ++i;
      }
      Token t{TokenKind::Separator};
      if (!classify_word(std::string_view(word, length), t)) return false;
      out.push_back(t);
    } else if (c == u'/' || c == u'-' || c == u'.' || c == u',' || c == u':') {
      out.push_back(Token{TokenKind::Separator, c, 0});
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

bool is_sep(const std::vector<Token>& t, size_t i, char16_t c) {
  return i < t.size() && t[i].kind == TokenKind::Separator && t[i].value == c;
}
bool is_number(const std::vector<Token>& t, size_t i) {
  return i < t.size() && t[i].kind == TokenKind::Number;
}

struct TimeOfDay {
  bool present = false;
  int32_t hour = 0, minute = 0, second = 0;
};

// Takes the time of day out of the tokens: "h:mm", "h:mm:ss", either with AM/PM, or "h AM".
bool extract_time(std::vector<Token>& tokens, TimeOfDay& time) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!is_number(tokens, i)) continue;
    size_t end = i + 1;
    int32_t parts[3] = {tokens[i].value, 0, 0};
    int count = 1;
    while (count < 3 && is_sep(tokens, end, u':') && is_number(tokens, end + 1)) {
      if (tokens[end + 1].digits > 2) return false;
      parts[count++] = tokens[end + 1].value;
      end += 2;
    }
    bool meridiem =
        end < tokens.size() && (tokens[end].kind == TokenKind::Am || tokens[end].kind == TokenKind::Pm);
    // A lone number without AM or PM is left for the date: 5 stays, 5 PM is taken.
    if (count == 1 && !meridiem) continue;
    if (time.present || tokens[i].digits > 2) return false;
    if (is_sep(tokens, end, u':')) return false;
    int32_t hour = parts[0];
    if (meridiem) {
      if (hour > 12) return false;
      bool pm = tokens[end].kind == TokenKind::Pm;
      // 12 AM is hour 0 and 12 PM is hour 12, so 12 drops to 0 before PM adds its 12 hours.
      if (hour == 12) hour = 0;
      if (pm) hour += 12;
      ++end;
    }
    if (hour > 23 || parts[1] > 59 || parts[2] > 59) return false;
    time = TimeOfDay{true, hour, parts[1], parts[2]};
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                 tokens.begin() + static_cast<std::ptrdiff_t>(end));
    // The token after the erased ones now sits at i, so the index steps back to offset the loop's
    // increment. At i = 0 the unsigned index wraps round and the increment returns it to 0.
    --i;
  }
  return true;
}

// Years written with one or two digits fall in 1930 to 2029: 29 gives 2029 and 30 gives 1930.
// Longer ones are taken literally, so 029 is year 29, which valid_date refuses.
int32_t expand_year(const Token& t) {
  if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
  return t.value;
}
// A value over 31 can be neither day nor month; three or more digits count as a year whatever the
// value.
bool year_like(const Token& t) {
  return t.digits >= 3 || t.value > 31;
}

bool valid_date(int32_t y, int32_t m, int32_t d) {
  return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

// Orders the parts of a date as locale 1033 reads them (month first), falling back to the other orders the
// runtime accepts when the first reading is impossible.
bool assemble_date(const std::vector<Token>& nums, int month_name, int32_t& y, int32_t& m, int32_t& d) {
  if (month_name) {
    m = month_name;
    if (nums.size() == 1) {
      // Beside a month name, one number is a year or a day: Jan 1999 is 1 January 1999, Jan 5 is 5
      // January of the current year.
      if (year_like(nums[0])) {
        y = expand_year(nums[0]);
        d = 1;
      } else {
        y = current_year();
        d = nums[0].value;
      }
    } else if (nums.size() == 2) {
      // The day comes first unless only the first number looks like a year: 5 Jan 30 is 5 January
      // 1930, and 1999 Jan 5 is 5 January 1999.
      if (year_like(nums[0]) && !year_like(nums[1])) {
        y = expand_year(nums[0]);
        d = nums[1].value;
      } else {
        d = nums[0].value;
        y = expand_year(nums[1]);
      }
    } else {
      return false;
    }
    return valid_date(y, m, d);
  }
  if (nums.size() == 2) {
    const Token& a = nums[0];
    const Token& b = nums[1];
    int32_t year = current_year();
    // The readings are tried in the order month/day, month/year, day/month, year/month. 5/13 and
    // 13/5 both become 13 May of the current year, and 2/2020 becomes 1 February 2020.
    if (!year_like(a) && a.value <= 12 && !year_like(b) && valid_date(year, a.value, b.value)) {
      y = year, m = a.value, d = b.value;
    } else if (!year_like(a) && a.value <= 12 && year_like(b)) {
      y = expand_year(b), m = a.value, d = 1;
    } else if (!year_like(b) && b.value <= 12 && valid_date(year, b.value, a.value) && !year_like(a)) {
      y = year, m = b.value, d = a.value;
    } else if (year_like(a) && b.value <= 12) {
      y = expand_year(a), m = b.value, d = 1;
    } else {
      return false;
    }
    return valid_date(y, m, d);
  }
  if (nums.size() == 3) {
    if (year_like(nums[0])) {
      y = expand_year(nums[0]), m = nums[1].value, d = nums[2].value;
      return !year_like(nums[1]) && !year_like(nums[2]) && valid_date(y, m, d);
    }
    if (year_like(nums[1])) return false;
    // The last number is the year. Month/day is tried first, and day/month only if that is no
    // valid date: 1/2/3 is 2 January 2003, 31/12/99 is 31 December 1999.
    y = expand_year(nums[2]);
    if (valid_date(y, nums[0].value, nums[1].value)) {
      m = nums[0].value, d = nums[1].value;
      return true;
    }
    m = nums[1].value, d = nums[0].value;
    return valid_date(y, m, d);
  }
  return false;
}

}  // namespace

// Counts years from March so that the leap day falls at the end; January and February belong to
// the year before. For 1970-01-01, y = 1969, era = 4, yoe = 369, mp = 10, doy = 306 and doe =
// 135080, so 4 * 146097 + 135080 - 719468 = 0.
int64_t days_from_civil(int32_t year, int32_t month, int32_t day) {
  // Proleptic Gregorian calendar (H. Hinnant's algorithm), days since 1970-01-01.
  int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int32_t days_in_month(int32_t year, int32_t month) {
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

double serial_from_civil(const CivilDateTime& dt) {
  double days = double(days_from_civil(dt.year, dt.month, dt.day) + kUnixEpochSerial);
  double time = (dt.hour * 3600.0 + dt.minute * 60.0 + dt.second) / 86400.0;
  // The fraction is the time of day even for days before serial 0, so there it adds to the
  // magnitude: day -1 at 6:00 is -1.25, not -0.75.
  return days >= 0 ? days + time : days - time;
}

CivilDateTime civil_from_serial(double serial) {
  // Negated so that NaN, which fails both comparisons, raises as well.
  if (!(serial > kMinDateSerial - 1.0 && serial < kMaxDateSerial + 1e-8)) raise_runtime_error(kOverflow);
  double whole = std::trunc(serial);
  int64_t days = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(serial - whole) * 86400.0);
  // Rounding to whole seconds can reach 24:00:00, which is midnight of the next day: a fraction of
  // 0.999999 is 86399.9 seconds and rounds to 86400.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  // Inverse of days_from_civil.
  int64_t z = days - kUnixEpochSerial + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The corrections take out leap days so that dividing by 365 gives the year within the era:
  // serial 25569 has doe 135080 and hence yoe 369, which leads back to 1970.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilDateTime dt;
  dt.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  dt.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  dt.year = static_cast<int32_t>(yoe + era * 400 + (dt.month <= 2 ? 1 : 0));
  dt.hour = static_cast<int32_t>(seconds / 3600);
  dt.minute = static_cast<int32_t>(seconds / 60 % 60);
  dt.second = static_cast<int32_t>(seconds % 60);
  return dt;
}

String date_to_text(double serial) {
  CivilDateTime dt = civil_from_serial(serial);
  // The day of serial 0 prints as a time alone, even at midnight: 0 gives 12:00:00 AM and 0.75
  // gives 6:00:00 PM, while 25569 gives 1/1/1970.
  bool day_zero = dt.year == 1899 && dt.month == 12 && dt.day == 30;
  bool midnight = dt.hour == 0 && dt.minute == 0 && dt.second == 0;
  String out;
  if (!day_zero) {
    append_number(out, dt.month);
    out.push_back(u'/');
    append_number(out, dt.day);
    out.push_back(u'/');
    append_number(out, dt.year, 4);
    if (midnight) return out;
    out.push_back(u' ');
  }
  int32_t h12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
  append_number(out, h12);
  out.push_back(u':');
  append_number(out, dt.minute, 2);
  out.push_back(u':');
  append_number(out, dt.second, 2);
  out += dt.hour < 12 ? u" AM" : u" PM";
  return out;
}

namespace {

// "yyyy-mm-dd", the form dates are written into cells in, read without tokens; what the general reading
// gives it: a four-digit year first, then month and day, valid or no date at all.
std::optional<std::optional<double>> iso_date(StringView t) {
  // The outer optional says whether the text has this shape at all, the inner one whether it names
  // a real date. 2023-02-30 gives a present outer and an empty inner value, so the general reading
  // is not tried.
  if (t.size() != 10 || t[4] != u'-' || t[7] != u'-') return std::nullopt;
  int32_t parts[3] = {0, 0, 0};
  for (size_t i = 0, k = 0; i < 10; ++i) {
    if (i == 4 || i == 7) {
      ++k;
      continue;
    }
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    parts[k] = parts[k] * 10 + (t[i] - u'0');
  }
  if (!valid_date(parts[0], parts[1], parts[2])) return std::optional<double>();
  CivilDateTime dt;
  dt.year = parts[0];
  dt.month = parts[1];
  dt.day = parts[2];
  return std::optional<double>(serial_from_civil(dt));
}

}  // namespace

std::optional<double> parse_date_text(StringView text) {
  if (auto iso = iso_date(text)) return *iso;
  // Every text typed into a cell passes through here: keep the token buffers from one call to the next
  // instead of allocating them each time.
  thread_local std::vector<Token> tokens;
  thread_local std::vector<Token> nums;
  tokens.clear();
  nums.clear();
  if (!tokenize(text, tokens)) return std::nullopt;
  TimeOfDay time;
  if (!extract_time(tokens, time)) return std::nullopt;
  int month_name = 0;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::Number:
        nums.push_back(t);
        break;
      case TokenKind::Month:
        if (month_name) return std::nullopt;
        month_name = t.value;
        break;
      case TokenKind::Weekday:
        break;
      case TokenKind::Separator:
        // Colons belong to a time, so one left over means the text is no date; the other
        // separators only keep numbers apart.
        if (t.value == u':') return std::nullopt;
        break;
      case TokenKind::Am:
      case TokenKind::Pm:
        return std::nullopt;
    }
  }
  CivilDateTime dt;
  if (nums.empty() && !month_name) {
    // Without a date part the text has to hold a time, and the date fields then keep their
    // CivilDateTime defaults.
    if (!time.present) return std::nullopt;
  } else if (!assemble_date(nums, month_name, dt.year, dt.month, dt.day)) {
    return std::nullopt;
  }
  dt.hour = time.hour;
  dt.minute = time.minute;
  dt.second = time.second;
  return serial_from_civil(dt);
}

}  // namespace lorvane::runtime
