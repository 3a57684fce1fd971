#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

using FormatsTest = HostTest;

TEST_F(FormatsTest, MixedFormatsReadAsNull) {
  Variant block = range(u"A1:B2");
  EXPECT_EQ(get(block, u"NumberFormat").string(), u"General");
  EXPECT_TRUE(get(block, u"Locked").boolean());
  put(range(u"B2"), u"NumberFormat", Variant(u"0.00"));
  put(get(range(u"A1"), u"Font"), u"Bold", Variant(true));
  EXPECT_TRUE(get(block, u"NumberFormat").is_null());
  EXPECT_TRUE(get(get(block, u"Font"), u"Bold").is_null());
  // Each property is compared on its own: bold differs in A1, yet font name and size still read as
  // one value.
  EXPECT_EQ(get(get(block, u"Font"), u"Name").string(), u"Arial");
  EXPECT_EQ(get(get(block, u"Font"), u"Size").double_value(), 10);
  // Across areas as well.
  EXPECT_TRUE(get(get(range(u"A1,C5"), u"Font"), u"Bold").is_null());
}

TEST_F(FormatsTest, EveryKeyStoresAndReadsBack) {
  Variant r = range(u"C3:D4");
  struct Case {
    const char16_t* member;
    Variant value;
  } cases[] = {
      {u"HorizontalAlignment", Variant(7)},
      {u"VerticalAlignment", Variant(-4160)},
      {u"WrapText", Variant(true)},
      {u"IndentLevel", Variant(3)},
      {u"Orientation", Variant(45)},
      {u"Locked", Variant(false)},
      {u"NumberFormat", Variant(u"#,##0.00")},
  };
  for (const auto& c : cases) {
    put(r, c.member, c.value);
    EXPECT_TRUE(same(get(r, c.member), c.value)) << utf8(c.member);
  }
  Variant font = get(r, u"Font");
  put(font, u"Name", Variant(u"Tahoma"));
  put(font, u"Size", Variant(12));
  put(font, u"Italic", Variant(true));
  put(font, u"Underline", Variant(2));
  put(font, u"ColorIndex", Variant(3));
  EXPECT_EQ(get(font, u"Name").string(), u"Tahoma");
  EXPECT_EQ(get(font, u"Size").double_value(), 12);
  EXPECT_TRUE(get(font, u"Italic").boolean());
  EXPECT_EQ(get(font, u"Underline").long_value(), 2);
  EXPECT_EQ(get(font, u"ColorIndex").long_value(), 3);
  put(get(r, u"Interior"), u"ColorIndex", Variant(6));
  EXPECT_EQ(get(get(r, u"Interior"), u"ColorIndex").long_value(), 6);
  EXPECT_EQ(get(get(range(u"A1"), u"Interior"), u"ColorIndex").long_value(), -4142);
}

TEST_F(FormatsTest, InvalidConstantsChangeNothing) {
  Variant r = range(u"A1:B1");
  struct Case {
    const char16_t* member;
    Variant bad;
  } cases[] = {
      {u"HorizontalAlignment", Variant(3)}, {u"VerticalAlignment", Variant(1)},
      {u"IndentLevel", Variant(16)},        {u"Orientation", Variant(91)},
      {u"NumberFormat", Variant(u"0\"x")},
  };
  for (const auto& c : cases) {
    // Read first, since a put that raises after storing the value would pass the error check
    // alone.
    Variant before = get(r, c.member);
    EXPECT_AUTOMATION_ERROR(put(r, c.member, c.bad), 1004);
    EXPECT_TRUE(same(get(r, c.member), before)) << utf8(c.member);
  }
  EXPECT_AUTOMATION_ERROR(put(get(r, u"Font"), u"ColorIndex", Variant(57)), 1004);
  EXPECT_AUTOMATION_ERROR(put(get(r, u"Interior"), u"ColorIndex", Variant(0)), 1004);
  EXPECT_AUTOMATION_ERROR(put(get(r, u"Font"), u"Size", Variant(0)), 1004);
  // Refused when the border is fetched, so no later put is needed to raise the error.
  EXPECT_AUTOMATION_ERROR(get(r, u"Borders", {4}), 1004);
}

