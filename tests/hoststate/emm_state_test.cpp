// emm_utils and emm_state against a scripted host: what each switch changes, what the release puts back,
// and the failure paths of both.
#include <gtest/gtest.h>

#include <memory>

#include "frame/providers.h"
#include "hoststate/emm_state.h"
#include "hoststate/mode_switch.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "server/host_wiring.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"
#include "support/host_double.h"

namespace lorvane::hoststate {
namespace {

using testing::FailureControl;
using testing::FakeApplication;
using testing::FakeProtectable;
using testing::HostLog;

// The fake application starts in automatic mode; manual is what a calculation change gives when no
// new value is named.
constexpr int32_t kAutomatic = -4105;
constexpr int32_t kManual = -4135;

// Runs emm_utils against fakes that write what is done to them into one shared log. The library
// sees them through wrappers, which count calls and fail on demand as control tells them. Tests
// set up and inspect the fakes directly, so a protect() during setup appears in neither the log
// nor the counts.
class EmmStateTest : public ::testing::Test {
 protected:
  EmmStateTest()
      : log(std::make_shared<HostLog>()),
        app_impl(make_object<FakeApplication>(log)),
        book_impl(make_object<FakeProtectable>(u"Workbook", "book", log)),
        sheet_impl(make_object<FakeProtectable>(u"Worksheet", "sheet", log)),
        control(std::make_shared<FailureControl>()),
        app(testing::wrap(Variant(app_impl.get()), control)),
        book(testing::wrap(Variant(book_impl.get()), control)),
        sheet(testing::wrap(Variant(sheet_impl.get()), control)),
        utils(Variant(global_object(u"emm_utils").get())) {}

  // Reads the fake behind the wrapper, so planned failures do not affect the checks.
  Variant prop(const char* name) { return app_impl->property(name); }

