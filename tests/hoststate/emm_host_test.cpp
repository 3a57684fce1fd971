// emm_utils against the in-memory host's own protection and modes.
#include <gtest/gtest.h>

#include "runtime/convert.h"
#include "support/automation_matchers.h"
#include "support/host_double_workbook.h"

namespace lorvane::hoststate {
namespace {

using namespace lorvane::testing;

// Gives each test a new workbook with its first sheet, next to the application and the emm_utils
// object. The members are initialised in the order of their declaration, and the sheet is taken
// from the book, so book must stay ahead of sh.
class EmmHostTest : public ::testing::Test {
 protected:
  EmmHostTest()
      : utils(Variant(global_object(u"emm_utils").get())),
        app(application()),
        book(new_workbook()),
        sh(worksheet(book)) {}
  bool sheet_protected() { return runtime::to_boolean(get(sh, u"ProtectContents")); }
  bool book_protected() { return runtime::to_boolean(get(book, u"ProtectStructure")); }

  Variant utils, app, book, sh;
};

// The inner block is the lifetime of the state: leaving it releases the object, and the release
// protects the sheet and the workbook again.
TEST_F(EmmHostTest, SheetAndWorkbookAreUnprotectedForTheStateAndProtectedAfter) {
  call(sh, u"Protect", {Variant(String(u"sheet-pw"))});
  call(book, u"Protect", {Variant(String(u"book-pw")), true});
  {
    Variant state = call(utils, u"emm_utils_unprotect_DLL",
                         {app, book, Variant(String(u"book-pw")), sh, Variant(String(u"sheet-pw"))});
    EXPECT_FALSE(sheet_protected());
    EXPECT_FALSE(book_protected());
    put(range(sh, u"A1"), u"Value", 1);  // the point of unprotecting
  }
  EXPECT_TRUE(sheet_protected());
  EXPECT_TRUE(book_protected());
  // Reading the flag alone would not show that the protection works, so a write has to be refused
  // as well.
  EXPECT_AUTOMATION_ERROR(put(range(sh, u"A1"), u"Value", 2), 1004);
  // The same passwords open them again.
  call(sh, u"Unprotect", {Variant(String(u"sheet-pw"))});
  call(book, u"Unprotect", {Variant(String(u"book-pw"))});
  EXPECT_FALSE(sheet_protected());
}

TEST_F(EmmHostTest, WrongWorkbookPasswordIsTheHostsError) {
  call(book, u"Protect", {Variant(String(u"right")), true});
  // Starts from automatic calculation, so that a switch left behind by the failed call would show
  // in the last check.
  put(app, u"Calculation", int32_t(-4105));
  try {
    // The call asks for a mode change and for a workbook to be unprotected with the wrong
    // password. The error must reach the caller, with neither the mode nor the protection
    // different afterwards.
    invoke(utils, u"emm_utils_all_DLL", InvokeKind::Method, {app},
           {named(u"changeCalculation", true), named(u"BookRef", book),
            named(u"BookPw", Variant(String(u"wrong")))});
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find(u"password"), String::npos) << utf8(e.description());
    EXPECT_EQ(e.description().find(u"wrong"), String::npos);  // the password itself is never shown
  }
  EXPECT_TRUE(book_protected());
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), -4105);
}

// Unlike a wrong workbook password, a wrong password for a visible sheet raises no error: the
// caller gets a state, and the sheet simply stays protected.
TEST_F(EmmHostTest, WrongPasswordOfAVisibleSheetKeepsTheSheetAndItsPassword) {
  call(sh, u"Protect", {Variant(String(u"right"))});
  {
    Variant state = call(utils, u"emm_utils_unprotect_DLL",
                         {app, Variant::missing(), Variant::missing(), sh, Variant(String(u"wrong"))});
    EXPECT_TRUE(sheet_protected());
    // The screen is switched off just for the attempt, so it is on again while the state is still
    // held.
    EXPECT_TRUE(runtime::to_boolean(get(app, u"ScreenUpdating")));
  }
  // Protecting again with the wrong password was refused by the host and ignored: the sheet keeps its own.
  EXPECT_TRUE(sheet_protected());
  // This call would fail if the release had replaced the password with the wrong one.
  call(sh, u"Unprotect", {Variant(String(u"right"))});
  EXPECT_FALSE(sheet_protected());
}

TEST_F(EmmHostTest, HiddenSheetIsUnprotectedWithoutTouchingTheScreen) {
  call(sh, u"Protect", {Variant(String(u"pw"))});
  // A workbook must keep at least one visible sheet, so a second one is added before the first is
  // hidden.
  call(get(book, u"Worksheets"), u"Add");
  put(sh, u"Visible", int32_t(0));
  {
    Variant state = call(utils, u"emm_utils_unprotect_DLL",
                         {app, Variant::missing(), Variant::missing(), sh, Variant(String(u"pw"))});
    EXPECT_FALSE(sheet_protected());
  }
  EXPECT_TRUE(sheet_protected());
}

