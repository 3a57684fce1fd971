// Wrapping heading texts into lines of a whole number of characters: break units, line filling, the
// narrowest width that keeps a text within a number of lines, and the indentation path of a key value.
#pragma once

#include <cstdint>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::report_render {

// One break unit: 1-based start and length in code units.
struct BreakUnit {
  int32_t start = 0;
  int32_t length = 0;
};

// A word with its leading openers, trailing closers and at most one trailing punctuation mark, or a
// single other character.
std::vector<BreakUnit> tokenize_text(StringView text);

// The characters the windowing platform counts as letters or digits.
bool is_alphanumeric(char16_t ch);

struct WrapResult {
  // Free character cells left when every unit was placed; minus the characters not placed otherwise;
  // 0 for a text without units.
  int32_t result = 0;
  int32_t line_count = 0;
  std::vector<String> lines;  // filled only when asked for
};

// Fills at most max_lines lines of `width` characters with the units of `text`.
WrapResult wrap_tokens(StringView text, const std::vector<BreakUnit>& units, int32_t max_lines, int32_t width,
                       bool want_lines = false);
inline WrapResult wrap_text(StringView text, int32_t max_lines, int32_t width, bool want_lines = false) {
  return wrap_tokens(text, tokenize_text(text), max_lines, width, want_lines);
}

// The smallest line width, not below min_width, with which `text` wraps into at most n lines (0 for an
// empty text). Raises Division by zero for n < 1, as the arithmetic it stands for would.
int32_t min_line_width(StringView text, int32_t n, int32_t min_width);

// Depth = number of "|" in the text; tail = what follows the last one (the whole text without any).
struct IndentPath {
  int32_t depth = 0;
  StringView tail;
};
IndentPath indent_path(StringView text);

String repeat_text(StringView text, int32_t n);

// Characters of width cw that fit a line of `width` points after the line allowance.
int32_t chars_per_line(double width, double cw, double allowance);
inline double text_width(double n, double cw, double allowance) {
  return n * cw + allowance;
}

}  // namespace lorvane::report_render
