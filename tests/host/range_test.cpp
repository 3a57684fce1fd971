#include "host/host_error.h"
#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

using RangeTest = HostTest;

// Addresses come back absolute, in upper case and with the top left corner first, so D5:A1 reads
// as $A$1:$D$5. A space intersects: A1:D5 and C3:F8 share columns C to D and rows 3 to 5, hence
// $C$3:$D$5.
TEST_F(RangeTest, AddressesReadBackInEveryForm) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"A1", u"$A$1"},         {u"$b$2:d5", u"$B$2:$D$5"},       {u"A:C", u"$A:$C"},
      {u"3:5", u"$3:$5"},       {u"A1:B2,D4", u"$A$1:$B$2,$D$4"}, {u"A1:D5 C3:F8", u"$C$3:$D$5"},
      {u"D5:A1", u"$A$1:$D$5"}, {u"XFD1048576", u"$XFD$1048576"},
  };
  for (const auto& c : cases) EXPECT_EQ(address(range(c.in)), c.out) << utf8(c.in);
}

// XFE1 lies one column past the last one, XFD, and A1048577 one row past the last, 1048576. Syntax
// errors, unknown names and positions off the sheet must end in the same number and text.
TEST_F(RangeTest, BadAddressesRaiseTheMethodError) {
  for (const char16_t* bad :
       {u"", u"A0", u"XFE1", u"A1:", u"1A", u"A1048577", u"Nowhere!A1", u"A1+1", u"(("}) {
    EXPECT_AUTOMATION_ERROR_TEXT(range(bad), 1004, text::kRangeOfWorksheet);
  }
}

TEST_F(RangeTest, AddressArguments) {
  Variant a1 = cell(1, 1);
  EXPECT_EQ(get(a1, u"Address", {Variant(false)}).string(), u"$A1");
  // The column flag is given by name alone, so the row flag keeps its default and stays absolute:
  // A$1, the mirror of the $A1 above.
  EXPECT_EQ(invoke(a1, u"Address", InvokeKind::PropertyGet, {}, {named(u"ColumnAbsolute", Variant(false))})
                .string(),
            u"A$1");
  EXPECT_EQ(get(a1, u"Address", {Variant(false), Variant(false)}).string(), u"A1");
  // Missing arguments count as not given, so both flags stay absolute, and -4150 switches to R1C1
  // notation without brackets.
  EXPECT_EQ(get(a1, u"Address", {Variant::missing(), Variant::missing(), Variant(-4150)}).string(), u"R1C1");
  // Relative R1C1 text needs a base cell. From C3, A1 is 1 - 3 = -2 rows and 1 - 3 = -2 columns
  // away.
  EXPECT_EQ(
      get(a1, u"Address", {Variant(false), Variant(false), Variant(-4150), Variant::missing(), cell(3, 3)})
          .string(),
      u"R[-2]C[-2]");
  EXPECT_EQ(get(a1, u"Address", {Variant::missing(), Variant::missing(), Variant::missing(), Variant(true)})
                .string(),
            u"[Book1]Sheet1!$A$1");
  // The space in the new sheet name forces quotes, and they enclose the book and the sheet
  // together, not the sheet name alone.
  put(sheet, u"Name", Variant(u"My Sheet"));
  EXPECT_EQ(get(a1, u"Address", {Variant::missing(), Variant::missing(), Variant::missing(), Variant(true)})
                .string(),
            u"'[Book1]My Sheet'!$A$1");
  EXPECT_AUTOMATION_ERROR(get(a1, u"Address", {Variant::missing(), Variant::missing(), Variant(3)}), 1004);
}

