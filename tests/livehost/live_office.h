// One headless office for the whole suite, started on first use with a profile and a pipe of its own and
// stopped by its process id when the program ends; the tests skip when no office is installed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "livehost/connection.h"
#include "lorvane/dispatch.h"
#include "lorvane/variant.h"

namespace lorvane::livehost::testing {

// The suite's office; nullptr (with the reason in `why`) when it cannot run here.
OfficeProcess* suite_office(std::string& why);

// Skips the test when no office is installed, fails it when an installed one does not start; else the
// office's Application.
#define LIVE_APPLICATION(app)                                                               \
  std::string live_why_;                                                                    \
  OfficeProcess* live_office_ = ::lorvane::livehost::testing::suite_office(live_why_);      \
  if (!live_office_ && !::lorvane::livehost::office_installed()) GTEST_SKIP() << live_why_; \
  if (!live_office_) FAIL() << live_why_;                                                   \
  Variant app(::lorvane::livehost::connect(live_office_->connection(), true).get())

}  // namespace lorvane::livehost::testing