TEST_F(FormatsTest, BordersShareEdgesWithNeighbours) {
  Variant b2 = range(u"B2");
  Variant right = get(b2, u"Borders", {10});
  put(right, u"LineStyle", Variant(1));
  put(right, u"Weight", Variant(-4138));
  // C2 was never written: its left edge is the right edge of B2, read from the other side.
  Variant c2_left = get(range(u"C2"), u"Borders", {7});
  EXPECT_EQ(get(c2_left, u"LineStyle").long_value(), 1);
  EXPECT_EQ(get(c2_left, u"Weight").long_value(), -4138);
  // The whole collection draws every edge of a block, inside lines included.
  Variant block = range(u"E5:F6");
  put(get(block, u"Borders"), u"LineStyle", Variant(-4119));
  for (int32_t i : {7, 8, 9, 10, 11, 12})
    EXPECT_EQ(get(get(block, u"Borders", {i}), u"LineStyle").long_value(), -4119) << i;
  EXPECT_EQ(get(get(block, u"Borders"), u"LineStyle").long_value(), -4119);
  // Removing the top line of E5 alone makes the block's styles differ, hence Null, and it removes
  // the same edge from below E4 as well.
  put(get(range(u"E5"), u"Borders", {8}), u"LineStyle", Variant(-4142));
  EXPECT_TRUE(get(get(block, u"Borders"), u"LineStyle").is_null());
  EXPECT_EQ(get(get(range(u"E4"), u"Borders", {9}), u"LineStyle").long_value(), -4142);
  EXPECT_AUTOMATION_ERROR(put(get(b2, u"Borders", {7}), u"LineStyle", Variant(3)), 1004);
}

TEST_F(FormatsTest, WholeColumnsAndRowsFormatInLayers) {
  put(get(get(sheet, u"Columns", {Variant(u"B")}), u"Font"), u"Bold", Variant(true));
  // Nothing was put on this cell itself, so the bold has to come from column B.
  EXPECT_TRUE(get(get(range(u"B900000"), u"Font"), u"Bold").boolean());
  put(get(get(sheet, u"Rows", {3}), u"Font"), u"Italic", Variant(true));
  // Where a formatted row crosses a formatted column the cell has both.
  EXPECT_TRUE(get(get(range(u"B3"), u"Font"), u"Bold").boolean());
  EXPECT_TRUE(get(get(range(u"B3"), u"Font"), u"Italic").boolean());
  EXPECT_FALSE(get(get(range(u"C4"), u"Font"), u"Bold").boolean());
  // Setting the size on the whole sheet changes that property only. Column B keeps its bold, which
  // is why Bold over all cells then reads Null.
  put(get(get(sheet, u"Cells"), u"Font"), u"Size", Variant(8));
  EXPECT_EQ(get(get(range(u"Z99"), u"Font"), u"Size").double_value(), 8);
  EXPECT_TRUE(get(get(range(u"B99"), u"Font"), u"Bold").boolean());
  EXPECT_TRUE(get(get(get(sheet, u"Columns", {2}), u"Font"), u"Bold").boolean());
  EXPECT_TRUE(get(get(get(sheet, u"Cells"), u"Font"), u"Bold").is_null());
}

TEST_F(FormatsTest, ClearVariants) {
  set(u"A1", Variant(5));
  put(get(range(u"A1"), u"Font"), u"Bold", Variant(true));
  call(range(u"A1"), u"ClearContents");
  EXPECT_TRUE(value(u"A1").is_empty());
  EXPECT_TRUE(get(get(range(u"A1"), u"Font"), u"Bold").boolean());
  set(u"A1", Variant(6));
  call(range(u"A1"), u"ClearFormats");
  EXPECT_EQ(value(u"A1").double_value(), 6);
  EXPECT_FALSE(get(get(range(u"A1"), u"Font"), u"Bold").boolean());
  // Bold is set again because ClearFormats has just removed it; otherwise the check after Clear
  // would pass without Clear doing anything to formats.
  put(get(range(u"A1"), u"Font"), u"Bold", Variant(true));
  call(range(u"A1"), u"Clear");
  EXPECT_TRUE(value(u"A1").is_empty());
  EXPECT_FALSE(get(get(range(u"A1"), u"Font"), u"Bold").boolean());
}

