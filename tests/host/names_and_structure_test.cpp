#include <atomic>
#include <thread>

#include "host/host_error.h"
#include "host/workbook_model.h"
#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

using NamesTest = HostTest;

Variant names_of(const Variant& owner) {
  return get(owner, u"Names");
}

TEST_F(NamesTest, AddReplaceItemAndDelete) {
  Variant names = names_of(book);
  Variant n = call(names, u"Add", {Variant(u"Sales"), Variant(u"=Sheet1!$A$1:$B$3")});
  EXPECT_EQ(get(n, u"Name").string(), u"Sales");
  EXPECT_EQ(get(n, u"RefersTo").string(), u"=Sheet1!$A$1:$B$3");
  EXPECT_EQ(get(n, u"RefersToR1C1").string(), u"=Sheet1!R1C1:R3C2");
  EXPECT_EQ(address(get(n, u"RefersToRange")), u"$A$1:$B$3");
  // Differs from the first name only in case, so it replaces it and the count stays 1. The
  // reference has no sheet and reads back tied to Sheet1.
  call(names, u"Add", {Variant(u"SALES"), Variant(u"=$C$1")});
  EXPECT_EQ(get(names, u"Count").long_value(), 1);
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"sales")}), u"RefersTo").string(), u"=Sheet1!$C$1");
  call(names, u"Add", {Variant(u"Alpha"), Variant(u"=1+2")});
  // Alpha was added last yet comes first: positions follow the alphabet, not the order of adding.
  EXPECT_EQ(get(call(names, u"Item", {1}), u"Name").string(), u"Alpha");
  // The name exists but stands for a calculation, so there is no range to hand out.
  EXPECT_AUTOMATION_ERROR(get(call(names, u"Item", {Variant(u"Alpha")}), u"RefersToRange"), 1004);
  call(call(names, u"Item", {Variant(u"Alpha")}), u"Delete");
  EXPECT_EQ(get(names, u"Count").long_value(), 1);
  EXPECT_AUTOMATION_ERROR(call(names, u"Item", {Variant(u"Alpha")}), 1004);
}

TEST_F(NamesTest, LookupsFollowRenamesDeletionsAndDeletedSheets) {
  Variant names = names_of(book);
  for (int i = 1; i <= 300; ++i)
    call(names, u"Add", {Variant(u"nm_" + utf16(std::to_string(i))), Variant(double(i))});
  call(names, u"Add", {Variant(u"Straße"), Variant(u"=7")});
  call(names, u"Add", {Variant(u"Sheet1!Local"), Variant(u"=8")});
  call(names, u"Add", {Variant(u"Sheet1!Kilo"), Variant(u"=11")});
  // The application folds case fully: "STRASSE" is "Straße", the Kelvin sign is a "k".
  const std::vector<std::pair<std::u16string, std::u16string>> found = {
      {u"NM_1", u"=1"},   {u"nm_300", u"=300"},    {u"STRASSE", u"=7"}, {u"Sheet1!\u212Ailo", u"=11"},
      {u"straße", u"=7"}, {u"Sheet1!LOCAL", u"=8"}};
  for (const auto& [text, refers] : found)
    EXPECT_EQ(get(call(names, u"Item", {Variant(text)}), u"RefersTo").string(), refers) << utf8(text);
  put(call(names, u"Item", {Variant(u"nm_7")}), u"Name", Variant(u"Seven"));
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"SEVEN")}), u"RefersTo").string(), u"=7");
  EXPECT_AUTOMATION_ERROR(call(names, u"Item", {Variant(u"nm_7")}), 1004);
  // Another name may take the old text, and the renamed one is not replaced by it.
  call(names, u"Add", {Variant(u"NM_7"), Variant(u"=70")});
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"nm_7")}), u"RefersTo").string(), u"=70");
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"seven")}), u"RefersTo").string(), u"=7");
  // Deleting a name moves those after it: each is still found as itself.
  call(call(names, u"Item", {Variant(u"nm_1")}), u"Delete");
  EXPECT_AUTOMATION_ERROR(call(names, u"Item", {Variant(u"nm_1")}), 1004);
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"nm_2")}), u"RefersTo").string(), u"=2");
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"nm_300")}), u"RefersTo").string(), u"=300");
  Variant nm8 = call(names, u"Item", {Variant(u"nm_8")});
  EXPECT_EQ(get(nm8, u"RefersTo").string(), u"=8");
  // A name of a deleted sheet goes with it; the text is free again at that level.
  Variant other = call(get(book, u"Worksheets"), u"Add");
  call(names, u"Add", {Variant(get(other, u"Name").string() + u"!Gone"), Variant(u"=9")});
  put(app, u"DisplayAlerts", Variant(false));
  call(other, u"Delete");
  EXPECT_AUTOMATION_ERROR(call(names, u"Item", {Variant(u"Gone")}), 1004);
  call(names, u"Add", {Variant(u"Gone"), Variant(u"=10")});
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"GONE")}), u"RefersTo").string(), u"=10");
  EXPECT_EQ(get(names, u"Count").long_value(), 304);
  // A Name object taken before the deletion still reaches its own name.
  EXPECT_EQ(get(nm8, u"RefersTo").string(), u"=8");
}

