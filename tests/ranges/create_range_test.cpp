// create_range on worksheets of the in-memory host: placement, insertion, names, formats, and every error
// with its number and text.
#include <gtest/gtest.h>

#include "lorvane/dispatch.h"
#include "ranges/range_creation.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"
#include "support/host_double_workbook.h"

namespace lorvane::ranges {
namespace {

using namespace lorvane::testing;

// The values of insert_type that create_range accepts; anything outside 0 to 4 is a parameter
// error.
constexpr int32_t kTop = 0, kBottom = 1, kLeft = 2, kRight = 3, kNone = 4;
// Error numbers are this base plus the code that the message shows in parentheses, so "(7)" goes
// with kBase + 7. The base is negative as a 32-bit integer, and adding a small code cannot
// overflow.
constexpr int32_t kBase = static_cast<int32_t>(0x80040000u);

// Calls create_range late bound, by name, on a worksheet of an in-memory workbook. The sheet is
// named Data so that tests can look up sheet-level names as 'Data'!name.
class CreateRangeTest : public ::testing::Test {
 protected:
  CreateRangeTest()
      : rm(Variant(create_object(u"lorvane_1_1.rm_utils").get())), book(new_workbook()), sh(worksheet(book)) {
    put(sh, u"Name", Variant(String(u"Data")));
  }

  // create_range with named optional arguments.
  Variant create(StringView address, const Variant& anchor, int32_t type, StringView name,
                 std::initializer_list<NamedArg> options = {}) {
    // create_range hands the new range back through its first argument, so this variable is passed
    // in empty and returned afterwards.
    Variant retrn;
    invoke(rm, u"create_range", InvokeKind::Method,
           {retrn, Variant(String(address)), anchor, type, Variant(String(name))}, options);
    return retrn;
  }
  String address_of(const Variant& rn) { return runtime::to_text(get(rn, u"Address")); }
  String text_at(StringView address) { return runtime::to_text(value_at(sh, address)); }

  // Members are initialized in this order, and sh is made from book, so book has to stand before
  // it.
  Variant rm, book, sh;
};

TEST_F(CreateRangeTest, NullAnchorIsCheckedBeforeAnythingElse) {
  // The address is invalid as well; getting code 7 and not the address error 2 shows which check
  // runs first.
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"#?!", Variant::nothing(), kTop, u""), kBase + 7,
                               u"rm_utils.create_range: (7) Parameter error: anchor is Nothing");
}

TEST_F(CreateRangeTest, UnresolvableAddressIsAnAddressError) {
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"not an address!", range(sh, u"B2"), kTop, u""), kBase + 2,
                               u"rm_utils.create_range: (2) Parameter error: address_A1=not an address!");
}

TEST_F(CreateRangeTest, ParameterErrors) {
  Variant anchor = range(sh, u"B5");
  // 9 and -1 lie on either side of the accepted range. Negative offsets are refused for the
  // inserting types, whereas kNone takes them, as the next test shows.
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"A1", anchor, 9, u""), kBase + 7,
                               u"rm_utils.create_range: (7) Parameter error. insert_type=9");
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"A1", anchor, -1, u""), kBase + 7,
                               u"rm_utils.create_range: (7) Parameter error. insert_type=-1");
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"A1", anchor, kTop, u"", {named(u"rows_offset", -1)}), kBase + 7,
                               u"rm_utils.create_range: (7) Parameter error. rows_offset<0");
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"A1", anchor, kRight, u"", {named(u"cols_offset", -2)}), kBase + 7,
                               u"rm_utils.create_range: (7) Parameter error. cols_offset<0");
  // The used range of an untouched sheet counts as one cell, so 1 means that the refused calls
  // left no trace.
  EXPECT_EQ(runtime::to_long(get(get(sh, u"UsedRange"), u"Count")), 1);  // nothing was inserted or written
}

