#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/conf_lorvane.h"
#include "server/install.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The suites expect English messages whatever the machine's locale or stored settings say; tests of the
  // language configuration set up their own sources on threads of their own.
  unsetenv("KORVO_LANGID");
  setenv("LORVANE_REGISTRY", "/nonexistent/lorvane-test-registry.reg", 1);
  lorvane::server::install();
  lorvane::frame::conf_lorvane::shared_instance().LMFixed_LangID_set(1033).LangMode_set(1);
  return RUN_ALL_TESTS();
}
