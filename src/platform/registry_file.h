// The registry as a file in the export format of the registry editor: "Windows Registry Editor Version
// 5.00" or "REGEDIT4", keys in brackets, values as "name"=data or @=data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::platform {

// Value types as the registry numbers them.
enum RegistryValueType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};

struct RegistryValue {
  uint32_t type = kRegNone;
  // The data as the registry hands it out: texts in UTF-16LE with their terminating NUL, numbers
  // little-endian.
  std::vector<uint8_t> data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// One key: its name as first written, its subkeys and values by case-folded name.
struct RegistryNode {
  String name;
  std::map<String, std::unique_ptr<RegistryNode>> subkeys;
  std::map<String, std::pair<String, RegistryValue>> values;

  const RegistryNode* subkey(StringView key_name) const;
  const RegistryValue* value(StringView value_name) const;  // "" is the key's default value
};

struct RegistryParseResult;

// The whole registry read from one file: the predefined root keys and everything below them.
class RegistryTree {
 public:
  RegistryTree();

  // The root by its full name ("HKEY_CURRENT_USER"); nullptr for any other name.
  const RegistryNode* root(StringView full_name) const;

  // Parses a whole file (UTF-16LE with its byte-order mark, or UTF-8 with or without one).
  static RegistryParseResult parse(std::string_view bytes);

 private:
  friend class RegistryFileParser;
  RegistryNode* root_mut(StringView name);
  std::vector<std::unique_ptr<RegistryNode>> roots_;
};

struct RegistryParseResult {
  std::optional<RegistryTree> tree;  // empty when the text is malformed
  std::string error;                 // what was wrong, for messages and tests
  size_t line = 0;                   // the 1-based line of the fault
};

// Case-insensitive key of a key or value name, as the registry compares names.
String registry_name_key(StringView name);

}  // namespace lorvane::platform
