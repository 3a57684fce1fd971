#include "live_office.h"

#include <memory>

#include "lorvane/error.h"

namespace lorvane::livehost::testing {

namespace {

struct SuiteOffice {
  std::unique_ptr<OfficeProcess> office;
  std::string why;
  bool tried = false;
};

SuiteOffice& state() {
  static SuiteOffice s;
  return s;
}

// The office goes when the tests end, before the program's own teardown (the bridge to the office has
// threads of its own, which must not outlive what they use).
class StopOffice final : public ::testing::Environment {
 public:
  void TearDown() override {
    if (state().office) state().office->stop();
    state().office.reset();
  }
};

const bool registered = [] {
  ::testing::AddGlobalTestEnvironment(new StopOffice);
  return true;
}();

}  // namespace

OfficeProcess* suite_office(std::string& why) {
  SuiteOffice& s = state();
  if (!s.tried) {
    s.tried = true;
    if (!office_installed()) {
      s.why =
          "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui): live host tests "
          "skipped";
    } else {
      try {
        s.office = std::make_unique<OfficeProcess>();
#ifdef LORVANE_CALC_OXT
        // The Calc extension goes into the suite's profile, for the macros that call the library.
        s.office->add_extension(LORVANE_CALC_OXT);
#endif
        s.office->start();
      } catch (const AutomationError& e) {
        s.why = std::string("the office did not start: ") + e.what();
        s.office.reset();
      }
    }
  }
  why = s.why;
  return s.office.get();
}

}  // namespace lorvane::livehost::testing