TEST_F(RangeTest, NavigationMembers) {
  Variant b2 = range(u"B2:C3");
  EXPECT_EQ(address(get(b2, u"Offset", {1, 2})), u"$D$3:$E$4");
  EXPECT_EQ(address(get(b2, u"Resize", {Variant::missing(), 4})), u"$B$2:$E$3");
  EXPECT_EQ(address(get(b2, u"Cells", {1, 1})), u"$B$2");
  EXPECT_EQ(address(get(b2, u"Cells", {3})), u"$B$3");
  EXPECT_EQ(address(get(b2, u"Cells", {5, Variant(u"B")})), u"$C$6");
  EXPECT_EQ(address(get(b2, u"EntireRow")), u"$2:$3");
  EXPECT_EQ(address(get(b2, u"EntireColumn")), u"$B:$C");
  EXPECT_EQ(address(get(b2, u"Rows", {5})), u"$B$6:$C$6");
  EXPECT_EQ(get(get(range(u"A1:B2,C3:D4"), u"Rows"), u"Count").long_value(), 2);
  EXPECT_EQ(get(range(u"A1:B2,C3:D4"), u"Count").long_value(), 8);
  EXPECT_EQ(get(b2, u"Row").long_value(), 2);
  EXPECT_EQ(get(b2, u"Column").long_value(), 2);
  Variant areas = get(range(u"A1:B2,D4"), u"Areas");
  EXPECT_EQ(get(areas, u"Count").long_value(), 2);
  EXPECT_EQ(address(get(areas, u"Item", {2})), u"$D$4");
  EXPECT_AUTOMATION_ERROR(get(cell(1, 1), u"Offset", {-1}), 1004);
  EXPECT_AUTOMATION_ERROR(get(sheet, u"Cells", {0, 1}), 1004);
  EXPECT_AUTOMATION_ERROR(get(get(sheet, u"Cells"), u"Count"), 6);
  // CountLarge counts what Count counts, without the Long limit: cells, or rows/columns of Rows/Columns.
  EXPECT_EQ(get(get(sheet, u"Cells"), u"CountLarge").double_value(), 17179869184.0);
  EXPECT_EQ(get(range(u"A1:B2,C3:D4"), u"CountLarge").double_value(), 8.0);
  EXPECT_EQ(get(get(range(u"AQ:IBC"), u"Rows"), u"CountLarge").double_value(), 1048576.0);
  EXPECT_EQ(get(get(range(u"AQ:IBC"), u"Columns"), u"CountLarge").double_value(), 6097.0);
  EXPECT_EQ(get(get(range(u"A1:B2,C3:D4"), u"Rows"), u"CountLarge").double_value(), 2.0);
  EXPECT_EQ(address(get(range(u"C3"), u"Range", {Variant(u"B1")})), u"$D$3");
}

TEST_F(RangeTest, ValuesOfCellsAndBlocks) {
  set(u"A1", Variant(42));
  Variant v = value(u"A1");
  // The integer 42 went in, but a cell hands numbers back as Double.
  EXPECT_TRUE(v.is(VarType::Double));
  EXPECT_EQ(v.double_value(), 42);
  Array a = Array::matrix(VarType::Variant, 1, 2, 1, 3);
  a.put({1, 1}, Variant(1.5));
  a.put({1, 2}, Variant(u"x"));
  a.put({2, 3}, Variant(true));
  set(u"B2:D3", Variant(a));
  Variant back = value(u"B2:D3");
  ASSERT_TRUE(back.is_array());
  EXPECT_EQ(back.array().lbound(1), 1);
  EXPECT_EQ(back.array().ubound(1), 2);
  EXPECT_EQ(back.array().ubound(2), 3);
  EXPECT_EQ(back.array()(1, 1).double_value(), 1.5);
  EXPECT_EQ(back.array()(1, 2).string(), u"x");
  // Element (2, 1) was never filled in the source array; it must arrive as an empty cell, not as
  // zero or an empty string.
  EXPECT_TRUE(back.array()(2, 1).is_empty());
  EXPECT_TRUE(back.array()(2, 3).boolean());
  // A smaller array leaves #N/A in the cells it does not reach; a scalar fills the block.
  set(u"F1:G2", Variant(Array::of({Variant(1), Variant(2)})));
  // A one-dimensional array acts as a row and is repeated down the block, so G2 takes the second
  // element just as G1 does.
  EXPECT_EQ(value(u"G2").double_value(), 2);
  set(u"F1:H1", Variant(Array::of({Variant(1), Variant(2)})));
  EXPECT_EQ(value(u"H1").error().scode, 2042);
  set(u"J1:K2", Variant(u"same"));
  EXPECT_EQ(value(u"K2").string(), u"same");
}

