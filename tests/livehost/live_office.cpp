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
  // Destroyed at exit, which stops the office.
  static SuiteOffice s;
  return s;
}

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
