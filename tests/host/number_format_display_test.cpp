// The text a cell shows under currency and locale tags, fractions and scaling commas: codes that
// workbooks opened from the application carry.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "host/number_format/number_format.h"
#include "runtime/convert.h"

namespace lorvane::host::testing {
namespace {

struct Case {
  double value;
  const char16_t* format;
  const char16_t* shown;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(utf8(display_text(Variant(c.value), c.format)), utf8(c.shown))
        << "value " << c.value << " format " << utf8(c.format);
}

TEST(NumberFormatDisplay, CurrencyAndLocaleTagsShowTheirSymbolInPlace) {
  expect_cases({
      {1234.5, u"[$€-407] #,##0.00", u"€ 1,234.50"},
      {1234.5, u"#,##0.00 [$€-407]", u"1,234.50 €"},
      {1234.5, u"[$$-409]#,##0", u"$1,235"},
      {1234.5, u"[$-409]#,##0.00", u"1,234.50"},  // a locale alone shows nothing
      {12, u"[$USD] 0.00", u"USD 12.00"},
      {-12, u"[$USD] 0.00", u"-USD 12.00"},  // the sign goes in front of the symbol
      {0, u"[$€-407] #,##0.00", u"€ 0.00"},
      {12, u"[$£-809]0.00\" net\"", u"£12.00 net"},
      // Sections: the negative section gets the number without its sign.
      {-1234.5, u"[$€-407] #,##0.00;[Red]-[$€-407] #,##0.00", u"-€ 1,234.50"},
      {1234.5, u"[$€-407] #,##0.00;[Red]-[$€-407] #,##0.00", u"€ 1,234.50"},
      // Colours and conditions show nothing.
      {12, u"[Red]0.0", u"12.0"},
      {12, u"[Color12]0.0", u"12.0"},
      {12, u"[<1000]0.0", u"12.0"},
      // In a date or time code too: locale tags show nothing, symbols show, elapsed time is unchanged.
      {45352.5, u"[$-409]mmmm d, yyyy", u"March 1, 2024"},
      {45352.5, u"[$-F400]h:mm", u"12:00"},
      {1.5, u"[$USD]\" \"[h]:mm", u"USD 36:00"},
  });
}

TEST(NumberFormatDisplay, FractionsWithBestDenominator) {
  expect_cases({
      {1.25, u"# ?/?", u"1 1/4"},
      {5.333, u"# ?/?", u"5 1/3"},
      {3.14159265, u"# ?/?", u"3 1/7"},
      {3.14159265, u"# ?\?/?\?", u"3 14/99"},
      {3.14159265, u"# ?\?\?/?\?\?", u"3  16/113"},
      {0.123, u"# ?\?\?/?\?\?", u" 100/813"},
      {0.5, u"# ?\?/?\?", u"  1/2 "},  // numerator right, denominator left in their places
      {-1.5, u"# ?/?", u"-1 1/2"},
      {0.5, u"0 ?/?", u"0 1/2"},  // "0" shows the zero whole part, "#" does not
      {1234.5, u"#,##0 ?/?", u"1,234 1/2"},
      {-0.5, u"# ?/?", u"- 1/2"},  // "#" shows no zero; the sign stays in front
      // A whole number drops the fraction and leaves a blank for each "?" place and the slash, so it
      // lines up with the fractions above it; a zero shows its digit even under "#".
      {5, u"# ?/?", u"5    "},
      {5, u"# ?\?/?\?", u"5      "},
      {0, u"# ?/?", u"0    "},
      // 0.9999 is nearer 1/1 than to any ninth: the fraction rounds up to the next whole number, which
      // then shows as a whole number (the fraction is zero), not as "0 1/1".
      {0.9999, u"# ?/?", u"1    "},
      {2.96, u"# ?/?", u"3    "},
      {-0.9999, u"# ?/?", u"-1    "},
      // A negative number that shows as zero has no sign.
      {-0.01, u"# ?/?", u"0    "},
      // Without a whole part the fraction is improper; a zero is "0/1".
      {1.75, u"?/?", u"7/4"},
      {-1.75, u"?/?", u"-7/4"},
      {3, u"?/?", u"3/1"},
      {0, u"?/?", u"0/1"},
      {12.5, u"\"about \"# ?/?\" kg\"", u"about 12 1/2 kg"},
  });
}

// The denominator found must be the best one: every denominator up to the bound is tried here.
TEST(NumberFormatDisplay, FractionIsTheClosestWithinTheDenominatorBound) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int n = 0; n < 3000; ++n) {
    const double x = n < 1000 ? unit(random) : std::floor(unit(random) * 1000) / 1000 + 1e-7 * (n % 3);
    long best_p = 0, best_q = 1;
    for (long q = 1; q <= 999; ++q) {
      const long p = std::lround(x * q);
      if (std::fabs(x - double(p) / q) < std::fabs(x - double(best_p) / best_q)) best_p = p, best_q = q;
    }
    const std::string text = utf8(display_text(Variant(x), u"?\?\?/?\?\?"));
    const size_t slash = text.find('/');
    ASSERT_NE(slash, std::string::npos) << text;
    EXPECT_EQ(std::stol(text.substr(0, slash)), best_p) << x << " " << text;
    EXPECT_EQ(std::stol(text.substr(slash + 1)), best_q) << x << " " << text;
  }
}

