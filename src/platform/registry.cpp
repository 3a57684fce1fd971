/*
 * Locates the registry export file, loads it into a snapshot and opens keys in it. Loading
 * compares the file's identity with that of the last one read and, if they agree, hands out the
 * cached snapshot instead of parsing again. An open key is a pointer to a tree node together with
 * shared ownership of the snapshot holding it, so keys stay valid after a newer file has been
 * loaded. A file that cannot be used still gives a snapshot, one with an error and no tree, and
 * opening a root in it fails.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace lorvane::platform {

namespace {

// Maps the name a caller may write to the spelling RegistryTree::root compares with, which must
// match exactly.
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
  // The explicit path is used as it stands, so a relative one is resolved against the working
  // directory.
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

namespace {

// What identifies one state of the file: a file that was written (or replaced) since differs in one of
// these (the change time cannot be set back by a writer).
struct FileIdentity {
  // A parse error names its path, so the path is compared too: the same inode reached by another
  // name is read afresh.
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0, ctime_sec = 0, ctime_nsec = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identity_of(const std::string& path, const struct stat& st) {
  return {path,
          st.st_dev,
          st.st_ino,
          st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec),
          static_cast<int64_t>(st.st_mtim.tv_nsec),
          static_cast<int64_t>(st.st_ctim.tv_sec),
          static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

// The last file read, shared by every thread: reading it again is only needed once it has changed.
struct SnapshotCache {
  std::mutex mutex;
  std::optional<FileIdentity> identity;
  std::shared_ptr<const RegistrySnapshot> snapshot;
};
// A function-local static is built on first use, under the language's own locking, so callers do
// not depend on the initialisation order of other globals.
SnapshotCache& snapshot_cache() {
  static SnapshotCache cache;
  return cache;
}

std::string error_text(const std::string& path, const std::string& what) {
  return path + ": " + what;
}

}  // namespace

// Without a tree, open_root_key reports Failed. These snapshots are not put in the cache, so the
// next load tries the file again.
std::shared_ptr<const RegistrySnapshot> RegistrySnapshot::failed(std::string error) {
  auto snapshot = std::make_shared<RegistrySnapshot>();
  snapshot->error_ = std::move(error);
  return snapshot;
}

// Has a tree with just the predefined roots. Opening a root therefore succeeds and anything below
// it is NotFound, unlike a failed snapshot.
std::shared_ptr<const RegistrySnapshot> RegistrySnapshot::empty() {
  auto snapshot = std::make_shared<RegistrySnapshot>();
  snapshot->tree_.emplace();
  return snapshot;
}

std::shared_ptr<const RegistrySnapshot> RegistrySnapshot::load_file(const std::string& path) {
  if (path.empty()) return empty();
  // The kind of file before it is opened: a FIFO would block the open, a device never ends.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means a parent in the path is not a directory, so the file does not exist either.
    if (errno == ENOENT || errno == ENOTDIR) return empty();
    return failed(error_text(path, std::strerror(errno)));
  }
  if (!S_ISREG(st.st_mode)) return failed(error_text(path, "not a regular file"));
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place since the stat,
  // and O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return empty();
    return failed(error_text(path, std::strerror(errno)));
  }
  // Closes the descriptor on each return below, early error returns included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The file may have been replaced between the two looks.
  if (::fstat(fd, &st) != 0) return failed(error_text(path, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return failed(error_text(path, "not a regular file"));
  if (static_cast<uint64_t>(st.st_size) > kRegistryFileMaxBytes)
    return failed(error_text(path, "the file is larger than a registry export may be"));

  const FileIdentity identity = identity_of(path, st);
  SnapshotCache& cache = snapshot_cache();
  {
    // The lock covers only the comparison and the pointer copy. Reading and parsing run outside
    // it, so two threads may parse the same new file at once; each gets a complete snapshot and
    // the later one stays cached.
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.identity == identity) return cache.snapshot;
  }
  // The file may grow while it is read: the limit holds for what is read, too.
  std::string bytes;
  // The size is just a hint for the allocation; the loop reads until end of file whatever it was.
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(error_text(path, std::strerror(errno)));
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kRegistryFileMaxBytes)
      return failed(error_text(path, "the file is larger than a registry export may be"));
  }
  // A snapshot with a parse error is cached like a good one, so a malformed file is not parsed
  // again until it changes.
  auto snapshot = std::make_shared<RegistrySnapshot>();
  RegistryParseResult parsed = RegistryTree::parse(bytes);
  if (parsed.tree) {
    snapshot->tree_ = std::move(parsed.tree);
  } else {
    snapshot->error_ = path + ":" + std::to_string(parsed.line) + ": " + parsed.error;
  }
  // Kept only when the file is still what was read.
  struct stat after;
  // If the file changed during the read, this caller still gets what was read, but the cache is
  // left alone and the next load reads again.
  if (::fstat(fd, &after) == 0 && identity_of(path, after) == identity &&
      bytes.size() == static_cast<size_t>(st.st_size)) {
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.identity = identity;
    cache.snapshot = snapshot;
  }
  return snapshot;
}

// The child is looked up before out is written, so out may be this very key. On failure out keeps
// what it had.
RegistryStatus RegistryKey::open_subkey(StringView name, RegistryKey& out) const {
  if (!node_) return RegistryStatus::Failed;
  const RegistryNode* child = name.empty() ? node_ : node_->subkey(name);
  if (!child) return RegistryStatus::NotFound;
  out.snapshot_ = snapshot_;
  out.node_ = child;
  return RegistryStatus::Success;
}

// The value is copied out, so it remains usable after the key and its snapshot are gone.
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
      // The node must be taken before the move below, which leaves the snapshot parameter null.
      out.node_ = snapshot->tree()->root(a.full);
      out.snapshot_ = std::move(snapshot);
      return RegistryStatus::Success;
    }
  }
  return RegistryStatus::Failed;
}

// Walks the path one part at a time: "HKCU\Software\A" opens the root HKCU, then Software, then A.
// An empty part, such as the one after a trailing backslash, stays on the same key because
// open_subkey treats "" that way. The caller's out is written only when the whole path was found.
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

// Joins bytes in pairs, low byte first, and ignores an odd last byte: 41 00 00 00 gives "A" after
// the NUL is dropped. The value's type is not looked at, and NULs inside the text remain.
String registry_text(const RegistryValue& value) {
  String text;
  text.reserve(value.data.size() / 2);
  for (size_t i = 0; i + 1 < value.data.size(); i += 2)
    text += static_cast<char16_t>(value.data[i] | (uint16_t(value.data[i + 1]) << 8));
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

}  // namespace lorvane::platform
