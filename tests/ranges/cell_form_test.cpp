// worksheet_preformat: the cell form of every kind of value.
#include <gtest/gtest.h>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "ranges/cell_form.h"
#include "support/automation_matchers.h"
#include "support/host_double.h"

namespace lorvane::ranges {
namespace {

// worksheet_preformat changes its argument in place; taking x by value leaves the caller's variant
// as it was, so a test can compare the two.
Variant preformatted(Variant x) {
  worksheet_preformat(x);
  return x;
}

// A result that is no string turns into a marker text, so the comparison fails readably.
String text(const Variant& v) {
  return v.is_string() ? v.string() : u"<not a text>";
}

TEST(CellForm, TextsThatWouldBeInterpretedGetAnApostrophe) {
  // The first character matters, not its presence elsewhere: "-abc" gets an apostrophe and "a-b"
  // does not. A text that already starts with an apostrophe gets a second one.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"123", u"'123"},   {u"1e5", u"'1e5"},         {u"abc", u"abc"},
      {u"-abc", u"'-abc"}, {u"]x", u"']x"},           {u"", u""},
      {u"=A1", u"'=A1"},   {u"'quoted", u"''quoted"}, {u"6/11/2008", u"'6/11/2008"},
      {u"a-b", u"a-b"},    {u"Итог", u"Итог"},        {u"_x", u"'_x"},
      {u"?q", u"'?q"},     {u" 12", u"' 12"},         {u"x1", u"x1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text(preformatted(Variant(String(in)))), out) << utf8(in);
}

TEST(CellForm, LeadingCharacterClassHasExactlyItsThirtyTwoMembers) {
  int members = 0;
  // Counts over printable ASCII, space included. A count of 32 together with the 32 characters
  // checked below leaves no room for another member, so the space is not one, although " 12" does
  // get an apostrophe.
  for (char16_t c = 0x20; c < 0x7f; ++c) members += is_leading_special(c);
  EXPECT_EQ(members, 32);
  for (char16_t c : StringView(u"-+/=<>(){}[]\"'.,!:;_|\\~`@#$%^&?*"))
    EXPECT_TRUE(is_leading_special(c)) << char(c);
}

TEST(CellForm, NumbersAndOtherPlainValuesStayAsTheyAre) {
  const Variant values[] = {Variant(),     Variant(int16_t(4)), Variant(int32_t(42)),
                            Variant(1.5f), Variant(2.25),       Variant(Currency{12345}),
                            Variant(true), Variant(uint8_t(7))};
  for (const Variant& v : values) EXPECT_TRUE(same(preformatted(v), v)) << v.var_type_code();
}

TEST(CellForm, NullDatesAndErrorValuesBecomeTexts) {
  EXPECT_EQ(text(preformatted(Variant::null())), u"null");
  EXPECT_EQ(text(preformatted(Variant(Date{39610}))), u"2008-06-11");
  EXPECT_EQ(text(preformatted(Variant(Date{39610 + (14 * 60 + 5) / 1440.0}))), u"2008-06-11 14:05:00");
  EXPECT_EQ(text(preformatted(Variant(Date{0}))), u"1899-12-30");
  // The whole part picks the day, here one before 1899-12-30, and the fraction counts forward from
  // its midnight: 0.25 of a day is 06:00.
  EXPECT_EQ(text(preformatted(Variant(Date{-1.25}))), u"1899-12-29 06:00:00");
  // Less than a hundredth of a second before midnight. Rounding up would leave the last supported
  // day, so the time stops at 23:59:59.
  EXPECT_EQ(text(preformatted(Variant(Date{2958465.9999999}))), u"9999-12-31 23:59:59");
  // Here rounding up is possible and carries into the next day. The time part is still written
  // because the value has a fraction.
  EXPECT_EQ(text(preformatted(Variant(Date{1.99999999}))), u"1900-01-01 00:00:00");
  EXPECT_EQ(text(preformatted(Variant(ErrorValue{2042}))), u"Error 2042");
}

TEST(CellForm, DatesOutsideTheRuntimeRangeAreAnOverflow) {
  // The last valid day is 2958465, so 3000000 lies past it; error 6 is the runtime's overflow.
  EXPECT_AUTOMATION_ERROR(preformatted(Variant(Date{3e6})), 6);
  EXPECT_AUTOMATION_ERROR(preformatted(Variant(Date{-1e9})), 6);
}

TEST(CellForm, ObjectsAndArraysBecomeMarkers) {
  auto log = std::make_shared<testing::HostLog>();
  Variant range(static_cast<Object*>(make_object<testing::RecordingRange>(log).get()));
  EXPECT_EQ(text(preformatted(range)), u"'?object Range");
  EXPECT_EQ(text(preformatted(Variant::nothing())), u"'?object Nothing");
  EXPECT_EQ(text(preformatted(Variant(Array::of({1, 2})))), u"'?array Variant()");
  EXPECT_EQ(text(preformatted(Variant(Array::vector(VarType::String, 0, 1)))), u"'?array String()");
}

TEST(CellForm, LateBoundCallReplacesTheCallersVariable) {
  Variant rm(create_object(u"lorvane_1_1.rm_utils").get());
  Variant x(String(u"007"));
  // The result comes back through the argument list: x itself holds the new text after the call.
  call(rm, u"worksheet_preformat", {x});
  EXPECT_EQ(text(x), u"'007");
}

}  // namespace
}  // namespace lorvane::ranges