  // The order of these members matters: the fakes are built with the log, and the wrappers need
  // both the fakes and control.
  std::shared_ptr<HostLog> log;
  Ref<FakeApplication> app_impl;
  Ref<FakeProtectable> book_impl;
  Ref<FakeProtectable> sheet_impl;
  std::shared_ptr<FailureControl> control;
  Variant app, book, sheet;
  Variant utils;
};

TEST_F(EmmStateTest, DefaultsChangeNothingNowOrOnRelease) {
  {
    Variant state = call(utils, u"emm_utils_mode_DLL", {app});
    EXPECT_EQ(runtime::type_name(state), u"emm_state");
  }
  // An empty log after the release means that not even an unchanged value was written back.
  EXPECT_TRUE(log->empty());
}

TEST_F(EmmStateTest, CalculationBecomesManualAndComesBack) {
  {
    // Only the change flag is given, so the new value falls back to manual.
    Variant state = call(utils, u"emm_utils_mode_DLL", {app, true});
    EXPECT_EQ(runtime::to_long(prop("Calculation")), kManual);
  }
  EXPECT_EQ(runtime::to_long(prop("Calculation")), kAutomatic);
}

TEST_F(EmmStateTest, EveryModeIsSetAndRestoredInReverseOrder) {
  {
    // After the application the arguments come in pairs, a change flag and then the new value:
    // calculation, alerts, cancel key, screen updating, events. The log shows the modes being set
    // in that same order.
    Variant state = call(utils, u"emm_utils_mode_DLL",
                         {app, true, int32_t(2), true, false, true, false, true, false, true, false});
    EXPECT_EQ(*log, (HostLog{"Calculation=2", "DisplayAlerts=False", "EnableCancelKey=0",
                             "ScreenUpdating=False", "EnableEvents=False"}));
    log->clear();
  }
  // The release runs backwards through the steps. The cancel key was saved as a flag, so it comes
  // back as -1, the number for true.
  EXPECT_EQ(*log, (HostLog{"EnableEvents=True", "ScreenUpdating=True", "EnableCancelKey=-1",
                           "DisplayAlerts=True", "Calculation=-4105"}));
}

TEST_F(EmmStateTest, NamedArgumentsSelectSingleModes) {
  // The state is still held at the check, so the log has the switch but no restore.
  Variant state = invoke(utils, u"emm_utils_mode_DLL", InvokeKind::Method, {app},
                         {named(u"changeEvents", true), named(u"newEvents", false)});
  EXPECT_EQ(*log, (HostLog{"EnableEvents=False"}));
}

TEST_F(EmmStateTest, NestedStatesUnwindToTheValueBeforeBoth) {
  Variant outer =
      invoke(utils, u"emm_utils_mode_DLL", InvokeKind::Method, {app}, {named(u"changeScreenUpdating", true)});
  Variant inner =
      invoke(utils, u"emm_utils_mode_DLL", InvokeKind::Method, {app}, {named(u"changeScreenUpdating", true)});
  // The inner state saved the False that the outer one had set, so its release writes False again.
  // Released the other way round, the inner state would write last and leave the screen off.
  inner.clear();
  EXPECT_FALSE(runtime::to_boolean(prop("ScreenUpdating")));
  outer.clear();
  EXPECT_TRUE(runtime::to_boolean(prop("ScreenUpdating")));
}

TEST_F(EmmStateTest, CancelKeyIsRestoredAsAFlag) {
  // Starts from 2 to show that the exact number is lost: it is saved as true and restored as -1,
  // not as 2.
  app_impl->property("EnableCancelKey") = Variant(int32_t(2));
  {
    Variant state =
        invoke(utils, u"emm_utils_mode_DLL", InvokeKind::Method, {app}, {named(u"changeESC", true)});
    EXPECT_EQ(runtime::to_long(prop("EnableCancelKey")), 0);
  }
  EXPECT_EQ(runtime::to_long(prop("EnableCancelKey")), -1);
}

TEST_F(EmmStateTest, SheetIsUnprotectedAndProtectedAgainWithItsPassword) {
  sheet_impl->protect(u"s3cret");
  // The workbook is protected too but not passed to the call, so it has to stay as it is.
  book_impl->protect(u"book-pw");
  {
    Variant state = invoke(utils, u"emm_utils_unprotect_DLL", InvokeKind::Method, {app},
                           {named(u"SheetRef", sheet), named(u"SheetPw", Variant(String(u"s3cret")))});
    EXPECT_FALSE(sheet_impl->is_protected());
    EXPECT_TRUE(book_impl->is_protected());
  }
  EXPECT_TRUE(sheet_impl->is_protected());
  EXPECT_EQ(sheet_impl->password(), u"s3cret");
  // These options are what the release passes to Protect for a sheet, in this order.
  EXPECT_EQ(sheet_impl->last_protect_options,
            (std::vector<std::string>{"DrawingObjects=True", "Contents=True", "Scenarios=True"}));
  EXPECT_EQ(control->count(u"Unprotect"), 1u);  // the workbook was never asked
}

TEST_F(EmmStateTest, WorkbookIsProtectedAgainWithStructureOnly) {
  book_impl->protect(u"pw");
  {
    Variant state = call(utils, u"emm_utils_unprotect_DLL", {app, book, Variant(String(u"pw"))});
    EXPECT_FALSE(book_impl->is_protected());
  }
  EXPECT_TRUE(book_impl->is_protected());
  // A workbook gets other options than a sheet: its structure is protected, its windows are not.
  EXPECT_EQ(book_impl->last_protect_options, (std::vector<std::string>{"Structure=True", "Windows=False"}));
}

TEST_F(EmmStateTest, WrongWorkbookPasswordReachesTheCallerAndLeavesNoModeChanged) {
  book_impl->protect(u"right");
  try {
    // The ten mode arguments follow the application, so the workbook is the twelfth argument and
    // its password the thirteenth. Changes of calculation and screen updating are requested as
    // well, to show that neither outlasts the error.
    call(utils, u"emm_utils_all_DLL",
         {app, true, Variant::missing(), Variant::missing(), Variant::missing(), Variant::missing(),
          Variant::missing(), true, Variant::missing(), Variant::missing(), Variant::missing(), book,
          Variant(String(u"wrong"))});
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    // The source is still the host's, so its error is passed on and not replaced by one from the
    // library.
    EXPECT_EQ(e.source(), u"lorvane_host");
  }
  EXPECT_TRUE(book_impl->is_protected());
  EXPECT_EQ(runtime::to_long(prop("Calculation")), kAutomatic);
  EXPECT_TRUE(runtime::to_boolean(prop("ScreenUpdating")));
  EXPECT_EQ(control->count(u"Protect"), 0u);  // it was never unprotected, so nothing to put back
}

TEST_F(EmmStateTest, WrongPasswordOfAVisibleSheetIsSwallowedWithTheScreenOff) {
  sheet_impl->protect(u"right");
  {
    Variant state = call(utils, u"emm_utils_unprotect_DLL",
                         {app, Variant::missing(), Variant::missing(), sheet, Variant(String(u"wrong"))});
    // For a visible sheet the screen goes off around the attempt and comes back on straight after
    // it, even though the attempt fails and its error is dropped.
    EXPECT_EQ(*log, (HostLog{"ScreenUpdating=False", "sheet.Unprotect(wrong)", "ScreenUpdating=True"}));
    EXPECT_TRUE(sheet_impl->is_protected());
    log->clear();
  }
  // The release calls Protect with the given password although unprotecting had failed. The screen
  // was put back earlier, so it is not written again.
  EXPECT_EQ(*log, (HostLog{"sheet.Protect(wrong)"}));
}

TEST_F(EmmStateTest, WrongPasswordOfAHiddenSheetReachesTheCaller) {
  sheet_impl->protect(u"right");
  // Visibility decides between the two paths: with 0 the screen is left alone and the host's error
  // is not dropped.
  sheet_impl->visible = Variant(int32_t(0));
  EXPECT_AUTOMATION_ERROR(
      call(utils, u"emm_utils_unprotect_DLL",
           {app, Variant::missing(), Variant::missing(), sheet, Variant(String(u"wrong"))}),
      1004);
  // One entry shows that the failed attempt was followed by neither a Protect nor a screen change.
  EXPECT_EQ(*log, (HostLog{"sheet.Unprotect(wrong)"}));
}

TEST_F(EmmStateTest, FailureHalfWayUndoesTheCompletedSteps) {
  sheet_impl->protect(u"pw");
  // The cancel key is the third mode in order, so the failure falls after calculation and alerts
  // and before screen updating and events.
  control->fail_put(u"EnableCancelKey");
  EXPECT_AUTOMATION_ERROR(call(utils, u"emm_utils_all_DLL",
                               {app, true, Variant::missing(), true, Variant::missing(), true,
                                Variant::missing(), true, Variant::missing(), true, Variant::missing(),
                                Variant::missing(), Variant::missing(), sheet, Variant(String(u"pw"))}),
                          1004);
  // Calculation and alerts had been switched: both are back, the sheet is protected again, and the steps
  // after the failure never ran.
  EXPECT_EQ(runtime::to_long(prop("Calculation")), kAutomatic);
  EXPECT_TRUE(runtime::to_boolean(prop("DisplayAlerts")));
  EXPECT_TRUE(runtime::to_boolean(prop("ScreenUpdating")));
  EXPECT_TRUE(sheet_impl->is_protected());
  // Counts writes to the property. None at all means that the events step was neither run nor
  // undone.
  EXPECT_EQ(control->count(u"EnableEvents="), 0u);
}

TEST_F(EmmStateTest, AFailingRestoreStepDoesNotStopTheOthers) {
  book_impl->protect(u"b");
  sheet_impl->protect(u"s");
  {
    Variant state = call(utils, u"emm_utils_all_DLL",
                         {app, true, Variant::missing(), true, Variant::missing(), true, Variant::missing(),
                          true, Variant::missing(), true, Variant::missing(), book, Variant(String(u"b")),
                          sheet, Variant(String(u"s"))});
    // The failures are set up after the state exists, so the switching succeeds and only the
    // release meets them.
    control->fail(u"Protect").and_after = true;  // both protections fail on release
    control->fail_put(u"ScreenUpdating");        // and so does putting the screen back
  }
  // What failed to be restored stays as the state had left it: the screen off, the sheet and the
  // workbook unprotected.
  EXPECT_FALSE(runtime::to_boolean(prop("ScreenUpdating")));
  EXPECT_FALSE(sheet_impl->is_protected());
  EXPECT_FALSE(book_impl->is_protected());
  // Modes are restored in reverse, so the cancel key, the alerts and calculation come after the
  // failing screen step; their old values show that the release carried on.
  EXPECT_EQ(runtime::to_long(prop("Calculation")), kAutomatic);
  EXPECT_TRUE(runtime::to_boolean(prop("DisplayAlerts")));
  EXPECT_EQ(runtime::to_long(prop("EnableCancelKey")), -1);
  EXPECT_TRUE(runtime::to_boolean(prop("EnableEvents")));
  // Two writes: one for the switch to manual and one for the restore.
  EXPECT_EQ(control->count(u"Calculation="), 2u);
}

TEST_F(EmmStateTest, InitialisationHappensOnce) {
  Ref<EmmState> state = make_object<EmmState>();
  ModeRequest calc;
  calc.changeCalculation = true;
  state->initialise(app, calc, {});
  ModeRequest screen;
  screen.changeScreenUpdating = true;
  // The second call is ignored as a whole: screen updating never appears in the log, neither now
  // nor on release.
  state->initialise(app, screen, {});
  EXPECT_EQ(*log, (HostLog{"Calculation=-4135"}));
  // Dropping the last reference triggers the release, which restores just what the first call had
  // changed.
  state.reset();
  EXPECT_EQ(*log, (HostLog{"Calculation=-4135", "Calculation=-4105"}));
}

TEST_F(EmmStateTest, InternalSwitchHoldsTheModesForItsScope) {
  ModeRequest m;
  m.changeCalculation = true;
  m.changeScreenUpdating = true;
  {
    // The modes last as long as the returned reference, so it has to be kept in a variable; a
    // discarded result would end the switch at once.
    ObjectRef held = switch_modes(app, m);
    EXPECT_EQ(runtime::to_long(prop("Calculation")), kManual);
    EXPECT_FALSE(runtime::to_boolean(prop("ScreenUpdating")));
  }
  EXPECT_EQ(runtime::to_long(prop("Calculation")), kAutomatic);
  EXPECT_TRUE(runtime::to_boolean(prop("ScreenUpdating")));
}

TEST_F(EmmStateTest, MethodsWithoutDllUseTheLibraryWideApplication) {
  // Makes the fixture's fake the application that methods without an application argument use. The
  // lambda captures the fixture, so it must not stay installed after the test.
  frame::set_host_application_factory([this] { return ObjectRef(app.object()); });
  {
    Variant state = invoke(utils, u"emm_utils_mode", InvokeKind::Method, {}, {named(u"changeEvents", true)});
    EXPECT_FALSE(runtime::to_boolean(prop("EnableEvents")));
  }
  EXPECT_TRUE(runtime::to_boolean(prop("EnableEvents")));
  // Puts the regular factory back before the fixture goes away, as later calls would otherwise
  // reach a destroyed object.
  frame::set_host_application_factory(server::new_host_application);
}

TEST_F(EmmStateTest, StateIsNeitherCreatableNorCallable) {
  // Neither class can be created by its name: the fixture gets emm_utils as a global object, and a
  // state comes from the methods of emm_utils.
  EXPECT_AUTOMATION_ERROR(create_object(u"lorvane_1_1.emm_state"), 429);
  EXPECT_AUTOMATION_ERROR(create_object(u"lorvane_1_1.emm_utils"), 429);
  Variant state = call(utils, u"emm_utils_mode_DLL", {app});
  // A state offers nothing to call by name; a caller can just hold it and let it go.
  EXPECT_AUTOMATION_ERROR(get(state, u"armed"), 438);
}

TEST_F(EmmStateTest, NonObjectReferencesAreATypeMismatch) {
  // A workbook's name given as text is not looked up; the argument has to be an object.
  EXPECT_AUTOMATION_ERROR(call(utils, u"emm_utils_unprotect_DLL", {app, Variant(String(u"Book1"))}), 13);
}

}  // namespace
}  // namespace lorvane::hoststate
