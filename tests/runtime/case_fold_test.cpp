#include <gtest/gtest.h>

#include "runtime/convert.h"

namespace lorvane::runtime {
namespace {

TEST(CaseFoldTest, ComparesRussianAndEnglishTextsIgnoringCase) {
  EXPECT_TRUE(equal_ci(u"Итого", u"ИТОГО"));
  EXPECT_TRUE(equal_ci(u"Total", u"tOTAL"));
  EXPECT_TRUE(equal_ci(u"ёлка", u"ЁЛКА"));
  EXPECT_TRUE(equal_ci(u"Straße", u"STRASSE"));  // full folding: one letter may fold to two
  EXPECT_TRUE(equal_ci(u"", u""));
  EXPECT_FALSE(equal_ci(u"Итого", u"Итог"));
  EXPECT_FALSE(equal_ci(u"e", u"é"));
  EXPECT_FALSE(equal_ci(u"a", u"a "));
  // Letters outside ASCII that fold onto ASCII ones: the Kelvin sign and the long s.
  EXPECT_TRUE(equal_ci(u"\u212Aey", u"KEY"));
  EXPECT_TRUE(equal_ci(u"TRUE", u"true"));
  EXPECT_TRUE(equal_ci(u"mi\u017F", u"MIS"));
  EXPECT_FALSE(equal_ci(u"[a]", u"{A}"));  // neighbours of the letters are not letters
}

TEST(CaseFoldTest, MapsCaseWithTheRootLocaleRules) {
  EXPECT_EQ(fold_case(u"Straße ИТОГО"), u"strasse итого");
  EXPECT_EQ(to_upper(u"straße ёж"), u"STRASSE ЁЖ");
  EXPECT_EQ(to_lower(u"ПРИВЕТ World"), u"привет world");
  EXPECT_EQ(to_upper(u"i"), u"I");  // no Turkish dotted capital whatever the process locale
  EXPECT_EQ(to_lower(u""), u"");
  String long_text(1000, u'ß');
  EXPECT_EQ(to_upper(long_text), String(2000, u'S'));
}

}  // namespace
}  // namespace lorvane::runtime
