// Arbitrary text through the number and date readers: no crash, only Overflow and Type mismatch come out,
// the recognisers agree with the conversions, and dates read back from their own text form.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lorvane/error.h"
#include "runtime/convert.h"
#include "runtime/date_text.h"

using namespace lorvane;

namespace {

template <class F>
bool succeeds(F f) {
  try {
    f();
    return true;
  } catch (const AutomationError& e) {
    if (e.number() != 6 && e.number() != 13) std::abort();
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes below 0x80 stand for themselves, so that the fuzzer finds the ASCII forms quickly; a byte
  // 0x80 or above starts a two-byte code unit.
  String text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80 || i + 1 >= size) {
      text.push_back(static_cast<char16_t>(data[i]));
    } else {
      text.push_back(static_cast<char16_t>((data[i] << 8) | data[i + 1]));
      ++i;
    }
  }
  Variant v(text);
  succeeds([&] { runtime::leading_number(text); });
  bool numeric = runtime::is_numeric(v);
  if (numeric != succeeds([&] { runtime::to_double(v); })) std::abort();
  succeeds([&] { runtime::to_long(v); });
  succeeds([&] { runtime::to_currency(v); });
  succeeds([&] { runtime::to_decimal(v); });
  succeeds([&] { runtime::to_boolean(v); });
  bool date = runtime::is_date(v);
  Date d;
  if (date != succeeds([&] { d = runtime::to_date(v); })) std::abort();
  if (date) {
    String printed = runtime::to_text(Variant(d));
    auto again = runtime::parse_date_text(printed);
    if (!again) std::abort();
    runtime::CivilDateTime a = runtime::civil_from_serial(d.serial);
    runtime::CivilDateTime b = runtime::civil_from_serial(*again);
    bool day_zero = a.year == 1899 && a.month == 12 && a.day == 30;
    if ((!day_zero && (a.year != b.year || a.month != b.month || a.day != b.day)) || a.hour != b.hour ||
        a.minute != b.minute || a.second != b.second)
      std::abort();
  }
  return 0;
}
