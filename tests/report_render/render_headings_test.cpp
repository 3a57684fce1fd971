// Heading cells on the rendered sheet: level colours, merges by heading mode, Y headings and names,
// indentation, caps of the heading band, and the space check.
#include "render_fixture.h"

namespace lorvane::report_render::testing {
namespace {

TEST_F(RenderTest, FirstBlockOfEachXHeadingRowTakesItsLevelColour) {
  map({u"x1", u"x2", u"x3", u"x4", u"x5", u"y1"});
  names({u"X1", u"X2", u"X3", u"X4", u"X5", u"Y1"});
  set(cv({u"a", u"b", u"c", u"d", u"e", u"p"}), Variant(1));
  render();
  // DX = 5: position p in row 6 - p; position 1 spans rows 5 and 6.
  EXPECT_EQ(fill(1, 2), 36);
  EXPECT_EQ(fill(2, 2), 35);
  EXPECT_EQ(fill(3, 2), 37);
  EXPECT_EQ(fill(4, 2), 2);
  EXPECT_EQ(fill(5, 2), 2);
  EXPECT_EQ(text(1, 2), "e");
  EXPECT_EQ(text(5, 2), "a");
  EXPECT_EQ(merge_area(5, 2), "$B$5:$B$6");
  // Names of the X positions, outermost at the top, in the name column.
  EXPECT_EQ(text(1, 1), "X5");
  EXPECT_EQ(text(5, 1), "X1");
  EXPECT_EQ(text(6, 1), "Y1");
}

TEST_F(RenderTest, GroupsUnderOneParentAlternateWithGrey) {
  map({u"x1", u"x2", u"x3", u"x4", u"y1"});
  for (const char16_t* g : {u"g1", u"g2", u"g3"}) set(cv({u"i", u"s", g, u"P", u"p"}), Variant(1));
  set(cv({u"i", u"s", u"h1", u"Q", u"p"}), Variant(1));
  render();
  // DX = 4: position 4 in row 1, position 3 in row 2; value columns B..E.
  EXPECT_EQ(fill(1, 2), 35);
  EXPECT_EQ(merge_area(1, 2), "$B$1:$D$1");
  EXPECT_EQ(fill(1, 5), 15);  // the next group of the same level and the same (absent) parent
  EXPECT_EQ(fill(2, 2), 37);
  EXPECT_EQ(fill(2, 3), 15);
  EXPECT_EQ(fill(2, 4), 37);
  // Under the new parent the level colour starts again; next to an equal colour it gets a double edge.
  EXPECT_EQ(fill(2, 5), 37);
  EXPECT_EQ(runtime::to_long(border(2, 5, 7, u"LineStyle")), -4119);
  EXPECT_NE(runtime::to_long(border(2, 4, 7, u"LineStyle")), -4119);
  // Thin left edge of every position-2 group over the values.
  EXPECT_EQ(runtime::to_long(border(6, 2, 7, u"Weight")), 2);
}

TEST_F(RenderTest, EmptyLabelTakesTheColourOfItsParent) {
  map({u"x1", u"x2", u"x3", u"y1"});
  set(cv({u"a", u"", u"G", u"p"}), Variant(1));
  set(cv({u"b", u"", u"H", u"p"}), Variant(2));
  render();
  // DX = 3: position 3 in row 1, position 2 in row 2; columns B and C.
  EXPECT_EQ(fill(1, 2), 37);
  EXPECT_EQ(fill(1, 3), 15);
  EXPECT_EQ(fill(2, 2), 37);
  EXPECT_EQ(fill(2, 3), 15);
  // No top edge under the parent; a hairline between two empty labels of coloured parents.
  EXPECT_EQ(runtime::to_long(border(2, 2, 8, u"LineStyle")), -4142);
  EXPECT_EQ(runtime::to_long(border(2, 3, 7, u"Weight")), 1);
  // An empty position-2 label draws no group separator over the values.
  EXPECT_EQ(runtime::to_long(border(5, 3, 7, u"Weight")), 1);
}

TEST_F(RenderTest, HeadingModeDecidesBetweenMergedAndRepeatedOuterHeadings) {
  map({u"x1", u"x2", u"y1"});
  for (const char16_t* i : {u"1", u"2", u"3"}) set(cv({i, u"A", u"p"}), Variant(1));
  render(Variant(u"crdval_mode=2"));
  // DX = 2: position 2 in row 1, position 1 in rows 2 and 3.
  for (int32_t c : {2, 3, 4}) {
    EXPECT_EQ(text(1, c), "A") << c;
    EXPECT_EQ(merge_area(1, c), utf8(runtime::to_text(get(cell(1, c), u"Address")))) << c;
  }

  Variant other = call(get(book, u"Worksheets"), u"Add");
  sheet = other;
  render(Variant(u"crdval_mode=7"));  // out of range: mode 0
  EXPECT_EQ(merge_area(1, 2), "$B$1:$D$1");
  EXPECT_EQ(text(1, 2).substr(0, 1), "A");
  EXPECT_TRUE(value(1, 3).is_empty());
}

TEST_F(RenderTest, YHeadingsAndNamesStandInTheirColumns) {
  map({u"x1", u"y1", u"y2"});
  names({u"Col", u"Row", u"Group"});
  set(cv({u"a", u"r1", u"G"}), Variant(1));
  set(cv({u"a", u"r2", u"G"}), Variant(2));
  set(cv({u"a", u"r1", u"H"}), Variant(3));
  render();
  // DY = 2: Y position 2 in column A, position 1 in column B; am = 2, values from row 3, column C.
  EXPECT_EQ(text(1, 2), "Col");
  EXPECT_EQ(text(2, 2), "Row");
  EXPECT_EQ(merge_area(1, 1), "$A$1:$A$2");
  EXPECT_EQ(text(1, 1), "Group");
  EXPECT_EQ(runtime::to_long(get(cell(1, 1), u"Orientation")), 90);
  EXPECT_EQ(merge_area(3, 1), "$A$3:$A$4");
  EXPECT_EQ(text(3, 1).substr(0, 1), "G");
  EXPECT_EQ(text(5, 1).substr(0, 1), "H");
  EXPECT_EQ(text(3, 2), "r1");
  EXPECT_EQ(text(4, 2), "r2");
  EXPECT_EQ(runtime::to_long(value(4, 3)), 2);
  EXPECT_EQ(runtime::to_long(value(5, 3)), 3);
  // Position-2 groups of rows start with a thin top edge over the values.
  EXPECT_EQ(runtime::to_long(border(5, 3, 8, u"Weight")), 2);
}

TEST_F(RenderTest, PositionOneKeysAreIndentedByTheirPath) {
  set(cv({u"a", u"North|East"}), Variant(1));
  set(cv({u"a", u"North"}), Variant(2));
  set(cv({u"a", u"Somewhat longer region"}), Variant(3));
  render();
  EXPECT_EQ(text(3, 1), "  East");
  EXPECT_EQ(text(4, 1), "North");
  // In a column of six characters there is no room to indent.
  Variant other = call(get(book, u"Worksheets"), u"Add");
  Variant gone = cv({u"a", u"Somewhat longer region"});
  report->DeleteValue(gone);
  sheet = other;
  render();
  EXPECT_EQ(text(3, 1), "East");
}

TEST_F(RenderTest, HeadingBandIsCapped) {
  names({String(400, u'n').c_str(), u"Y"});
  set(cv({String(2000, u'k').c_str(), String(3000, u'r').c_str()}), Variant(1));
  render();
  // The first X name and the first Y name share 200 points of rows 1 and 2; column A stays within 280.
  EXPECT_NEAR(row_height(1) + row_height(2), 200, 1.5);
  EXPECT_GT(row_height(1), row_height(2));
  EXPECT_LE(column_width_pt(1), 281);
}

// A worksheet with a smaller grid: its Columns.Count and Rows.Count answer the given sizes.
class SmallGridSheet final : public Object {
 public:
  SmallGridSheet(Variant inner, int32_t columns, int32_t rows)
      : inner_(std::move(inner)), columns_(columns), rows_(rows) {}
  String type_name() const override { return u"Worksheet"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    object_of(inner_).invoke(member, kind, args, result);
    if (args.positional_count() != 0) return;
    if (member == u"Columns") result = Variant(new Counted(result, columns_));
    if (member == u"Rows") result = Variant(new Counted(result, rows_));
  }

