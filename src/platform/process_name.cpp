#include "platform/process_name.h"

#include <unistd.h>

#include <string>

namespace lorvane::platform {

String host_executable_path() {
  // readlink does not say how long the target is: grow the buffer while the answer fills it.
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return utf16(buffer);
    }
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

String file_name_of(StringView path) {
  size_t slash = path.rfind(u'/');
  return String(slash == StringView::npos ? path : path.substr(slash + 1));
}

String host_file_name() {
  return file_name_of(host_executable_path());
}

}  // namespace lorvane::platform
