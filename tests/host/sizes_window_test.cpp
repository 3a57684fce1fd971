#include <algorithm>
#include <vector>

#include "host/number_format/number_format.h"
#include "host_fixture.h"
#include "platform/font_metrics.h"

namespace lorvane::host::testing {
namespace {

using SizesTest = HostTest;

// In the standard font a character takes 7 pixels and a column has 5 pixels of padding, so 64
// pixels are (64 - 5) / 7 = 8.43 characters and 64 * 0.75 = 48 points. Left and Top add up what
// lies before the cell: two columns make 96, four rows of 12.75 make 51.
TEST_F(SizesTest, DefaultsOfTheStandardFont) {
  Variant a1 = range(u"A1");
  EXPECT_DOUBLE_EQ(get(a1, u"ColumnWidth").double_value(), 8.43);
  EXPECT_DOUBLE_EQ(get(sheet, u"StandardWidth").double_value(), 8.43);
  EXPECT_DOUBLE_EQ(get(a1, u"Width").double_value(), 48);
  EXPECT_DOUBLE_EQ(get(a1, u"RowHeight").double_value(), 12.75);
  EXPECT_DOUBLE_EQ(get(a1, u"Height").double_value(), 12.75);
  EXPECT_DOUBLE_EQ(get(range(u"C5"), u"Left").double_value(), 96);
  EXPECT_DOUBLE_EQ(get(range(u"C5"), u"Top").double_value(), 51);
}

TEST_F(SizesTest, WidthsAreWholePixels) {
  put(range(u"B1"), u"ColumnWidth", Variant(10));
  EXPECT_DOUBLE_EQ(get(range(u"B1"), u"ColumnWidth").double_value(), 10);
  EXPECT_DOUBLE_EQ(get(range(u"B1"), u"Width").double_value(), 75 * 0.75);
  // 12.3 characters would be 12.3 * 7 + 5 = 91.1 pixels. The column takes 91, which reads back as
  // 86 / 7 = 12.29 and is 68.25 points wide.
  put(range(u"C1"), u"ColumnWidth", Variant(12.3));
  EXPECT_DOUBLE_EQ(get(range(u"C1"), u"ColumnWidth").double_value(), 12.29);  // 91 px
  // Columns of different widths have no common ColumnWidth, so the answer is Null, whereas Width
  // still adds them up. RowHeight behaves the same way below.
  EXPECT_TRUE(get(range(u"A1:C1"), u"ColumnWidth").is_null());
  EXPECT_DOUBLE_EQ(get(range(u"A1:D1"), u"Width").double_value(), 48 + 56.25 + 68.25 + 48);
  put(range(u"A2:A3"), u"RowHeight", Variant(30));
  EXPECT_DOUBLE_EQ(get(range(u"A2:A3"), u"RowHeight").double_value(), 30);
  EXPECT_TRUE(get(range(u"A1:A3"), u"RowHeight").is_null());
  // Rows 1 and 4 have the default height and rows 2 and 3 have 30 points each, so row 5 starts at
  // 25.5 + 60.
  EXPECT_DOUBLE_EQ(get(range(u"A5"), u"Top").double_value(), 12.75 * 2 + 60);
  EXPECT_AUTOMATION_ERROR(put(range(u"A1"), u"ColumnWidth", Variant(256)), 1004);
  EXPECT_AUTOMATION_ERROR(put(range(u"A1"), u"RowHeight", Variant(410)), 1004);
  EXPECT_AUTOMATION_ERROR(put(range(u"A1"), u"ColumnWidth", Variant(-1)), 1004);
  // The standard width reaches only columns without a width of their own: Z follows it, B keeps
  // the 10 it was given.
  put(sheet, u"StandardWidth", Variant(12));
  EXPECT_DOUBLE_EQ(get(range(u"Z1"), u"ColumnWidth").double_value(), 12);
  EXPECT_DOUBLE_EQ(get(range(u"B1"), u"ColumnWidth").double_value(), 10);
}

TEST_F(SizesTest, AutoFitMeasuresTheShownText) {
  set(u"A1", Variant(u"A fairly long heading"));
  set(u"B1", Variant(u"x"));
  set(u"C1", Variant(1234567.891));
  put(range(u"C1"), u"NumberFormat", Variant(u"#,##0.00"));
  call(get(sheet, u"Columns", {Variant(u"A:D")}), u"AutoFit");
  double a = get(range(u"A1"), u"ColumnWidth").double_value();
  double b = get(range(u"B1"), u"ColumnWidth").double_value();
  double c = get(range(u"C1"), u"ColumnWidth").double_value();
  // Bounds instead of exact numbers, because the widths come from measured glyphs. The single x
  // must also shrink its column below the default, so AutoFit works in both directions.
  EXPECT_GT(a, 15);
  EXPECT_LT(b, 2);
  EXPECT_GT(c, 10);  // "1,234,567.89" is twelve characters
  // D was in the fitted range but is empty, so it stays at the standard width and does not
  // collapse to nothing.
  EXPECT_DOUBLE_EQ(get(range(u"D1"), u"ColumnWidth").double_value(), 8.43);
  // A bolder, larger font needs more room for the same text.
  set(u"E1", Variant(u"A fairly long heading"));
  put(get(range(u"E1"), u"Font"), u"Size", Variant(14));
  put(get(range(u"E1"), u"Font"), u"Bold", Variant(true));
  call(get(sheet, u"Columns", {5}), u"AutoFit");
  // The size alone grows by 14 / 10 = 1.4 and bold adds to it; 1.3 leaves room for the fixed
  // padding, which does not scale.
  EXPECT_GT(get(range(u"E1"), u"ColumnWidth").double_value(), a * 1.3);
  // Only the cells of the range count when the range is the columns of a block.
  set(u"F5", Variant(u"very very very long text here"));
  // F5 holds the long text but lies outside F1:F2, so the column must stay at the standard width.
  // The entire column would have taken F5 in.
  call(get(range(u"F1:F2"), u"Columns"), u"AutoFit");
  EXPECT_DOUBLE_EQ(get(range(u"F1"), u"ColumnWidth").double_value(), 8.43);
  // AutoFit needs a range made of rows or columns; on a plain block of cells it cannot tell which
  // is meant.
  EXPECT_AUTOMATION_ERROR(call(range(u"A1:B2"), u"AutoFit"), 1004);
}

// Column AutoFit takes the widest shown line of its cells, measured in the cell's font, plus the
// indent and the margin: numbers through their General or formatted text, ASCII and other texts, line
// breaks, fonts, and cells under a merge left out.
TEST_F(SizesTest, AutoFitWidthIsTheWidestShownLine) {
  // Each case fills a column of its own, one value per row from row 1. Fields left out keep the
  // defaults here: General, Arial 10, not bold, no indent.
  struct Case {
    const char* name;
    std::vector<Variant> values;
    const char16_t* format = u"General";
    const char16_t* font = u"Arial";
    double size = 10;
    bool bold = false;
    int indent = 0;
  } cases[] = {
      {"general numbers", {Variant(1234.56), Variant(1.0 / 3), Variant(-0.000123456), Variant(42.0)}},
      {"huge and tiny", {Variant(1.5e20), Variant(-2.5e-12)}},
      {"numbers as text format", {Variant(98765.4321)}, u"@"},
      {"formatted numbers", {Variant(1234567.891), Variant(-3.5)}, u"#,##0.00"},
      {"ascii texts", {Variant(u"Total"), Variant(u"A fairly long heading, with 1,234")}},
      {"other texts", {Variant(u"Сумма итого за период"), Variant(u"a😀b"), Variant(u"x")}},
      {"line breaks", {Variant(u"short\nmuch longer second line"), Variant(u"один\r\nдва три")}},
      {"numbers in a bold font", {Variant(99999.125), Variant(u"Net")}, u"General", u"Tahoma", 14, true},
      {"indented", {Variant(7.25), Variant(u"item")}, u"General", u"Arial", 10, false, 2},
  };
  int32_t col = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::FontSpec f{c.font, c.size, c.bold, false};
    int widest = 0;
    for (size_t i = 0; i < c.values.size(); ++i) {
      Variant at = cell(int32_t(i) + 1, col);
      put(at, u"NumberFormat", Variant(String(c.format)));
      put(at, u"Value", c.values[i]);
      // The expected text is formatted from the value itself, not read from the cell, so a cell
      // showing the wrong text cannot agree with its own mistake.
      String text = display_text(c.values[i], c.format);
      size_t start = 0;
      // The loop goes one step past the last character so that the final line, which has no line
      // feed after it, is measured as well.
      for (size_t j = 0; j <= text.size(); ++j) {
        if (j < text.size() && text[j] != u'\n') continue;
        StringView line = StringView(text).substr(start, j - start);
        // A Windows line break leaves a carriage return at the end of the line; counting it could
        // make the line wider than it is shown.
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        widest = std::max(widest, *platform::text_width_px(f, line));
        start = j + 1;
      }
    }
    Variant column = get(cell(1, col), u"EntireColumn");
    put(get(column, u"Font"), u"Name", Variant(String(c.font)));
    put(get(column, u"Font"), u"Size", Variant(c.size));
    put(get(column, u"Font"), u"Bold", Variant(c.bold));
    put(column, u"IndentLevel", Variant(c.indent));
    call(column, u"AutoFit");
    // Each indent step adds 9 pixels and the margin 5. A widest line of 40 pixels with indent 2
    // gives (40 + 18 + 5) * 0.75 = 47.25 points.
    EXPECT_DOUBLE_EQ(get(column, u"Width").double_value(), (widest + c.indent * 9 + 5) * 0.75);
    ++col;
  }
  // A cell under a merge does not widen its column; the others in the column still count.
  set(u"Z1", Variant(u"a text much wider than the rest of the column"));
  set(u"Z3", Variant(123.5));
  call(range(u"Z1:AA1"), u"Merge");
  call(get(range(u"Z1"), u"EntireColumn"), u"AutoFit");
  const platform::FontSpec arial{u"Arial", 10, false, false};
  // Only Z3 may count. If the merged text in Z1 were measured too, the width would be far above
  // that of 123.5.
  EXPECT_DOUBLE_EQ(get(range(u"Z1"), u"Width").double_value(),
                   (*platform::text_width_px(arial, u"123.5") + 5) * 0.75);
}

// Columns fitted in one AutoFit get the widths they get fitted one by one: with texts, numbers,
// formats, a custom width on an empty column, a merge and a wrapped line in some of them.
TEST_F(SizesTest, AutoFitOfManyColumnsFitsEachOnItsOwn) {
  // Writes the same content to whichever sheet it is given, so the two sheets differ only in how
  // AutoFit is called on them. Cells are reached through the sheet argument because the range
  // helper belongs to the fixture's own sheet.
  auto fill = [&](const Variant& sh) {
    auto at = [&](const char16_t* a) { return get(sh, u"Range", {Variant(a)}); };
    put(at(u"B2"), u"Value", Variant(u"a long text in B"));
    put(at(u"B3"), u"Value", Variant(1.0 / 3));
    put(at(u"C2:C40"), u"Value", Variant(12345.678));
    // One cell in the middle of 39 equal values shows a different text, so a result kept for equal
    // values must also take the format into account.
    put(at(u"C5"), u"NumberFormat", Variant(u"#,##0.00"));
    put(at(u"E1"), u"ColumnWidth", Variant(20));  // empty: back to the standard width
    put(at(u"F3"), u"Value", Variant(u"merged over F and G, wide"));
    call(at(u"F3:G3"), u"Merge");
    put(at(u"G4"), u"Value", Variant(u"g"));
    put(at(u"H2"), u"Value", Variant(u"one\ntwo lines, the second longer"));
    put(get(at(u"H2"), u"Font"), u"Bold", Variant(true));
  };
  Variant other = call(get(book, u"Worksheets"), u"Add");
  fill(sheet);
  fill(other);
  call(get(get(sheet, u"Range", {Variant(u"B1:H1")}), u"EntireColumn"), u"AutoFit");
  for (const char16_t* c : {u"B", u"C", u"D", u"E", u"F", u"G", u"H"})
    call(get(other, u"Columns", {Variant(c)}), u"AutoFit");
  for (const char16_t* c : {u"B", u"C", u"D", u"E", u"F", u"G", u"H"}) {
    const String a = String(c) + u"1";
    // Compared without tolerance: fitting together and fitting singly must reach the same pixel
    // count, not merely nearby widths.
    EXPECT_EQ(get(get(sheet, u"Range", {Variant(a)}), u"Width").double_value(),
              get(get(other, u"Range", {Variant(a)}), u"Width").double_value())
        << utf8(c);
  }
}

TEST_F(SizesTest, RowAutoFitCountsWrappedLinesAndFonts) {
  put(range(u"A1"), u"ColumnWidth", Variant(10));
  set(u"A1", Variant(u"one two three four five six seven"));
  put(range(u"A1"), u"WrapText", Variant(true));
  set(u"A2", Variant(u"big"));
  put(get(range(u"A2"), u"Font"), u"Size", Variant(20));
  call(get(sheet, u"Rows", {Variant(u"1:3")}), u"AutoFit");
  // The 33 characters do not fit in three lines of about ten, so the row needs at least three line
  // heights; the exact number of lines depends on where the words break.
  EXPECT_GE(get(range(u"A1"), u"RowHeight").double_value(), 12.75 * 3);
  EXPECT_GT(get(range(u"A2"), u"RowHeight").double_value(), 20);
  EXPECT_DOUBLE_EQ(get(range(u"A3"), u"RowHeight").double_value(), 12.75);
  set(u"B4", Variant(u"line1\nline2"));
  call(get(range(u"B4"), u"EntireRow"), u"AutoFit");
  // Two lines of 12.75. WrapText is not set by the test here; the line feed in the text is enough
  // to make a second line.
  EXPECT_DOUBLE_EQ(get(range(u"B4"), u"RowHeight").double_value(), 25.5);
  // A text under a merge does not raise its rows; the cells beside the merge still do.
  for (const char16_t* a : {u"B6", u"B9", u"E10"}) set(a, Variant(u"one\ntwo\nthree"));
  // One merge runs over two rows and the other across one row, with B9 not its first cell. Rows 6
  // and 9 must stay at one line in both situations, while E10, outside the merges, takes three.
  call(range(u"B6:C7"), u"Merge");
  call(range(u"A9:C9"), u"Merge");
  call(get(sheet, u"Rows", {Variant(u"6:10")}), u"AutoFit");
  EXPECT_DOUBLE_EQ(get(range(u"B6"), u"RowHeight").double_value(), 12.75);
  EXPECT_DOUBLE_EQ(get(range(u"B9"), u"RowHeight").double_value(), 12.75);
  EXPECT_DOUBLE_EQ(get(range(u"E10"), u"RowHeight").double_value(), 12.75 * 3);
  set(u"E9", Variant(u"a\nb"));
  call(get(sheet, u"Rows", {Variant(u"9:9")}), u"AutoFit");
  // Row 9 still contains the merge, but E9 is beside it and its two lines now set the height.
  EXPECT_DOUBLE_EQ(get(range(u"E9"), u"RowHeight").double_value(), 25.5);
}

using WindowTest = HostTest;

// Freezing splits above and to the left of the active cell: C4 leaves 3 rows and 2 columns fixed.
// A2 has one row above and nothing to its left, so SplitColumn is 0. Unfreezing resets the split,
// which lets the second freeze start from the new cell.
TEST_F(WindowTest, FreezePanesAtTheActiveCell) {
  Variant w = get(app, u"ActiveWindow");
  call(range(u"C4"), u"Select");
  put(w, u"FreezePanes", Variant(true));
  EXPECT_TRUE(get(w, u"FreezePanes").boolean());
  EXPECT_EQ(get(w, u"SplitRow").long_value(), 3);
  EXPECT_EQ(get(w, u"SplitColumn").long_value(), 2);
  put(w, u"FreezePanes", Variant(false));
  EXPECT_EQ(get(w, u"SplitRow").long_value(), 0);
  call(range(u"A2"), u"Select");
  put(w, u"FreezePanes", Variant(true));
  EXPECT_EQ(get(w, u"SplitRow").long_value(), 1);
  EXPECT_EQ(get(w, u"SplitColumn").long_value(), 0);
  EXPECT_EQ(address(get(app, u"ActiveCell")), u"$A$2");
}

// Adding a sheet makes it the active one, so Select on the first sheet's range fails until that
// sheet is activated. After a block is selected, its top left cell is the active cell.
TEST_F(WindowTest, SelectNeedsTheActiveSheet) {
  Variant other = call(get(book, u"Worksheets"), u"Add");
  EXPECT_EQ(get(app, u"ActiveSheet").object(), other.object());
  EXPECT_AUTOMATION_ERROR_TEXT(call(range(u"A1"), u"Select"), 1004, u"Select method of Range class failed");
  call(sheet, u"Activate");
  call(range(u"B2:C3"), u"Select");
  EXPECT_EQ(address(get(app, u"Selection")), u"$B$2:$C$3");
  EXPECT_EQ(address(get(app, u"ActiveCell")), u"$B$2");
}

TEST_F(WindowTest, MaximisingEnlargesTheWindow) {
  Variant w = get(app, u"ActiveWindow");
  // The window must be in the normal state, -4143, before a size is set; once it is maximised,
  // -4137, setting Width is refused with 1004.
  put(w, u"WindowState", Variant(-4143));
  put(w, u"Width", Variant(300));
  put(w, u"Height", Variant(200));
  EXPECT_DOUBLE_EQ(get(w, u"Width").double_value(), 300);
  put(w, u"WindowState", Variant(-4137));
  // The maximised size depends on the surroundings, so it is only required to exceed the 300 by
  // 200 set before.
  EXPECT_GT(get(w, u"Width").double_value(), 300);
  EXPECT_GT(get(w, u"Height").double_value(), 200);
  EXPECT_AUTOMATION_ERROR(put(w, u"Width", Variant(100)), 1004);
  EXPECT_AUTOMATION_ERROR(put(w, u"WindowState", Variant(5)), 1004);
  // The application's own window state is a separate setting.
  put(app, u"WindowState", Variant(-4140));
  EXPECT_EQ(get(w, u"WindowState").long_value(), -4137);
  EXPECT_EQ(get(app, u"WindowState").long_value(), -4140);
}

TEST_F(WindowTest, PageSetupStoresItsSettings) {
  Variant ps = get(sheet, u"PageSetup");
  put(ps, u"PrintTitleRows", Variant(u"$1:$2"));
  EXPECT_EQ(get(ps, u"PrintTitleRows").string(), u"$1:$2");
  // Only the rows of the address matter for title rows: B3:C4 is stored as $3:$4. False clears the
  // setting, and it then reads as an empty string.
  put(ps, u"PrintTitleRows", Variant(u"B3:C4"));
  EXPECT_EQ(get(ps, u"PrintTitleRows").string(), u"$3:$4");
  put(ps, u"PrintTitleRows", Variant(false));
  EXPECT_EQ(get(ps, u"PrintTitleRows").string(), u"");
  put(ps, u"LeftMargin", Variant(36.0));
  EXPECT_DOUBLE_EQ(get(ps, u"LeftMargin").double_value(), 36);
  put(ps, u"Orientation", Variant(2));
  EXPECT_EQ(get(ps, u"Orientation").long_value(), 2);
  EXPECT_AUTOMATION_ERROR(put(ps, u"Orientation", Variant(3)), 1004);
  put(ps, u"Zoom", Variant(false));
  put(ps, u"FitToPagesWide", Variant(1));
  put(ps, u"FitToPagesTall", Variant(false));
  // FitToPagesTall holds either a page count or False, so False has to come back as a Boolean and
  // not turn into a number.
  EXPECT_FALSE(get(ps, u"FitToPagesTall").boolean());
  EXPECT_AUTOMATION_ERROR(put(ps, u"PrintTitleRows", Variant(u"not an address")), 1004);
}

using FunctionTest = HostTest;

// An exact match ignores case but keeps types apart: the number 1 finds row 2, while the text 1
// finds row 3, stored as text by its apostrophe. A tilde makes the next star literal, so b~*c
// finds b*c, and a lone star stops at the first text, Apple.
TEST_F(FunctionTest, MatchExactWithWildcards) {
  Array a = Array::matrix(VarType::Variant, 1, 6, 1, 1);
  const Variant items[] = {Variant(u"Apple"), Variant(1.0),       Variant(u"'1"),
                           Variant(u"b*c"),   Variant(u"banana"), Variant(true)};
  for (int i = 0; i < 6; ++i) a.put({i + 1, 1}, items[i]);
  set(u"A1:A6", Variant(a));
  Variant wf = get(app, u"WorksheetFunction");
  Variant list = range(u"A1:A6");
  struct Case {
    Variant lookup;
    double position;
  } cases[] = {
      {Variant(u"APPLE"), 1}, {Variant(1), 2},       {Variant(u"1"), 3}, {Variant(u"b~*c"), 4},
      {Variant(u"ban*"), 5},  {Variant(u"b?n*"), 5}, {Variant(true), 6}, {Variant(u"*"), 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(wf, u"Match", {c.lookup, list, Variant(0)}).double_value(), c.position) << c.position;
  EXPECT_AUTOMATION_ERROR_TEXT(call(wf, u"Match", {Variant(u"cherry"), list, Variant(0)}), 1004,
                               u"Unable to get the Match property of the WorksheetFunction class");
  // The list must be a single row or column; a two by two block has no single position to return.
  // A plain array is accepted as a list just like a range.
  EXPECT_AUTOMATION_ERROR(call(wf, u"Match", {Variant(u"x"), range(u"A1:B2"), Variant(0)}), 1004);
  EXPECT_EQ(
      call(wf, u"Match", {Variant(u"b"), Variant(Array::of({Variant(u"a"), Variant(u"B")})), Variant(0)})
          .double_value(),
      2);
}

TEST_F(FunctionTest, CountACountsWhatIsNotBlank) {
  set(u"A1", Variant(1));
  set(u"A2", Variant(u"x"));
  set(u"A4", Variant(u"=\"\""));
  set(u"A5", Variant(ErrorValue{2042}));
  Variant wf = get(app, u"WorksheetFunction");
  // Four of the ten cells count: the number, the text, the formula that yields an empty string,
  // and the error value. Only cells without any content, such as A3, are passed over.
  EXPECT_EQ(call(wf, u"CountA", {range(u"A1:A10")}).double_value(), 4);
  // Ranges and plain values can be mixed: two filled cells, the 7 itself, and nothing from the
  // empty B1:B9 make 3.
  EXPECT_EQ(call(wf, u"CountA", {range(u"A1:A2"), Variant(7), range(u"B1:B9")}).double_value(), 3);
  EXPECT_EQ(call(wf, u"CountA", {get(sheet, u"Columns", {2})}).double_value(), 0);
}

}  // namespace
}  // namespace lorvane::host::testing