// The sheets of a file are parsed on several threads, each looking up the names its formulas use while
// the index is still being built.
TEST(NameListTest, LookupsOnSeveralThreadsAtOnce) {
  NameList names;
  constexpr int kNames = 20000, kThreads = 6;
  for (int i = 0; i < kNames; ++i) {
    NameDef d;
    d.name = u"Name_" + utf16(std::to_string(i));
    d.scope = i % 2 ? kNoSheet : 1;
    names.push_back(std::move(d));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < kNames; i += 97) {
        const NameDef* d = names.find(u"NAME_" + utf16(std::to_string(i)), i % 2 ? kNoSheet : 1);
        if (!d || d != &names[size_t(i)]) ++wrong;
        if (names.find(u"name_" + utf16(std::to_string(i)), i % 2 ? 1 : kNoSheet)) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Several of these would be ambiguous in a formula: A1 and Z$100 read as cells, R1C1, R and c as
// references in the other style, TRUE as a constant.
TEST_F(NamesTest, InvalidNameTextsAreRefused) {
  Variant names = names_of(book);
  for (const char16_t* bad :
       {u"A1", u"R1C1", u"c", u"R", u"TRUE", u"1abc", u"has space", u"Z$100", u"", u"x-y", u"?ab", u"a*b"}) {
    EXPECT_AUTOMATION_ERROR_TEXT(call(names, u"Add", {Variant(String(bad)), Variant(u"=1")}), 1004,
                                 text::kInvalidName);
  }
  // A refused Add must leave nothing behind.
  EXPECT_EQ(get(names, u"Count").long_value(), 0);
  // A1B passes because the trailing letter stops it from being a cell address, and "?" passes
  // anywhere but in first place.
  for (const char16_t* good : {u"_x", u"\\path", u"A1B", u"Total.2024", u"Итого", u"a?b", u"_?"})
    call(names, u"Add", {Variant(String(good)), Variant(u"=1")});
  EXPECT_EQ(get(names, u"Count").long_value(), 7);
  // A name with "?" reads in formulas too.
  call(names, u"Add", {Variant(u"twice"), Variant(u"=a?b*2")});
  EXPECT_EQ(call(sheet, u"Evaluate", {Variant(u"twice")}).double_value(), 2);
}

TEST_F(NamesTest, WorkbookQualifiedNameMeansTheWorkbookLevelName) {
  Variant names = names_of(book);
  call(names, u"Add", {Variant(u"tbl"), Variant(u"=Sheet1!$A$1:$A$2")});
  // The sheet-level twin is a bare 5 without cells, so a lookup that picked it could not give the
  // address $A$1 expected below.
  call(names, u"Add", {Variant(u"Sheet1!tbl"), Variant(u"=5")});
  set(u"A1", Variant(3));
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"='Book1'!tbl", u"=Book1!tbl"}, {u"=Book1!tbl", u"=Book1!tbl"}, {u"=book1!TBL", u"=Book1!TBL"}};
  for (auto [refers, written] : cases) {
    // Each pass replaces viaBook. As a sheet-level name of Sheet1 it sits where the sheet's own
    // tbl hides the workbook's, which makes the qualifier matter. Written back, the book part
    // takes the workbook's own spelling and loses needless quotes, while TBL keeps the case it was
    // typed in.
    Variant n = call(names, u"Add", {Variant(u"Sheet1!viaBook"), Variant(String(refers))});
    // Within the sheet the bare name would be the sheet's; the qualified one is the workbook's.
    EXPECT_EQ(address(get(call(sheet, u"Evaluate", {Variant(u"viaBook")}), u"Cells", {1})), u"$A$1")
        << utf8(refers);
    // Written back, it keeps the qualifier that tells it from the sheet's own name.
    EXPECT_EQ(get(n, u"RefersTo").string(), written);
  }
  // Where nothing hides it, the workbook-level name needs no qualifier.
  EXPECT_EQ(get(call(names, u"Add", {Variant(u"plain"), Variant(u"=Book1!tbl")}), u"RefersTo").string(),
            u"=tbl");
  // The workbook's name qualifies names only: no cells, no functions, no unknown books.
  for (const char16_t* bad : {u"=Book1!A1", u"=Book2!tbl", u"=Book1!SUM(1)", u"=Book1!"})
    EXPECT_AUTOMATION_ERROR(call(names, u"Add", {Variant(u"bad"), Variant(String(bad))}), 1004);
}

