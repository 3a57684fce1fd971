// Temporary files written beside a file being saved and renamed over it at the end. Their names are short
// and of one form whatever the target is called (a target name near the file system's 255-byte limit
// still has room for them), and carry the writing process's id, so that a later run can tell a file left
// by a process that was killed from one still being written.
#pragma once

#include <string>

namespace lorvane::platform {

// A fresh name in the folder of `target`: ".lorvane-PID-N" followed by `extension` (".tmp", ".xlsx"),
// N counting the names this process asked for.
std::string temporary_path_beside(const std::string& target, const std::string& extension);

// The prefix every temporary name of this process starts with: ".lorvane-PID-".
std::string temporary_name_prefix();

// Whether `file_name` (no folder) is a temporary of this form whose process no longer runs.
bool is_stale_temporary(const std::string& file_name);

// Removes the stale temporaries in `folder` (regular files only); returns how many went. Never raises.
int remove_stale_temporaries(const std::string& folder) noexcept;

}  // namespace lorvane::platform
