#include "host/xlsx/read_threads.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/usable_cores.h"

namespace lorvane::host::xlsx {

unsigned reading_threads() {
  unsigned n = platform::usable_cores();
  if (const char* cap = std::getenv("LORVANE_THREADS")) {
    const std::string_view t(cap);
    unsigned v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size() && v > 0 && v < n) n = v;
  }
  return n ? n : 1;
}

}  // namespace lorvane::host::xlsx
