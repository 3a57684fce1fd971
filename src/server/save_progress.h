// Progress of the workbook saves a thread makes (Workbook.SaveAs, Save), for programs that show it:
// cells written so far and cells to write, reported on the saving thread while the scope lives.
#pragma once

#include <cstdint>
#include <functional>

namespace lorvane::server {

class SaveProgressScope {
 public:
  explicit SaveProgressScope(std::function<void(uint64_t done, uint64_t total)> progress);
  ~SaveProgressScope();
  SaveProgressScope(const SaveProgressScope&) = delete;
  SaveProgressScope& operator=(const SaveProgressScope&) = delete;

 private:
  std::function<void(uint64_t, uint64_t)> before_;
};

}  // namespace lorvane::server
