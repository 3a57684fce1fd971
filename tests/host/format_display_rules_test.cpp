// What a cell shows under number formats where the text depends on rules beyond the digit places:
// General among literals, text sections, the 15 digits a number has, month letters, fractions of a
// second, A/P markers, the day count before March 1900.
#include <gtest/gtest.h>

#include "host/number_format/number_format.h"
#include "runtime/convert.h"

namespace lorvane::host::testing {
namespace {

struct Case {
  Variant value;
  const char16_t* format;
  const char16_t* shown;
};

void expect_shown(const std::vector<Case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(utf8(display_text(c.value, c.format)), utf8(c.shown)) << utf8(c.format);
}

TEST(FormatDisplayRules, GeneralAmongLiteralsShowsTheNumber) {
  expect_shown({
      {Variant(5.0), u"General\" units\"", u"5 units"},
      {Variant(0.0), u"General\" units\"", u"0 units"},
      {Variant(60.5), u"\"x\"General", u"x60.5"},
      {Variant(-10.0), u"\"x\"General", u"-x10"},
      {Variant(-3.75), u"General;-General", u"-3.75"},
      {Variant(-3.75), u"General;(General)", u"(3.75)"},
      {Variant(2.0 / 3), u"\"n=\"General;\"m=\"General", u"n=0.666666667"},
      {Variant(1e20), u"general\" u\"", u"1E+20 u"},
  });
}

TEST(FormatDisplayRules, TextSectionsShowTextsAndNumbersShowInGeneral) {
  expect_shown({
      {Variant(u"abc"), u"\"pre\"@", u"preabc"},
      {Variant(u"abc"), u"@\" suf\"", u"abc suf"},
      {Variant(u"Hello"), u"0;-0;0;\"text \"@", u"text Hello"},
      {Variant(u"12"), u"0.0;;;\"t:\"@", u"t:12"},
      {Variant(u"abc"), u"0.00", u"abc"},
      {Variant(2.5), u"\"pre\"@", u"2.5"},
      {Variant(1.0 / 3), u"@\" suf\"", u"0.333333333"},
  });
}

TEST(FormatDisplayRules, NumbersShowFifteenSignificantDigitsThenZeros) {
  expect_shown({
      {Variant(123456789.987), u"0.0000000000", u"123456789.9870000000"},
      {Variant(-1234.5678), u"0.00000000000000000", u"-1234.56780000000000000"},
      {Variant(1.2345678901234568e18), u"0", u"1234567890123460000"},
      {Variant(1.2345678901234568e18), u"0%", u"123456789012346000000%"},
      {Variant(0.285), u"0.00", u"0.29"},
      {Variant(1.005), u"0.00", u"1.01"},
      {Variant(0.285), u"0.0E+0", u"2.9E-1"},
      {Variant(999.96), u"##0.0E+0", u"1.0E+3"},
      {Variant(0.999999), u"0E-00", u"1E00"},
      {Variant(0.0), u"#.##E+00", u"0.E+00"},
      {Variant(0.5), u"0", u"1"},
      {Variant(0.04), u"0", u"0"},
      {Variant(-0.4), u"0", u"0"},
      {Variant(1.2345678901234568e18), u"# ?/?", u"1234567890123460000    "},
      {Variant(1.2345678901234568e18), u"?/?", u"1234567890123460000/1"},
  });
}

TEST(FormatDisplayRules, DenormalNumbersShowAsZero) {
  expect_shown({
      {Variant(5e-324), u"General", u"0"},
      {Variant(5e-324), u"0.0E+0", u"0.0E+0"},
      {Variant(2.2250738585072014e-308), u"General", u"2.2251E-308"},
  });
}

TEST(FormatDisplayRules, DatesAndTimesFollowTheApplicationsCalendarAndRounding) {
  expect_shown({
      {Variant(45293.75), u"mmmmm", u"J"},
      {Variant(45293.75), u"mmmmm d", u"J 2"},
      {Variant(3.14159), u"hh:mm:ss.0", u"03:23:53.4"},
      {Variant(1.5 / 86400), u"hh:mm:ss.00", u"00:00:01.50"},
      {Variant(1.5 / 86400), u"mm:ss.0", u"00:01.5"},
      {Variant(1234.5678), u"ss.000", u"37.920"},
      {Variant(0.00049), u"[h]:mm:ss.0", u"0:00:42.3"},
      {Variant(0.99999999), u"h:mm:ss", u"0:00:00"},
      {Variant(0.3333), u"h:mm A/P", u"7:59 A"},
      {Variant(0.75), u"h:mm a/p", u"6:00 p"},
      {Variant(0.75), u"h:mm am/pm", u"6:00 pm"},
      {Variant(0.25), u"h AM/PM", u"6 AM"},
      {Variant(0.0), u"m/d/yyyy", u"1/0/1900"},
      {Variant(1.0), u"m/d/yyyy", u"1/1/1900"},
      {Variant(60.0), u"m/d/yyyy", u"2/29/1900"},
      {Variant(61.0), u"m/d/yyyy dddd", u"3/1/1900 Thursday"},
      {Variant(-1.0), u"m/d/yyyy", u"#####"},
      {Variant(-0.5), u"h:mm", u"#####"},
  });
}

}  // namespace
}  // namespace lorvane::host::testing
