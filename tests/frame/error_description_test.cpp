/*
 * Pins down the exact text, number and source of the library's errors. The first two tests run
 * free functions over tables: one joins class, procedure, text and extra, the other also puts an
 * error code into the text. The third raises through ErrorConvention and reads back what arrives,
 * and the last switches the message language that localized() follows.
 */
#include "frame/error_description.h"

#include <gtest/gtest.h>

#include "message_language_guard.h"
#include "support/automation_matchers.h"

namespace lorvane::frame {
namespace {

TEST(ErrorDescription, ComposesClassProcedureTextAndExtra) {
  struct Case {
    StringView procedure, text, extra, expected;
  };
  const Case cases[] = {
      {u"SetValue", u"(12) Data value is not written.", u"",
       u"rm_utils.SetValue: (12) Data value is not written."},
      {u"", u"(2) Execution error.", u"", u"rm_utils: (2) Execution error."},
      {u"read", u"(#) Error reading cells.", u"host text",
       u"rm_utils.read: (#) Error reading cells.\r\n// host text"},
      {u"", u"t", u"x", u"rm_utils: t\r\n// x"},
      {u"p", u"", u"", u"rm_utils.p: "},
  };
  // The table lists the procedure first, but the call takes the text before it. Both are string
  // views, so swapped arguments would still compile.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorDescription(u"rm_utils", c.text, c.procedure, c.extra), c.expected) << utf8(c.expected);
}

TEST(ErrorDescription, NumberedReplacesEveryMarkIncludingThoseInTheExtra) {
  struct Case {
    int32_t number;
    StringView text, extra, expected;
  };
  const Case cases[] = {
      {kObjectErrorBase + 3, u"(#) Error reading cells.", u"", u"rm_utils.p: (3) Error reading cells."},
      {kObjectErrorBase + 3, u"(#) a (#) b", u"caught (#)", u"rm_utils.p: (3) a (3) b\r\n// caught (3)"},
      {kObjectErrorBase + 1, u"no mark", u"", u"rm_utils.p: no mark"},
      {kObjectErrorBase + 7, u"((#)#)", u"", u"rm_utils.p: ((7)#)"},  // no rescan of what was put in
      {kObjectErrorBase + 2, u"(#(#)", u"", u"rm_utils.p: (#(2)"},
      {kObjectErrorBase + 2, u"(X) case-sensitive (#)", u"", u"rm_utils.p: (X) case-sensitive (2)"},
      {1004, u"(#) host", u"", u"rm_utils.p: (2147222508) host"},  // the difference, whatever its size
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberedErrorDescription(u"rm_utils", c.number, c.text, u"p", c.extra), c.expected)
        << utf8(c.expected);
  // The last argument is the base subtracted from the number: 107 - 100 = 7. Calls that omit it
  // subtract kObjectErrorBase, so kObjectErrorBase + 3 prints as 3.
  EXPECT_EQ(NumberedErrorDescription(u"c", 107, u"(#) x", u"p", u"", 100), u"c.p: (7) x");
}

TEST(ErrorConvention, RaisesWithTheClassAsSource) {
  ErrorConvention rm(u"RangeIterator");
  try {
    rm.raise(kObjectErrorBase + 1, u"(#) Bad table.", u"init", u"(#) inner");
    // Without this, a raise that returned normally would skip the catch block and the test would
    // pass with nothing checked.
    FAIL() << "nothing raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kObjectErrorBase + 1);
    EXPECT_EQ(e.source(), u"RangeIterator");
    EXPECT_EQ(e.description(), u"RangeIterator.init: (1) Bad table.\r\n// (1) inner");
    EXPECT_TRUE(rm.is_own(e));
    EXPECT_FALSE(ErrorConvention(u"rm_utils").is_own(e));
  }
}

TEST(ErrorConvention, LocalizedFollowsTheMessageLanguage) {
  // Saves the shared configuration's mode and fixed identifier and restores them when the test
  // ends, also after a failed check.
  testing::MessageLanguageGuard language;
  language.russian();
  EXPECT_EQ(localized(u"да", u"yes"), u"да");
  language.english();
  EXPECT_EQ(localized(u"да", u"yes"), u"yes");
  language.use(1031);  // unsupported: English
  EXPECT_EQ(localized(u"да", u"yes"), u"yes");
}

}  // namespace
}  // namespace lorvane::frame
