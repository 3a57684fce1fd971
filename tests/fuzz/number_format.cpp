// Number format codes applied to cell values, as Range.Text shows them: no crash and no undefined
// behaviour for any code and any value, only automation errors, General text at most 11 characters
// besides a minus sign, and a text whose length stays within what the code can spell out.
// Input: one byte for the kind of value, eight for a double, then the format code (UTF-8).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/number_format/number_format.h"
#include "lorvane/error.h"
#include "runtime/convert.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 || size > 512) return 0;
  double d;
  std::memcpy(&d, data + 1, 8);
  String format = utf16(std::string_view(reinterpret_cast<const char*>(data + 9), size - 9));
  Variant value;
  switch (data[0] % 6) {
    case 0:
      value = Variant(d);
      break;
    case 1:
      value = Variant(static_cast<int32_t>(data[1] | (data[2] << 8)));
      break;
    case 2:
      value = Variant(Date{d});
      break;
    case 3:
      value = Variant(double(data[2] | (data[3] << 8)) * 4 + double(data[4]) / 256.0);
      break;  // dates, times
    case 4:
      value = Variant(String(format.substr(0, format.size() / 2)));
      break;
    default:
      value = Variant(data[1] % 2 == 0);
      break;
  }
  try {
    String text = host::display_text(value, format);
    // A code repeats its parts at most once per section: no text may grow without bound.
    if (text.size() > 64 * (format.size() + 1) + 400) std::abort();
    if ((format.empty() || format == u"General") && value.is(VarType::Double)) {
      if (text != host::general_number_text(value.double_value())) std::abort();
    }
    // A text shows as it is unless the code has a text section (a fourth one, or one with "@").
    if (value.is_string() && format.find(u'@') == String::npos && format.find(u';') == String::npos &&
        text != value.string())
      std::abort();
  } catch (const AutomationError&) {
  }
  if (std::isfinite(d) && host::general_number_text(d).size() > (d < 0 ? 12u : 11u)) std::abort();
  host::valid_number_format(format);
  return 0;
}
