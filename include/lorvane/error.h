// The one way every failure leaves the library: an automation error with number, source and description.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "lorvane/string.h"

namespace lorvane {

// 0x80040000: the base of object-defined error numbers.
inline constexpr int32_t kObjectErrorBase = static_cast<int32_t>(0x80040000u);

class AutomationError : public std::exception {
 public:
  AutomationError(int32_t number, String source, String description);

  int32_t number() const noexcept { return number_; }
  const String& source() const noexcept { return source_; }
  const String& description() const noexcept { return description_; }

  // "description (number)" in UTF-8, for logs of test failures and the console.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int32_t number_;
  String source_;
  String description_;
  std::string what_;
};

}  // namespace lorvane
