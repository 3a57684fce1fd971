/*
 * Fixes how values of each kind convert to the scalar types, and which error number a refused
 * conversion raises: 6 for a value out of range, 13 for a type or text that does not convert, 94
 * for Null and 91 for Nothing. Ties round to the even neighbour throughout, and ranges are checked
 * after rounding. The closing tests apply the same conversions to typed slots and array elements,
 * then check the rounding helper directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lorvane/array.h"
#include "lorvane/object.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::runtime {
namespace {

// Zero can mark success because no error expected in the table has that number.
constexpr int kOk = 0;

struct LongCase {
  Variant value;
  int32_t expected;  // when error == kOk
  int error;
};

TEST(ToLongTest, RoundsHalfToEvenAndChecksTheRange) {
  // Currency counts ten-thousandths, so 25000 is the tie 2.5 and gives 2, while -35001 is just
  // past the tie and gives -4. Decimal starts with its scale and sign, so {1, true, 0, 35} is
  // -3.5. A Date converts through its serial number, but text that looks like a date is refused
  // with 13.
  const LongCase cases[] = {
      {Variant(2.5), 2, kOk},
      {Variant(3.5), 4, kOk},
      {Variant(-2.5), -2, kOk},
      {Variant(-3.5), -4, kOk},
      {Variant(2.4999999), 2, kOk},
      {Variant(0.5), 0, kOk},
      {Variant(1.5f), 2, kOk},
      {Variant(2147483647.4), 2147483647, kOk},
      {Variant(2147483647.5), 0, 6},
      {Variant(-2147483648.5), -2147483648, kOk},  // rounds to the even -2147483648
      {Variant(-2147483649.0), 0, 6},
      {Variant(1e300), 0, 6},
      {Variant(std::nan("")), 0, 6},
      {Variant(true), -1, kOk},
      {Variant(false), 0, kOk},
      {Variant(), 0, kOk},
      {Variant(uint8_t{200}), 200, kOk},
      {Variant(Currency{25000}), 2, kOk},
      {Variant(Currency{35000}), 4, kOk},
      {Variant(Currency{-25000}), -2, kOk},
      {Variant(Currency{-35001}), -4, kOk},
      {Variant(Currency{24999}), 2, kOk},
      {Variant(Decimal{1, false, 0, 25}), 2, kOk},
      {Variant(Decimal{1, true, 0, 35}), -4, kOk},
      {Variant(Date{45000.75}), 45001, kOk},
      {Variant(u"12"), 12, kOk},
      {Variant(u" -4.5 "), -4, kOk},
      {Variant(u"1e3"), 1000, kOk},
      {Variant(u"1,000"), 1000, kOk},
      {Variant(u"$12"), 12, kOk},
      {Variant(u"(7)"), -7, kOk},
      {Variant(u"7-"), -7, kOk},
      {Variant(u"&HFF"), 255, kOk},
      {Variant(u"&HFFFF"), -1, kOk},
      {Variant(u"&H10000"), 65536, kOk},
      {Variant(u"&HFFFFFFFF"), -1, kOk},
      {Variant(u"&O17"), 15, kOk},
      {Variant(u"&H1FFFFFFFF"), 0, 6},
      {Variant(u"3000000000"), 0, 6},
      {Variant(u""), 0, 13},
      {Variant(u"abc"), 0, 13},
      {Variant(u"12abc"), 0, 13},
      {Variant(u"1/2/2020"), 0, 13},
      {Variant::null(), 0, 94},
      {Variant(ErrorValue{5}), 0, 13},
      {Variant::missing(), 0, 13},
      {Variant(Array::vector(VarType::Variant, 0, 0)), 0, 13},
      {Variant::nothing(), 0, 91},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8(type_name(c.value)) + " " + (c.value.is_string() ? utf8(c.value.string()) : ""));
    // Rows that expect an error carry a filler 0 in expected, so the value is compared only on
    // success.
    if (c.error == kOk) {
      EXPECT_EQ(to_long(c.value), c.expected);
    } else {
      EXPECT_AUTOMATION_ERROR(to_long(c.value), c.error);
    }
  }
}

TEST(ToIntegerTest, NarrowTypesOverflowAtTheirOwnLimits) {
  // Rounding comes before the range check: 32767.4 becomes 32767 and fits, 32767.5 goes to the
  // even 32768 and overflows, and -32768.5 goes to the even -32768 and fits.
  EXPECT_EQ(to_integer(Variant(32767.4)), 32767);
  EXPECT_AUTOMATION_ERROR(to_integer(Variant(32767.5)), 6);
  EXPECT_EQ(to_integer(Variant(-32768.5)), -32768);
  EXPECT_AUTOMATION_ERROR(to_integer(Variant(40000)), 6);
  // Four hex digits are read as a signed 16-bit number, so this is the lowest Integer; "&H10000"
  // is 65536 and too large.
  EXPECT_EQ(to_integer(Variant(u"&H8000")), -32768);
  EXPECT_AUTOMATION_ERROR(to_integer(Variant(u"&H10000")), 6);
  EXPECT_EQ(to_byte(Variant(255.4)), 255);
  // The tie goes to 0, which a Byte can hold, although the input is negative.
  EXPECT_EQ(to_byte(Variant(-0.5)), 0);
  EXPECT_AUTOMATION_ERROR(to_byte(Variant(255.5)), 6);
  EXPECT_AUTOMATION_ERROR(to_byte(Variant(-1)), 6);
  // True is -1 as a number, which lies below the range of a Byte.
  EXPECT_AUTOMATION_ERROR(to_byte(Variant(true)), 6);
  EXPECT_EQ(to_byte(Variant(u"12")), 12);
}

TEST(ToDoubleTest, ReadsNumbersTextsAndSerials) {
  EXPECT_EQ(to_double(Variant(u"1.5")), 1.5);
  EXPECT_EQ(to_double(Variant(u"  -1.5e2  ")), -150.0);
  EXPECT_EQ(to_double(Variant(u"1D2")), 100.0);
  EXPECT_EQ(to_double(Variant(u".5")), 0.5);
  EXPECT_EQ(to_double(Variant(u"5.")), 5.0);
  EXPECT_EQ(to_double(Variant(u"+$1,234.5")), 1234.5);
  EXPECT_EQ(to_double(Variant(u"0.1")), 0.1);
  // Underflow quietly gives 0, whereas the overflow of "1e400" below raises error 6.
  EXPECT_EQ(to_double(Variant(u"1e-400")), 0.0);
  EXPECT_EQ(to_double(Variant(Currency{12345})), 1.2345);
  EXPECT_EQ(to_double(Variant(Date{1.5})), 1.5);
  // Scale 2, negative, 150 units: -1.50.
  EXPECT_EQ(to_double(Variant(Decimal{2, true, 0, 150})), -1.5);
  EXPECT_EQ(to_double(Variant(true)), -1.0);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"1e400")), 6);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"1e")), 13);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"1.2.3")), 13);
  // Unlike leading_number, this conversion must use the whole text, so a blank between digits is
  // an error.
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"1 2")), 13);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"--1")), 13);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"(1")), 13);
  // Parentheses already make the number negative, so a second sign inside them is refused.
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"(-1)")), 13);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u",5")), 13);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"1.5,0")), 13);
  // Standard C parsers such as strtod accept these words, so they need to be refused explicitly if
  // one is used.
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"Infinity")), 13);
  EXPECT_AUTOMATION_ERROR(to_double(Variant(u"nan")), 13);
}

TEST(ToSingleTest, RoundsToSinglePrecisionAndOverflowsBeyondIt) {
  EXPECT_EQ(to_single(Variant(0.1)), 0.1f);
  EXPECT_EQ(to_single(Variant(u"3.5")), 3.5f);
  // The largest finite single is about 3.4e38, so a double that is in range for itself can still
  // overflow here.
  EXPECT_AUTOMATION_ERROR(to_single(Variant(1e39)), 6);
}

TEST(ToCurrencyTest, KeepsFourDecimalsRoundedHalfToEven) {
  EXPECT_EQ(to_currency(Variant(1.5)).scaled, 15000);
  // This is half of the smallest unit, and the tie goes to 0. Likewise 0.00025 is 2.5 units and
  // gives 2, while 0.00035 is 3.5 units and gives 4.
  EXPECT_EQ(to_currency(Variant(0.00005)).scaled, 0);
  EXPECT_EQ(to_currency(Variant(u"0.00025")).scaled, 2);
  EXPECT_EQ(to_currency(Variant(u"0.00035")).scaled, 4);
  // The limits have 19 digits, more than a double can hold exactly, so text has to reach Currency
  // without passing through one.
  EXPECT_EQ(to_currency(Variant(u"922337203685477.5807")).scaled, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(to_currency(Variant(u"-922337203685477.5808")).scaled, std::numeric_limits<int64_t>::min());
  EXPECT_AUTOMATION_ERROR(to_currency(Variant(u"922337203685477.5808")), 6);
  // Scaled by 10000 this is 1e19, above the 64-bit limit of about 9.22e18.
  EXPECT_AUTOMATION_ERROR(to_currency(Variant(1e15)), 6);
  EXPECT_EQ(to_currency(Variant(Decimal{5, false, 0, 123456})).scaled, 12346);  // 1.23456 -> 1.2346
  EXPECT_EQ(to_currency(Variant(int32_t{-3})).scaled, -30000);
  EXPECT_EQ(to_currency(Variant(u"&HFFFF")).scaled, -10000);
}

TEST(ToDecimalTest, ConvertsExactlyOrToTheSignificantDigitsOfFloatingPoint) {
  // Comparing the printed form shows the exact digits kept, which a comparison through double
  // would blur.
  auto text = [](const Variant& v) { return utf8(to_text(Variant(to_decimal(v)))); };
  EXPECT_EQ(text(Variant(0.1)), "0.1");  // not the binary expansion of 0.1
  // A double contributes 15 significant digits.
  EXPECT_EQ(text(Variant(1.0 / 3.0)), "0.333333333333333");
  // A float must be converted from its own few digits; widened to double first, it would show the
  // error of its binary form, 0.100000001490116.
  EXPECT_EQ(text(Variant(0.1f)), "0.1");
  EXPECT_EQ(text(Variant(1e20)), "100000000000000000000");
  // This is 2^96 - 1, the largest Decimal; one more, tested below, overflows.
  EXPECT_EQ(text(Variant(u"79228162514264337593543950335")), "79228162514264337593543950335");
  // Only 28 decimals are kept: this is 1.5 units of the last place and rounds to 2, and the 2.5
  // units on the next line round to 2 as well.
  EXPECT_EQ(text(Variant(u"-0.00000000000000000000000000015")), "-0.0000000000000000000000000002");
  EXPECT_EQ(text(Variant(u"0.00000000000000000000000000025")), "0.0000000000000000000000000002");
  EXPECT_EQ(text(Variant(u"1.2345678901234567890123456789")), "1.2345678901234567890123456789");
  // 30 significant digits: the last one is rounded away (half to even).
  EXPECT_EQ(text(Variant(u"12345678901234567890.1234567895")), "12345678901234567890.12345679");
  EXPECT_EQ(text(Variant(Currency{-12345})), "-1.2345");
  EXPECT_EQ(text(Variant(true)), "-1");
  // The minimum has no positive counterpart in its own type, so its magnitude cannot be taken by
  // plain negation; the same holds for the 64-bit Currency below.
  EXPECT_EQ(text(Variant(std::numeric_limits<int32_t>::min())), "-2147483648");
  EXPECT_EQ(text(Variant(Currency{std::numeric_limits<int64_t>::min()})), "-922337203685477.5808");
  EXPECT_AUTOMATION_ERROR(to_decimal(Variant(u"79228162514264337593543950336")), 6);
  EXPECT_AUTOMATION_ERROR(to_decimal(Variant(1e30)), 6);
  EXPECT_AUTOMATION_ERROR(to_decimal(Variant(u"x")), 13);
}

TEST(ToBooleanTest, AcceptsTrueFalseInAnyCaseAndNumbers) {
  EXPECT_TRUE(to_boolean(Variant(u"True")));
  EXPECT_TRUE(to_boolean(Variant(u"tRUE")));
  EXPECT_FALSE(to_boolean(Variant(u"FALSE")));
  EXPECT_TRUE(to_boolean(Variant(u"-1")));
  // The test is for non-zero without rounding first: to_long would turn 0.5 into 0, yet it is True
  // here.
  EXPECT_TRUE(to_boolean(Variant(u"0.5")));
  EXPECT_FALSE(to_boolean(Variant(u"0")));
  EXPECT_FALSE(to_boolean(Variant(u" 0.000 ")));
  EXPECT_FALSE(to_boolean(Variant(u"&H0")));
  EXPECT_FALSE(to_boolean(Variant(u"1e-400")));  // reads as 0
  EXPECT_AUTOMATION_ERROR(to_boolean(Variant(u"1e400")), 6);
  EXPECT_TRUE(to_boolean(Variant(2)));
  EXPECT_FALSE(to_boolean(Variant(0.0)));
  EXPECT_TRUE(to_boolean(Variant(Currency{1})));
  // One unit at scale 28 is the smallest non-zero Decimal and still counts as True.
  EXPECT_TRUE(to_boolean(Variant(Decimal{28, false, 0, 1})));
  EXPECT_FALSE(to_boolean(Variant()));
  EXPECT_AUTOMATION_ERROR(to_boolean(Variant(u"yes")), 13);
  EXPECT_AUTOMATION_ERROR(to_boolean(Variant(u"")), 13);
  EXPECT_AUTOMATION_ERROR(to_boolean(Variant::null()), 94);
}

TEST(CoerceTest, ConvertsToTheSlotTypeOrRaises) {
  Variant v = coerce(Variant(u"2.5"), VarType::Integer);
  EXPECT_TRUE(v.is(VarType::Integer));
  EXPECT_EQ(v.integer(), 2);
  EXPECT_EQ(coerce(Variant(2.5), VarType::String).string(), u"2.5");
  EXPECT_TRUE(coerce(Variant(1), VarType::Boolean).boolean());
  // The text is read month first: serial 43832 is 2 January 2020.
  EXPECT_EQ(coerce(Variant(u"1/2/2020"), VarType::Date).date().serial, 43832.0);
  EXPECT_EQ(coerce(Variant(3), VarType::Currency).currency().scaled, 30000);
  // A Variant slot takes the value as it is, so the Long stays a Long.
  EXPECT_TRUE(coerce(Variant(3), VarType::Variant).is(VarType::Long));
  // An Object slot accepts Nothing but no number, which raises 13 on the next line.
  EXPECT_TRUE(coerce(Variant::nothing(), VarType::Object).is_nothing());
  EXPECT_AUTOMATION_ERROR(coerce(Variant(1), VarType::Object), 13);
  EXPECT_AUTOMATION_ERROR(coerce(Variant(u"x"), VarType::Double), 13);
  EXPECT_AUTOMATION_ERROR(coerce(Variant(300), VarType::Byte), 6);
  EXPECT_AUTOMATION_ERROR(coerce(Variant::null(), VarType::String), 94);
}

TEST(CoerceTest, TypedArraysConvertWhatIsStored) {
  Array a = Array::vector(VarType::Long, 1, 2);
  // Elements have the declared type before anything is stored in them.
  EXPECT_TRUE(a(1).is(VarType::Long));
  a.put({1}, Variant(u" 41.5 "));
  // The text is trimmed and converted on the way in, and 41.5 goes to the even 42.
  EXPECT_EQ(a(1).long_value(), 42);
  EXPECT_AUTOMATION_ERROR(a.put({2}, Variant(u"forty")), 13);
  EXPECT_EQ(a(2).long_value(), 0);  // the failed store left the element alone
}

TEST(RoundHalfEvenTest, RoundsTiesToTheEvenNeighbour) {
  EXPECT_EQ(round_half_even(0.5), 0.0);
  EXPECT_EQ(round_half_even(1.5), 2.0);
  EXPECT_EQ(round_half_even(-1.5), -2.0);
  // The comparison treats 0.0 and -0.0 as equal, so the sign of the zero is not fixed here.
  EXPECT_EQ(round_half_even(-0.5), 0.0);
  EXPECT_EQ(round_half_even(2.6), 3.0);
  EXPECT_EQ(round_half_even(-2.6), -3.0);
  // At 2^52 + 1 a double has no room for a fraction. Adding 0.5 and taking the floor would give
  // the next even number, so such values must come back unchanged.
  EXPECT_EQ(round_half_even(4503599627370497.0), 4503599627370497.0);
}

}  // namespace
}  // namespace lorvane::runtime