TEST_F(CreateRangeTest, NoneAcceptsNegativeOffsets) {
  // One row up and two columns left of C5 is A4, where the one-row, two-column block starts.
  Variant rn =
      create(u"A1:B1", range(sh, u"C5"), kNone, u"", {named(u"rows_offset", -1), named(u"cols_offset", -2)});
  EXPECT_EQ(address_of(rn), u"$A$4:$B$4");
}

TEST_F(CreateRangeTest, TopInsertsTheBlockAndItsOffsetAboveTheAnchor) {
  set_value(sh, u"B5", Variant(String(u"anchor")));
  Variant anchor = range(sh, u"B5");
  // Three block rows plus one offset row are inserted at row 5, which moves the anchor from 5 to
  // 9. The block starts one row into the gap, at row 6. Its column counts from A and not from the
  // anchor's B: A plus 2 is C.
  Variant rn = create(u"A1:C3", anchor, kTop, u"", {named(u"rows_offset", 1), named(u"cols_offset", 2)});
  EXPECT_EQ(address_of(rn), u"$C$6:$E$8");
  EXPECT_EQ(text_at(u"B9"), u"anchor");
  // The caller's range object follows its cell when rows are inserted above it.
  EXPECT_EQ(address_of(anchor), u"$B$9");
}

TEST_F(CreateRangeTest, BottomInsertsAtLeastInsertSizeRowsBelowTheAnchor) {
  set_value(sh, u"A7", Variant(String(u"below")));
  // The anchor ends in row 6, so the insertion starts at row 7. insert_size 10 exceeds the block's
  // 3 rows and wins, which moves A7 to A17. The block again starts in column A, though the anchor
  // starts in B.
  Variant rn = create(u"A1:C3", range(sh, u"B5:C6"), kBottom, u"", {named(u"insert_size", 10)});
  EXPECT_EQ(address_of(rn), u"$A$7:$C$9");
  EXPECT_EQ(text_at(u"A17"), u"below");
}

TEST_F(CreateRangeTest, LeftAndRightInsertWholeColumns) {
  set_value(sh, u"C1", Variant(String(u"right of anchor")));
  // For column insertion the rows count from row 1, not from the anchor's row: 1 plus 2 is row 3.
  // Two columns are inserted at C, so the text in C1 moves to E1.
  Variant rn = create(u"A1:B4", range(sh, u"B2"), kRight, u"", {named(u"rows_offset", 2)});
  EXPECT_EQ(address_of(rn), u"$C$3:$D$6");
  EXPECT_EQ(text_at(u"E1"), u"right of anchor");
  // Inserts one block column plus one offset column, so the text in E1 moves on to G1.
  Variant left = create(u"A1", range(sh, u"B2"), kLeft, u"", {named(u"cols_offset", 1)});
  EXPECT_EQ(address_of(left), u"$C$1");  // two columns inserted at B; the block one column in
  EXPECT_EQ(text_at(u"G1"), u"right of anchor");
}

TEST_F(CreateRangeTest, InsertedRowsDoNotInheritNeighbourFormats) {
  // Row 4 is bold and lies directly above the place of insertion, from where inserted rows could
  // take over the format. The empty text_formatting passed below asks for no bold itself.
  put(get(range(sh, u"A4:Z4"), u"Font"), u"Bold", true);
  Variant rn = create(u"A1:B1", range(sh, u"A5"), kTop, u"", {named(u"text_formatting", Variant(String()))});
  EXPECT_FALSE(runtime::to_boolean(get(get(rn, u"Font"), u"Bold")));
}

TEST_F(CreateRangeTest, TwoAreasKeepTheirRelativePlaces) {
  // The anchor stands for the top left corner of all areas together, here A1, not of the area
  // listed first. A5 is four rows below that corner and so lands in row 14; the order of the areas
  // is kept.
  Variant rn = create(u"A5:B6,A1:B2", range(sh, u"D10"), kNone, u"");
  EXPECT_EQ(runtime::to_long(get(get(rn, u"Areas"), u"Count")), 2);
  EXPECT_EQ(address_of(rn), u"$D$14:$E$15,$D$10:$E$11");
}

