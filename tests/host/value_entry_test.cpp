// Typed entries as the application reads them: dates count its days (1 January 1900 is day 1, earlier
// dates stay texts), error literals are error values.
#include "host/value_entry.h"
#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

TEST(ValueEntryDates, DaysBeforeMarch1900AreOneLessAndEarlierDatesAreTexts) {
  struct Case {
    const char16_t* typed;
    double serial;  // 0: stays text
  } cases[] = {
      {u"1/1/1900", 1},     {u"2/28/1900", 59}, {u"3/1/1900", 61},
      {u"1/2/2024", 45293}, {u"12/31/1899", 0}, {u"1/1/1850", 0},
  };
  for (const auto& c : cases) {
    ParsedEntry e = parse_entry(c.typed);
    if (c.serial == 0) {
      EXPECT_TRUE(e.plain_text) << utf8(c.typed);
    } else {
      ASSERT_FALSE(e.plain_text) << utf8(c.typed);
      EXPECT_DOUBLE_EQ(e.value.double_value(), c.serial) << utf8(c.typed);
    }
  }
  // A time of day alone is no date: it keeps its fraction.
  EXPECT_DOUBLE_EQ(parse_entry(u"3:30").value.double_value(), 3.5 / 24);
}

TEST(ValueEntry, ErrorLiteralsAreErrorValues) {
  struct Case {
    const char16_t* typed;
    int32_t code;  // 0: stays text
  } cases[] = {{u"#N/A", 2042},  {u"#div/0!", 2007}, {u"#VALUE!", 2015}, {u"#NAME?", 2029}, {u"#NULL!", 2000},
               {u"#NUM!", 2036}, {u"#REF!", 2023},   {u"#N/A ", 0},      {u"#nope", 0}};
  for (const auto& c : cases) {
    ParsedEntry e = parse_entry(c.typed);
    if (c.code == 0) {
      EXPECT_TRUE(e.plain_text) << utf8(c.typed);
    } else {
      ASSERT_TRUE(e.value.is_error()) << utf8(c.typed);
      EXPECT_EQ(e.value.error().scode, c.code) << utf8(c.typed);
    }
  }
}

}  // namespace
}  // namespace lorvane::host::testing