TEST(NumberFormatDisplay, FractionsWithFixedDenominator) {
  expect_cases({
      {1.5, u"# ?/4", u"1 2/4"},  // a fixed denominator is not reduced
      {1.3, u"# ?/4", u"1 1/4"},
      {1.375, u"# ?/4", u"1 2/4"},  // 1.5 quarters: halves round away from zero
      {0.9, u"# ?/4", u"1    "},    // 3.6 quarters round to the next whole number
      {2.3125, u"# ?\?/16", u"2  5/16"},
      {0.45, u"?/100", u"45/100"},
      {1.45, u"?/100", u"145/100"},
      {-0.45, u"?/100", u"-45/100"},
      {0, u"?/100", u"0/100"},
  });
}

TEST(NumberFormatDisplay, TrailingCommasScaleByThousands) {
  expect_cases({
      {1234567, u"#,##0,", u"1,235"},
      {1234567, u"#,##0", u"1,234,567"},
      {1234567, u"0.0,,", u"1.2"},
      {1234567, u"0.0,,\" M\"", u"1.2 M"},
      {-1234567, u"0.0,,\" M\"", u"-1.2 M"},
      {1234567, u"#,##0.0,\" K\"", u"1,234.6 K"},
      {499, u"#,##0,", u"0"},
      {500, u"#,##0,", u"1"},
      {-499, u"#,##0,", u"0"},  // rounds to zero: no sign
      {0, u"0.0,,", u"0.0"},
      {1234567, u"0,.00", u"1234.57"},  // a comma before the point ends the digits too
      {-2500000, u"0.0,,;(0.0,,)", u"(2.5)"},
      {12, u"0\",\"", u"12,"},  // a quoted comma is a literal, no scaling
  });
}

// Integer places fill right to left with the integer digits, the leftmost taking any beyond them; a
// place without a digit shows "0" for "0", a blank for "?" and nothing for "#", and a zero integer part
// has no digits. Literals between the places stay where they stand.
TEST(NumberFormatDisplay, IntegerPlacesTakeTheDigitsInPlace) {
  expect_cases({
      {5, u"000", u"005"},
      {12345, u"00000", u"12345"},
      {12345, u"000", u"12345"},
      {5551234567, u"(###) ###-####", u"(555) 123-4567"},
      {123456789, u"000-00-0000", u"123-45-6789"},
      {123, u"0 0 0", u"1 2 3"},
      {5, u"0 0 0", u"0 0 5"},
      {12345, u"00 00", u"123 45"},
      {12, u"0-0", u"1-2"},
      {12, u"0\\-0", u"1-2"},
      {1234, u"#-#", u"123-4"},
      {5, u"\"a\"0\"b\"0\"c\"", u"a0b5c"},
      {12, u"??0", u" 12"},
      {0, u"#", u""},
      {0.4, u"#", u""},
      {0, u"#,###", u""},
      {0, u"???", u"   "},
      {1234, u"0 ,000", u"1 ,234"},  // a comma after a literal is a literal
      {5, u",0", u",5"},
      {12.5, u"0.0 \"kg\"", u"12.5 kg"},
  });
}

