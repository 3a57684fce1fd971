// Progress of a save, for a caller that shows it: the cells written so far and the cells to write, in
// the workbook's cells that hold something (format-only blocks are not counted). Called on the saving
// thread, a few times a second at most for a large workbook, and once more with done == total when the
// file is complete.
#pragma once

#include <cstdint>
#include <functional>

namespace lorvane::host {

using SaveProgress = std::function<void(uint64_t done, uint64_t total)>;

// Sets the callback of the saves made on the calling thread (Workbook.SaveAs, Save); an empty one
// stops the reports. Returns the callback it replaces.
SaveProgress set_save_progress(SaveProgress progress);
// The calling thread's callback (empty when none).
const SaveProgress& save_progress() noexcept;

}  // namespace lorvane::host
