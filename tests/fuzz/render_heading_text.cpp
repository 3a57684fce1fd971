// Any heading text splits into units that cover it, wraps within its lines, has a narrowest width that
// fits, and composes into a cell text in every heading mode without failing.
#include <cstddef>
#include <cstdint>

#include "lorvane/error.h"
#include "report_render/heading_text.h"
#include "report_render/text_wrap.h"

using namespace lorvane;
using namespace lorvane::report_render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t lines = data[0] % 13, width = data[1] % 40, mode = data[2] % 4;
  String text;
  for (size_t i = 3; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  int32_t next = 1;
  for (const BreakUnit& u : tokenize_text(text)) {
    if (u.start != next || u.length < 1) __builtin_trap();
    next = u.start + u.length;
  }
  if (next != int32_t(text.size()) + 1) __builtin_trap();

  WrapResult w = wrap_text(text, lines, width, true);
  if (w.line_count < 0 || w.line_count > lines || w.lines.size() != size_t(w.line_count)) __builtin_trap();
  if (width >= 1)
    for (const String& l : w.lines)
      if (int32_t(l.size()) > width) __builtin_trap();

  if (lines >= 1 && !text.empty()) {
    const int32_t narrowest = min_line_width(text, lines, 0);
    if (wrap_text(text, lines, narrowest).result < 0) __builtin_trap();
  }
  const FontCalibration font{1.5, 2, 10};
  try {
    compose_heading_text(text, mode, kInnerKeyFlags, lines * 10.0, width * 1.5 + 2, font);
    compose_heading_text(text, mode, kOuterKeyFlags, lines * 10.0, width * 1.5 + 2, font);
  } catch (const AutomationError&) {
    __builtin_trap();  // composing never fails on a measured font
  }
  return 0;
}
