// Files for the workbook-opening tests: files made by other programs, byte access.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace lorvane::host::testing {

using lorvane::testing::TempDir;

// The folder of one test: removed when the test ends.
constexpr const char* kOpenTestPrefix = "lorvane_xlsx_open_";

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