// A formula that means a sheet-level name names its sheet wherever it is written outside that sheet.
TEST_F(NamesTest, SheetLevelNamesAreQualifiedOutsideTheirSheet) {
  Variant names = names_of(book);
  Variant other = call(get(book, u"Worksheets"), u"Add");
  put(other, u"Name", Variant(u"My Data"));
  // A bare name in a workbook-level formula is looked up from the active sheet, so Sheet1 has to
  // be active before "=tbl*2" is added.
  call(sheet, u"Activate");
  call(names, u"Add", {Variant(u"Sheet1!tbl"), Variant(u"=Sheet1!$B$1")});
  call(names, u"Add", {Variant(u"'My Data'!loc"), Variant(u"=7")});
  put(range(u"B1"), u"Value", Variant(4));
  Variant book_level = call(names, u"Add", {Variant(u"total"), Variant(u"=tbl*2")});
  // A workbook-level name belongs to no sheet, so the text must say whose tbl it means. The
  // sheet-level name below lives on Sheet1 and keeps the bare form.
  EXPECT_EQ(get(book_level, u"RefersTo").string(), u"=Sheet1!tbl*2");
  Variant local = call(names, u"Add", {Variant(u"Sheet1!local"), Variant(u"=tbl+1")});
  EXPECT_EQ(get(local, u"RefersTo").string(), u"=tbl+1");
  put(range(u"C1"), u"Formula", Variant(u"=tbl+'My Data'!loc"));
  EXPECT_EQ(get(range(u"C1"), u"Formula").string(), u"=tbl+'My Data'!loc");
  // tbl is Sheet1!B1, which holds 4, and loc is 7.
  EXPECT_EQ(get(range(u"C1"), u"Value").double_value(), 11);
  Variant there = get(other, u"Range", {Variant(u"A1")});
  put(there, u"Formula", Variant(u"=loc+Sheet1!tbl"));
  EXPECT_EQ(get(there, u"Formula").string(), u"=loc+Sheet1!tbl");
  // With the other sheet active, the bare loc now resolves to the one on My Data, and its space
  // calls for quotes when written.
  call(other, u"Activate");
  Variant from_other = call(names, u"Add", {Variant(u"more"), Variant(u"=loc")});
  EXPECT_EQ(get(from_other, u"RefersTo").string(), u"='My Data'!loc");
  // Qualified, the workbook-level name keeps meaning Sheet1's name from any sheet.
  EXPECT_EQ(call(other, u"Evaluate", {Variant(u"total")}).double_value(), 8);
}

