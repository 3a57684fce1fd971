// A failure while reading a workbook file: the reader throws it with what went wrong; Workbooks.Open turns
// it into the application's 1004 naming the file.
#pragma once

#include <stdexcept>
#include <string>

namespace lorvane::host::xlsx {

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& why) {
  throw ReadError(why);
}

}  // namespace lorvane::host::xlsx
