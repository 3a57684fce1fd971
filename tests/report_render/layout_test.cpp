// Display order, heading tables, format ranks, the width calibration and the position-1 band width.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "report/report_view.h"
#include "report_render/axis_layout.h"
#include "report_render/format_priority.h"
#include "report_render/heading_sizes.h"

namespace lorvane::report_render {
namespace {

// Checks the steps that turn report keys into a drawn heading: choosing and ordering the keys,
// merging equal neighbours into spans, ranking formats and working out widths. Positions and
// display columns count from 1 throughout, so vectors carry an unused entry at index 0. The
// heading tables are built from literal keys with the outer part first, without a report, and the
// band widths use fonts of fixed size so that the results can be counted in characters.
HeadingTable table_of(int32_t n, const std::vector<String>& keys) {
  DisplayOrder d;
  d.order.push_back(0);
  for (size_t i = 0; i < keys.size(); ++i) d.order.push_back(int32_t(i) + 1);
  bool too_short = false;
  // Key numbers start at 1 while the vector starts at 0, hence the subtraction. The views point
  // into the caller's vector, which outlives the call.
  HeadingTable t = build_axis_heading_table(
      n, d, [&](int32_t num) -> StringView { return keys[size_t(num - 1)]; }, too_short);
  EXPECT_FALSE(too_short);
  return t;
}

TEST(HeadingTable, RunsOfEqualOuterValues) {
  // Keys list the outer position first: (a,1), (a,2), (b,1).
  HeadingTable t = table_of(2, {u"a\t1", u"a\t2", u"b\t1"});
  // Position 2 is the outer one. Its "a" starts a run over columns 1 and 2, so column 1 holds span
  // 2 and the text, and column 2 holds span 0 and no text.
  EXPECT_EQ(t.span(2, 1), 2);
  EXPECT_EQ(t.span(2, 2), 0);
  EXPECT_EQ(t.span(2, 3), 1);
  EXPECT_EQ(t.text(2, 1), u"a");
  EXPECT_EQ(t.text(2, 2), u"");
  EXPECT_EQ(t.text(2, 3), u"b");
  for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(t.span(1, j), 1);
  EXPECT_EQ(t.text(1, 2), u"2");
}

TEST(HeadingTable, NewOuterRunRestartsInnerRunsAndEmptyTextsRunToo) {
  HeadingTable t = table_of(3, {u"a\tx\t1", u"b\tx\t1", u"\tp\t1", u"\tq\t1"});
  EXPECT_EQ(t.span(2, 1), 1);  // x repeats, but under a new outer value
  EXPECT_EQ(t.span(2, 2), 1);
  EXPECT_EQ(t.span(3, 3), 2);  // the empty outer value is one run
  EXPECT_EQ(t.text(3, 3), u"");
  EXPECT_EQ(t.span(3, 4), 0);
  // Inside the merged empty group p and q differ, so the inner position keeps two runs of one
  // column.
  EXPECT_EQ(t.span(2, 3), 1);
  EXPECT_EQ(t.span(2, 4), 1);
}

TEST(HeadingTable, KeyWithTooFewPartsIsReported) {
  DisplayOrder d;
  d.order = {0, 1, 2};
  // The second key has one part for two positions. The builder reports that through the flag and
  // does not throw.
  std::vector<String> keys = {u"a\t1", u"b"};
  bool too_short = false;
  build_axis_heading_table(
      2, d, [&](int32_t n) -> StringView { return keys[size_t(n - 1)]; }, too_short);
  EXPECT_TRUE(too_short);
}

TEST(DisplayOrder, OnlyKeysHoldingValuesAreShown) {
  Ref<report::md_report> r = make_object<report::md_report>();
  Variant m = testing::cv({u"x1", u"x2", u"y1"});
  r->SetCoordMap(m);
  Variant c1 = testing::cv({u"1", u"a", u"p"}), c2 = testing::cv({u"2", u"b", u"p"});
  Variant parent = testing::cv({u"", u"a", u"p"});
  r->SetValue(c1, Variant(1));
  r->SetValue(c2, Variant(2));
  r->SetValue(parent, Variant(3));
  // All keys are listed, also those without values, such as the parent ("", "b") made along with
  // ("2", "b"). The display order then keeps the three that hold values.
  std::vector<report::AxisKeyEntry> keys = report::axis_keys(*r, true);
  DisplayOrder d = axis_display_order(keys);
  ASSERT_EQ(d.count(), 3);
  std::vector<std::string> shown;
  for (int32_t j = 1; j <= d.count(); ++j) {
    const int32_t num = d.order[size_t(j)];
    // position() is the inverse of the order list: a key number leads back to its column.
    EXPECT_EQ(d.position(num), j);
    std::string s = utf8(r->data().x.key(num));
    for (char& ch : s)
      if (ch == '\t') ch = '|';
    shown.push_back(s);
  }
  // Parent keys stand before their groups; markers and the root key hold no values and are not shown.
  EXPECT_EQ(shown, (std::vector<std::string>{"a|", "a|1", "b|2"}));
  EXPECT_GT(int32_t(keys.size()), d.count());
}

TEST(FormatRank, ClassesAndInterleavedPriorityBits) {
  auto rank = [](std::vector<bool> x, std::vector<bool> y) {
    // Callers give flags from position 1 on, and the leading false fills index 0, which the
    // ranking does not read as a position.
    x.insert(x.begin(), false);
    y.insert(y.begin(), false);
    return rank_format(x, y);
  };
  // All flags set is the exact class and none set the widest. Flags on Y alone mean whole rows and
  // on X alone whole columns; a mix with gaps is a plain crossing.
  EXPECT_EQ(rank({true, true}, {true}).format_class, kCrossingsExact);
  EXPECT_EQ(rank({false, false}, {false}).format_class, kCrossingsAll);
  EXPECT_EQ(rank({false, false}, {true}).format_class, kWholeRows);
  EXPECT_EQ(rank({true, false}, {false}).format_class, kWholeColumns);
  EXPECT_EQ(rank({true, false}, {true}).format_class, kCrossings);
  // X position 1 outranks X position 2 (2^47 against 2^45), and Y position 1 sits between them.
  const double x1 = rank({true, false}, {false}).priority, x2 = rank({false, true}, {false}).priority;
  EXPECT_GT(x1, x2);
  // The bits alternate between the axes: X1 is 2^47, Y1 is 2^46, X2 is 2^45. Powers of two are
  // exact in a double, so plain equality is enough.
  EXPECT_EQ(x1 - x2, std::ldexp(1.0, 47) - std::ldexp(1.0, 45));
  EXPECT_EQ(rank({false, false}, {true}).priority, std::ldexp(1.0, 46));
  // Fixing one more position adds its bit, so the more specific format gets the higher priority.
  EXPECT_LT(rank({true, true}, {false}).priority, rank({true, true}, {true}).priority);
  EXPECT_LT(rank({false, false}, {false}).priority, rank({true, false}, {false}).priority);
}

TEST(WidthCalibration, UnitsPerPointAndMargin) {
  // The two widths in points belong to columns of 1 and 11 units. Ten units span 52.5 points, and
  // the margin is 8.25 - 5.25 = 3 points, or 3 * 10 / 52.5 = 0.5714 units. Back again: (60.75 - 3)
  // * 10 / 52.5 = 11.
  WidthCalibration c = WidthCalibration::from_widths(8.25, 60.75);
  EXPECT_NEAR(c.k, 10 / 52.5, 1e-12);
  EXPECT_NEAR(c.mu, 0.571428571, 1e-8);
  EXPECT_NEAR(c.m, 3, 1e-12);
  EXPECT_NEAR(c.column_width(60.75), 11, 1e-12);
  // Equal widths would make the divisor zero, so they are refused with an error.
  EXPECT_THROW(WidthCalibration::from_widths(9, 9), AutomationError);
}

// Fonts with fixed metrics: "Mono" is outside the calibration table, so its widths count characters.
class FixedFonts : public HeadingFonts {
 public:
  explicit FixedFonts(const frame::ReportErrors& e) : HeadingFonts(e) {}