TEST_F(NamesTest, SheetLevelNamesComeFirstInEvaluate) {
  call(names_of(book), u"Add", {Variant(u"Rate"), Variant(u"=2")});
  EXPECT_EQ(call(sheet, u"Evaluate", {Variant(u"Rate*3")}).double_value(), 6);
  call(names_of(book), u"Add", {Variant(u"Sheet1!Rate"), Variant(u"=10")});
  // The same expression that gave 2*3 now gives 10*3, because the sheet's own Rate hides the
  // workbook's.
  EXPECT_EQ(call(sheet, u"Evaluate", {Variant(u"Rate*3")}).double_value(), 30);
  Variant other = call(get(book, u"Worksheets"), u"Add");
  EXPECT_EQ(call(other, u"Evaluate", {Variant(u"Rate")}).double_value(), 2);
  // The sheet's collection lists just its own name, while the workbook's lists both levels.
  EXPECT_EQ(get(names_of(sheet), u"Count").long_value(), 1);
  EXPECT_EQ(get(names_of(book), u"Count").long_value(), 2);
  EXPECT_EQ(get(call(names_of(sheet), u"Item", {1}), u"Name").string(), u"Sheet1!Rate");
  put(sheet, u"Name", Variant(u"My Sheet"));
  call(names_of(book), u"Add", {Variant(u"'My Sheet'!Area"), Variant(u"='My Sheet'!$B$2")});
  // Through the sheet's collection the name is found without its sheet prefix.
  EXPECT_EQ(get(call(names_of(sheet), u"Item", {Variant(u"Area")}), u"RefersTo").string(),
            u"='My Sheet'!$B$2");
}

TEST_F(NamesTest, NameFormulasCoverTheLanguage) {
  set(u"B2", Variant(5));
  struct Case {
    const char16_t* formula;
    Variant expected;
  } cases[] = {
      {u"=Sheet1!$B$2*2", Variant(10.0)},   {u"=\"a\"&\"b\"", Variant(u"ab")},
      {u"=(1+2)*3", Variant(9.0)},          {u"=COLUMN(Sheet1!$C$9)", Variant(3.0)},
      {u"=ROW(Sheet1!$C$9)", Variant(9.0)}, {u"=TRUE", Variant(true)},
      {u"=Sheet1!R2C2+1", Variant(6.0)},
  };
  Variant names = names_of(book);
  for (const auto& c : cases) {
    // The text decides which argument carries it: R1C1 formulas must go in by name as
    // RefersToR1C1, since the second positional argument is read as A1 style.
    bool r1c1 = String(c.formula).find(u"R2C2") != String::npos;
    if (r1c1)
      invoke(names, u"Add", InvokeKind::Method, {Variant(u"F")},
             {named(u"RefersToR1C1", Variant(String(c.formula)))});
    else
      call(names, u"Add", {Variant(u"F"), Variant(String(c.formula))});
    EXPECT_TRUE(same(call(sheet, u"Evaluate", {Variant(u"F")}), c.expected)) << utf8(c.formula);
  }
  // F was replaced on each pass and now holds the last case, Sheet1!R2C2+1, which is 6; so F*2 is
  // 12. Adding a case at the end of the table would change this.
  call(names, u"Add", {Variant(u"Other"), Variant(u"=F*2")});
  EXPECT_EQ(call(sheet, u"Evaluate", {Variant(u"Other")}).double_value(), 12);
  // A plain address evaluates to a range object, not to the values in it.
  EXPECT_EQ(address(call(sheet, u"Evaluate", {Variant(u"B2:C3")})), u"$B$2:$C$3");
  // An unknown name comes back as an error value; the call itself does not fail.
  EXPECT_EQ(call(sheet, u"Evaluate", {Variant(u"NoSuchName")}).error().scode, 2029);
}