TEST_F(FormatsTest, MergeKeepsTheTopLeftValue) {
  set(u"A1", Variant(1));
  set(u"B2", Variant(2));
  call(range(u"A1:B2"), u"Merge");
  EXPECT_EQ(value(u"A1").double_value(), 1);
  EXPECT_TRUE(value(u"B2").is_empty());
  EXPECT_TRUE(get(range(u"A1:B2"), u"MergeCells").boolean());
  EXPECT_EQ(address(get(range(u"B1"), u"MergeArea")), u"$A$1:$B$2");
  // With True each row is merged by itself, so E2 belongs to D2:F2 and not to D1:F2.
  call(range(u"D1:F2"), u"Merge", {Variant(true)});
  EXPECT_EQ(address(get(range(u"E2"), u"MergeArea")), u"$D$2:$F$2");
  // One cell of the merged area is enough; the area as a whole comes apart.
  call(range(u"A1"), u"UnMerge");
  EXPECT_FALSE(get(range(u"A1:B2"), u"MergeCells").boolean());
}

TEST_F(FormatsTest, AutoFillFormatsAndSeries) {
  put(get(range(u"A1"), u"Font"), u"Bold", Variant(true));
  set(u"A1", Variant(1));
  set(u"A2", Variant(3));
  call(range(u"A1"), u"AutoFill", {range(u"A1:A4"), Variant(3)});
  EXPECT_TRUE(get(get(range(u"A4"), u"Font"), u"Bold").boolean());
  EXPECT_FALSE(get(get(range(u"A5"), u"Font"), u"Bold").boolean());
  EXPECT_EQ(value(u"A2").double_value(), 3);  // formats only: values stay
  EXPECT_TRUE(value(u"A3").is_empty());
  // Two source cells give a step: 3 - 1 = 2, so A3 to A5 get 5, 7 and 9.
  call(range(u"A1:A2"), u"AutoFill", {range(u"A1:A5")});
  EXPECT_EQ(value(u"A5").double_value(), 9);
  set(u"C1", Variant(u"=A1*2"));
  // The reference is relative and moves with the cell: C3 is two rows below C1, so A1 becomes A3.
  call(range(u"C1"), u"AutoFill", {range(u"C1:C3"), Variant(1)});
  EXPECT_EQ(get(range(u"C3"), u"Formula").string(), u"=A3*2");
  // The target has to contain the source range, and B2:B5 does not contain A1.
  EXPECT_AUTOMATION_ERROR(call(range(u"A1"), u"AutoFill", {range(u"B2:B5")}), 1004);
  EXPECT_AUTOMATION_ERROR(call(range(u"A1"), u"AutoFill", {range(u"A1:A3"), Variant(11)}), 1004);
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

using FormatsTest = HostTest;

TEST_F(FormatsTest, ValueIsCurrencyUnderACurrencySymbolOnly) {
  // A locale tag without a symbol, colours and conditions make no currency; a symbol in a tag does.
  struct Case {
    const char16_t* format;
    VarType type;
  } cases[] = {
      {u"$#,##0.00", VarType::Currency},       {u"[$€-407] #,##0.00", VarType::Currency},
      {u"#,##0.00 [$USD]", VarType::Currency}, {u"[$-409]0.00", VarType::Double},
      {u"[Red][<1000]0.00", VarType::Double},  {u"0.00", VarType::Double},
      {u"[$-409]d-mmm-yy", VarType::Date},     {u"\"$\"0", VarType::Double},
  };
  for (const Case& c : cases) {
    set(u"B2", Variant(12.5));
    put(range(u"B2"), u"NumberFormat", Variant(c.format));
    EXPECT_EQ(int(value(u"B2").type()), int(c.type)) << utf8(c.format);
  }
}

}  // namespace
}  // namespace lorvane::host::testing
