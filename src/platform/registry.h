// Reading the registry. The registry is the file named by the environment setting LORVANE_REGISTRY,
// else $XDG_CONFIG_HOME/lorvane/registry.reg (~/.config when XDG_CONFIG_HOME is unset), in the export
// format of the registry editor (registry_file.h). A missing file is an empty registry; an unreadable
// or malformed one, anything that is not a regular file and a file larger than kRegistryFileMaxBytes
// make every open fail. The file is read again only once it has changed. Nothing here ever writes a
// setting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lorvane/string.h"
#include "platform/registry_file.h"

namespace lorvane::platform {

// The outcome of an open or a read, in the registry's own terms.
enum class RegistryStatus {
  Success,   // ERROR_SUCCESS
  NotFound,  // ERROR_FILE_NOT_FOUND (2): no such key or value
  Failed,    // any other error: the registry could not be read, access refused, bad root name
};

// A settings export is far smaller; a larger file is refused unread.
inline constexpr uint64_t kRegistryFileMaxBytes = uint64_t{64} << 20;

// The registry as it was read at one moment.
class RegistrySnapshot {
 public:
  // The registry file as it is now.
  static std::shared_ptr<const RegistrySnapshot> load();
  // The given file as it is now (missing: empty registry). The file last read is kept with its device,
  // inode, size and modification and change times; while these stay the same, the snapshot made then
  // is handed out again without reading the file.
  static std::shared_ptr<const RegistrySnapshot> load_file(const std::string& path);

  // The tree, or nullptr when the file could not be read or parsed.
  const RegistryTree* tree() const noexcept { return tree_ ? &*tree_ : nullptr; }
  // Why the file could not be used (empty when it could).
  const std::string& error() const noexcept { return error_; }

 private:
  static std::shared_ptr<const RegistrySnapshot> empty();
  static std::shared_ptr<const RegistrySnapshot> failed(std::string error);
  std::optional<RegistryTree> tree_;
  std::string error_;
};

// The path of the registry file: LORVANE_REGISTRY when set and not empty, else
// $XDG_CONFIG_HOME/lorvane/registry.reg, else $HOME/.config/lorvane/registry.reg; empty when none of
// these can be formed.
std::string registry_file_path();

// An open key. Closing is releasing the object.
class RegistryKey {
 public:
  RegistryKey() = default;
  bool is_open() const noexcept { return node_ != nullptr; }

  // Opens a subkey (RegOpenKeyEx): "" opens this same key again.
  RegistryStatus open_subkey(StringView name, RegistryKey& out) const;
  // Reads a value (RegQueryValueEx): "" is the key's default value.
  RegistryStatus query_value(StringView name, RegistryValue& out) const;

 private:
  friend RegistryStatus open_root_key(std::shared_ptr<const RegistrySnapshot>, StringView, RegistryKey&);
  std::shared_ptr<const RegistrySnapshot> snapshot_;
  const RegistryNode* node_ = nullptr;
};

// Opens a predefined root key by its exact name: "HKEY_CLASSES_ROOT" or "HKCR", "HKEY_CURRENT_USER" or
// "HKCU", "HKEY_LOCAL_MACHINE" or "HKLM", "HKEY_USERS" or "HKU". Any other name, or a registry that
// could not be read, fails.
RegistryStatus open_root_key(std::shared_ptr<const RegistrySnapshot> snapshot, StringView root_name,
                             RegistryKey& out);

// Opens root\part\part...: the root by open_root_key, then each part in turn below the previous key.
// NotFound as soon as a part does not exist. Reads the registry file now.
RegistryStatus open_key_path(StringView path, RegistryKey& out);
RegistryStatus open_key_path(std::shared_ptr<const RegistrySnapshot> snapshot, StringView path,
                             RegistryKey& out);

// The text held by a string value's data (UTF-16LE), without one trailing NUL.
String registry_text(const RegistryValue& value);

}  // namespace lorvane::platform
