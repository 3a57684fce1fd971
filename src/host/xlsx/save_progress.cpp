#include "host/xlsx/save_progress.h"

namespace lorvane::host {

namespace {
thread_local SaveProgress current;
}  // namespace

SaveProgress set_save_progress(SaveProgress progress) {
  SaveProgress before = std::move(current);
  current = std::move(progress);
  return before;
}

const SaveProgress& save_progress() noexcept {
  return current;
}

}  // namespace lorvane::host
