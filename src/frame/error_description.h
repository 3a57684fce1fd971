// Composition of error descriptions and raising of numbered errors, shared by every class of the library.
#pragma once

#include <cstdint>

#include "lorvane/error.h"
#include "lorvane/string.h"

namespace lorvane::frame {

// class_name ["." procedure] ": " text [CR LF "// " extra]
String ErrorDescription(StringView class_name, StringView text, StringView procedure, StringView extra);

// ErrorDescription with every "(#)" replaced by "(" + (number - base) + ")".
String NumberedErrorDescription(StringView class_name, int32_t number, StringView text, StringView procedure,
                                StringView extra, int32_t base = kObjectErrorBase);

// The error routines of one class, parameterised by its public class name.
class ErrorConvention {
 public:
  explicit ErrorConvention(String class_name) : class_name_(std::move(class_name)) {}

  const String& class_name() const noexcept { return class_name_; }
  String describe(StringView text, StringView procedure, StringView extra = {}) const {
    return ErrorDescription(class_name_, text, procedure, extra);
  }
  String describe_numbered(int32_t number, StringView text, StringView procedure, StringView extra = {}) const {
    return NumberedErrorDescription(class_name_, number, text, procedure, extra);
  }
  // Raises number with this class as source and the numbered description.
  [[noreturn]] void raise(int32_t number, StringView text, StringView procedure, StringView extra = {}) const;
  // True when the error was raised by this class (its source is this class's name).
  bool is_own(const AutomationError& e) const noexcept { return e.source() == class_name_; }

 private:
  String class_name_;
};

// Picks the message text for the current language: Russian when MessageLanguage() is 2.
String localized(StringView russian, StringView english);

}  // namespace lorvane::frame
