// Changing the registry file (registry.h) in place: whole key trees removed, keys with text values added,
// every other line of the file (other keys, comments, the encoding) kept as it was. The new content is
// checked with the reader and then replaces the file atomically (a temporary file in the same folder,
// renamed over it), so a reader never sees half a file and a failure leaves the old file untouched.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::platform {

struct RegistryKeyWrite {
  String path;                                    // "HKEY_CLASSES_ROOT\\CLSID\\{...}"
  std::vector<std::pair<String, String>> values;  // name ("" the default value) -> text (REG_SZ)
};

struct RegistryEdit {
  std::vector<String> remove_trees;   // keys removed with everything below them
  std::vector<RegistryKeyWrite> add;  // written after the removals
};

// Applies the edit to the file at path (created, with its folder, when missing). Returns an empty text
// on success, else what went wrong; the file is then unchanged. A file the reader cannot parse is refused.
std::string edit_registry_file(const std::string& path, const RegistryEdit& edit);

}  // namespace lorvane::platform
