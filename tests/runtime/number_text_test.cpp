/*
 * Exercises two readers of numbers that differ in tolerance. leading_number uses as much of the
 * start of the text as forms a number, gives 0 when there is none and raises only on overflow.
 * is_numeric judges the whole value and answers false even for text that overflows.
 */
#include <gtest/gtest.h>

#include "lorvane/array.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::runtime {
namespace {

// Blanks, tabs and line feeds are skipped even between digits, and an exponent counts only if
// digits follow, so "1e+" is 1. Hex and octal values that fit 16 bits are read as signed 16-bit
// numbers: "&HFFFF" is -1, while "&H10000" needs more bits and is 65536. A sign before "&" stops
// the reading at 0.
TEST(LeadingNumberTest, ReadsTheNumberAtTheStartOfTheText) {
  struct Case {
    const char16_t* text;
    double value;
  } cases[] = {
      {u"", 0},
      {u"abc", 0},
      {u"12abc", 12},
      {u"  1 2 3", 123},
      {u"\t1\n2", 12},
      {u"-  5", -5},
      {u"+5", 5},
      {u"--1", 0},
      {u"-", 0},
      {u".5", 0.5},
      {u"1.", 1},
      {u"1.2.3", 1.2},
      {u"1,000", 1},
      {u"$5", 0},
      {u"1e3", 1000},
      {u"1E-2", 0.01},
      {u"1d2", 100},
      {u"1 e 2", 100},
      {u"1e", 1},
      {u"1e+", 1},
      {u"2e3.5", 2000},
      {u"e5", 0},
      {u"1e-400", 0},
      {u"&H1F", 31},
      {u"&h1f", 31},
      {u"&HFFFF", -1},
      {u"&H8000", -32768},
      {u"&H7FFF", 32767},
      {u"&H10000", 65536},
      {u"&HFFFF&", 65535},  // the Long suffix keeps the value 32-bit
      {u"&HFFFFFFFF&", -1},
      {u"&HFFFFFFFF", -1},
      {u"&H80000000", -2147483648.0},
      {u"&H1G", 1},
      {u"&H", 0},
      {u"& H10", 16},
      {u"&O777", 511},
      {u"&O177777", -1},
      {u"&O8", 0},
      {u"&X1", 0},
      {u"-&H10", 0},
      {u"1\r2", 1},  // carriage return is not one of the ignored blanks
  };
  for (const auto& c : cases) {
    // The comparison is exact, so fractions such as 0.01 must come out as the nearest double, not
    // merely close to it.
    EXPECT_EQ(leading_number(c.text), c.value) << utf8(c.text);
  }
}

TEST(LeadingNumberTest, OverflowsBeyondTheRanges) {
  EXPECT_AUTOMATION_ERROR(leading_number(u"1e400"), 6);
  // Radix numbers may use 32 bits; both this one and the eleven octal sevens below need 33.
  EXPECT_AUTOMATION_ERROR(leading_number(u"&H100000000"), 6);
  EXPECT_AUTOMATION_ERROR(leading_number(u"&O77777777777"), 6);
  // Leading zeros add no magnitude, so even 5000 of them neither overflow nor push the 7 out of
  // reach.
  EXPECT_EQ(leading_number(String(5000, u'0') + u"7"), 7.0);
}

// Among the values that are not text, Empty counts as a number but a Date does not. Text may have
// blanks around it but not inside, so "1 000" is refused here although leading_number skips such
// blanks.
TEST(IsNumericTest, FollowsTheRuntimeUnderLocale1033) {
  struct Case {
    Variant value;
    bool numeric;
  } cases[] = {
      {Variant(), true},
      {Variant(true), true},
      {Variant(1), true},
      {Variant(1.5), true},
      {Variant(Currency{1}), true},
      {Variant(Decimal{}), true},
      {Variant(uint8_t{1}), true},
      {Variant(Date{1}), false},
      {Variant::null(), false},
      {Variant::missing(), false},
      {Variant(Array::vector(VarType::Long, 0, 0)), false},
      {Variant::nothing(), false},
      {Variant(u"12"), true},
      {Variant(u" 12 "), true},
      {Variant(u"-12"), true},
      {Variant(u"12-"), true},
      {Variant(u"(12)"), true},
      {Variant(u"1e3"), true},
      {Variant(u"1.5E-3"), true},
      {Variant(u"&H1F"), true},
      {Variant(u"&O17"), true},
      {Variant(u"$1,000"), true},
      {Variant(u"1,000.25"), true},
      {Variant(u".5"), true},
      {Variant(u""), false},
      {Variant(u"   "), false},
      {Variant(u"abc"), false},
      {Variant(u"12abc"), false},
      {Variant(u"1/2"), false},
      {Variant(u"&H"), false},
      {Variant(u"&HFFFFFFFFF"), false},
      {Variant(u"1e400"), false},
      {Variant(u"."), false},
      {Variant(u"$"), false},
      {Variant(u"1e"), false},
      {Variant(u"1 000"), false},
      {Variant(u"+-1"), false},
      {Variant(u"١٢"), false},  // only ASCII digits count
  };
  for (const auto& c : cases) {
    // The text is read only from string values; the others are identified in the message by their
    // type name.
    EXPECT_EQ(is_numeric(c.value), c.numeric)
        << utf8(type_name(c.value)) << " " << (c.value.is_string() ? utf8(c.value.string()) : "");
  }
}

}  // namespace
}  // namespace lorvane::runtime
