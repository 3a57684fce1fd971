// The memory a workbook being opened may take. The reader charges what each structure will cost (a cell,
// a row, a shared string, a merge, a selection area, a cell format, a defined name) before it builds it,
// so a small file that asks for millions of them is refused instead of exhausting memory. Charges may come
// from several threads; each keeps a Meter that passes its charges on in batches.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/xlsx/xlsx_read_error.h"

namespace lorvane::host::xlsx {

// Raised when the budget is spent: `cause` says which structure took it ("shared strings").
class BudgetError : public ReadError {
 public:
  BudgetError(const std::string& cause, uint64_t budget)
      : ReadError("more memory than the budget of " + std::to_string(budget >> 20) + " MB for " + cause),
        cause_(cause),
        budget_(budget) {}
  const std::string& cause() const noexcept { return cause_; }
  uint64_t budget() const noexcept { return budget_; }

 private:
  std::string cause_;
  uint64_t budget_;
};

// The default budget, and the environment variable that sets another (in MB).
constexpr uint64_t kDefaultOpenMemory = uint64_t(1) << 30;
constexpr const char* kOpenMemoryVariable = "LORVANE_OPEN_MEMORY_MB";

// What the structures of an opened workbook cost, in bytes, as the host keeps them (measured, with the
// growth of their containers).
struct MemoryCost {
  static constexpr uint64_t cell = 64;
  static constexpr uint64_t row = 144;
  static constexpr uint64_t shared_string = 64;  // and 2 bytes a character
  static constexpr uint64_t text = 40;           // a text of a cell's own, and 2 bytes a character
  static constexpr uint64_t formula = 96;        // and 16 bytes a character of its text
  static constexpr uint64_t merge = 32;
  static constexpr uint64_t area = 32;     // one area of a selection
  static constexpr uint64_t format = 512;  // a cell format, font, fill, border or number format
  static constexpr uint64_t name = 160;    // and its formula
};

class ReadBudget {
 public:
  explicit ReadBudget(uint64_t bytes) : limit_(bytes) {}
  ReadBudget(const ReadBudget&) = delete;
  ReadBudget& operator=(const ReadBudget&) = delete;

  // Takes `bytes` for `cause`; raises BudgetError when the budget cannot give them, naming the structure
  // that took the most of it (threads charge at once: the one that crosses the line is not always the one
  // that spent it).
  void charge(uint64_t bytes, const char* cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    Share* share = nullptr;
    for (Share& s : shares_)
      if (s.cause == cause || std::string_view(s.cause) == cause) share = &s;
    if (!share) share = &shares_.emplace_back(Share{cause, 0});
    share->bytes += bytes;
    const uint64_t before = used_.fetch_add(bytes, std::memory_order_relaxed);
    if (before + bytes <= limit_ && before + bytes >= before) return;
    const Share* most = &shares_.front();
    for (const Share& s : shares_)
      if (s.bytes > most->bytes) most = &s;
    throw BudgetError(most->cause, limit_);
  }
  // Takes `bytes` when the budget has them, for memory the reader can do without (a part held whole to be
  // read on several threads); false, taking nothing, when it has not.
  bool try_take(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t used = used_.load(std::memory_order_relaxed);
    if (bytes > limit_ || used > limit_ - bytes) return false;
    used_.fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }
  void give(uint64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

  // Gives back what a read that starts over had taken.
  void refund(uint64_t bytes, const char* cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Share& s : shares_)
      if (s.cause == cause || std::string_view(s.cause) == cause) s.bytes -= std::min(s.bytes, bytes);
    used_.fetch_sub(bytes, std::memory_order_relaxed);
  }
  uint64_t used() const noexcept { return used_.load(std::memory_order_relaxed); }
  uint64_t limit() const noexcept { return limit_; }

 private:
  std::atomic<uint64_t> used_{0};
  uint64_t limit_;
  struct Share {
    const char* cause;
    uint64_t bytes;
  };
  std::mutex mutex_;
  std::vector<Share> shares_;  // what each kind of structure has taken
};

// One thread's charges for one kind of structure, passed on to the budget a batch at a time (the budget is
// exceeded by at most a batch per meter before the refusal). The owner calls flush at the end.
class Meter {
 public:
  Meter(ReadBudget* budget, const char* cause) : budget_(budget), cause_(cause) {}
  void charge(uint64_t bytes) {
    pending_ += bytes;
    if (pending_ >= kBatch) flush();
  }
  void flush() {
    if (budget_ && pending_) {
      budget_->charge(pending_, cause_);
      flushed_ += pending_;
    }
    pending_ = 0;
  }
  // What the budget has been charged through this meter.
  uint64_t flushed() const noexcept { return flushed_; }

 private:
  static constexpr uint64_t kBatch = uint64_t(1) << 20;
  ReadBudget* budget_;
  const char* cause_;
  uint64_t pending_ = 0, flushed_ = 0;
};

}  // namespace lorvane::host::xlsx
