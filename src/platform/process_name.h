// The host process's executable, as the library's per-program settings know it.
#pragma once

#include "lorvane/string.h"

namespace lorvane::platform {

// The full path of the running executable (/proc/self/exe); empty when the system does not tell.
String host_executable_path();

// The executable's file name: everything after the last "/" of its path (the whole path if there is
// none); empty when the path is unknown.
String host_file_name();

// The file name part of a path, as host_file_name takes it.
String file_name_of(StringView path);

}  // namespace lorvane::platform