TEST_F(RangeTest, ARefusedArrayChangesNothing) {
  set(u"A1", Variant(1));
  // The first element is valid and only the third is bad. A writer that stored cells as it went
  // would leave 5 in A1 before failing, so the whole array has to be checked first.
  Array bad = Array::matrix(VarType::Variant, 1, 1, 1, 3);
  bad.put({1, 1}, Variant(5));
  bad.put({1, 3}, Variant(u"=1+"));
  EXPECT_AUTOMATION_ERROR(set(u"A1:C1", Variant(bad)), 1004);
  bad.put({1, 3}, Variant(Array::of({Variant(1)})));
  EXPECT_AUTOMATION_ERROR(set(u"A1:C1", Variant(bad)), 13);
  bad.put({1, 3}, get(sheet, u"Range", {Variant(u"A1")}));
  EXPECT_AUTOMATION_ERROR(put(range(u"A1:C1"), u"Formula", Variant(bad)), 13);
  EXPECT_EQ(value(u"A1").double_value(), 1);
  EXPECT_AUTOMATION_ERROR(put(get(sheet, u"Cells"), u"Formula", Variant(u"=1")), 1004);
  EXPECT_AUTOMATION_ERROR(put(get(sheet, u"Cells"), u"Value", Variant(1)), 1004);
  // Reading the values of the whole sheet would need an array of some 17 billion elements; it is
  // refused with error 7, out of memory.
  EXPECT_AUTOMATION_ERROR(get(get(sheet, u"Cells"), u"Value"), 7);
  EXPECT_EQ(value(u"A1").double_value(), 1);
  // A range given as the value brings its values.
  set(u"B5", range(u"A1"));
  EXPECT_EQ(value(u"B5").double_value(), 1);
}

TEST_F(RangeTest, TypedTextIsParsedAsTheApplicationDoes) {
  struct Case {
    const char16_t* typed;
    Variant value;
    const char16_t* format;
  } cases[] = {
      {u"123", Variant(123.0), u"General"},
      {u"-4.5", Variant(-4.5), u"General"},
      {u"12%", Variant(0.12), u"0%"},
      {u"1,234", Variant(1234.0), u"#,##0"},
      {u"$5.50", Variant(5.5), u"$#,##0.00_);($#,##0.00)"},
      {u"true", Variant(true), u"General"},
      {u"FALSE", Variant(false), u"General"},
      {u"'123", Variant(u"123"), u"General"},
      {u" true", Variant(u" true"), u"General"},
      {u"abc", Variant(u"abc"), u"General"},
  };
  for (const auto& c : cases) {
    Variant r = range(u"C5");
    // The cases share C5. Without the clearing, a format picked up by one text, such as 0% from
    // 12%, would still be there for the next.
    call(r, u"Clear");
    put(r, u"Value", Variant(String(c.typed)));
    Variant got = get(r, u"Value2");
    EXPECT_TRUE(same(got, c.value)) << utf8(c.typed);
    EXPECT_EQ(get(r, u"NumberFormat").string(), c.format) << utf8(c.typed);
  }
  set(u"D1", Variant(u"3/6/2020"));
  // The text is read month first: serial 43896 is 6 March 2020. Value2 gives the bare number,
  // while Value gives a Date because of the cell's format.
  EXPECT_EQ(get(range(u"D1"), u"Value2").double_value(), 43896);
  EXPECT_TRUE(value(u"D1").is(VarType::Date));
  EXPECT_EQ(get(range(u"D1"), u"NumberFormat").string(), u"m/d/yyyy");
  // The text format has to be in place before the write; it is what keeps 123 from being turned
  // into a number.
  put(range(u"D2"), u"NumberFormat", Variant(u"@"));
  set(u"D2", Variant(u"123"));
  EXPECT_EQ(value(u"D2").string(), u"123");
  EXPECT_EQ(get(range(u"A9"), u"Formula").string(), u"");
  set(u"A9", Variant(u"'=1+2"));
  // The apostrophe stops the text from being taken as a formula. Value leaves it out, but Formula
  // shows it, so writing that text back gives the same cell.
  EXPECT_EQ(value(u"A9").string(), u"=1+2");
  EXPECT_EQ(get(range(u"A9"), u"Formula").string(), u"'=1+2");
}

