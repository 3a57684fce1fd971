/*
 * Reads environment variables as UTF-16 text and expands the names in a string in one pass from
 * left to right. Values go straight to the output, so a "%" inside a value is not expanded again.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <string>

namespace lorvane::platform {

std::optional<String> environment_variable(StringView name) {
  std::string key = utf8(name);
  // A name with "=" or NUL cannot be defined; getenv would look up something else.
  if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos)
    return std::nullopt;
  const char* value = std::getenv(key.c_str());
  if (!value) return std::nullopt;
  return utf16(value);
}

String expand_environment_strings(StringView text) {
  String out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find(u'%', pos);
    if (open == StringView::npos) break;
    size_t close = text.find(u'%', open + 1);
    if (close == StringView::npos) break;
    out.append(text.substr(pos, open - pos));
    // "%%" encloses an empty name, which the lookup rejects, so "a%%b" becomes "ab".
    out += environment_variable(text.substr(open + 1, close - open - 1)).value_or(String());
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace lorvane::platform
