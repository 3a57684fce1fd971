/*
 * Checks the objects that calling programs hold: application, workbooks, sheets and their
 * protection. The tests reach them by name through late-bound calls, as a script would, and expect
 * either a value or a numbered automation error. Many then read the state again after a refused
 * call, because a failure must leave things as they were. Protection tests depend on the order of
 * locking, protecting and unprotecting.
 */
#include "host/host_error.h"
#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

using ObjectModel = HostTest;

TEST_F(ObjectModel, NewWorkbooksAreNumberedAndHaveOneSheet) {
  EXPECT_EQ(get(book, u"Name").string(), u"Book1");
  Variant second = call(get(app, u"Workbooks"), u"Add");
  EXPECT_EQ(get(second, u"Name").string(), u"Book2");
  EXPECT_EQ(get(get(second, u"Worksheets"), u"Count").long_value(), 1);
  EXPECT_EQ(get(get(second, u"Worksheets", {1}), u"Name").string(), u"Sheet1");
  // Adding a workbook also makes it the active one.
  EXPECT_EQ(get(get(app, u"ActiveWorkbook"), u"Name").string(), u"Book2");
  // Lookup by name ignores case; an unknown name or an index past the end gives error 9.
  EXPECT_EQ(get(get(app, u"Workbooks", {Variant(u"book1")}), u"Name").string(), u"Book1");
  EXPECT_AUTOMATION_ERROR(get(app, u"Workbooks", {Variant(u"Nope")}), 9);
  EXPECT_AUTOMATION_ERROR(get(book, u"Worksheets", {5}), 9);
}

TEST_F(ObjectModel, ObjectsKeepTheirIdentityAndBackReferences) {
  Variant again = get(book, u"Worksheets", {Variant(u"Sheet1")});
  // Compares object pointers: reaching a sheet by name or by index must give the same object, or
  // callers could not test for sameness.
  EXPECT_EQ(again.object(), sheet.object());
  EXPECT_EQ(get(sheet, u"Parent").object(), book.object());
  EXPECT_EQ(get(range(u"B2"), u"Worksheet").object(), sheet.object());
  EXPECT_EQ(get(range(u"B2"), u"Application").object(), app.object());
  EXPECT_EQ(get(app, u"ActiveSheet").object(), sheet.object());
  Variant active = get(get(app, u"ActiveWindow"), u"ActiveCell");
  EXPECT_EQ(get(active, u"Application").object(), app.object());
  EXPECT_EQ(get(range(u"A1"), u"Application").object(), app.object());
}

TEST_F(ObjectModel, ModesKeepTheApplicationsConstants) {
  struct Case {
    const char16_t* member;
    Variant good;
    Variant bad;
  } cases[] = {
      {u"Calculation", Variant(-4135), Variant(7)},
      {u"EnableCancelKey", Variant(2), Variant(3)},
      {u"WindowState", Variant(-4140), Variant(1)},
      {u"ReferenceStyle", Variant(-4150), Variant(2)},
  };
  for (const auto& c : cases) {
    put(app, c.member, c.good);
    EXPECT_EQ(get(app, c.member).long_value(), c.good.long_value()) << utf8(c.member);
    // The refused value must not replace the good one, which is why the property is read again.
    EXPECT_AUTOMATION_ERROR(put(app, c.member, c.bad), 1004);
    EXPECT_EQ(get(app, c.member).long_value(), c.good.long_value()) << utf8(c.member);
  }
  // True sent as a number is taken as the default, xlInterrupt; other numbers stay refused.
  put(app, u"EnableCancelKey", Variant(0));
  // The setting was put to 0 first, so the 1 read next can only come from this call.
  put(app, u"EnableCancelKey", Variant(int32_t(-1)));
  EXPECT_EQ(get(app, u"EnableCancelKey").long_value(), 1);
  EXPECT_AUTOMATION_ERROR(put(app, u"EnableCancelKey", Variant(int32_t(-2))), 1004);
  EXPECT_EQ(get(app, u"EnableCancelKey").long_value(), 1);
  for (const char16_t* m : {u"DisplayAlerts", u"ScreenUpdating", u"EnableEvents"}) {
    EXPECT_TRUE(get(app, m).boolean());
    put(app, m, Variant(false));
    EXPECT_FALSE(get(app, m).boolean());
  }
}

TEST_F(ObjectModel, GridSizeIsPerApplication) {
  EXPECT_EQ(get(get(sheet, u"Rows"), u"Count").long_value(), 1048576);
  EXPECT_EQ(get(get(sheet, u"Columns"), u"Count").long_value(), 16384);
  // A second application with the smaller grid runs beside the fixture's, so the size cannot be a
  // global setting.
  Variant old_app(new_application(kGridXls).get());
  Variant old_sheet = get(call(get(old_app, u"Workbooks"), u"Add"), u"Worksheets", {1});
  EXPECT_EQ(get(get(old_sheet, u"Rows"), u"Count").long_value(), 65536);
  EXPECT_EQ(get(get(old_sheet, u"Columns"), u"Count").long_value(), 256);
  // IW is column 257, one past the 256 this grid has.
  EXPECT_AUTOMATION_ERROR(get(old_sheet, u"Range", {Variant(u"IW1")}), 1004);
}

