#include "interrupt_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace lorvane::cli {

namespace {

// The handler does only async-signal-safe work: system calls on a folder and names kept in fixed buffers.
char g_dir[PATH_MAX];
char g_prefix[NAME_MAX + 1];
size_t g_prefix_size = 0;
volatile sig_atomic_t g_armed = 0;

// The layout of an entry the getdents64 system call returns.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

void remove_partial_files() {
  const int fd = ::open(g_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(LinuxDirent64) char buf[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const LinuxDirent64*>(buf + at);
      if (std::strncmp(e->d_name, g_prefix, g_prefix_size) == 0) ::unlinkat(fd, e->d_name, 0);
      at += e->d_reclen;
    }
  }
  ::close(fd);
}

void on_interrupt(int sig) {
  if (g_armed) remove_partial_files();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void remove_on_interrupt(const std::string& folder, const std::string& prefix) {
  static bool installed = false;
  if (!installed) {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      // A signal ignored when the program started (nohup, a shell's background job) stays ignored.
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      ::sigaction(sig, &sa, nullptr);
    }
    installed = true;
  }
  g_armed = 0;
  const std::string dir = folder.empty() ? "." : folder;
  if (prefix.empty() || dir.size() >= sizeof g_dir || prefix.size() >= sizeof g_prefix) return;
  std::memcpy(g_dir, dir.c_str(), dir.size() + 1);
  std::memcpy(g_prefix, prefix.c_str(), prefix.size() + 1);
  g_prefix_size = prefix.size();
  g_armed = 1;
}

}  // namespace lorvane::cli