TEST_F(NamesTest, RelativeReferencesFollowTheCellThatUsesTheName) {
  Variant names = names_of(book);
  // The name keeps an offset, not a fixed cell, so B5 reads B4 and D9 reads D8 through the same
  // definition.
  invoke(names, u"Add", InvokeKind::Method, {Variant(u"Above")},
         {named(u"RefersToR1C1", Variant(u"=R[-1]C"))});
  Variant above = call(names, u"Item", {Variant(u"Above")});
  // Seen from A1 there is no row above, so the offset wraps to the last row, 1048576. The R1C1
  // text shows the offset itself.
  EXPECT_EQ(get(above, u"RefersTo").string(), u"=Sheet1!A1048576");
  EXPECT_EQ(get(above, u"RefersToR1C1").string(), u"=Sheet1!R[-1]C");
  set(u"B4", Variant(21));
  set(u"B5", Variant(u"=Above*2"));
  EXPECT_EQ(value(u"B5").double_value(), 42);
  set(u"D9", Variant(u"=Above+1"));
  set(u"D8", Variant(6));
  // D8 was filled after the formula went into D9, so 7 also shows that a cell reached through a
  // name's offset counts as an input.
  EXPECT_EQ(value(u"D9").double_value(), 7);
  EXPECT_EQ(get(range(u"A1"), u"FormulaR1C1").string(), u"");
  put(range(u"A1"), u"FormulaR1C1", Variant(u"=R[-1]C"));  // wraps round the grid
  EXPECT_EQ(get(range(u"A1"), u"Formula").string(), u"=A1048576");
  // The wrapped reference is still one row up, not 1048575 rows down.
  EXPECT_EQ(get(range(u"A1"), u"FormulaR1C1").string(), u"=R[-1]C");
}

TEST_F(NamesTest, RangeNameFindsTheNameOfExactlyThisRange) {
  put(range(u"A1:B2"), u"Name", Variant(u"Block"));
  EXPECT_EQ(get(get(range(u"A1:B2"), u"Name"), u"Name").string(), u"Block");
  // A1 lies inside Block, but a part of the named range does not count as a match.
  EXPECT_AUTOMATION_ERROR(get(range(u"A1"), u"Name"), 1004);
  EXPECT_EQ(address(range(u"Block")), u"$A$1:$B$2");
}

using StructureTest = HostTest;

TEST_F(StructureTest, RangesAndNamesFollowInsertedRows) {
  // Taken before any change and kept to the end: the range object itself must move with its cells.
  Variant live = range(u"B5:C6");
  call(names_of(book), u"Add", {Variant(u"Data"), Variant(u"=Sheet1!$B$5:$C$6")});
  set(u"A10", Variant(u"=SUM(B5:C6)"));
  set(u"B5", Variant(7));
  // Three new rows turn 5 and 6 into 8 and 9, and carry the formula from A10 to A13.
  call(get(sheet, u"Rows", {Variant(u"2:4")}), u"Insert");
  EXPECT_EQ(address(live), u"$B$8:$C$9");
  EXPECT_EQ(get(call(names_of(book), u"Item", {Variant(u"Data")}), u"RefersTo").string(),
            u"=Sheet1!$B$8:$C$9");
  EXPECT_EQ(get(range(u"A13"), u"Formula").string(), u"=SUM(B8:C9)");
  EXPECT_EQ(value(u"A13").double_value(), 7);
  call(get(sheet, u"Columns", {Variant(u"A")}), u"Insert");
  EXPECT_EQ(address(live), u"$C$8:$D$9");
  // Deleting part of a block shrinks it; deleting all of it invalidates it.
  call(get(sheet, u"Rows", {9}), u"Delete");
  EXPECT_EQ(address(live), u"$C$8:$D$8");
  call(get(sheet, u"Rows", {8}), u"Delete");
  // The range object is dead and raises an error, whereas the name and the formula survive with
  // #REF! in place of the reference. The formula is now in B11: the new column took it from A13 to
  // B13, and two deleted rows above it took it up two.
  EXPECT_AUTOMATION_ERROR(get(live, u"Address"), 424);
  EXPECT_EQ(get(call(names_of(book), u"Item", {Variant(u"Data")}), u"RefersTo").string(), u"=Sheet1!#REF!");
  EXPECT_EQ(get(range(u"B11"), u"Formula").string(), u"=SUM(#REF!)");
  EXPECT_EQ(get(range(u"B11"), u"Value").error().scode, 2023);
}

