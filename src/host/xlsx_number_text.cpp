// The wrapper below replaces the C library's snprintf for the whole process, so the fortified inline
// version must not be declared here.
#undef _FORTIFY_SOURCE

#include "host/xlsx_number_text.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lorvane::host {

namespace {
thread_local bool exact_numbers = false;
}

ExactNumbersScope::ExactNumbersScope() : outer_(exact_numbers) {
  exact_numbers = true;
}

ExactNumbersScope::~ExactNumbersScope() {
  exact_numbers = outer_;
}

size_t exact_number_text(double v, char* out, size_t size) {
  if (size == 0) return 0;
  auto [end, ec] = std::to_chars(out, out + size - 1, v);
  if (ec != std::errc()) return 0;
  for (char* p = out; p != end; ++p)
    if (*p == 'e') *p = 'E';
  *end = '\0';
  return static_cast<size_t>(end - out);
}

bool exact_numbers_active() {
  return exact_numbers;
}

}  // namespace lorvane::host

namespace {
// The library's number cells: <c r="A1"><v>..</v></c>, with or without a style.
constexpr const char* kPlainCell = "<c r=\"%s\"><v>%.16G</v></c>";
constexpr const char* kStyledCell = "<c r=\"%s\" s=\"%d\"><v>%.16G</v></c>";

// Writes a number cell exactly; false when `format` is not one of the library's number cells.
bool exact_number_cell(FILE* file, const char* format, va_list args, int& written) {
  if (!lorvane::host::exact_numbers_active()) return false;
  const bool styled = std::strcmp(format, kStyledCell) == 0;
  if (!styled && std::strcmp(format, kPlainCell) != 0) return false;
  va_list copy;
  va_copy(copy, args);
  const char* ref = va_arg(copy, const char*);
  int style = styled ? va_arg(copy, int) : 0;
  double v = va_arg(copy, double);
  va_end(copy);
  char number[40];
  if (!std::isfinite(v) || lorvane::host::exact_number_text(v, number, sizeof number) == 0) return false;
  written = styled ? std::fprintf(file, "<c r=\"%s\" s=\"%d\"><v>%s</v></c>", ref, style, number)
                   : std::fprintf(file, "<c r=\"%s\"><v>%s</v></c>", ref, number);
  return true;
}
}  // namespace

// Debian's libxlsxwriter is built fortified: its fprintf calls arrive here.
extern "C" int __fprintf_chk(FILE* file, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = 0;
  if (!exact_number_cell(file, format, args, n)) n = std::vfprintf(file, format, args);
  va_end(args);
  return n;
}

extern "C" int fprintf(FILE* __restrict file, const char* __restrict format, ...) {
  va_list args;
  va_start(args, format);
  int n = 0;
  if (!exact_number_cell(file, format, args, n)) n = std::vfprintf(file, format, args);
  va_end(args);
  return n;
}

extern "C" int snprintf(char* __restrict out, size_t size, const char* __restrict format, ...) noexcept {
  va_list args;
  va_start(args, format);
  if (lorvane::host::exact_numbers_active() && std::strcmp(format, "%.16G") == 0) {
    va_list copy;
    va_copy(copy, args);
    double v = va_arg(copy, double);
    va_end(copy);
    if (std::isfinite(v)) {
      size_t n = lorvane::host::exact_number_text(v, out, size);
      if (n != 0) {
        va_end(args);
        return static_cast<int>(n);
      }
    }
  }
  int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}
