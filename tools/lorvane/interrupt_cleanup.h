// Removes the files a run is writing when the run is interrupted (Ctrl-C, SIGTERM, SIGHUP), so that an
// interrupted save leaves no partial workbook behind; the signal then ends the program as it would have.
#pragma once

#include <string>

namespace lorvane::cli {

// Names the file a save writes before renaming it: on an interrupt it is removed, together with every
// file of its folder whose name begins with its name (what the writer puts beneath it). One at a time;
// an empty path removes none. The handlers are installed on the first call.
void remove_on_interrupt(const std::string& path);

}  // namespace lorvane::cli
