#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lorvane::platform {

namespace {

struct RootAlias {
  StringView name;
  StringView full;
};
// Exact spellings: the settings name roots the way the registry's own tools do.
constexpr RootAlias kRootAliases[] = {
    {u"HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT"},
    {u"HKCR", u"HKEY_CLASSES_ROOT"},
    {u"HKEY_CURRENT_USER", u"HKEY_CURRENT_USER"},
    {u"HKCU", u"HKEY_CURRENT_USER"},
    {u"HKEY_LOCAL_MACHINE", u"HKEY_LOCAL_MACHINE"},
    {u"HKLM", u"HKEY_LOCAL_MACHINE"},
    {u"HKEY_USERS", u"HKEY_USERS"},
    {u"HKU", u"HKEY_USERS"},
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string registry_file_path() {
  std::string explicit_path = env("LORVANE_REGISTRY");
  if (!explicit_path.empty()) return explicit_path;
  std::string config = env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (config.empty() || config[0] != '/') {
    std::string home = env("HOME");
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/lorvane/registry.reg";
}

std::shared_ptr<const RegistrySnapshot> RegistrySnapshot::load() {
  return load_file(registry_file_path());
}

std::shared_ptr<const RegistrySnapshot> RegistrySnapshot::load_file(const std::string& path) {
  auto snapshot = std::make_shared<RegistrySnapshot>();
  if (path.empty()) {
    snapshot->tree_.emplace();
    return snapshot;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (errno == ENOENT || errno == ENOTDIR) {
      snapshot->tree_.emplace();
    } else {
      snapshot->error_ = path + ": " + std::strerror(errno);
    }
    return snapshot;
  }
  std::string bytes;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(file) != 0;
  int read_errno = errno;
  std::fclose(file);
  if (failed) {
    snapshot->error_ = path + ": " + std::strerror(read_errno);
    return snapshot;
  }
  RegistryParseResult parsed = RegistryTree::parse(bytes);
  if (parsed.tree) {
    snapshot->tree_ = std::move(parsed.tree);
  } else {
    snapshot->error_ = path + ":" + std::to_string(parsed.line) + ": " + parsed.error;
  }
  return snapshot;
}

RegistryStatus RegistryKey::open_subkey(StringView name, RegistryKey& out) const {
  if (!node_) return RegistryStatus::Failed;
  const RegistryNode* child = name.empty() ? node_ : node_->subkey(name);
  if (!child) return RegistryStatus::NotFound;
  out.snapshot_ = snapshot_;
  out.node_ = child;
  return RegistryStatus::Success;
}

RegistryStatus RegistryKey::query_value(StringView name, RegistryValue& out) const {
  if (!node_) return RegistryStatus::Failed;
  const RegistryValue* v = node_->value(name);
  if (!v) return RegistryStatus::NotFound;
  out = *v;
  return RegistryStatus::Success;
}

RegistryStatus open_root_key(std::shared_ptr<const RegistrySnapshot> snapshot, StringView root_name,
                             RegistryKey& out) {
  if (!snapshot || !snapshot->tree()) return RegistryStatus::Failed;
  for (const RootAlias& a : kRootAliases) {
    if (a.name == root_name) {
      out.node_ = snapshot->tree()->root(a.full);
      out.snapshot_ = std::move(snapshot);
      return RegistryStatus::Success;
    }
  }
  return RegistryStatus::Failed;
}

RegistryStatus open_key_path(std::shared_ptr<const RegistrySnapshot> snapshot, StringView path,
                             RegistryKey& out) {
  size_t sep = path.find(u'\\');
  RegistryKey key;
  RegistryStatus status = open_root_key(std::move(snapshot), path.substr(0, sep), key);
  while (status == RegistryStatus::Success && sep != StringView::npos) {
    size_t start = sep + 1;
    sep = path.find(u'\\', start);
    RegistryKey next;
    status =
        key.open_subkey(path.substr(start, sep == StringView::npos ? StringView::npos : sep - start), next);
    key = std::move(next);
  }
  if (status == RegistryStatus::Success) out = std::move(key);
  return status;
}

RegistryStatus open_key_path(StringView path, RegistryKey& out) {
  return open_key_path(RegistrySnapshot::load(), path, out);
}

String registry_text(const RegistryValue& value) {
  String text;
  text.reserve(value.data.size() / 2);
  for (size_t i = 0; i + 1 < value.data.size(); i += 2)
    text += static_cast<char16_t>(value.data[i] | (uint16_t(value.data[i + 1]) << 8));
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

}  // namespace lorvane::platform
