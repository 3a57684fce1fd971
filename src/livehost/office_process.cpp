#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "livehost/connection.h"
#include "livehost/live_error.h"
#include "lorvane/dispatch.h"

namespace lorvane::livehost {

bool office_installed() {
  return ::access((office_program_folder() + "/soffice").c_str(), X_OK) == 0;
}

void OfficeProcess::start(double timeout_seconds) {
  if (running()) return;
  if (!office_installed())
    raise_host_error(u"LibreOffice is not installed (no " + utf16(office_program_folder()) + u"/soffice)");
  char tmpl[] = "/tmp/lorvane-office-XXXXXX";
  if (!::mkdtemp(tmpl)) raise_host_error(u"Cannot make a profile folder for the office");
  profile_ = tmpl;
  const std::string pipe =
      "lorvane_" + std::to_string(::getpid()) + "_" + profile_.substr(profile_.size() - 6);
  connection_ = "pipe,name=" + pipe;
  const std::string soffice = office_program_folder() + "/soffice";
  const std::string profile_arg = "-env:UserInstallation=file://" + profile_;
  const std::string accept = "--accept=" + connection_ + ";urp;StarOffice.ComponentContext";
  // The office finds its faces through fontconfig, which does not know the Tahoma of fonts-wine that
  // the library measures headings with: a configuration of its own adds that folder.
  const std::string fonts_conf = profile_ + "/fonts.conf";
  if (FILE* f = std::fopen(fonts_conf.c_str(), "w")) {
    std::fputs(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
        "  <dir>/usr/share/wine/fonts</dir>\n</fontconfig>\n",
        f);
    std::fclose(f);
  }
  const std::string shared_arg = "-env:UNO_SHARED_PACKAGES=file://" + profile_ + "/shared_packages";
  const std::string shared_cache_arg =
      "-env:UNO_SHARED_PACKAGES_CACHE=file://" + profile_ + "/shared_packages/cache";
  for (const std::string& oxt : extensions_) {
    const std::string unopkg = office_program_folder() + "/unopkg";
    const pid_t p = ::fork();
    if (p == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
      // unopkg refuses a user installation to root; a "shared" one into the profile's own folder is the
      // same for an office of this profile, and leaves the office's installation alone.
      ::execl(unopkg.c_str(), unopkg.c_str(), "add", "--shared", "--suppress-license", profile_arg.c_str(),
              shared_arg.c_str(), shared_cache_arg.c_str(), oxt.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (p < 0 || ::waitpid(p, &status, 0) != p || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      raise_host_error(u"The extension " + utf16(oxt) + u" could not be installed with unopkg");
  }
  const pid_t pid = ::fork();
  if (pid < 0) raise_host_error(u"Cannot start the office");
  if (pid == 0) {
    // A process group of its own, so that stopping it ends the office's helper processes too.
    ::setpgid(0, 0);
    ::setenv("FONTCONFIG_FILE", fonts_conf.c_str(), 1);
    // The office's chatter stays out of the caller's output (and its pipes, which it would hold open).
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    ::execl(soffice.c_str(), soffice.c_str(), "--headless", "--invisible", "--nologo", "--norestore",
            "--nodefault", "--nolockcheck", "--nofirststartwizard", profile_arg.c_str(), shared_arg.c_str(),
            shared_cache_arg.c_str(), accept.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  pid_ = pid;
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(timeout_seconds * 1000));
  while (true) {
    try {
      ObjectRef app = connect(connection_);
      return;
    } catch (const AutomationError&) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        raise_host_error(u"The office ended while starting");
      }
      if (std::chrono::steady_clock::now() > end) {
        stop();
        raise_host_error(u"The office did not answer in time");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

void OfficeProcess::stop() {
  if (pid_ > 0) {
    // Asked first, so that the office ends as after a user's exit; then its process group is signalled,
    // and it is over when no process of the group is left (the launcher may end before the office).
    try {
      Variant app(connect(connection_).get());
      call(app, u"Quit");
    } catch (const std::exception&) {
    }
    auto group_gone = [&](std::chrono::milliseconds limit) {
      const auto end = std::chrono::steady_clock::now() + limit;
      while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        ::waitpid(pid_, &status, WNOHANG);
        if (::kill(-pid_, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
    };
    if (!group_gone(std::chrono::milliseconds(3000))) {
      ::kill(-pid_, SIGTERM);
      if (!group_gone(std::chrono::milliseconds(3000))) {
        ::kill(-pid_, SIGKILL);
        group_gone(std::chrono::milliseconds(3000));
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, WNOHANG);
    pid_ = 0;
  }
  if (!profile_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
    profile_.clear();
  }
}

}  // namespace lorvane::livehost