TEST_F(CreateRangeTest, NoneNeedsNoFreeRowsBelowTheUsedRange) {
  // A filled last row leaves nothing to push down, but kNone moves no cells and so does not mind.
  set_value(sh, u"A1048576", 1);
  Variant rn = create(u"A1:B2", range(sh, u"B2"), kNone, u"");
  EXPECT_EQ(address_of(rn), u"$B$2:$C$3");
  // Two rows starting at the last row, 1048576, would need a row that does not exist.
  EXPECT_AUTOMATION_ERROR_TEXT(
      create(u"A1:B2", range(sh, u"B1048576"), kNone, u""), kBase + 1,
      u"rm_utils.create_range: (1) Not enough space on the worksheet. insert_type=4");
}

TEST_F(CreateRangeTest, FullSheetLeavesNoRoomForRows) {
  // Inserting rows would push this cell off the sheet, so the call has to refuse before it changes
  // anything.
  set_value(sh, u"A1048576", Variant(String(u"last")));
  EXPECT_AUTOMATION_ERROR_TEXT(
      create(u"A1:B2", range(sh, u"B2"), kBottom, u""), kBase + 1,
      u"rm_utils.create_range: (1) Not enough space on the worksheet. insert_type=1");
  EXPECT_EQ(text_at(u"A1048576"), u"last");
}

TEST_F(CreateRangeTest, BlockBeyondTheSheetEdgeIsASpaceError) {
  // XFD is the last column and 1048576 the last row, so there is no place right of or below these
  // anchors.
  EXPECT_AUTOMATION_ERROR(create(u"A1:B2", range(sh, u"XFD1"), kRight, u""), kBase + 1);
  EXPECT_AUTOMATION_ERROR(create(u"A1:B2", range(sh, u"A1048576"), kBottom, u""), kBase + 1);
  // Column A plus 16383 is XFD itself, where the first of the two block columns fits and the
  // second does not.
  EXPECT_AUTOMATION_ERROR(create(u"A1:B2", range(sh, u"A5"), kTop, u"", {named(u"cols_offset", 16383)}),
                          kBase + 1);
  // Sizes and offsets at the end of the 32-bit range are a lack of room, not a wrapped number.
  EXPECT_AUTOMATION_ERROR(create(u"A1", range(sh, u"A5"), kTop, u"", {named(u"insert_size", 2147483647)}),
                          kBase + 1);
  EXPECT_AUTOMATION_ERROR(create(u"A1", range(sh, u"A5"), kBottom, u"", {named(u"rows_offset", 2147483647)}),
                          kBase + 1);
  // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit in an
  // int.
  EXPECT_AUTOMATION_ERROR(
      create(u"A1", range(sh, u"A5"), kNone, u"", {named(u"cols_offset", -2147483647 - 1)}), kBase + 1);
}

TEST_F(CreateRangeTest, MalformedNamesAreRefusedBeforeAnyChange) {
  // The bad character may stand first, inside or last, and a Cyrillic first letter does not excuse
  // the "!" after it. kTop would insert rows, so the used range checked afterwards shows that the
  // name is examined before the insertion.
  for (const char16_t* name : {u"1abc", u"a b", u"x]y", u"a-b", u"a,b", u"$x", u"й!"}) {
    EXPECT_AUTOMATION_ERROR_TEXT(
        create(u"A1", range(sh, u"B5"), kTop, name), kBase + 3,
        u"rm_utils.create_range: (3) Incorrect range name. range_name=" + String(name));
  }
  EXPECT_EQ(runtime::to_long(get(get(sh, u"UsedRange"), u"Count")), 1);
}

