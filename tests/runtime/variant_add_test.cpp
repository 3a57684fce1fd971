/*
 * Checks the addition of two Variants: which type the sum takes, what it prints as, and which
 * combinations raise an error. The result type depends on both operand types and, where the sum
 * does not fit, on the value as well. The first test walks a table of operand pairs, the second
 * covers Null and the failing cases, and the last looks at Decimal sums whose scales differ.
 */
#include <gtest/gtest.h>

#include <limits>

#include "lorvane/array.h"
#include "lorvane/object.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::runtime {
namespace {

struct AddCase {
  Variant a;
  Variant b;
  VarType type;
  // A null pointer means that the type is checked and the text is not.
  const char* text;
};

TEST(VariantAddTest, PromotesTypesAsTheRuntimeDoes) {
  // A sum that does not fit moves to a wider type: 200 + 55 stays a Byte at 255, 200 + 56 becomes
  // the Integer 256. True counts as -1, so True + True is -2. Two strings are joined, but a string
  // next to a number is parsed, so "1" + "2" gives "12" while " 1.5 " + 1 gives 2.5. Empty takes
  // on the other operand's type. One day past 12/31/9999 is no longer a Date and comes back as the
  // Double 2958466.
  const AddCase cases[] = {
      {Variant(int16_t{1}), Variant(int16_t{2}), VarType::Integer, "3"},
      {Variant(int16_t{32767}), Variant(int16_t{1}), VarType::Long, "32768"},
      {Variant(int16_t{-32768}), Variant(int16_t{-1}), VarType::Long, "-32769"},
      {Variant(1), Variant(2), VarType::Long, "3"},
      {Variant(2147483647), Variant(1), VarType::Double, "2147483648"},
      {Variant(int16_t{1}), Variant(1), VarType::Long, "2"},
      {Variant(uint8_t{200}), Variant(uint8_t{55}), VarType::Byte, "255"},
      {Variant(uint8_t{200}), Variant(uint8_t{56}), VarType::Integer, "256"},
      {Variant(uint8_t{1}), Variant(int16_t{1}), VarType::Integer, "2"},
      {Variant(true), Variant(true), VarType::Integer, "-2"},
      {Variant(true), Variant(uint8_t{1}), VarType::Integer, "0"},
      {Variant(true), Variant(5), VarType::Long, "4"},
      {Variant(1.5f), Variant(int16_t{1}), VarType::Single, "2.5"},
      {Variant(1.5f), Variant(1), VarType::Double, "2.5"},
      {Variant(3e38f), Variant(3e38f), VarType::Double, nullptr},  // beyond the Single range
      {Variant(1.5), Variant(1.5f), VarType::Double, "3"},
      {Variant(0.1), Variant(0.2), VarType::Double, "0.3"},
      {Variant(Currency{15000}), Variant(1), VarType::Currency, "2.5"},
      {Variant(Currency{15000}), Variant(0.25), VarType::Currency, "1.75"},
      {Variant(Decimal{1, false, 0, 15}), Variant(Currency{10000}), VarType::Decimal, "2.5"},
      {Variant(Decimal{1, false, 0, 1}), Variant(0.2), VarType::Decimal, "0.3"},
      {Variant(Date{45000}), Variant(1), VarType::Date, "3/16/2023"},
      {Variant(0.5), Variant(Date{45000}), VarType::Date, "3/15/2023 12:00:00 PM"},
      {Variant(Date{1}), Variant(Date{2}), VarType::Date, "1/2/1900"},
      {Variant(Date{2958465}), Variant(1), VarType::Double, "2958466"},
      {Variant(u"ab"), Variant(u"cd"), VarType::String, "abcd"},
      {Variant(u"1"), Variant(u"2"), VarType::String, "12"},
      {Variant(u" 1.5 "), Variant(1), VarType::Double, "2.5"},
      {Variant(int16_t{1}), Variant(u"&H10"), VarType::Double, "17"},
      {Variant(u"1"), Variant(true), VarType::Double, "0"},
      {Variant(u"2"), Variant(Currency{10000}), VarType::Currency, "3"},
      {Variant(u"1"), Variant(Date{1}), VarType::Date, "1/1/1900"},
      {Variant(), Variant(), VarType::Integer, "0"},
      {Variant(), Variant(uint8_t{7}), VarType::Byte, "7"},
      {Variant(u"x"), Variant(), VarType::String, "x"},
      {Variant(), Variant(true), VarType::Boolean, "True"},
      {Variant(), Variant(Date{1}), VarType::Date, "12/31/1899"},
  };
  for (const auto& c : cases) {
    Variant r = add(c.a, c.b);
    SCOPED_TRACE(utf8(type_name(c.a)) + " + " + utf8(type_name(c.b)));
    // The expected name comes from a neutral value of the expected type, so a failure prints two
    // type names rather than enum numbers.
    EXPECT_EQ(utf8(type_name(r)), utf8(type_name(Variant(neutral_value(c.type)))));
    if (c.text) {
      EXPECT_EQ(utf8(to_text(r)), c.text);
    }
  }
}

// Null wins over numbers, strings and Empty without raising anything. An error value or an array
// is a mismatch, and Nothing raises 91.
TEST(VariantAddTest, NullPropagatesAndMismatchesRaise) {
  EXPECT_TRUE(add(Variant::null(), Variant(1)).is_null());
  EXPECT_TRUE(add(Variant(u"x"), Variant::null()).is_null());
  EXPECT_TRUE(add(Variant(), Variant::null()).is_null());
  EXPECT_AUTOMATION_ERROR(add(Variant(u"abc"), Variant(1)), 13);
  EXPECT_AUTOMATION_ERROR(add(Variant(1), Variant(u"")), 13);
  EXPECT_AUTOMATION_ERROR(add(Variant(ErrorValue{2042}), Variant(1)), 13);
  EXPECT_AUTOMATION_ERROR(add(Variant::missing(), Variant()), 13);
  EXPECT_AUTOMATION_ERROR(add(Variant(Array::vector(VarType::Variant, 0, 0)), Variant(1)), 13);
  EXPECT_AUTOMATION_ERROR(add(Variant::nothing(), Variant(1)), 91);
  // Double, Currency and Decimal have no wider type to move to here, so exceeding their range
  // raises Overflow.
  EXPECT_AUTOMATION_ERROR(add(Variant(std::numeric_limits<double>::max()), Variant(1e308)), 6);
  EXPECT_AUTOMATION_ERROR(add(Variant(Currency{std::numeric_limits<int64_t>::max()}), Variant(Currency{1})),
                          6);
  EXPECT_AUTOMATION_ERROR(add(Variant(Decimal{0, false, 0xFFFFFFFFu, ~uint64_t{0}}), Variant(1)), 6);
  // The text is out of range for a Double, so it fails while being parsed and counts as a
  // mismatch, 13, not an overflow.
  EXPECT_AUTOMATION_ERROR(add(Variant(u"1e400"), Variant(1)), 13);
}

TEST(VariantAddTest, AddsDecimalsExactlyAcrossScales) {
  // All 96 bits set at scale 0, the largest value a Decimal can hold.
  Decimal max{0, false, 0xFFFFFFFFu, ~uint64_t{0}};
  Decimal tiny{28, false, 0, 1};
  EXPECT_EQ(utf8(to_text(add(Variant(max), Variant(Decimal{0, true, 0, 1})))),
            "79228162514264337593543950334");
  // The sum cannot keep all 28 decimals next to 29 integer digits: the fine part is rounded away.
  EXPECT_EQ(utf8(to_text(add(Variant(max), Variant(tiny)))), "79228162514264337593543950335");
  // Scales 1 and 28 fit together here: 0.1 is brought to 28 decimals and no digit is lost.
  EXPECT_EQ(utf8(to_text(add(Variant(Decimal{1, false, 0, 1}), Variant(tiny)))),
            "0.1000000000000000000000000001");
  // 1.50 + -1.50 must print as a bare 0, without the decimals of its scale or a sign.
  EXPECT_EQ(utf8(to_text(add(Variant(Decimal{2, false, 0, 150}), Variant(Decimal{2, true, 0, 150})))), "0");
}

}  // namespace
}  // namespace lorvane::runtime
