// Errors of the automation runtime itself: its numbers and English texts.
#pragma once

#include <cstdint>

#include "lorvane/error.h"
#include "lorvane/string.h"

namespace lorvane::runtime {

// Source of runtime errors raised inside the library: the library's project name.
inline constexpr char16_t kRuntimeErrorSource[] = u"lorvane_1_1";

enum RuntimeErrorCode : int32_t {
  kInvalidProcedureCall = 5,     // Invalid procedure call or argument
  kOverflow = 6,                 // Overflow
  kOutOfMemory = 7,              // Out of memory
  kSubscriptOutOfRange = 9,      // Subscript out of range
  kArrayFixedOrLocked = 10,      // This array is fixed or temporarily locked
  kDivisionByZero = 11,          // Division by zero
  kTypeMismatch = 13,            // Type mismatch
  kOutOfStackSpace = 28,         // Out of stack space
  kObjectVariableNotSet = 91,    // Object variable or With block variable not set
  kInvalidPatternString = 93,    // Invalid pattern string
  kInvalidUseOfNull = 94,        // Invalid use of Null
  kCantCreateObject = 429,       // ActiveX component can't create object
  kObjectRequired = 424,         // Object required
  kMemberNotFound = 438,         // Object doesn't support this property or method
  kNamedArgumentNotFound = 448,  // Named argument not found
  kArgumentNotOptional = 449,    // Argument not optional
  kWrongArgumentCount = 450,     // Wrong number of arguments or invalid property assignment
  kApplicationDefined = 1004,    // Application-defined or object-defined error
};

// The runtime's English text for a code ("Application-defined or object-defined error" for codes it
// does not know).
String runtime_error_text(int32_t code);

AutomationError runtime_error(int32_t code);
[[noreturn]] void raise_runtime_error(int32_t code);

}  // namespace lorvane::runtime
