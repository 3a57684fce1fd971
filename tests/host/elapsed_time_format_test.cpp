// Elapsed-time formats ([h]:mm:ss and the like), which files from the application carry for durations.
#include <gtest/gtest.h>

#include "host/number_format/number_format.h"
#include "runtime/convert.h"

namespace lorvane::host::testing {
namespace {

TEST(NumberFormat, ElapsedTimeCountsFromSerialZero) {
  struct Case {
    double value;
    const char16_t* format;
    const char16_t* shown;
  } cases[] = {
      {45352.5, u"[h]:mm:ss", u"1088460:00:00"},
      {45352.5, u"[h]:mm:ss;@", u"1088460:00:00"},
      {1.5 + 61.0 / 1440, u"[h]:mm", u"37:01"},
      {0.25, u"[hh]:mm", u"06:00"},
      {0.0421875, u"[mm]:ss", u"60:45"},
      {0.0421875, u"[m]:ss", u"60:45"},
      {0.5 / 1440, u"[ss]", u"30"},
      {2.75, u"[H]", u"66"},
      {0.75, u"[Red]h:mm", u"18:00"},  // a colour is no elapsed unit
  };
  for (const auto& c : cases) EXPECT_EQ(display_text(Variant(c.value), c.format), c.shown) << utf8(c.format);
}

}  // namespace
}  // namespace lorvane::host::testing