// What the host shows for a formula whose reference was deleted, it reads again: "#REF!" after the
// intersection operator included.
TEST_F(StructureTest, AFormulaWithADeletedReferenceCanBeEnteredAgain) {
  call(get(book, u"Names"), u"Add", {Variant(u"ab"), Variant(u"=Sheet1!$A$1:$A$9")});
  set(u"A1", Variant(u"=ab C1"));
  set(u"A2", Variant(u"=SUM(C1:C2 D1, 1)"));
  // Removes the operands but not the formulas, which lie to the left in column A.
  call(get(sheet, u"Columns", {Variant(u"C:D")}), u"Delete");
  const String shown = get(range(u"A1"), u"Formula").string();
  EXPECT_EQ(shown, u"=ab #REF!");
  set(u"B1", Variant(shown));
  EXPECT_EQ(get(range(u"B1"), u"Formula").string(), shown);
  const String sum = get(range(u"A2"), u"Formula").string();
  // The space between the two #REF! is the intersection operator and has to survive, while the
  // space after the comma is dropped in writing.
  EXPECT_EQ(sum, u"=SUM(#REF! #REF!,1)");
  set(u"B2", Variant(sum));
  EXPECT_EQ(get(range(u"B2"), u"Formula").string(), sum);
}

TEST_F(StructureTest, CellShiftsMoveOnlyTheirBand) {
  set(u"A1", Variant(1));
  set(u"B1", Variant(2));
  // Follows the cell that is B1 now, not the address.
  Variant b1 = range(u"B1");
  // -4121 shifts down, and only in column B, so A1 keeps its place.
  call(range(u"B1"), u"Insert", {Variant(-4121)});
  EXPECT_EQ(address(b1), u"$B$2");
  EXPECT_EQ(value(u"A1").double_value(), 1);
  EXPECT_EQ(value(u"B2").double_value(), 2);
  EXPECT_TRUE(value(u"B1").is_empty());
  // -4159 closes the gap from the right: B2 moves to A2, and the range held in b1 goes with it.
  // Row 1 is outside the band and stays.
  call(range(u"A2"), u"Delete", {Variant(-4159)});
  EXPECT_EQ(value(u"A1").double_value(), 1);
  EXPECT_EQ(value(u"A2").double_value(), 2);
  EXPECT_EQ(address(b1), u"$A$2");
}

TEST_F(StructureTest, InsertedRowsTakeTheFormatAbove) {
  put(get(range(u"A3:C3"), u"Font"), u"Bold", Variant(true));
  call(get(sheet, u"Rows", {4}), u"Insert");
  EXPECT_TRUE(get(get(range(u"B4"), u"Font"), u"Bold").boolean());
  // Makes row 4 plain, so that the next insert has a bold row above it and a plain one below to
  // choose between.
  call(get(sheet, u"Rows", {4}), u"ClearFormats");
  EXPECT_FALSE(get(get(range(u"B4"), u"Font"), u"Bold").boolean());
  // From below when asked: the new row 4 takes the plain row under it, not the bold row above.
  call(get(sheet, u"Rows", {4}), u"Insert", {Variant(-4121), Variant(1)});
  EXPECT_FALSE(get(get(range(u"B4"), u"Font"), u"Bold").boolean());
  EXPECT_TRUE(get(get(range(u"B3"), u"Font"), u"Bold").boolean());
  // The old B and C move to C and D, so with the new bold B the bold run ends at D3 and E3 stays
  // plain.
  call(get(sheet, u"Columns", {Variant(u"B")}), u"Insert");
  EXPECT_TRUE(get(get(range(u"B3"), u"Font"), u"Bold").boolean());  // from the left: A3 is bold
  EXPECT_TRUE(get(get(range(u"D3"), u"Font"), u"Bold").boolean());
  EXPECT_FALSE(get(get(range(u"E3"), u"Font"), u"Bold").boolean());
}

TEST_F(StructureTest, InsertRefusesToPushDataOffTheSheet) {
  set(u"A1048576", Variant(1));
  // One row more would push the last cell off the grid. The refusal must come before anything
  // moves, as the value still in place shows.
  EXPECT_AUTOMATION_ERROR_TEXT(call(get(sheet, u"Rows", {1}), u"Insert"), 1004, text::kInsertOffSheet);
  EXPECT_EQ(value(u"A1048576").double_value(), 1);
}

}  // namespace
}  // namespace lorvane::host::testing