TEST_F(EmmHostTest, ModesOfTheLibraryWideApplication) {
  put(app, u"ScreenUpdating", true);
  put(app, u"EnableEvents", true);
  {
    // This method takes no application, so the arguments start with the calculation pair. The two
    // true values, seventh and ninth, are the change flags of screen updating and events; their
    // new values are left out and default to off.
    Variant state = call(utils, u"emm_utils_mode",
                         {Variant::missing(), Variant::missing(), Variant::missing(), Variant::missing(),
                          Variant::missing(), Variant::missing(), true, Variant::missing(), true});
    EXPECT_FALSE(runtime::to_boolean(get(app, u"ScreenUpdating")));
    EXPECT_FALSE(runtime::to_boolean(get(app, u"EnableEvents")));
  }
  EXPECT_TRUE(runtime::to_boolean(get(app, u"ScreenUpdating")));
  EXPECT_TRUE(runtime::to_boolean(get(app, u"EnableEvents")));
}

// The cancel key comes back as the saved flag, -1, which the application takes as enabled.
TEST_F(EmmHostTest, CancelKeyIsEnabledAgainAfterRelease) {
  // Probes whether the host accepts -1 at all, because the release writes that value. If it does
  // not, the key is set to 1 again before the test is skipped.
  try {
    put(app, u"EnableCancelKey", int32_t(-1));
  } catch (const AutomationError&) {
    put(app, u"EnableCancelKey", int32_t(1));
    GTEST_SKIP() << "host fault: the in-memory host's Application.EnableCancelKey refuses -1 (true), so the "
                    "restored flag is lost and the cancel key stays disabled after the release";
  }
  put(app, u"EnableCancelKey", int32_t(1));
  {
    Variant state = call(utils, u"emm_utils_mode_DLL", {app}, {named(u"changeESC", true)});
    EXPECT_EQ(runtime::to_long(get(app, u"EnableCancelKey")), 0);
  }
  // Any non-zero value passes, as the release writes the flag -1 and not the 1 that was there
  // before.
  EXPECT_NE(runtime::to_long(get(app, u"EnableCancelKey")), 0);
  put(app, u"EnableCancelKey", int32_t(1));
}

TEST_F(EmmHostTest, ReleaseAfterTheWorkbookIsClosedPutsBackTheModes) {
  // The state unprotects a sheet and a workbook that are closed before it is released: putting their
  // protection back fails quietly, and the application's modes still come back.
  Variant other = new_workbook();
  Variant other_sheet = worksheet(other);
  call(other_sheet, u"Protect", {Variant(String(u"s"))});
  call(other, u"Protect", {Variant(String(u"b")), true});
  put(app, u"Calculation", int32_t(-4105));
  {
    Variant state = invoke(utils, u"emm_utils_all_DLL", InvokeKind::Method, {app},
                           {named(u"changeCalculation", true), named(u"newCalculation", int32_t(-4135)),
                            named(u"BookRef", other), named(u"BookPw", Variant(String(u"b"))),
                            named(u"SheetRef", other_sheet), named(u"SheetPw", Variant(String(u"s")))});
    EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), -4135);
    // The state still holds references to both objects here, so its release meets a closed sheet
    // and a closed workbook.
    call(other, u"Close");
  }
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), -4105);
  // Error 424 from both references confirms that the objects were really gone when the state was
  // released.
  EXPECT_AUTOMATION_ERROR(get(other_sheet, u"ProtectContents"), 424);
  EXPECT_AUTOMATION_ERROR(get(other, u"ProtectStructure"), 424);
}

TEST_F(EmmHostTest, ReleaseAfterTheWorkbookIsFreedPutsBackTheModes) {
  // Only the state still holds the sheet of a workbook closed and let go of: protecting it again must
  // not reach the workbook's freed state.
  put(app, u"Calculation", int32_t(-4105));
  {
    // Declared outside the inner block so that the state outlives the variables for the workbook
    // and its sheet.
    Variant state;
    {
      Variant other = new_workbook();
      Variant other_sheet = worksheet(other);
      call(other_sheet, u"Protect", {Variant(String(u"s"))});
      // No BookRef is passed: with one, the state would itself hold the workbook, and the case
      // under test would not arise.
      state = invoke(utils, u"emm_utils_all_DLL", InvokeKind::Method, {app},
                     {named(u"changeCalculation", true), named(u"newCalculation", int32_t(-4135)),
                      named(u"SheetRef", other_sheet), named(u"SheetPw", Variant(String(u"s")))});
      call(other, u"Close");
    }
    // The workbook is gone but the state is not, so manual calculation still holds; it ends with
    // the outer block.
    EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), -4135);
  }
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), -4105);
}

}  // namespace
}  // namespace lorvane::hoststate
