// Failures of the companion library: object-defined automation errors whose source is the raising class
// and whose description names the member and what was wrong with the input.
#pragma once

#include <cstdint>

#include "lorvane/error.h"
#include "lorvane/string.h"

namespace lorvane::companion {

// Numbers are kObjectErrorBase + kKorvoErrorBase + code.
inline constexpr int32_t kKorvoErrorBase = 6000;

enum class KorvoErrc : int32_t {
  InvalidArgument = 1,  // a value of the wrong type or outside the accepted range
  OutOfRange = 2,       // a position, index or node number that does not exist
  WrongKind = 3,        // a list operation on a scalar or the reverse
  EmptyContainer = 4,   // taking from an empty container
  ParseError = 5,       // malformed parameter text
  LineFormat = 6,       // a line buffer or file that is truncated, corrupted or of another format
  LineEnd = 7,          // reading past the last item of a line
  FileError = 8,        // a line file that cannot be read or written
  NotStorable = 9,      // a value a line or a copy cannot hold
};

inline constexpr int32_t korvo_error_number(KorvoErrc code) {
  return kObjectErrorBase + kKorvoErrorBase + static_cast<int32_t>(code);
}

// Raises korvo_error_number(code), source `class_name`, description "class.member: text".
[[noreturn]] void raise_korvo(KorvoErrc code, StringView class_name, StringView member, StringView text);

// Decimal text of a number, for descriptions.
String decimal_text(int64_t n);

}  // namespace lorvane::companion
