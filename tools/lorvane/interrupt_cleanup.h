// Removes the files a run is writing when the run is interrupted (Ctrl-C, SIGTERM, SIGHUP), so that an
// interrupted save leaves no partial workbook behind; the signal then ends the program as it would have.
#pragma once

#include <string>

namespace lorvane::cli {

// On an interrupt, removes the files of `folder` whose names begin with `prefix` (the temporaries this
// process writes a workbook under before renaming it). One folder at a time; an empty prefix removes
// none. The handlers are installed on the first call, for the signals the program did not start with
// ignored.
void remove_on_interrupt(const std::string& folder, const std::string& prefix);

}  // namespace lorvane::cli
