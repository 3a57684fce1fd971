// The formatting string, the border settings number and the formatting operations, on a range that records
// every property set on it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "ranges/border_settings.h"
#include "ranges/formatting_operations.h"
#include "ranges/formatting_string.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"
#include "support/host_double.h"

namespace lorvane::ranges {
namespace {

using testing::HostLog;
using testing::RecordingRange;

// The range handed to rm_utils is a RecordingRange inside a wrapper driven by control. A test can
// therefore compare the exact sequence of property sets in log, count lookups by name, or make a
// chosen host call fail. log and control are shared pointers because the test and the doubles use
// the same two objects.
class FormattingTest : public ::testing::Test {
 protected:
  FormattingTest()
      : log(std::make_shared<HostLog>()),
        control(std::make_shared<testing::FailureControl>()),
        rn(testing::wrap(Variant(make_object<RecordingRange>(log).get()), control)),
        rm(Variant(create_object(u"lorvane_1_1.rm_utils").get())) {}

  // The log is emptied first, so the result holds just what this one string set. It is returned as
  // a copy, which later calls don't change.
  HostLog formatted(StringView formats) {
    log->clear();
    call(rm, u"set_text_formatting", {rn, Variant(String(formats))});
    return *log;
  }

  // Members are initialised in declaration order, so log and control must stay above rn, whose
  // initialiser uses both.
  std::shared_ptr<HostLog> log;
  std::shared_ptr<testing::FailureControl> control;
  Variant rn;
  Variant rm;
};

// An empty expected list means the string must be accepted without an error and set nothing.
struct FormatCase {
  const char16_t* formats;
  HostLog expected;
};

// Letters are case-sensitive and a token with an unusable value is skipped without an error. In
// the t row, t16 and t-1 leave no entry, t2.5 and t3.5 round to the even neighbours 2 and 4, and a
// bare t sets 0. After a, the first character picks the horizontal alignment and the second the
// vertical one, so a00 makes two entries while a1 and aX2 make one each.
TEST_F(FormattingTest, TokensSetExactlyTheirProperties) {
  const FormatCase cases[] = {
      {u"", {}},
      {u"   ", {}},
      {u"s8  b", {"Font.Size=8", "Font.Bold=True"}},
      {u"S8 B", {}},
      {u"s0 s-3 s sx", {}},
      {u"s10.5", {"Font.Size=10.5"}},
      {u"s12pt", {"Font.Size=12"}},
      {u"s1.5E1", {"Font.Size=15"}},
      {u"s2E", {"Font.Size=2"}},
      {u"s8,5", {"Font.Size=8"}},  // the period is the only decimal separator
      {u"b b1 b+ b10", {"Font.Bold=True", "Font.Bold=True", "Font.Bold=True", "Font.Bold=True"}},
      {u"b0 b- bx", {"Font.Bold=False", "Font.Bold=False", "Font.Bold=False"}},
      {u"i u u0", {"Font.Italic=True", "Font.Underline=2", "Font.Underline=-4142"}},
      {u"w w0", {"WrapText=True", "WrapText=False"}},
      {u"a", {}},
      {u"a1", {"HorizontalAlignment=-4108"}},
      {u"aX2", {"VerticalAlignment=-4107"}},
      {u"a00 aS1 aV2 aJ a2x",
       {"HorizontalAlignment=-4131", "VerticalAlignment=-4160", "HorizontalAlignment=7",
        "VerticalAlignment=-4108", "HorizontalAlignment=1", "VerticalAlignment=-4107",
        "HorizontalAlignment=-4130", "HorizontalAlignment=-4152"}},
      {u"t15 t16 t-1 t2.5 t3.5 t", {"IndentLevel=15", "IndentLevel=2", "IndentLevel=4", "IndentLevel=0"}},
      {u"o-90 o90 o91 ox", {"Orientation=-90", "Orientation=90", "Orientation=0"}},
      {u"s8 a00 o0 t0",
       {"Font.Size=8", "HorizontalAlignment=-4131", "VerticalAlignment=-4160", "Orientation=0",
        "IndentLevel=0"}},
      {u"b\tw", {"Font.Bold=False"}},  // a tab is no separator: one token "b\tw"
      {u"x z 9 #", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.formats), c.expected) << utf8(c.formats);
}

// Five font tokens share one Font object; a lookup for each token would make the count 5.
TEST_F(FormattingTest, FontIsFetchedOnceForManyFontTokens) {
  formatted(u"s8 b i u s9");
  EXPECT_EQ(control->count(u"Font"), 1u);
}

// A t value too large for a 32-bit integer raises overflow (6), unlike t16, which is merely
// skipped. The tokens run from left to right, so b has already taken effect and w is never
// reached.
TEST_F(FormattingTest, OversizedIndentIsAnOverflowAfterTheEarlierTokens) {
  log->clear();
  EXPECT_AUTOMATION_ERROR(call(rm, u"set_text_formatting", {rn, Variant(String(u"b t3000000000 w"))}), 6);
  EXPECT_EQ(*log, (HostLog{"Font.Bold=True"}));
  EXPECT_AUTOMATION_ERROR(call(rm, u"set_text_formatting", {rn, Variant(String(u"o-1E300"))}), 6);
}

// There is no rollback: the bold set before the failing WrapText stays, and a1 after it is not
// applied. The host's 1004 reaches the caller unwrapped.
TEST_F(FormattingTest, HostFailureStopsTheStringWhereItHappens) {
  control->fail_put(u"WrapText");
  log->clear();
  EXPECT_AUTOMATION_ERROR(call(rm, u"set_text_formatting", {rn, Variant(String(u"b w a1"))}), 1004);
  EXPECT_EQ(*log, (HostLog{"Font.Bold=True"}));
}

// Read as six digits from the left, the number stands for top, inner horizontal, bottom, left,
// inner vertical and right; 2 draws and 1 removes. So 20020 is 020020 and draws the two inner
// borders. The decoded steps come in another order, the one given beside the return below.
TEST(BorderSettings, DigitsSelectBordersAndActions) {
  auto actions = [](int32_t settings) {
    std::string s;
    for (const auto& step : decode_border_settings(settings))
      s += step.action == BorderAction::Draw ? 'D' : step.action == BorderAction::Remove ? 'R' : '.';
    return s;  // top, bottom, left, right, inner horizontal, inner vertical
  };
  EXPECT_EQ(actions(202202), "DDDD..");
  EXPECT_EQ(actions(222222), "DDDDDD");
  EXPECT_EQ(actions(20020), "....DD");
  EXPECT_EQ(actions(222000), "DD..D.");
  EXPECT_EQ(actions(200), "..D...");
  EXPECT_EQ(actions(200000), "D.....");
  EXPECT_EQ(actions(111111), "RRRRRR");
  EXPECT_EQ(actions(9302102), ".DRD..");  // digits above the sixth are ignored; 3 and 0 keep
  EXPECT_EQ(actions(-222222), "......");
}

// Without a third argument set_borders draws with weight 1. In 202211 the second digit is 0, so
// the inner horizontal border, Borders(12), is not touched, while the two 1 digits remove the
// inner vertical and right borders through LineStyle.
TEST_F(FormattingTest, BordersDrawWithWeightOrStyle) {
  log->clear();
  call(rm, u"set_borders", {rn, 202211});
  EXPECT_EQ(*log, (HostLog{"Borders(8).Weight=1", "Borders(9).Weight=1", "Borders(7).Weight=1",
                           "Borders(10).LineStyle=-4142", "Borders(11).LineStyle=-4142"}));
  log->clear();
  call(rm, u"set_borders_style", {rn, 200000, int32_t(-4115)});
  EXPECT_EQ(*log, (HostLog{"Borders(8).LineStyle=-4115"}));
  log->clear();
  call(rm, u"set_borders", {rn, 0});
  EXPECT_TRUE(log->empty());
}

// A range one row high or one column wide has no inner border in that direction, so a failure
// there must not spoil the call. A failing edge is a real error.
TEST_F(FormattingTest, InnerBorderFailuresAreIgnoredEdgeFailuresAreNot) {
  control->fail(u"Item", 5).and_after = true;  // the fifth border asked for is the inner horizontal one
  log->clear();
  call(rm, u"set_borders", {rn, 222222, 2});
  EXPECT_EQ(*log, (HostLog{"Borders(8).Weight=2", "Borders(9).Weight=2", "Borders(7).Weight=2",
                           "Borders(10).Weight=2"}));
  control->clear();
  // The second border asked for is the bottom edge, so this time the host's error has to come
  // through.
  control->fail(u"Item", 2);
  EXPECT_AUTOMATION_ERROR(call(rm, u"set_borders", {rn, 222222, 2}), 1004);
}

// Levels 0 and below leave the range alone, while the positive levels tried here first clear the
// borders as a whole and then draw. The order counts as well: level 9 draws the inner lines before
// the top and bottom edges, level 8 after them.
TEST_F(FormattingTest, OutlinePresets) {
  const std::pair<int32_t, HostLog> cases[] = {
      {0, {}},
      {-5, {}},
      {1, {"Borders.LineStyle=-4142"}},
      {12, {"Borders.LineStyle=-4142"}},
      {3,
       {"Borders.LineStyle=-4142", "Borders(8).Weight=2", "Borders(9).Weight=2", "Borders(7).Weight=2",
        "Borders(10).Weight=2"}},
      {5,
       {"Borders.LineStyle=-4142", "Borders(8).Weight=2", "Borders(9).Weight=2", "Borders(7).Weight=2",
        "Borders(10).Weight=2", "Borders(12).Weight=1", "Borders(11).Weight=1"}},
      {8,
       {"Borders.LineStyle=-4142", "Borders(8).Weight=1", "Borders(9).Weight=1", "Borders(12).Weight=1",
        "Borders(11).Weight=1"}},
      {9,
       {"Borders.LineStyle=-4142", "Borders(12).Weight=1", "Borders(11).Weight=1", "Borders(8).Weight=2",
        "Borders(9).Weight=2"}},
  };
  for (const auto& [level, expected] : cases) {
    log->clear();
    call(rm, u"set_outline", {rn, level});
    EXPECT_EQ(*log, expected) << "level " << level;
  }
}

// An omitted colour and an Empty one differ: omitted changes nothing, Empty resets to no fill or
// to the automatic text colour, and a number is set as the ColorIndex.
TEST_F(FormattingTest, ColoursOmittedEmptyOrGiven) {
  log->clear();
  call(rm, u"set_fill_color", {rn});
  call(rm, u"set_text_color", {rn});
  EXPECT_TRUE(log->empty());
  call(rm, u"set_fill_color", {rn, Variant()});
  call(rm, u"set_text_color", {rn, Variant()});
  call(rm, u"set_fill_color", {rn, int32_t(6)});
  call(rm, u"set_text_color", {rn, int32_t(3)});
  EXPECT_EQ(*log, (HostLog{"Interior.ColorIndex=-4142", "Font.ColorIndex=-4105", "Interior.ColorIndex=6",
                           "Font.ColorIndex=3"}));
}

// A value that is no object is a type mismatch (13), whereas Nothing is an object variable that is
// not set (91).
TEST_F(FormattingTest, RangeArgumentMustBeAnObject) {
  EXPECT_AUTOMATION_ERROR(call(rm, u"set_outline", {int32_t(5), 2}), 13);
  EXPECT_AUTOMATION_ERROR(call(rm, u"set_outline", {Variant::nothing(), 2}), 91);
}

// The longest prefix that forms a number counts and the rest is dropped: 1e+ has no exponent
// digits and reads as 1. Leading blanks are not skipped, so " 1" gives 0. Too large a number
// becomes infinity and too small a one 0, with no error raised here.
TEST(LeadingDecimal, ReadsTheNumberAtTheStart) {
  EXPECT_EQ(read_leading_decimal(u""), 0);
  EXPECT_EQ(read_leading_decimal(u"-"), 0);
  EXPECT_EQ(read_leading_decimal(u".5x"), 0.5);
  EXPECT_EQ(read_leading_decimal(u"+7."), 7);
  EXPECT_EQ(read_leading_decimal(u"-2.5e-1"), -0.25);
  EXPECT_EQ(read_leading_decimal(u"1e+"), 1);
  EXPECT_EQ(read_leading_decimal(u" 1"), 0);
  EXPECT_TRUE(std::isinf(read_leading_decimal(u"1e999")));
  EXPECT_EQ(read_leading_decimal(u"1e-999"), 0);
}

}  // namespace
}  // namespace lorvane::ranges
