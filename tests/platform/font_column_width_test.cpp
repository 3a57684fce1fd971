/*
 * Checks the conversions between a column width in characters, in file units and in pixels, all of
 * which depend on the width of the font's widest digit. That digit width is pinned for some fonts
 * first; the later tests pass it in as a plain number and so need no font. They cover known
 * values, exact round trips, monotonic growth and nonsense input.
 */
#include "platform/font_column_width.h"

#include <gtest/gtest.h>

#include <limits>

namespace lorvane::platform {
namespace {

TEST(MaxDigitWidth, OfTheStandardFonts) {
  // Arial 10 is the application's 7 px digit; the others pin the installed substitutes.
  struct Case {
    const char* face;
    double size;
    bool bold;
    int mdw;
  } cases[] = {{"Arial", 10, false, 7},       {"Arial", 11, false, 8},           {"Arial", 8, false, 6},
               {"Courier New", 10, false, 8}, {"Times New Roman", 12, false, 8}, {"Tahoma", 10, true, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(max_digit_width_px(FontSpec{utf16(c.face), c.size, c.bold, false}), c.mdw)
        << c.face << " " << c.size;
  }
}

// A size of zero gives no value at all, not a width of 0.
TEST(MaxDigitWidth, NothingWhenTheFontCannotBeRealised) {
  EXPECT_FALSE(max_digit_width_px(FontSpec{u"Arial", 0, false, false}).has_value());
}

TEST(ColumnWidth, DocumentedConversionsAtMdw7) {
  // For the default column, 8.43 * 7 + 5 px of padding is cut to 64 px; 64 / 7 cut to whole 256ths
  // is 2340 / 256 = 9.140625; and (64 - 5) / 7 rounds back to 8.43.
  struct Case {
    double chars;
    double file_width;
    int px;
  } cases[] = {
      {8.43, 9.140625, 64},  // the default column
      {1, 438 / 256.0, 12},
      {10, 2742 / 256.0, 75},
      {255, 65462 / 256.0, 1790},
      {0.5, 219 / 256.0, 6},  // narrower than a character: half of its 12 pixels
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(column_file_width_from_chars(c.chars, 7), c.file_width) << c.chars;
    EXPECT_EQ(column_px_from_file_width(c.file_width, 7), c.px) << c.chars;
    EXPECT_EQ(column_px_from_chars(c.chars, 7), c.px) << c.chars;
    EXPECT_DOUBLE_EQ(column_chars_from_px(c.px, 7), c.chars) << c.px;
  }
}

// Characters carry two decimals. Even at 15 px per digit a hundredth is only 0.15 px, so
// neighbouring pixel widths stay distinct.
TEST(ColumnWidth, PixelsSurviveTheRoundTripThroughCharacters) {
  for (int mdw : {5, 6, 7, 8, 9, 11, 15}) {
    for (int px = 0; px <= 2000; ++px) {
      double chars = column_chars_from_px(px, mdw);
      ASSERT_EQ(column_px_from_chars(chars, mdw), px) << "mdw " << mdw << " chars " << chars;
      ASSERT_EQ(column_px_from_file_width(column_file_width_from_chars(chars, mdw), mdw), px)
          << "mdw " << mdw;
    }
  }
}

// Steps through 0 to 255 characters by hundredths. Equal neighbours are allowed, since several
// hundredths share one pixel.
TEST(ColumnWidth, WidthsGrowWithCharacters) {
  int previous = 0;
  for (int hundredths = 0; hundredths <= 25500; ++hundredths) {
    int px = column_px_from_chars(hundredths / 100.0, 7);
    ASSERT_GE(px, previous) << hundredths;
    previous = px;
  }
}

TEST(ColumnWidth, NonsenseInputIsTakenAsZeroOrSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(column_px_from_chars(-3, 7), 0);
  EXPECT_EQ(column_px_from_chars(nan, 7), 0);
  EXPECT_EQ(column_file_width_from_chars(nan, 7), 0);
  EXPECT_EQ(column_px_from_file_width(-1, 7), 0);
  EXPECT_EQ(column_chars_from_px(-40, 7), 0);
  // Only a very large result is required here, not an exact limit.
  EXPECT_GT(column_px_from_chars(std::numeric_limits<double>::infinity(), 7), 1000000);
  EXPECT_GT(column_px_from_chars(1e300, 7), 1000000);
  // A digit width below one pixel is taken as one.
  EXPECT_EQ(column_px_from_chars(8.43, 0), column_px_from_chars(8.43, 1));
  EXPECT_EQ(column_chars_from_px(64, -2), column_chars_from_px(64, 1));
}

}  // namespace
}  // namespace lorvane::platform
