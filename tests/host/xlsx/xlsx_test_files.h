// Files for the workbook-opening tests: a private folder, files made by other programs, byte access.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace lorvane::host::testing {

inline std::string open_test_dir() {
  static int n = 0;
  std::string dir = "/tmp/lorvane_xlsx_open_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
  std::string cmd = "rm -rf " + dir + " && mkdir -p " + dir;
  if (std::system(cmd.c_str()) != 0) return "/tmp";
  return dir;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The folder of this suite's scripts.
inline std::string script_dir() {
  const char* data = std::getenv("LORVANE_TEST_DATA");
  return std::string(data ? data : "..") + "/host/xlsx";
}

// True when Debian's python has the module.
inline bool python_has(const std::string& module) {
  std::string cmd = "/usr/bin/python3 -c 'import " + module + "' > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs one of the suite's generator scripts; true on success.
inline bool run_script(const std::string& script, const std::string& out) {
  std::string cmd = "/usr/bin/python3 " + script_dir() + "/" + script + " " + out + " > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace lorvane::host::testing