TEST_F(CreateRangeTest, AcceptedNamesAreDefinedOverTheBlock) {
  // Every name the check accepts is one the application accepts too, so each is defined end to end.
  for (const char16_t* name : {u"_total", u"Итог.2", u"x\\y", u"b.1_"}) {
    EXPECT_TRUE(is_valid_range_name(name)) << utf8(name);
    Variant rn = create(u"A1:D5", range(sh, u"B5"), kNone, name);
    // Without local_range_name the name belongs to the sheet, hence the lookup with the sheet's
    // name in front.
    Variant defined = call(get(book, u"Names"), u"Item", {Variant(u"'Data'!" + String(name))});
    EXPECT_EQ(address_of(get(defined, u"RefersToRange")), u"$B$5:$E$9") << utf8(name);
  }
}

// The application accepts a question mark after the first character of a name.
TEST_F(CreateRangeTest, QuestionMarkNameIsDefinedEndToEnd) {
  ASSERT_TRUE(is_valid_range_name(u"a?b"));
  Variant rn;
  try {
    rn = create(u"A1:D5", range(sh, u"B5"), kNone, u"a?b");
  } catch (const AutomationError& e) {
    // Skips for this one error number and host message; any other error is thrown again and fails
    // the test.
    if (e.number() == kBase + 6 &&
        e.description().find(u"name that you entered is not valid") != String::npos)
      GTEST_SKIP() << "host fault: the in-memory host's Names.Add refuses '?' in a defined name, which the "
                      "application accepts";
    throw;
  }
  Variant defined = call(get(book, u"Names"), u"Item", {Variant(String(u"'Data'!a?b"))});
  EXPECT_EQ(address_of(get(defined, u"RefersToRange")), u"$B$5:$E$9");
}

TEST_F(CreateRangeTest, NameOverSeveralAreasQualifiesEachArea) {
  Variant other = call(get(book, u"Worksheets"), u"Add");  // the active sheet is now another one
  call(other, u"Activate");
  // Relative to B2, A1 becomes B2 and C3:D4 becomes D4:E5.
  create(u"A1,C3:D4", range(sh, u"B2"), kNone, u"two", {named(u"local_range_name", false)});
  Variant refers = get(call(get(book, u"Names"), u"Item", {Variant(String(u"two"))}), u"RefersToRange");
  EXPECT_EQ(address_of(refers), u"$B$2,$D$4:$E$5");
  // Data is not the active sheet here. An area written without its sheet name could resolve to the
  // active one, so the worksheet is checked along with the address.
  EXPECT_EQ(runtime::to_text(get(get(refers, u"Worksheet"), u"Name")), u"Data");
}

// The name's reference writes the sheet name as the application does: an apostrophe in it is doubled.
TEST_F(CreateRangeTest, NameOnASheetWithAnApostropheReachesItsBlock) {
  put(sh, u"Name", Variant(String(u"Bob's")));
  for (bool local : {true, false}) {
    // Different names for the two rounds, so that the second lookup cannot find what the first
    // round defined.
    String name = local ? u"here" : u"everywhere";
    create(u"A1:B2", range(sh, u"C3"), kNone, name, {named(u"local_range_name", local)});
    // A sheet-level name is looked up with the sheet in front, quoted and with its apostrophe
    // doubled; a workbook-level one by its bare text.
    Variant defined = call(get(book, u"Names"), u"Item", {Variant(local ? u"'Bob''s'!" + name : name)});
    Variant refers = get(defined, u"RefersToRange");
    EXPECT_EQ(address_of(refers), u"$C$3:$D$4") << utf8(name);
    EXPECT_EQ(runtime::to_text(get(get(refers, u"Worksheet"), u"Name")), u"Bob's") << utf8(name);
  }
}

