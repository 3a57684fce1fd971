/*
 * Pins down how values turn into text and which type names and codes they report. Tables of values
 * are run through to_text, type_name and var_type, and values that have no text form must raise a
 * specific error number instead. The expected strings are exact, so a change in rounding, exponent
 * form or date layout shows up as a failing row.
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

// An object with a name but no usable member: whatever is invoked on it raises 438. Converting it
// to text therefore has to surface that error, while type_name still works.
class Widget : public Object {
 public:
  String type_name() const override { return u"Widget"; }
  void invoke(StringView, InvokeKind, Arguments&, Variant&) override { throw AutomationError(438, u"", u""); }
};

struct TextCase {
  Variant value;
  const char* text;
};

TEST(ToTextTest, PrintsEveryScalarTypeAsTheRuntimeDoes) {
  // Some rows need their units. Currency holds ten-thousandths, so 15000 prints as 1.5. Decimal
  // lists scale, sign, high part and low part, so {3, true, 0, 12500} is -12500 / 1000 = -12.5. In
  // a negative Date the whole part counts days back but the fraction still runs forward from
  // midnight: -1.25 is one day before 12/30/1899, at 6:00 AM, and -0.5 is simply noon on day 0.
  const TextCase cases[] = {
      {Variant(), ""},
      {Variant(int16_t{-32768}), "-32768"},
      {Variant(int32_t{2147483647}), "2147483647"},
      {Variant(uint8_t{255}), "255"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(u"as is"), "as is"},
      // Double: 15 significant digits, E notation from 1E+15 up and below 0.0001.
      {Variant(0.0), "0"},
      {Variant(-0.0), "0"},
      {Variant(1.0), "1"},
      {Variant(-2.5), "-2.5"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(1.0 / 3.0), "0.333333333333333"},
      {Variant(2.0 / 3.0), "0.666666666666667"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(999999999999999.0), "999999999999999"},
      {Variant(1e15), "1E+15"},
      {Variant(1234567890123456.0), "1.23456789012346E+15"},
      {Variant(1e100), "1E+100"},
      {Variant(-1.5e300), "-1.5E+300"},
      {Variant(0.0001), "0.0001"},
      {Variant(0.00012345), "0.00012345"},
      {Variant(0.00001), "1E-05"},
      {Variant(1.5e-7), "1.5E-07"},
      {Variant(5e-324), "4.94065645841247E-324"},
      // Single: 7 significant digits.
      {Variant(1.5f), "1.5"},
      {Variant(0.1f), "0.1"},
      {Variant(1234567.0f), "1234567"},
      {Variant(12345678.0f), "1.234568E+07"},
      {Variant(3.4028235e38f), "3.402823E+38"},
      // Currency: up to four decimals.
      {Variant(Currency{15000}), "1.5"},
      {Variant(Currency{20000}), "2"},
      {Variant(Currency{1}), "0.0001"},
      {Variant(Currency{-12345}), "-1.2345"},
      {Variant(Currency{std::numeric_limits<int64_t>::max()}), "922337203685477.5807"},
      {Variant(Currency{std::numeric_limits<int64_t>::min()}), "-922337203685477.5808"},
      // Decimal: exact.
      {Variant(Decimal{3, true, 0, 12500}), "-12.5"},
      {Variant(Decimal{0, false, 0xFFFFFFFFu, ~uint64_t{0}}), "79228162514264337593543950335"},
      {Variant(Decimal{28, false, 0, 1}), "0.0000000000000000000000000001"},
      {Variant(Decimal{2, true, 0, 0}), "0"},
      // Date: date only for whole serials, time only within day 0, both otherwise.
      {Variant(Date{0}), "12:00:00 AM"},
      {Variant(Date{0.5}), "12:00:00 PM"},
      {Variant(Date{0.75}), "6:00:00 PM"},
      {Variant(Date{1}), "12/31/1899"},
      {Variant(Date{45000}), "3/15/2023"},
      {Variant(Date{45000.25}), "3/15/2023 6:00:00 AM"},
      {Variant(Date{-1.25}), "12/29/1899 6:00:00 AM"},
      {Variant(Date{-0.5}), "12:00:00 PM"},
      {Variant(Date{2958465}), "12/31/9999"},
      {Variant(Date{-657434}), "1/1/0100"},
      {Variant(Date{36952.99999999}), "3/3/2001"},  // 3/2/2001 23:59:59.999 rounds to the next midnight
      {Variant(Date{60.0}), "2/28/1900"},
      {Variant(Date{61.0}), "3/1/1900"},
  };
  for (const auto& c : cases) {
    // The type code is added because the compared strings alone don't say which kind of value
    // produced them.
    EXPECT_EQ(utf8(to_text(c.value)), c.text) << "type " << int(c.value.var_type_code());
  }
}

TEST(ToTextTest, RefusesValuesWithoutATextForm) {
  // Null has its own error, 94, whereas error values, the missing marker and arrays are plain type
  // mismatches, 13.
  EXPECT_AUTOMATION_ERROR_TEXT(to_text(Variant::null()), 94, u"Invalid use of Null");
  EXPECT_AUTOMATION_ERROR(to_text(Variant(ErrorValue{2042})), 13);
  EXPECT_AUTOMATION_ERROR(to_text(Variant::missing()), 13);
  EXPECT_AUTOMATION_ERROR(to_text(Variant(Array::vector(VarType::Variant, 0, 1))), 13);
  // Nothing has no object to ask, hence 91; a live object is asked and its own 438 comes through.
  EXPECT_AUTOMATION_ERROR(to_text(Variant::nothing()), 91);
  auto w = make_object<Widget>();
  EXPECT_AUTOMATION_ERROR(to_text(Variant(w.get())), 438);
  // The last serial with a text form in the table above is 2958465, 12/31/9999; 1e9 lies far
  // beyond it and overflows.
  EXPECT_AUTOMATION_ERROR(to_text(Variant(Date{1e9})), 6);
}

// An array's code is 8192 plus that of its element type: 8200 is 8192 + 8 for String, 8204 is 8192
// + 12 for Variant. A default-constructed Array counts as a Variant array. Nothing keeps the
// object code 9 although its name differs, and a missing argument reports as Error.
TEST(TypeNameTest, GivesTheRuntimeWordsAndCodes) {
  auto w = make_object<Widget>();
  struct Case {
    Variant value;
    const char* name;
    int code;
  } cases[] = {
      {Variant(), "Empty", 0},
      {Variant::null(), "Null", 1},
      {Variant(int16_t{1}), "Integer", 2},
      {Variant(1), "Long", 3},
      {Variant(1.0f), "Single", 4},
      {Variant(1.0), "Double", 5},
      {Variant(Currency{1}), "Currency", 6},
      {Variant(Date{1}), "Date", 7},
      {Variant(u"x"), "String", 8},
      {Variant(w.get()), "Widget", 9},
      {Variant::nothing(), "Nothing", 9},
      {Variant::missing(), "Error", 10},
      {Variant(true), "Boolean", 11},
      {Variant(Decimal{}), "Decimal", 14},
      {Variant(uint8_t{1}), "Byte", 17},
      {Variant(Array::vector(VarType::Variant, 0, 2)), "Variant()", 8204},
      {Variant(Array::vector(VarType::String, 1, 2)), "String()", 8200},
      {Variant(Array::matrix(VarType::Double, 1, 2, 1, 2)), "Double()", 8197},
      {Variant(Array()), "Variant()", 8204},
      {Variant(Array(VarType::Object)), "Object()", 8201},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8(type_name(c.value)), c.name);
    EXPECT_EQ(var_type(c.value), c.code) << c.name;
  }
}

}  // namespace
}  // namespace lorvane::runtime
