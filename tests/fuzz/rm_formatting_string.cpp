// Fuzzes the formatting string, the border settings number, the range-name rule and the cell form of texts:
// none of them may fail other than with the overflow error a too large indent or orientation gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lorvane/error.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"
#include "ranges/border_settings.h"
#include "ranges/cell_form.h"
#include "ranges/formatting_string.h"
#include "ranges/range_creation.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  String text = utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  ranges::for_each_format_token(text, [](StringView token) {
    try {
      for (const auto& a : ranges::parse_format_token(token)) {
        if (a.member == nullptr) std::abort();
      }
    } catch (const AutomationError& e) {
      if (e.number() != 6) std::abort();
      if (token.empty() || (token[0] != u't' && token[0] != u'o')) std::abort();
    }
  });
  if (size >= 4) {
    int32_t settings;
    std::memcpy(&settings, data, 4);
    for (const auto& step : ranges::decode_border_settings(settings)) {
      if (step.index < 7 || step.index > 12) std::abort();
    }
  }
  bool valid = ranges::is_valid_range_name(text);
  if (valid && (text.find(u' ') != String::npos || text.find(u']') != String::npos)) std::abort();
  Variant cell{text};
  ranges::worksheet_preformat(cell);
  if (!cell.is_string()) std::abort();
  // The cell form of a text is the text itself or the text behind one apostrophe.
  const String& out = cell.string();
  if (out != text && out != u"'" + text) std::abort();
  return 0;
}
