// Progress on standard error while a command works: the phase, the count done, the rate and an estimate
// of the time left, redrawn on one line at most ten times a second. Silent when standard error is not a
// terminal or when asked to be quiet. A phase shows once it has run for a second (LORVANE_PROGRESS_AFTER
// sets another delay).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "crosstab/crosstab_options.h"

namespace lorvane::cli {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(bool enabled);
  ~ProgressDisplay();

  // The callback the cross-table functions take.
  crosstab::ProgressFn callback();
  // Clears the line (before an error message or the final output).
  void clear();
  bool enabled() const noexcept { return enabled_; }

  // The line drawn for a state: phase, rows, rate, share done and time left, elapsed time.
  static std::string line(crosstab::Phase phase, int64_t rows, int64_t done, int64_t total, double seconds);

 private:
  void on_event(const crosstab::ProgressEvent& e);
  void draw_locked(bool force);
  void tick();

  using Clock = std::chrono::steady_clock;
  bool enabled_;
  std::FILE* out_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread ticker_;
  bool stop_ = false, active_ = false;
  crosstab::ProgressEvent state_;
  Clock::time_point phase_start_, last_draw_;
  size_t drawn_width_ = 0;
  double quiet_seconds_ = 1.0;  // phases shorter than this stay silent
};

}  // namespace lorvane::cli