TEST_F(ObjectModel, SheetNamesFollowTheRules) {
  for (const char16_t* bad :
       {u"", u"a:b", u"x/y", u"[x]", u"'quoted", u"History", u"abcdefghijklmnopqrstuvwxyz123456"}) {
    // The last entry has 32 characters, one more than a sheet name may have; History is refused as
    // a reserved word.
    EXPECT_AUTOMATION_ERROR_TEXT(put(sheet, u"Name", Variant(String(bad))), 1004, text::kInvalidSheetName);
  }
  EXPECT_EQ(get(sheet, u"Name").string(), u"Sheet1");
  put(sheet, u"Name", Variant(u"My Data"));
  EXPECT_EQ(get(sheet, u"Name").string(), u"My Data");
  Variant other = call(get(book, u"Worksheets"), u"Add");
  // Names are compared without case, so "my data" clashes with "My Data".
  EXPECT_AUTOMATION_ERROR(put(other, u"Name", Variant(u"my data")), 1004);
}

TEST_F(ObjectModel, DeletingASheetTurnsItsReferencesToRef) {
  Variant other = call(get(book, u"Worksheets"), u"Add");
  put(other, u"Name", Variant(u"Data"));
  put(get(other, u"Range", {Variant(u"A1")}), u"Value", Variant(5));
  set(u"A1", Variant(u"=Data!A1*2"));
  call(get(book, u"Names"), u"Add", {Variant(u"Far"), Variant(u"=Data!$A$1")});
  call(get(book, u"Names"), u"Add", {Variant(u"Data!Own"), Variant(u"=1")});
  EXPECT_EQ(value(u"A1").double_value(), 10);
  call(other, u"Delete");
  EXPECT_EQ(get(get(book, u"Worksheets"), u"Count").long_value(), 1);
  // Only the sheet part is lost; the address A1 stays in the text, unlike a reference whose cells
  // were deleted.
  EXPECT_EQ(get(range(u"A1"), u"Formula").string(), u"=#REF!A1*2");
  EXPECT_EQ(value(u"A1").error().scode, 2023);
  // Own belonged to the deleted sheet and went with it. Far belongs to the workbook and stays,
  // although its target is gone.
  EXPECT_EQ(get(get(book, u"Names"), u"Count").long_value(), 1);
  EXPECT_AUTOMATION_ERROR(call(sheet, u"Delete"), 1004);  // the last sheet stays
}

TEST_F(ObjectModel, WorkbookProtectionChecksThePassword) {
  // The second argument protects the structure, which is what makes adding a sheet fail below.
  call(book, u"Protect", {Variant(u"Secret"), Variant(true)});
  EXPECT_TRUE(get(book, u"ProtectStructure").boolean());
  // Passwords are compared with case, and leaving one out counts as a wrong one.
  EXPECT_AUTOMATION_ERROR_TEXT(call(book, u"Unprotect", {Variant(u"secret")}), 1004, text::kWrongPassword);
  EXPECT_AUTOMATION_ERROR_TEXT(call(book, u"Unprotect"), 1004, text::kWrongPassword);
  EXPECT_AUTOMATION_ERROR(call(get(book, u"Worksheets"), u"Add"), 1004);
  call(book, u"Unprotect", {Variant(u"Secret")});
  EXPECT_FALSE(get(book, u"ProtectStructure").boolean());
}

TEST_F(ObjectModel, SheetProtectionGuardsLockedCellsOnly) {
  // Cells start out locked, so B1 has to be opened before the sheet is protected, while A1 needs
  // no setup.
  put(range(u"B1"), u"Locked", Variant(false));
  call(sheet, u"Protect", {Variant(u"pw")});
  EXPECT_TRUE(get(sheet, u"ProtectContents").boolean());
  EXPECT_AUTOMATION_ERROR_TEXT(set(u"A1", Variant(5)), 1004, text::kProtectedCell);
  set(u"B1", Variant(5));
  EXPECT_EQ(value(u"B1").double_value(), 5);
  // A block holding one locked cell is refused as a whole.
  EXPECT_AUTOMATION_ERROR_TEXT(set(u"A1:B1", Variant(7)), 1004, text::kProtectedCell);
  // B1 would accept the 7 on its own. That it still holds 5 shows the whole block is checked
  // before the first write.
  EXPECT_EQ(value(u"B1").double_value(), 5);
  EXPECT_TRUE(value(u"A1").is_empty());
  EXPECT_AUTOMATION_ERROR_TEXT(call(sheet, u"Unprotect", {Variant(u"PW")}), 1004, text::kWrongPassword);
  // Unlocking B1 opens its value only; formatting is refused unless protection was set to allow
  // it.
  EXPECT_AUTOMATION_ERROR_TEXT(put(get(range(u"B1"), u"Font"), u"Bold", Variant(true)), 1004,
                               text::kProtectedCell);
  EXPECT_AUTOMATION_ERROR_TEXT(call(get(sheet, u"Rows", {3}), u"Insert"), 1004, text::kProtectedCell);
  call(sheet, u"Unprotect", {Variant(u"pw")});
  set(u"A1", Variant(1));
  EXPECT_EQ(value(u"A1").double_value(), 1);
  // Allowed formatting, and protection for the user interface only, let the changes through.
  invoke(sheet, u"Protect", InvokeKind::Method, {}, {named(u"AllowFormattingCells", Variant(true))});
  put(get(range(u"A1"), u"Font"), u"Bold", Variant(true));
  // Allowing formatting does not open values: A1 is locked and still refuses one.
  EXPECT_AUTOMATION_ERROR(set(u"A1", Variant(2)), 1004);
  // This protection was set without a password, so none is asked for.
  call(sheet, u"Unprotect");
  invoke(sheet, u"Protect", InvokeKind::Method, {}, {named(u"UserInterfaceOnly", Variant(true))});
  set(u"A1", Variant(3));
  // With protection limited to the user interface, calls from code may even insert rows, which was
  // refused under full protection above.
  call(get(sheet, u"Rows", {3}), u"Insert");
  EXPECT_EQ(value(u"A1").double_value(), 3);
}

}  // namespace
}  // namespace lorvane::host::testing
