#include "progress_display.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lorvane::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2 and
// one before the 5.
std::string grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Seconds round up below a minute, so 0.3 gives 1s, and are cut off above it: 125.9 gives 2m05s.
std::string duration(double s) {
  char buf[32];
  if (s < 60)
    std::snprintf(buf, sizeof buf, "%.0fs", std::ceil(s));
  else
    std::snprintf(buf, sizeof buf, "%dm%02ds", int(s) / 60, int(s) % 60);
  return buf;
}

}  // namespace

std::string ProgressDisplay::line(crosstab::Phase phase, int64_t rows, int64_t done, int64_t total,
                                  double seconds) {
  std::string out = crosstab::phase_name(phase);
  char buf[64];
  if (phase == crosstab::Phase::Loading) {
    out += "  " + grouped(rows) + " rows";
    if (seconds > 0.05) {
      out += "  " + grouped(int64_t(double(rows) / seconds)) + " rows/s";
    }
  }
  // Saving counts cells: the share done and the time left, as loading shows them.
  if (phase != crosstab::Phase::Rendering && total > 0 && done > 0 && done <= total) {
    std::snprintf(buf, sizeof buf, "  %3.0f%%", 100.0 * double(done) / double(total));
    out += buf;
    if (seconds > 0.2 && done < total)
      out += "  about " + duration(seconds * double(total - done) / double(done)) + " left";
  }
  std::snprintf(buf, sizeof buf, "  %.1fs", seconds);
  out += buf;
  return out;
}

ProgressDisplay::ProgressDisplay(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO)) {
  // LORVANE_PROGRESS_AFTER: the seconds a phase runs before it is shown (a script recording a session, a
  // test, may want every phase).
  if (const char* after = std::getenv("LORVANE_PROGRESS_AFTER")) {
    char* end = nullptr;
    const double v = std::strtod(after, &end);
    if (end != after && *end == '\0' && v >= 0 && v <= 3600) quiet_seconds_ = v;
  }
  // A stream of its own on the terminal: the host sends standard error elsewhere while it saves.
  if (enabled_) {
    const int fd = ::dup(STDERR_FILENO);
    out_ = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!out_) {
      if (fd >= 0) ::close(fd);
      enabled_ = false;
    }
  }
  if (enabled_) ticker_ = std::thread([this] { tick(); });
}

ProgressDisplay::~ProgressDisplay() {
  if (enabled_) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    // Joined with mu_ released, since the ticker needs it to leave its wait; clear then takes it
    // again.
    ticker_.join();
    clear();
    std::fclose(out_);
  }
}

crosstab::ProgressFn ProgressDisplay::callback() {
  if (!enabled_) return {};
  return [this](const crosstab::ProgressEvent& e) { on_event(e); };
}

void ProgressDisplay::on_event(const crosstab::ProgressEvent& e) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto now = Clock::now();
  if (!active_ || e.phase != state_.phase) {
    phase_start_ = now;
    active_ = true;
  }
  state_ = e;
  if (e.finished) {
    // A finished phase that took a while keeps its line; a quick one just goes.
    const double s = std::chrono::duration<double>(now - phase_start_).count();
    if (s >= quiet_seconds_) {
      draw_locked(true);
      std::fputc('\n', out_);
      drawn_width_ = 0;
    }
    active_ = false;
    return;
  }
  draw_locked(false);
}

void ProgressDisplay::draw_locked(bool force) {
  const auto now = Clock::now();
  if (!force && now - last_draw_ < kRedrawInterval) return;
  const double s = std::chrono::duration<double>(now - phase_start_).count();
  // Phases shorter than a second stay silent.
  if (!force && s < quiet_seconds_) return;
  last_draw_ = now;
  std::string text = line(state_.phase, state_.rows, state_.done, state_.total, s);
  const size_t width = text.size();
  if (width < drawn_width_) text += std::string(drawn_width_ - width, ' ');
  std::fprintf(out_, "\r%s", text.c_str());
  std::fflush(out_);
  drawn_width_ = width;
}

void ProgressDisplay::tick() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    // Releases mu_ while waiting, so events can come in.
    cv_.wait_for(lock, kRedrawInterval);
    if (!stop_ && active_) draw_locked(false);
  }
}

void ProgressDisplay::clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (drawn_width_ > 0) {
    std::fprintf(out_, "\r%s\r", std::string(drawn_width_, ' ').c_str());
    std::fflush(out_);
    drawn_width_ = 0;
  }
  // Stops the ticker from redrawing until another event arrives, which also restarts the phase
  // clock.
  active_ = false;
}

}  // namespace lorvane::cli