// Fraction places take the rounded fraction's digits left to right; its trailing zeros show "0" under
// "0", a blank under "?" and nothing under "#". The point stays (the application shows "1." under
// "0.##"); without integer places the integer digits stand before it.
TEST(NumberFormatDisplay, FractionPlacesShowTrailingZerosAsTheirPadding) {
  expect_cases({
      {1.5, u"0.##", u"1.5"},
      {1, u"0.##", u"1."},
      {0, u"#.##", u"."},
      {0.5, u"#.00", u".50"},
      {0.5, u"0.00", u"0.50"},
      {0.05, u"#.#", u".1"},
      {1.25, u"0.0?", u"1.25"},
      {1.2, u"0.0?", u"1.2 "},
      {1.5, u"???.???", u"  1.5  "},
      {1.5, u".00", u"1.50"},
      {0.5, u".00", u".50"},
      {1.5, u"0.0.0", u"1.5.0"},  // a second point is a literal
      {1234.5, u"#,##0.0 \"x\" 0", u"1,234.5 x 0"},
      {1234.5, u"0.0,0", u"1234.50"},  // a comma among the fraction places does nothing
      {1234.5, u"#,##0.00_);(#,##0.00)", u"1,234.50 "},
  });
}

// A comma between places separates the integer digits in threes, padded zeros included; a blank padding
// leaves a blank for the separator, "#" nothing. Trailing commas scale.
TEST(NumberFormatDisplay, GroupingCountsPaddedPlaces) {
  expect_cases({
      {5, u"0,000", u"0,005"},
      {0, u"0,000", u"0,000"},
      {1234567, u"#,##0", u"1,234,567"},
      {1234567, u"0,0", u"1,234,567"},
      {5, u"#,##0,00", u"005"},
      {5, u"?,??0", u"    5"},
      {1234, u"?,???,??0", u"    1,234"},
      {5, u"#,?00", u" 05"},
      {1234567, u"0,000,", u"1,235"},
      {1234567, u"0\"x\",", u"1234567x,"},  // a comma after a quoted literal is a literal
  });
}

// The minus sign goes in front of the whole text, before the literals that lead it; a number that rounds
// to zero shows none.
TEST(NumberFormatDisplay, MinusSignGoesInFrontOfTheWholeText) {
  expect_cases({
      {-5, u"$0.00", u"-$5.00"},
      {-5, u"$#,##0.00", u"-$5.00"},
      {-5, u"\"x\"0", u"-x5"},
      {-5, u"-0", u"--5"},
      {-5, u"000", u"-005"},
      {-0.001, u"0.00", u"0.00"},
      {-0.4, u"#", u""},
      {-1234.5, u"(#,##0.00)", u"-(1,234.50)"},
      {-12345, u"\"x\"0.00E+00", u"-x1.23E+04"},
      {12345, u"0.00\"x\"E+00", u"1.23xE+04"},
      {-0.5, u"0%", u"-50%"},
  });
}