 private:
  class Counted final : public Object {
   public:
    Counted(Variant inner, int32_t count) : inner_(std::move(inner)), count_(count) {}
    String type_name() const override { return u"Range"; }
    void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
      if (member == u"Count") {
        result = Variant(count_);
        return;
      }
      object_of(inner_).invoke(member, kind, args, result);
    }

   private:
    Variant inner_;
    int32_t count_;
  };
  Variant inner_;
  int32_t columns_, rows_;
};

TEST_F(RenderTest, TooManyColumnsForTheSheetIsRefusedBeforeWriting) {
  map({u"x1", u"y1", u"y2", u"y3", u"y4", u"y5", u"y6", u"y7", u"y8", u"y9", u"y10"});
  for (int i = 0; i < 250; ++i) {
    String x = utf16(std::to_string(i));
    set(cv({x.c_str(), u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"}), Variant(i));
  }
  // The old file format's grid: 256 columns.
  Ref<Object> old(new SmallGridSheet(sheet, 256, 65536));
  Variant dest(old.get());
  EXPECT_AUTOMATION_ERROR_TEXT(visualize(*report, dest, Variant::missing()), kBase + 8,
                               u"md_report.Visualize: (8) Too many values for visualization on the axis X.");
  EXPECT_TRUE(value(1, 1).is_empty());
  EXPECT_EQ(utf8(runtime::to_text(get(get(sheet, u"UsedRange"), u"Address"))), "$A$1");
  // 246 X keys fit exactly.
  Ref<report::md_report> fits = make_object<report::md_report>();
  std::swap(report, fits);
  map({u"x1", u"y1", u"y2", u"y3", u"y4", u"y5", u"y6", u"y7", u"y8", u"y9", u"y10"});
  for (int i = 0; i < 246; ++i) {
    String x = utf16(std::to_string(i));
    set(cv({x.c_str(), u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"}), Variant(i));
  }
  visualize(*report, dest, Variant::missing());
  EXPECT_EQ(runtime::to_long(value(3, 256)), 245);
}

TEST_F(RenderTest, TooManyRowsForTheSheetIsRefusedBeforeWriting) {
  for (const char16_t* y : {u"p", u"q", u"r", u"s"}) set(cv({u"a", y}), Variant(1));
  // am = 2 and four value rows need six rows.
  Ref<Object> small(new SmallGridSheet(sheet, 16384, 5));
  Variant dest(small.get());
  EXPECT_AUTOMATION_ERROR_TEXT(visualize(*report, dest, Variant::missing()), kBase + 8,
                               u"md_report.Visualize: (8) Too many values for visualization on the axis Y.");
  EXPECT_TRUE(value(1, 2).is_empty());
  Ref<Object> enough(new SmallGridSheet(sheet, 16384, 6));
  Variant fits(enough.get());
  visualize(*report, fits, Variant::missing());
  EXPECT_EQ(text(6, 1), "s");
}

}  // namespace
}  // namespace lorvane::report_render::testing