 protected:
  RawFontMetrics measure(StringView, double, bool bold) override {
    return RawFontMetrics{bold ? 2.0 : 1.0, 10};
  }
};

TEST(HeadingBandWidth, QuantileOfTheRequirements) {
  Ref<report::md_report> r = make_object<report::md_report>();
  FixedFonts fonts(r->errors());
  HeadingTable t = table_of(1, {u"abcdefg", u"abcdefghi", u"abcdefghijkl", u"abcdefghijklmnopqrst"});
  std::vector<int32_t> lines = {0, 1, 1, 1, 1};
  std::vector<bool> regular(5, false);
  EXPECT_EQ(heading_band_width(t, lines, u"Mono", regular, 1, fonts), 20);
  // The texts need 7, 9, 12 and 20 characters. A quantile of 0.5 over four columns takes the
  // second smallest, 9, and 0.75 the third, 12; 0 gives the smallest.
  EXPECT_EQ(heading_band_width(t, lines, u"Mono", regular, 0.5, fonts), 9);
  EXPECT_EQ(heading_band_width(t, lines, u"Mono", regular, 0.75, fonts), 12);
  EXPECT_EQ(heading_band_width(t, lines, u"Mono", regular, 0, fonts), 7);
  EXPECT_EQ(heading_band_width(t, lines, u"Mono", regular, 7, fonts), 20);  // clamped to 1
  // Never less than six characters; a bold position measures bold (two points a character here).
  HeadingTable small = table_of(1, {u"ab", u"c"});
  std::vector<int32_t> two = {0, 1, 1};
  EXPECT_EQ(heading_band_width(small, two, u"Mono", {false, false, false}, 1, fonts), 6);
  // The minimum scales with the font: six characters at two points each make 12.
  EXPECT_EQ(heading_band_width(small, two, u"Mono", {false, true, false}, 1, fonts), 12);
  // Indentation counts two characters per level; more lines make a band narrower.
  HeadingTable deep = table_of(1, {u"a|b|abcdefghij"});
  // Two bars mean two levels of indentation, so 2 * 2 + 10 characters give 14.
  EXPECT_EQ(heading_band_width(deep, {0, 1}, u"Mono", {false, false}, 1, fonts), 14);
  HeadingTable words = table_of(1, {u"alpha beta gamma delta"});
  // Split over two lines, the text needs only its longer half, "gamma delta", which has 11
  // characters.
  EXPECT_EQ(heading_band_width(words, {0, 2}, u"Mono", {false, false}, 1, fonts), 11);
}

TEST(HeadingFonts, UnmeasurableFontNameIsAReportError) {
  Ref<report::md_report> r = make_object<report::md_report>();
  HeadingFonts fonts(r->errors());
  const String name = u"A font name longer than thirty-one chars";
  EXPECT_AUTOMATION_ERROR_TEXT(
      fonts.font(name, 8, false), testing::kBase + 10,
      u"md_report.xGetFontMetricsTwip: (10) Cannot retrieve metrics for font: " + name + u".");
  // The same fonts object goes on working after the failed lookup.
  const FontCalibration& lucida = fonts.font(kLucidaConsole, 8, false);
  EXPECT_GT(lucida.cw, 0);
  EXPECT_GT(lucida.line_height, lucida.cw);
  EXPECT_GT(fonts.font(kTahoma, 8, true).cw, 0);
}

}  // namespace
}  // namespace lorvane::report_render