TEST(NumberFormatDisplay, ScientificCodesShowTheExponentTheirPlacesAsk) {
  expect_cases({
      // The exponent's places give its digits at the least; "E-" shows only a negative sign.
      {12345, u"0.0E+0", u"1.2E+4"},
      {12345, u"0.0E+00", u"1.2E+04"},
      {12345, u"0.0E+000", u"1.2E+004"},
      {0.00012345, u"0.0E-0", u"1.2E-4"},
      {12345, u"0.0E-0", u"1.2E4"},
      {0.00012345, u"0.00E+00", u"1.23E-04"},
      {1e100, u"0.0E+0", u"1.0E+100"},
      {1.5, u"0.0E+0", u"1.5E+0"},
      {0, u"0.0E+0", u"0.0E+0"},
      {-12345, u"0.0E+0", u"-1.2E+4"},
      {12345, u"0E+0", u"1E+4"},
      {12345, u"0.0e+0", u"1.2e+4"},
      // Several integer places: the exponent is a multiple of their count, the mantissa fills them.
      {12345, u"##0.0E+0", u"12.3E+3"},
      {123456, u"##0.0E+0", u"123.5E+3"},
      {1234, u"##0.0E+0", u"1.2E+3"},
      {0.0012345, u"##0.0E+0", u"1.2E-3"},
      {12345, u"00.00E+00", u"01.23E+04"},
      {12345, u"#0.0E+0", u"1.2E+4"},
      {12345, u"000.0E+0", u"012.3E+3"},
      {999.96, u"##0.0E+0", u"1.0E+3"},  // rounding carries into the next period
      {99999, u"##0.0E+0", u"100.0E+3"},
      {0.000999, u"##0.0E+0", u"999.0E-6"},  // the period of the number itself, not of its rounding
      {9.96, u"0.0E+0", u"1.0E+1"},
      {1e-300, u"0.00E+00", u"1.00E-300"},
  });
}

TEST(NumberFormatDisplay, ConditionsPickTheSection) {
  expect_cases({
      // One condition: the second section takes the rest.
      {999, u"[<1000]0;#,##0,\"K\"", u"999"},
      {1500, u"[<1000]0;#,##0,\"K\"", u"2K"},
      {-5, u"[<1000]0;#,##0,\"K\"", u"-5"},  // the first section shows the sign
      // Two conditions and the third section for the rest.
      {50, u"[Red][<=100]0;[Blue][>1000]0.0;0.00", u"50"},
      {5000, u"[Red][<=100]0;[Blue][>1000]0.0;0.00", u"5000.0"},
      {500, u"[Red][<=100]0;[Blue][>1000]0.0;0.00", u"500.00"},
      {1, u"[=1]\"one\";0", u"one"},
      {2, u"[=1]\"one\";0", u"2"},
      {0, u"[<>0]0.0;\"zero\"", u"zero"},
      {-2.5, u"[>=0]0.0;[<0]\"minus \"0.0", u"minus 2.5"},  // a later section shows no sign
      {-0.5, u"[<-1]0.0;0.00", u"0.50"},
      {-5, u"[>0]0;[>10]0.0;0.000", u"5.000"},
      {-5, u"[<-1]0.0;0", u"-5.0"},  // the first section keeps it
      // Only the second section has one: the first takes what it leaves.
      {7, u"0.0;[<0]\"neg\"", u"7.0"},
      {-7, u"0.0;[<0]\"neg\"", u"neg"},
      // A number that no section takes is shown by the first.
      {50, u"[<0]0;[>100]0", u"50"},
      // Brackets in quotes and unknown tags are no conditions.
      {3, u"\"[<0]\"0;0.0", u"[<0]3"},
      {-3, u"[<x]0;0.0", u"3.0"},
  });
}

TEST(NumberFormatDisplay, TextSectionNeverShowsANumber) {
  expect_cases({
      {-5, u"0.00;@", u"-5.00"},
      {0, u"0.00;-0.00;@", u"0.00"},
      {-5, u"0.00;(0.00);0;\"text: \"@", u"(5.00)"},
      {0, u"0.00;(0.00);\"nil\";@", u"nil"},
  });
  EXPECT_EQ(utf8(display_text(Variant(String(u"abc")), u"0.00;@")), "abc");
}

}  // namespace
}  // namespace lorvane::host::testing