TEST_F(RangeTest, FormulasComputeAndRecalculate) {
  set(u"A1", Variant(2));
  set(u"A2", Variant(u"=A1*10+1"));
  EXPECT_EQ(value(u"A2").double_value(), 21);
  EXPECT_EQ(get(range(u"A2"), u"Formula").string(), u"=A1*10+1");
  EXPECT_EQ(get(range(u"A2"), u"FormulaR1C1").string(), u"=R[-1]C*10+1");
  set(u"A1", Variant(3));
  EXPECT_EQ(value(u"A2").double_value(), 31);
  // -4135 selects manual calculation: A2 keeps 31 after A1 changes, until Calculate brings it to 4
  // * 10 + 1 = 41. Automatic mode, -4105, must return before the formulas below.
  put(app, u"Calculation", Variant(-4135));
  set(u"A1", Variant(4));
  EXPECT_EQ(value(u"A2").double_value(), 31);
  call(app, u"Calculate");
  EXPECT_EQ(value(u"A2").double_value(), 41);
  put(app, u"Calculation", Variant(-4105));
  // One formula into a block moves its relative references with each cell.
  put(range(u"B1:B2"), u"Formula", Variant(u"=A1+$A$1"));
  EXPECT_EQ(get(range(u"B2"), u"Formula").string(), u"=A2+$A$1");
  // B2 holds =A2+$A$1, which is 41 + 4.
  EXPECT_EQ(value(u"B2").double_value(), 45);
  put(range(u"C1"), u"FormulaR1C1", Variant(u"=RC[-2]&\"x\""));
  EXPECT_EQ(value(u"C1").string(), u"4x");
  EXPECT_EQ(get(range(u"C1"), u"Formula").string(), u"=A1&\"x\"");
  set(u"C2", Variant(u"=1/0"));
  EXPECT_EQ(value(u"C2").error().scode, 2007);
  set(u"C3", Variant(u"=SUM(A1:A2)+ROW()+COLUMN(D1)"));
  // The sum gives 4 + 41, ROW() without an argument is the formula's own row, 3, and COLUMN(D1) is
  // 4.
  EXPECT_EQ(value(u"C3").double_value(), 4 + 41 + 3 + 4);
  EXPECT_AUTOMATION_ERROR(set(u"C4", Variant(u"=1+")), 1004);
  EXPECT_TRUE(value(u"C4").is_empty());
}

TEST_F(RangeTest, UsedRangeCoversContentAndFormats) {
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$A$1");
  set(u"C3", Variant(1));
  put(get(range(u"E7"), u"Font"), u"Bold", Variant(true));
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3:$E$7");
  call(range(u"E7"), u"ClearFormats");
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3");
  // Formats of whole rows, columns or the sheet do not make the used range reach to the sheet's
  // edges; where a formatted row crosses a formatted column the cell holds a format of its own.
  put(get(get(sheet, u"Rows", {10}), u"Font"), u"Bold", Variant(true));
  // This reaches row 10 too, so that row's format is now bold and italic. H10 needs both again
  // further down before it matches its row.
  put(get(get(sheet, u"Cells"), u"Font"), u"Italic", Variant(true));
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3");
  put(get(get(sheet, u"Columns", {8}), u"Interior"), u"ColorIndex", Variant(6));
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3:$H$10");
  // Clearing the column's formats leaves H10 plain inside the bold row: still a format of its own.
  call(get(sheet, u"Columns", {8}), u"ClearFormats");
  EXPECT_FALSE(get(get(range(u"H10"), u"Font"), u"Bold").boolean());
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3:$H$10");
  put(get(range(u"H10"), u"Font"), u"Bold", Variant(true));
  put(get(range(u"H10"), u"Font"), u"Italic", Variant(true));  // its row's format again
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3");
  // A cell of a formatted row counts by its content; emptied, it is only its row's format again.
  set(u"K10", Variant(1));
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3:$K$10");
  call(range(u"K10"), u"ClearContents");
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3");
  // Cleared of formats inside a bold row, it differs from its row and counts.
  call(range(u"K10"), u"ClearFormats");
  EXPECT_EQ(address(get(sheet, u"UsedRange")), u"$C$3:$K$10");
}

TEST_F(RangeTest, IntersectAndUnion) {
  Variant x = call(app, u"Intersect", {range(u"A1:C3"), range(u"B2:D4")});
  EXPECT_EQ(address(x), u"$B$2:$C$3");
  EXPECT_TRUE(call(app, u"Intersect", {range(u"A1"), range(u"B2")}).is_nothing());
  Variant u = call(app, u"Union", {range(u"A1"), range(u"C3:D4")});
  EXPECT_EQ(address(u), u"$A$1,$C$3:$D$4");
  Variant other = call(get(book, u"Worksheets"), u"Add");
  // A union cannot span two sheets, even when the addresses are equal.
  EXPECT_AUTOMATION_ERROR(call(app, u"Union", {range(u"A1"), get(other, u"Range", {Variant(u"A1")})}), 1004);
}