TEST_F(CreateRangeTest, ExistingNameNeedsEditPermission) {
  create(u"A1", range(sh, u"B5"), kNone, u"block");
  // The refusal depends on the name alone: the new block at D5 does not overlap the old one at B5.
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"A1:B2", range(sh, u"D5"), kNone, u"block"), kBase + 3,
                               u"rm_utils.create_range: (3) Range renaming is forbidden. range_name=block");
  // With permission the existing name is moved to the new block, D5:E6, and no longer refers to
  // B5.
  Variant rn = create(u"A1:B2", range(sh, u"D5"), kNone, u"block", {named(u"edit_range_name", true)});
  Variant defined = call(get(book, u"Names"), u"Item", {Variant(String(u"'Data'!block"))});
  EXPECT_EQ(runtime::to_text(get(get(defined, u"RefersToRange"), u"Address")), u"$D$5:$E$6");
}

// A sheet-level name of the same text does not stand in the way of a workbook-level one, nor the other way
// round: the check looks at the scope the new name is to have.
TEST_F(CreateRangeTest, ExistingNameOfTheOtherScopeIsNoObstacle) {
  // With Data active, the bare text "shared" can find the sheet-level name first. The second
  // create must not take that one for an existing workbook-level name.
  call(sh, u"Activate");
  create(u"A1", range(sh, u"B5"), kNone, u"shared");  // sheet-level
  create(u"A1", range(sh, u"D5"), kNone, u"shared", {named(u"local_range_name", false)});
  call(call(get(book, u"Worksheets"), u"Add"), u"Activate");  // so that the bare text finds the global one
  Variant global = call(get(book, u"Names"), u"Item", {Variant(String(u"shared"))});
  // The parent tells the scope: a workbook-level name belongs to the Workbook, a sheet-level one
  // to its sheet.
  EXPECT_EQ(runtime::type_name(get(global, u"Parent")), u"Workbook");
  EXPECT_EQ(address_of(get(global, u"RefersToRange")), u"$D$5");
  EXPECT_EQ(address_of(get(call(get(book, u"Names"), u"Item", {Variant(String(u"'Data'!shared"))}),
                           u"RefersToRange")),
            u"$B$5");
  // Both scopes now hold the name, so a further definition is refused in either of them.
  EXPECT_AUTOMATION_ERROR(
      create(u"A1", range(sh, u"F5"), kNone, u"shared", {named(u"local_range_name", false)}), kBase + 3);
  EXPECT_AUTOMATION_ERROR(create(u"A1", range(sh, u"F5"), kNone, u"shared"), kBase + 3);
}

TEST_F(CreateRangeTest, FormatsTheNewBlock) {
  // text_formatting is a list of words separated by spaces: "s11" sets the size to 11, "b" bold
  // and "u" underline. The font name is not given and keeps its default.
  Variant rn = create(u"A1:C2", range(sh, u"B5"), kNone, u"",
                      {named(u"locked_cells", false), named(u"number_format", Variant(String(u"0.00"))),
                       named(u"text_formatting", Variant(String(u"s11 b u"))), named(u"outline", 3),
                       named(u"fill_color_index", 6), named(u"text_color_index", 3)});
  EXPECT_FALSE(runtime::to_boolean(get(rn, u"Locked")));
  EXPECT_EQ(runtime::to_text(get(rn, u"NumberFormat")), u"0.00");
  Variant font = get(rn, u"Font");
  EXPECT_EQ(runtime::to_text(get(font, u"Name")), u"Arial Cyr");
  EXPECT_EQ(runtime::to_double(get(font, u"Size")), 11);
  EXPECT_TRUE(runtime::to_boolean(get(font, u"Bold")));
  EXPECT_EQ(runtime::to_long(get(font, u"Underline")), 2);
  EXPECT_EQ(runtime::to_long(get(font, u"ColorIndex")), 3);
  EXPECT_EQ(runtime::to_long(get(get(rn, u"Interior"), u"ColorIndex")), 6);
  Variant top = call(get(rn, u"Borders"), u"Item", {8});
  // The outline number is not the border weight itself: outline 3 reads back as weight 2.
  EXPECT_EQ(runtime::to_long(get(top, u"Weight")), 2);
}

