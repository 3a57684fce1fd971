#include "platform/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace lorvane::platform {

namespace {

constexpr char kStem[] = ".lorvane-";

std::atomic<unsigned long> g_sequence{0};

// Reads the decimal number at `at`; false when there is none or it overflows.
bool read_number(const std::string& s, size_t& at, unsigned long long& out) {
  const size_t start = at;
  out = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
    if (out > (~0ull - 9) / 10) return false;
    out = out * 10 + unsigned(s[at] - '0');
    ++at;
  }
  return at > start && at - start <= 19;
}

}  // namespace

std::string temporary_name_prefix() {
  return kStem + std::to_string(::getpid()) + "-";
}

std::string temporary_path_beside(const std::string& target, const std::string& extension) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return folder + temporary_name_prefix() + std::to_string(++g_sequence) + extension;
}

bool is_stale_temporary(const std::string& name) {
  if (name.compare(0, sizeof kStem - 1, kStem) != 0) return false;
  size_t at = sizeof kStem - 1;
  unsigned long long pid = 0, sequence = 0;
  if (!read_number(name, at, pid) || at >= name.size() || name[at] != '-') return false;
  ++at;
  if (!read_number(name, at, sequence)) return false;
  const std::string rest = name.substr(at);
  if (rest != ".tmp" && rest != ".xlsx") return false;
  if (pid == 0 || pid > 0x7fffffffull) return false;
  // Only a process that does not exist: one of another user (EPERM) may still be writing.
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

int remove_stale_temporaries(const std::string& folder) noexcept {
  try {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (!is_stale_temporary(name)) continue;
      struct stat st;
      if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        continue;
      if (::unlinkat(::dirfd(d), name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
  } catch (...) {
    return 0;
  }
}

}  // namespace lorvane::platform
