// Numbers in the saved file read back as the same double.
//
// libxlsxwriter, as Debian builds it, prints every number with "%.16G", which drops the 17th digit
// that some doubles need (0.1 + 0.2 reads back as 0.3). Its API offers no other way to write a
// number, so while a save runs on this thread the library's "%.16G" requests are answered with the
// shortest text that reads back exactly; every other snprintf call is untouched.
#pragma once

#include <cstddef>

namespace lorvane::host {

class ExactNumbersScope {
 public:
  ExactNumbersScope();
  ~ExactNumbersScope();
  ExactNumbersScope(const ExactNumbersScope&) = delete;
  ExactNumbersScope& operator=(const ExactNumbersScope&) = delete;

 private:
  bool outer_;
};

// The shortest text that reads back as `v` (at most 17 significant digits, "E" for exponents);
// returns its length, or 0 when it does not fit in `size` bytes with the terminating NUL.
size_t exact_number_text(double v, char* out, size_t size);

}  // namespace lorvane::host
