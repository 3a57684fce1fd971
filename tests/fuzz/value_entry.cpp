// Typed value entry as the host reads text put into a cell: no crash, a literal behind an apostrophe, a
// formula for "=" and more, finite numbers only, a format the host accepts, and a number read back from
// its own General text is (nearly) the same number.
// Input: the typed text (UTF-8), at most 256 bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/number_format/number_format.h"
#include "host/value_entry.h"
#include "lorvane/error.h"
#include "runtime/convert.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  String text = utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  host::ParsedEntry e;
  try {
    e = host::parse_entry(text);
  } catch (const AutomationError&) {
    return 0;
  }
  if (text.empty() && !e.value.is_empty()) std::abort();
  if (e.apostrophe && (text[0] != u'\'' || !e.value.is_string() || e.value.string() != text.substr(1)))
    std::abort();
  if (e.formula != (text.size() > 1 && text[0] == u'=')) std::abort();
  if (e.formula && e.formula_text != text) std::abort();
  if (!e.number_format.empty() && !host::valid_number_format(e.number_format)) std::abort();
  if (e.value.is(VarType::Double)) {
    const double d = e.value.double_value();
    if (!std::isfinite(d)) std::abort();
    // General shows 11 characters at most: read back, the number keeps at least four significant digits
    // (a sign and a three-digit exponent leave four).
    host::ParsedEntry again = host::parse_entry(host::general_number_text(d));
    if (!again.value.is(VarType::Double)) std::abort();
    const double back = again.value.double_value();
    if (std::fabs(back - d) > 1e-3 * std::fabs(d) + 1e-300 && std::fabs(d) > 1e-300) std::abort();
  }
  return 0;
}
