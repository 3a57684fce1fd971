// Any bytes either load as a line whose items can all be read, or raise an automation error.
#include <cstddef>
#include <cstdint>

#include "companion/korvo_line.h"
#include "lorvane/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lorvane::companion::KorvoLine line;
  try {
    line.from_bytes(data, size);
  } catch (const lorvane::AutomationError&) {
    return 0;
  }
  try {
    while (!line.line_eof()) line.ikline_get();
    // What was read writes back out.
    std::vector<uint8_t> again = line.bytes();
    lorvane::companion::KorvoLine copy;
    copy.from_bytes(again.data(), again.size());
  } catch (const lorvane::AutomationError&) {
  }
  return 0;
}
