// Any text either parses into a table of typed values or raises an automation error.
#include <cstddef>
#include <cstdint>

#include "companion/korvo_params.h"
#include "lorvane/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lorvane::String text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  lorvane::companion::KorvoParams parser;
  try {
    auto table = parser.pp_parse(text);
    // Every stored key is found again at its position.
    for (int32_t p = 1; p <= table->kvt_count(); ++p) {
      auto f = table->kvt_find(table->kvt_key(p), false);
      if (!f.found || f.position != p) __builtin_trap();
    }
  } catch (const lorvane::AutomationError&) {
  }
  return 0;
}
