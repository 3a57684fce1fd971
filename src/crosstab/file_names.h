// File names as the cross-table tools read them: the extension tells a TSV from a CSV and a workbook from
// rows of text.
#pragma once

#include <string_view>

namespace lorvane::crosstab {

// Whether `path` ends with `extension` (given in lower case: ".xlsx"), the letters A-Z compared without case.
inline bool has_extension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  const std::string_view tail = path.substr(path.size() - extension.size());
  for (size_t i = 0; i < extension.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace lorvane::crosstab