TEST_F(CreateRangeTest, DefaultsGiveSmallLockedTextAtTheTopLeft) {
  Variant rn = create(u"A1:B2", range(sh, u"B5"), kNone, u"");
  EXPECT_TRUE(runtime::to_boolean(get(rn, u"Locked")));
  EXPECT_EQ(runtime::to_text(get(get(rn, u"Font"), u"Name")), u"Arial Cyr");
  EXPECT_EQ(runtime::to_double(get(get(rn, u"Font"), u"Size")), 8);
  // The host's constants for left and, on the next line, top alignment.
  EXPECT_EQ(runtime::to_long(get(rn, u"HorizontalAlignment")), -4131);
  EXPECT_EQ(runtime::to_long(get(rn, u"VerticalAlignment")), -4160);
  EXPECT_EQ(runtime::to_long(get(rn, u"Orientation")),
            -4128);  // horizontal, as the host reads 0 degrees back
  EXPECT_EQ(runtime::to_long(get(rn, u"IndentLevel")), 0);
  EXPECT_EQ(runtime::to_long(get(call(get(rn, u"Borders"), u"Item", {8}), u"LineStyle")),
            -4142);  // outline 0
}

TEST_F(CreateRangeTest, EmptyFontNameLeavesTheFontAlone) {
  Variant rn = create(u"A1", range(sh, u"B5"), kNone, u"", {named(u"font_name", Variant(String()))});
  EXPECT_NE(runtime::to_text(get(get(rn, u"Font"), u"Name")), u"Arial Cyr");
  // No number format was asked for, so the block must read the same as a cell that nothing has
  // touched.
  EXPECT_EQ(runtime::to_text(get(rn, u"NumberFormat")),
            runtime::to_text(get(range(sh, u"Z99"), u"NumberFormat")));
}

TEST_F(CreateRangeTest, HostFailureBeforeAnyChangeIsAReadError) {
  // The anchor is wrapped so that reading UsedRange through it fails. create_range needs that
  // before it changes the sheet, which makes this code 5; a failure after the first change is code
  // 6, as in the next test.
  auto control = std::make_shared<FailureControl>();
  control->fail(u"UsedRange").description = u"used range unavailable";
  // Filled beforehand to show that a failed call leaves the caller's result variable alone.
  Variant retrn = Variant(String(u"untouched"));
  try {
    invoke(rm, u"create_range", InvokeKind::Method,
           {retrn, Variant(String(u"A1")), wrap(range(sh, u"B5"), control), kTop, Variant(String(u"nm"))});
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kBase + 5);
    EXPECT_EQ(e.source(), u"rm_utils");
    // The host's own description follows the general text, on a new line after "// ".
    EXPECT_EQ(e.description(), u"rm_utils.create_range: (5) Unidentified error\r\n// used range unavailable");
  }
  EXPECT_EQ(retrn.string(), u"untouched");
}

TEST_F(CreateRangeTest, HostFailureAfterInsertionIsAnEditErrorAndKeepsWhatWasDone) {
  auto control = std::make_shared<FailureControl>();
  // Reading still works and just the assignment of NumberFormat fails, which create_range reaches
  // after the insertion and the naming.
  control->fail_put(u"NumberFormat").description = u"refused";
  set_value(sh, u"A5", Variant(String(u"moved")));
  EXPECT_AUTOMATION_ERROR_TEXT(create(u"A1:A2", wrap(range(sh, u"A5"), control), kTop, u"kept"), kBase + 6,
                               u"rm_utils.create_range: (6) Unidentified error\r\n// refused");
  // Two rows were inserted at row 5, so the text of A5 is now in A7; an error does not roll this
  // back.
  EXPECT_EQ(text_at(u"A7"), u"moved");  // the rows stay inserted
  // The name is defined before the block is formatted, so it too outlives the failure.
  EXPECT_NO_THROW(call(get(book, u"Names"), u"Item", {Variant(String(u"'Data'!kept"))}));
}

}  // namespace
}  // namespace lorvane::ranges
