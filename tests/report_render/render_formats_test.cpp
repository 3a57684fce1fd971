// Stored formats on the rendered sheet: classes, priority order, highlights, widths, skipped formats.
#include "render_fixture.h"
#include "report_render/heading_fonts.h"

namespace lorvane::report_render::testing {
namespace {

class FormatsTest : public RenderTest {
 protected:
  // cmap x1, y1 with X keys a, b and Y keys p, q: values in B3:C4, X headings in row 1, Y in column A.
  void two_by_two() {
    for (const char16_t* x : {u"a", u"b"})
      for (const char16_t* y : {u"p", u"q"}) set(cv({x, y}), Variant(1.25));
  }
  std::string number_format(int32_t r, int32_t c) const {
    return utf8(runtime::to_text(get(cell(r, c), u"NumberFormat")));
  }
};

TEST_F(FormatsTest, MoreSpecificFormatsApplyLaterWhateverTheirOrder) {
  two_by_two();
  // Stored crossing first, column second: the column format (class -1) still goes first.
  format(pattern({Variant(u"a"), Variant(u"p")}), u"number_format=\"0.000\"");
  format(pattern({Variant(u"a"), any()}), u"number_format=\"0.00\"; fill_color_index=6");
  format(pattern({any(), Variant(u"q")}), u"text_color_index=3");
  render();
  EXPECT_EQ(number_format(3, 2), "0.000");
  EXPECT_EQ(number_format(4, 2), "0.00");
  EXPECT_EQ(number_format(3, 3), "General");
  EXPECT_EQ(fill(3, 2), 6);
  EXPECT_EQ(fill(4, 2), 6);
  EXPECT_EQ(fill(3, 3), -4142);
  EXPECT_EQ(runtime::to_long(font(4, 2, u"ColorIndex")), 3);
  EXPECT_EQ(runtime::to_long(font(4, 3, u"ColorIndex")), 3);
  EXPECT_EQ(runtime::to_long(font(3, 3, u"ColorIndex")), 1);
}

TEST_F(FormatsTest, OuterXPositionRanksBelowInnerOne) {
  map({u"x1", u"x2", u"y1"});
  set(cv({u"i", u"o", u"p"}), Variant(2));
  // Only x1 fixed outranks only x2 fixed, so "0.0" lands last.
  format(pattern({Variant(u"i"), any(), any()}), u"number_format=\"0.0\"");
  format(pattern({any(), Variant(u"o"), any()}), u"number_format=\"0.00\"");
  render();
  // DX = 2: am = 3, values from row 4, column 2.
  EXPECT_EQ(number_format(4, 2), "0.0");
}

TEST_F(FormatsTest, CrossingFormatReachesEverySelectedColumnOfAWideTemplate) {
  // 1,600 selected columns, none adjacent: the row template needs more than one union of areas.
  map({u"x1", u"x2", u"y1"});
  for (int i = 0; i < 1600; ++i) {
    String group = utf16(std::to_string(i));
    set(cv({u"k", group.c_str(), u"p"}), Variant(1));
    set(cv({u"m", group.c_str(), u"p"}), Variant(2));
  }
  format(pattern({Variant(u"k"), any(), Variant(u"p")}), u"fill_color_index=6");
  render();
  // am = 3: values in row 4; group i holds k in column 2 + 2i and m in column 3 + 2i.
  for (int i : {0, 1, 799, 800, 1500, 1599}) {
    EXPECT_EQ(fill(4, 2 + 2 * i), 6) << i;
    EXPECT_EQ(fill(4, 3 + 2 * i), -4142) << i;
  }
}

TEST_F(FormatsTest, UnreadableFormatIsSkippedAndTheOthersApply) {
  two_by_two();
  format(pattern({Variant(u"a"), any()}), u"number_format==broken");
  format(pattern({Variant(u"b"), any()}), u"number_format=0%");
  format(pattern({Variant(u"zzz"), any()}), u"number_format=\"0.0\"");  // selects nothing
  render();
  EXPECT_EQ(number_format(3, 2), "General");
  EXPECT_EQ(number_format(3, 3), "0%");
}

TEST_F(FormatsTest, HighlightsSetTheBoldOfThePositionOneHeadings) {
  two_by_two();
  format(pattern({Variant(u"a"), any()}), u"highlight_x1=True");
  format(pattern({Variant(u"b"), any()}), u"highlight_x1=False; text_formatting=b");
  format(pattern({any(), Variant(u"q")}), u"highlight_y1");  // a bare key reads as false
  format(pattern({any(), Variant(u"p")}), u"highlight_y1=1");
  render();
  EXPECT_TRUE(font(1, 2, u"Bold").boolean());
  EXPECT_FALSE(font(1, 3, u"Bold").boolean());
  EXPECT_TRUE(font(3, 3, u"Bold").boolean());  // the format's own text formatting on its values
  EXPECT_TRUE(font(3, 1, u"Bold").boolean());
  EXPECT_FALSE(font(4, 1, u"Bold").boolean());
}

TEST_F(FormatsTest, HighlightValuesThatAreNotLogical) {
  two_by_two();
  format(pattern({Variant(u"a"), any()}), u"highlight_x1=maybe");
  EXPECT_AUTOMATION_ERROR_TEXT(render(), kBase + 14,
                               u"md_report.Visualize: (14) Cannot decode visualization parameter string.");

  Variant other = call(get(book, u"Worksheets"), u"Add");
  report->ClearFormats();
  format(pattern({any(), Variant(u"p")}), u"highlight_y1=maybe");
  try {
    visualize(*report, other, Variant::missing());
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kBase + 2);
    EXPECT_EQ(utf8(e.description()), "md_report.Visualize: (2) Execution error.\r\n// Type mismatch");
  }
}

TEST_F(FormatsTest, ValueColumnsStayBetweenTheirLimits) {
  const String long_text(300, u'w');
  for (const char16_t* x : {u"plain", u"wide", u"narrow"}) set(cv({x, u"p"}), Variant(long_text));
  format(pattern({Variant(u"wide"), any()}), u"max_w=600");
  format(pattern({Variant(u"narrow"), any()}), u"max_w=20pt");
  render();
  // The limits are set as k * width units, which the host shows as the width plus a column's margin.
  Variant scratch = call(get(call(get(book, u"Worksheets"), u"Add"), u"Columns"), u"Item", {1});
  put(scratch, u"ColumnWidth", Variant(1.0));
  const double w1 = runtime::to_double(get(scratch, u"Width"));
  put(scratch, u"ColumnWidth", Variant(11.0));
  const double margin = w1 - (runtime::to_double(get(scratch, u"Width")) - w1) / 10;
  EXPECT_NEAR(column_width_pt(2), 132 + margin, 0.75);
  EXPECT_NEAR(column_width_pt(3), 550 + margin, 0.75);
  EXPECT_NEAR(column_width_pt(4), 55 + margin, 0.75);
}

TEST_F(FormatsTest, ShortOuterLabelWidensTheColumnItSpans) {
  map({u"x1", u"x2", u"y1"});
  set(cv({u"1", u"Seventy", u"p"}), Variant(1));
  set(cv({u"1", u"Twelve chars", u"p"}), Variant(1));
  render();
  HeadingFonts fonts(report->errors());
  const FontCalibration& f = fonts.font(kTahoma, 9, false);
  // Seven characters of the position-2 font plus allowance and margin; twelve ask for eight only.
  const double seven = 7 * f.cw + f.allowance, eight = 8 * f.cw + f.allowance;
  EXPECT_GE(column_width_pt(2), seven + 1.5);
  EXPECT_LT(column_width_pt(2), eight + 1.5);
  EXPECT_GE(column_width_pt(3), eight + 1.5);
  EXPECT_LT(column_width_pt(3), 9 * f.cw + f.allowance + 1.5);
}

}  // namespace
}  // namespace lorvane::report_render::testing
