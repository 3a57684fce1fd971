// Arbitrary pattern and text through Like, both comparison modes: no crash, no hang, and only the
// malformed-pattern error may come out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lorvane/error.h"
#include "runtime/convert.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is UTF-16 code units; the first unit says how many of the rest form the pattern.
  if (size < 2) return 0;
  size_t units = size / 2;
  String all(units, u'\0');
  std::memcpy(all.data(), data, units * 2);
  size_t pattern_length = std::min<size_t>(all[0], units - 1);
  StringView pattern = StringView(all).substr(1, pattern_length);
  StringView text = StringView(all).substr(1 + pattern_length);
  bool malformed = false;
  try {
    runtime::like(text, pattern);
  } catch (const AutomationError& e) {
    if (e.number() != 93) std::abort();
    malformed = true;
  }
  try {
    runtime::like_ci(text, pattern);
    if (malformed) std::abort();  // both modes must agree on what a malformed pattern is
  } catch (const AutomationError& e) {
    if (e.number() != 93 || !malformed) std::abort();
  }
  return 0;
}
