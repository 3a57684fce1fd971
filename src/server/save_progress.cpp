#include "server/save_progress.h"

#include "host/xlsx/save_progress.h"

namespace lorvane::server {

SaveProgressScope::SaveProgressScope(std::function<void(uint64_t, uint64_t)> progress)
    : before_(host::set_save_progress(std::move(progress))) {}

SaveProgressScope::~SaveProgressScope() {
  host::set_save_progress(std::move(before_));
}

}  // namespace lorvane::server
