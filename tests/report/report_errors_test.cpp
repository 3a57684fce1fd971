// The report's error numbers, texts and procedure chains as a caller sees them.
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

TEST(ReportErrors, NumberFollowsTheMovableBaseAndCodePropertiesStayBare) {
  Ref<md_report> r = make_object<md_report>();
  Variant bad(u"");
  EXPECT_AUTOMATION_ERROR_TEXT(r->GetValue(bad), kBase + 3,
                               u"md_report.GetValue: md_report.xDecodeRef: (3) Incorrect reference.");
  // With the base at 0 the number is kObjectErrorBase plus the code alone. The properties read
  // below leave out even kObjectErrorBase and return 1 to 14.
  r->set_ErrorCodeBase(0);
  EXPECT_AUTOMATION_ERROR(r->GetValue(bad), kObjectErrorBase + 3);
  // MaxErrorCode must equal the highest code in the list, so a new error means changing both.
  const std::pair<const char16_t*, int32_t> codes[] = {{u"Err_CriticalExecutionError", 1},
                                                       {u"Err_ExecutionError", 2},
                                                       {u"Err_IncorrectRef", 3},
                                                       {u"Err_IncorrectCVChars", 4},
                                                       {u"Err_IncorrectPattern", 5},
                                                       {u"Err_IncorrectMap", 6},
                                                       {u"Err_ValueMissing", 7},
                                                       {u"Err_VisSpace", 8},
                                                       {u"Err_VisDest", 9},
                                                       {u"Err_VisFont", 10},
                                                       {u"Err_NotActual", 11},
                                                       {u"Err_ValueError", 12},
                                                       {u"Err_IncorrectRetvalType", 13},
                                                       {u"Err_VisParameters", 14},
                                                       {u"MaxErrorCode", 14}};
  Variant obj(static_cast<Object*>(r.get()));
  for (const auto& [name, code] : codes) EXPECT_EQ(get(obj, name).long_value(), code) << utf8(name);
}

TEST(ReportErrors, ValueMissingCarriesNoChainAndNoCode) {
  Ref<md_report> r = make_object<md_report>();
  Variant c = cv({u"a", u"b"});
  // The last argument asks for an error where a missing value would otherwise be tolerated. The
  // text is the bare name, so a caller has to recognise the case by its number.
  EXPECT_AUTOMATION_ERROR_TEXT(r->GetValue(c, Variant::missing(), true), kBase + 7, u"Err_ValueMissing");
  EXPECT_AUTOMATION_ERROR_TEXT(r->ConvertCVToRef(c, true), kBase + 7, u"Err_ValueMissing");
}

TEST(ReportErrors, LanguageIsChosenAtEachRaiseAndTheNumberStays) {
  Ref<md_report> r = make_object<md_report>();
  // A single text is not an array of coordinates, so it fails as a map. The call is repeated
  // unchanged while RussianMessages is in scope, and the procedure chain stays the same in both
  // languages.
  Variant m(u"x1");
  AutomationError english = error_of([&] { r->SetCoordMap(m); });
  AutomationError russian = [&] {
    RussianMessages ru;
    return error_of([&] { r->SetCoordMap(m); });
  }();
  EXPECT_EQ(english.number(), russian.number());
  EXPECT_EQ(utf8(russian.description()),
            utf8(u"md_report.SetCoordMap: md_report.xCheckCoordMap: (6) Некорректная карта координат."));
  EXPECT_EQ(english.source(), u"md_report");
}

TEST(ReportErrors, ForeignFailuresBecomeExecutionErrorsWithTheirTextAsExtra) {
  Ref<md_report> r = make_object<md_report>();
  // GetValue decodes a text as a reference and treats other input as a CV. The number 5 therefore
  // reaches xGetStrKeyByCV, where the runtime's Type mismatch is wrapped as code 2 and its text is
  // added after the line break.
  Variant not_cv(int32_t(5));
  AutomationError e = error_of([&] { r->GetValue(not_cv); });
  EXPECT_EQ(e.number(), kBase + 2);
  EXPECT_EQ(utf8(e.description()),
            "md_report.GetValue: md_report.xGetStrKeyByCV: (2) Execution error.\r\n// Type mismatch");
}

TEST(ReportErrors, BaseThatOverflowsTheNumberRaisesOverflow) {
  Ref<md_report> r = make_object<md_report>();
  // Adding kObjectErrorBase and the code 3 to this base leaves the 32-bit range. The caller then
  // gets the runtime's plain Overflow, number 6, in place of the reference error.
  r->set_ErrorCodeBase(INT32_MIN);
  Variant bad(u"");
  AutomationError e = error_of([&] { r->GetValue(bad); });
  EXPECT_EQ(e.number(), 6);
}

TEST(ReportErrors, NotActualReportRefusesEveryCheckedMember) {
  Ref<md_report> r = make_object<md_report>();
  // The carriage return stands in the second coordinate this time; it makes the report not actual
  // just as one in the first coordinate does.
  Variant c = cv({u"a", u"\r"});
  EXPECT_AUTOMATION_ERROR(r->SetValue(c, Variant(1)), kBase + 1);
  ASSERT_FALSE(r->IsActual());
  EXPECT_AUTOMATION_ERROR_TEXT(r->DimCountCV(), kBase + 11,
                               u"md_report.DimCountCV: (11) Object is not actual, must initialize.");
  Variant obj(static_cast<Object*>(r.get()));
  // Even ErrorCodeBase and the Err_ properties are refused in this state, so a caller that wants
  // to compare numbers after a failure must have read them before it.
  for (const char16_t* member :
       {u"ValueCountX", u"Heading", u"ErrorCodeBase", u"Err_IncorrectRef", u"RootToBegX"})
    EXPECT_AUTOMATION_ERROR(get(obj, member), kBase + 11);
  // The unchecked members still answer.
  EXPECT_EQ(get(obj, u"TabSymbolX1Y1").string(), u"|");
  EXPECT_EQ(get(obj, u"CrdAny").long_value(), 0);
  EXPECT_EQ(get(obj, u"CrdEmpty").string(), u"");
  Variant none;
  EXPECT_EQ(call(obj, u"sizeof_ar", {none}).long_value(), 0);
  Variant m = cv({u"x1", u"y1"});
  // Setting a valid map initializes the report again, so a client can recover without creating a
  // new instance.
  r->SetCoordMap(m);
  EXPECT_TRUE(r->IsActual());
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

TEST(ReportErrors, ExtraTextsFollowTheLanguageToo) {
  Ref<md_report> r = make_object<md_report>();
  Variant p = pattern({any(), any()});
  Variant out;
  // The object stays in scope until the test ends, so both errors below are raised in Russian.
  RussianMessages ru;
  // 9 is not a known selection type. Both parts of the text are translated, the general message
  // and the extra detail after the line break.
  EXPECT_AUTOMATION_ERROR_TEXT(r->Select_(p, 9, out), kBase + 2,
                               u"md_report.Select_: (2) Ошибка выполнения.\r\n// Некорректный тип выборки.");
  Variant bad(u"x");
  EXPECT_AUTOMATION_ERROR_TEXT(r->GetValue(bad), kBase + 3,
                               u"md_report.GetValue: md_report.xDecodeRef: (3) Некорректная ссылка.");
}

}  // namespace
}  // namespace lorvane::report::testing
