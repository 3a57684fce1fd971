/*
 * Checks the conversion between calendar dates and serial day numbers, and the reading of dates
 * from text. Expected values are built with serial_from_civil, so the first test pins that
 * function to literal numbers before the others lean on it. Each text then goes through
 * parse_date_text, is_date and to_date, which must agree on whether it is a date. A text that is
 * none raises 13 in to_date, and a number outside the calendar raises 6.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "runtime/convert.h"
#include "runtime/date_text.h"
#include "support/automation_matchers.h"

namespace lorvane::runtime {
namespace {

// The time defaults to midnight. Texts with only a time are expected on 30 December 1899, which is
// day 0, so their serial is just the fraction of the day.
double serial(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return serial_from_civil(CivilDateTime{y, m, d, hh, mm, ss});
}

// Texts without a year, such as 1/2 or Mar 5, take the current one, so their expected value has to
// be worked out at run time. tm_year counts from 1900.
int this_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

TEST(DateSerialTest, CountsDaysFrom30December1899) {
  EXPECT_EQ(serial(1899, 12, 30), 0.0);
  EXPECT_EQ(serial(1900, 1, 1), 2.0);
  EXPECT_EQ(serial(2023, 3, 15), 45000.0);
  // Before day 0 the time still adds to the size of the number: the day is -1 and six hours are
  // 0.25, which gives -1.25 and not -0.75.
  EXPECT_EQ(serial(1899, 12, 29, 6), -1.25);
  EXPECT_EQ(serial(100, 1, 1), -657434.0);
  EXPECT_EQ(serial(9999, 12, 31), 2958465.0);
  // The list holds both ends of the calendar, day 0 and times on either side of it, and each must
  // survive the round trip exactly.
  for (double s : {-657434.0, -1.25, 0.0, 0.5, 45000.75, 2958465.0}) {
    EXPECT_EQ(serial_from_civil(civil_from_serial(s)), s);
  }
  // One day past the last date, and below it one day before the first.
  EXPECT_AUTOMATION_ERROR(civil_from_serial(2958466.0), 6);
  EXPECT_AUTOMATION_ERROR(civil_from_serial(-657435.0), 6);
}

TEST(DateTextTest, RecognisesTheDateAndTimeFormsOfLocale1033) {
  const int y = this_year();
  // Two-digit years split between 29 and 30: 29 is read as 2029 and 30 as 1930. Where the day is
  // left out, as in 1/2020 or Jan 2020, the first of the month is meant.
  struct Case {
    const char16_t* text;
    double expected;
  } cases[] = {
      {u"1/2/2020", serial(2020, 1, 2)},
      {u"01/02/2020", serial(2020, 1, 2)},
      {u"1-2-2020", serial(2020, 1, 2)},
      {u"1.2.2020", serial(2020, 1, 2)},
      {u"13/1/2020", serial(2020, 1, 13)},  // impossible month first: read day first
      {u"2020-01-02", serial(2020, 1, 2)},
      {u"2020/1/2", serial(2020, 1, 2)},
      {u"1/2/20", serial(2020, 1, 2)},
      {u"1/2/29", serial(2029, 1, 2)},
      {u"1/2/30", serial(1930, 1, 2)},
      {u"1/2/99", serial(1999, 1, 2)},
      {u"2/29/2020", serial(2020, 2, 29)},
      {u"1/2", serial(y, 1, 2)},
      {u"1/2020", serial(2020, 1, 1)},
      {u"Jan 2, 2020", serial(2020, 1, 2)},
      {u"January 2 2020", serial(2020, 1, 2)},
      {u"2 January 2020", serial(2020, 1, 2)},
      {u"2-Jan-2020", serial(2020, 1, 2)},
      {u"Sept 30, 2021", serial(2021, 9, 30)},
      {u"DECEMBER 31, 9999", serial(9999, 12, 31)},
      {u"Thursday, January 2, 2020", serial(2020, 1, 2)},
      {u"Jan 2020", serial(2020, 1, 1)},
      {u"Mar 5", serial(y, 3, 5)},
      {u"12:30", serial(1899, 12, 30, 12, 30)},
      {u"12:30:15", serial(1899, 12, 30, 12, 30, 15)},
      {u"0:00", 0.0},
      {u"12:30 AM", serial(1899, 12, 30, 0, 30)},
      {u"12:30 PM", serial(1899, 12, 30, 12, 30)},
      {u"1:05:09 pm", serial(1899, 12, 30, 13, 5, 9)},
      {u"3 PM", serial(1899, 12, 30, 15)},
      {u"3PM", serial(1899, 12, 30, 15)},
      {u"1/2/2020 3:04:05 PM", serial(2020, 1, 2, 15, 4, 5)},
      {u"3:04 PM 1/2/2020", serial(2020, 1, 2, 15, 4)},
      {u"  1/2/2020  ", serial(2020, 1, 2)},
      {u"1/2/1899 6:00", serial(1899, 1, 2, 6)},
  };
  for (const auto& c : cases) {
    auto parsed = parse_date_text(c.text);
    // The value is dereferenced next, which is not allowed on an empty optional, so a failure has
    // to end the test here.
    ASSERT_TRUE(parsed.has_value()) << utf8(c.text);
    EXPECT_EQ(*parsed, c.expected) << utf8(c.text);
    EXPECT_TRUE(is_date(Variant(c.text))) << utf8(c.text);
    EXPECT_EQ(to_date(Variant(c.text)).serial, c.expected) << utf8(c.text);
  }
}

TEST(DateTextTest, RejectsWhatIsNoDate) {
  // Bare numbers are refused as texts, even 45000, although the same number is accepted as a
  // serial when it arrives as a number. 13/13/2020 fails because neither reading order gives a
  // month.
  for (const char16_t* text : {u"",
                               u"   ",
                               u"2020",
                               u"45000",
                               u"abc",
                               u"1/2/3/4",
                               u"2/30/2020",
                               u"2/29/2021",
                               u"13/13/2020",
                               u"1/32/2020",
                               u"0/1/2020",
                               u"1/2/10000",
                               u"25:00",
                               u"12:60",
                               u"13:00 PM",
                               u"12:30:15:10",
                               u"Jan Feb 2020",
                               u"Jan 2 3 2020",
                               u"1/2/2020 junk",
                               u"1/2/2020 12",
                               u"PM",
                               u"Monday",
                               u"1/2/2020 AM",
                               u"12345:00",
                               u"1:2:3:4",
                               u"£1/2/2020",
                               u"1/2/99999",
                               u"1/2/20 3:00 4:00"}) {
    EXPECT_FALSE(parse_date_text(text).has_value()) << utf8(text);
    EXPECT_FALSE(is_date(Variant(text))) << utf8(text);
    EXPECT_AUTOMATION_ERROR(to_date(Variant(text)), 13);
  }
}

TEST(DateConversionTest, TreatsNumbersAsSerials) {
  EXPECT_TRUE(is_date(Variant(Date{5})));
  // is_date does not ask whether a conversion would succeed: a plain number and an empty variant
  // are no dates, yet to_date takes both kinds below.
  EXPECT_FALSE(is_date(Variant(45000)));
  EXPECT_FALSE(is_date(Variant()));
  EXPECT_EQ(to_date(Variant(45000.5)).serial, 45000.5);
  // True counts as -1, which is 29 December 1899.
  EXPECT_EQ(to_date(Variant(true)).serial, -1.0);
  // Currency holds ten-thousandths, so 15000 stands for 1.5.
  EXPECT_EQ(to_date(Variant(Currency{15000})).serial, 1.5);
  EXPECT_EQ(to_date(Variant()).serial, 0.0);
  // Above the last serial, 2958465, and on the next line below the first, -657434.
  EXPECT_AUTOMATION_ERROR(to_date(Variant(3e6)), 6);
  EXPECT_AUTOMATION_ERROR(to_date(Variant(-700000)), 6);
  EXPECT_AUTOMATION_ERROR(to_date(Variant::null()), 94);
  // The seconds appear in the output although the input gave none.
  EXPECT_EQ(utf8(to_text(Variant(to_date(Variant(u"Jan 2, 2020 3:04 PM"))))), "1/2/2020 3:04:00 PM");
}

}  // namespace
}  // namespace lorvane::runtime