TEST_F(RangeTest, SheetChangeFiresWhileEventsAreOn) {
  auto* a = dynamic_cast<EventRaiser*>(app.object());
  ASSERT_NE(a, nullptr);
  std::vector<String> seen;
  // The handler receives the sheet first and the changed range second, and reads the address at
  // once, while the event is being raised.
  a->events().subscribe([&](StringView event, Arguments& args) {
    EXPECT_EQ(event, u"SheetChange");
    EXPECT_EQ(args.positional(0).object(), sheet.object());
    seen.push_back(get(args.positional(1), u"Address").string());
  });
  set(u"A1:B2", Variant(1));
  call(range(u"C3"), u"ClearContents");
  call(get(sheet, u"Rows", {2}), u"Insert");
  put(range(u"A1"), u"NumberFormat", Variant(u"0.00"));  // formats are no content change
  call(get(sheet, u"Rows", {5}), u"Delete");
  call(range(u"B7:C8"), u"Delete", {Variant(int32_t(-4159))});
  put(app, u"EnableEvents", Variant(false));
  set(u"D4", Variant(1));
  // Events are off from the EnableEvents line on, so neither this deletion nor the write to D4 may
  // add a sixth entry.
  call(get(sheet, u"Rows", {3}), u"Delete");
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], u"$A$1:$B$2");
  EXPECT_EQ(seen[1], u"$C$3");
  EXPECT_EQ(seen[2], u"$2:$2");
  EXPECT_EQ(seen[3], u"$5:$5");  // the deleted position, now holding the rows that moved up
  EXPECT_EQ(seen[4], u"$B$7:$C$8");
}

TEST_F(RangeTest, SavedTurnsFalseOnChange) {
  // A new book counts as saved; the first cell write is enough to turn that off.
  EXPECT_TRUE(get(book, u"Saved").boolean());
  set(u"A1", Variant(1));
  EXPECT_FALSE(get(book, u"Saved").boolean());
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

using ChainTest = HostTest;

// Long chains in either direction and shared precedents compute once per change, with the right result.
TEST_F(ChainTest, LongChainsAndSharedPrecedents) {
  set(u"A1", Variant(1));
  put(range(u"A2:A3000"), u"Formula", Variant(u"=A1+1"));
  // The block formula shifts with each row, so A3000 is A1 plus 2999 steps: 3000 from 1, and 3009
  // from 10.
  EXPECT_EQ(value(u"A3000").double_value(), 3000);
  set(u"A1", Variant(10));
  EXPECT_EQ(value(u"A3000").double_value(), 3009);
  // Upward: each cell reads the one below it.
  set(u"C3000", Variant(1));
  put(range(u"C1:C2999"), u"Formula", Variant(u"=C2*1+1"));
  EXPECT_EQ(value(u"C1").double_value(), 3000);
  // A diamond of 40 levels: each level reads the previous one twice.
  set(u"E1", Variant(1));
  put(range(u"E2:E40"), u"Formula", Variant(u"=E1+E1"));
  // The value doubles 39 times, giving 2^39. Following both reads at each level without keeping
  // results would also take about 2^39 steps, so the test would not end in useful time.
  EXPECT_EQ(value(u"E40").double_value(), 549755813888.0);
  // A circular reference does not hang.
  set(u"G1", Variant(u"=G2+1"));
  set(u"G2", Variant(u"=G1+1"));
  EXPECT_TRUE(value(u"G2").is(VarType::Double));
  // Nor does a circle longer than any chain the evaluator follows at once.
  put(range(u"H2:H900"), u"Formula", Variant(u"=H1+1"));
  set(u"H1", Variant(u"=H900+1"));
  // Writing H1 last closes a ring of 900 cells. Only the type is checked, here and for G2, since
  // the number a circle settles on is not part of the rule.
  EXPECT_TRUE(value(u"H450").is(VarType::Double));
}

}  // namespace
}  // namespace lorvane::host::testing
