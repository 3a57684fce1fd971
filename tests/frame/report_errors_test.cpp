/*
 * Tests the error exit shared by a report's procedures. FakeReport's methods run their bodies
 * through ReportErrors::run and call one another, so an error can climb through several run calls.
 * On the way, run passes on an own error, adding its procedure name where needed, or turns a
 * foreign failure into a report error; a failure inside an open StructureChange becomes critical
 * and triggers the callback that clears is_actual. Later tests cover the number arithmetic, the
 * two message languages and exceptions that are not automation errors.
 */
#include "frame/report_errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "frame/message_language.h"
#include "message_language_guard.h"
#include "runtime/runtime_error.h"
#include "support/automation_matchers.h"

namespace lorvane::frame {
namespace {

// The host's failure the fake report runs into.
AutomationError host_failure() {
  return AutomationError(1004, u"Microsoft Excel", u"Select method of Range class failed");
}

// A report with a few procedures that call one another the way md_report's do, all through the
// report's error exit.
class FakeReport {
 public:
  // The callback is triggered when a failure leaves an open structure change. It captures this, so
  // a copied FakeReport would still clear the flag of the original; the tests use each one where
  // it was built.
  FakeReport() : errors([this] { is_actual = false; }) {}

  ReportErrors errors;
  bool is_actual = true;

  // Public: decodes a reference through a private procedure.
  void SetValue(StringView ref) {
    errors.run(u"SetValue", [&](ReportOperation&) { xDecodeRef(ref); });
  }
  // Private: own errors pass unchanged; a failure while decoding becomes Err_IncorrectRef.
  void xDecodeRef(StringView ref) {
    // The second function handles foreign failures. It raises a report error of its own, so a type
    // mismatch in the body leaves as code 3 and its text is dropped. Own errors bypass it, which
    // is why "deep" keeps code 4.
    errors.run(
        u"xDecodeRef",
        [&](ReportOperation&) {
          if (ref == u"bad") errors.raise_IncorrectRef(u"xDecodeRef");
          if (ref == u"runtime") runtime::raise_runtime_error(runtime::kTypeMismatch);
          if (ref == u"missing") errors.raise_ValueMissing();
          if (ref == u"deep") xInsertAxisKey();
        },
        [&](const AutomationError&) { errors.raise_IncorrectRef(u"xDecodeRef"); });
  }
  void xInsertAxisKey() {
    errors.run(u"xInsertAxisKey", [&](ReportOperation&) { xInsertAxisKeyAfterNum(); });
  }
  void xInsertAxisKeyAfterNum() {
    errors.run(u"xInsertAxisKeyAfterNum",
               [&](ReportOperation&) { errors.raise_IncorrectCVChars(u"xInsertAxisKeyAfterNum"); });
  }
  // A host call failing inside a public method.
  void GetCoordNames() {
    errors.run(u"GetCoordNames", [&](ReportOperation&) { throw host_failure(); });
  }
  // Rebuilds its tables: a failure inside the section is critical.
  void Recompose(bool fail_inside, bool fail_after) {
    errors.run(u"Recompose", [&](ReportOperation& op) {
      // The section is tied to this run's op, which is how run learns whether the structure was
      // being changed when an exception leaves the body. close() ends the critical part: the same
      // subscript error gives code 1 before it and code 2 after it.
      StructureChange section(op);
      if (fail_inside) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
      section.close();
      if (fail_after) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
    });
  }
  // A section that calls another report procedure which fails with its own error.
  void Rebuild() {
    errors.run(u"Rebuild", [&](ReportOperation& op) {
      StructureChange section(op);
      xInsertAxisKey();
      section.close();
    });
  }
  void Anonymous() {
    errors.run(u"", [&](ReportOperation&) { runtime::raise_runtime_error(runtime::kTypeMismatch); });
  }
  int32_t Count() {
    // run hands back what the body returns, here an integer, while the other procedures pass
    // bodies that return nothing.
    return errors.run(u"Count", [&](ReportOperation&) { return 42; });
  }
};

// A number is object error base + code base + code. With the default code base of 10000, code 3 is
// -2147221504 + 10000 + 3 = -2147211501.
constexpr int32_t kDefaultBase = kObjectErrorBase + kDefaultErrorCodeBase;

// The texts below are English unless a test switches; the user's own locale must not decide.
class ReportErrorScheme : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, and with it a new guard, so a language switched
  // by one test does not reach the next.
  void SetUp() override { language_.english(); }
  testing::MessageLanguageGuard language_;
};

// With "deep", xInsertAxisKeyAfterNum raises code 4, xInsertAxisKey leaves the text alone, then
// xDecodeRef and SetValue each put their name in front. xInsertAxisKey is missing from the chain
// because the text that reaches it already starts with its name.
TEST_F(ReportErrorScheme, OwnErrorsCarryTheProcedureChainOutermostFirst) {
  FakeReport r;
  EXPECT_AUTOMATION_ERROR_TEXT(r.SetValue(u"bad"), kDefaultBase + 3,
                               u"md_report.SetValue: md_report.xDecodeRef: (3) Incorrect reference.");
  EXPECT_EQ(kDefaultBase + 3, -2147211501);
  // Two report procedures above the raising one: both names, number unchanged.
  EXPECT_AUTOMATION_ERROR_TEXT(
      r.SetValue(u"deep"), kDefaultBase + 4,
      u"md_report.SetValue: md_report.xDecodeRef: md_report.xInsertAxisKeyAfterNum: (4) CV contains illegal "
      u"characters.");
  try {
    r.SetValue(u"bad");
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.source(), u"md_report");
  }
  EXPECT_TRUE(r.is_actual);
}

TEST_F(ReportErrorScheme, TheOwnErrorTestComparesPrefixesOnly) {
  FakeReport r;
  // "xInsertAxisKeyAfterNum" begins with "xInsertAxisKey": passed on unchanged, no second name.
  EXPECT_AUTOMATION_ERROR_TEXT(r.xInsertAxisKey(), kDefaultBase + 4,
                               u"md_report.xInsertAxisKeyAfterNum: (4) CV contains illegal characters.");
}

TEST_F(ReportErrorScheme, ForeignFailuresBecomeExecutionErrorsWithTheirTextAsExtra) {
  FakeReport r;
  EXPECT_AUTOMATION_ERROR_TEXT(
      r.GetCoordNames(), kDefaultBase + 2,
      u"md_report.GetCoordNames: (2) Execution error.\r\n// Select method of Range class "
      u"failed");
  // An empty procedure name: no dot; an empty extra: no line break.
  String mismatch = runtime::runtime_error_text(runtime::kTypeMismatch);
  EXPECT_AUTOMATION_ERROR_TEXT(r.Anonymous(), kDefaultBase + 2,
                               u"md_report: (2) Execution error.\r\n// " + mismatch);
  try {
    r.errors.raise_ExecutionError(u"", u"");
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.description(), u"md_report: (2) Execution error.");
  }
  // A procedure's own mapping of foreign failures runs after the pass-on step.
  EXPECT_AUTOMATION_ERROR_TEXT(r.SetValue(u"runtime"), kDefaultBase + 3,
                               u"md_report.SetValue: md_report.xDecodeRef: (3) Incorrect reference.");
}

TEST_F(ReportErrorScheme, AFailureInsideTheStructureChangeIsCriticalAndEndsActuality) {
  String subscript = runtime::runtime_error_text(runtime::kSubscriptOutOfRange);
  {
    FakeReport r;
    EXPECT_AUTOMATION_ERROR_TEXT(r.Recompose(false, true), kDefaultBase + 2,
                                 u"md_report.Recompose: (2) Execution error.\r\n// " + subscript);
    EXPECT_TRUE(r.is_actual);  // the section was closed when the failure came
  }
  {
    FakeReport r;
    EXPECT_AUTOMATION_ERROR_TEXT(r.Recompose(true, false), kDefaultBase + 1,
                                 u"md_report.Recompose: (1) Critical execution error.\r\n// " + subscript);
    EXPECT_FALSE(r.is_actual);
  }
  {
    // Even the report's own error becomes critical inside the section, its text kept as extra.
    FakeReport r;
    EXPECT_AUTOMATION_ERROR_TEXT(r.Rebuild(), kDefaultBase + 1,
                                 u"md_report.Rebuild: (1) Critical execution error.\r\n// "
                                 u"md_report.xInsertAxisKeyAfterNum: (4) CV contains illegal characters.");
    EXPECT_FALSE(r.is_actual);
  }
}

// The text is the bare name, without class, code or procedure chain. The error also gets past
// xDecodeRef's handler, which would have made it code 3, so a caller can recognise it by number;
// that number still moves with the code base.
TEST_F(ReportErrorScheme, ValueMissingPassesEveryHandlerUntouched) {
  FakeReport r;
  EXPECT_AUTOMATION_ERROR_TEXT(r.SetValue(u"missing"), kDefaultBase + 7, u"Err_ValueMissing");
  r.errors.set_ErrorCodeBase(0);
  EXPECT_AUTOMATION_ERROR_TEXT(r.SetValue(u"missing"), kObjectErrorBase + 7, u"Err_ValueMissing");
}

TEST_F(ReportErrorScheme, ResultsOfTheBodyAreReturned) {
  FakeReport r;
  EXPECT_EQ(r.Count(), 42);
  EXPECT_NO_THROW(r.SetValue(u"fine"));
}

// The sum is built in two steps and both are checked. INT32_MAX - 3 + 3 just fits, and adding the
// object error base gives 262143. INT32_MAX - 2 + 3 overflows in the first step, although the
// final sum would fit. INT32_MIN + 3 fits, but adding -2147221504 then goes below the range.
TEST_F(ReportErrorScheme, TheCodeBaseMovesNumbersAndOverflowsNearTheTop) {
  struct Case {
    int32_t base;
    int32_t code;
    int32_t number;  // 0: the runtime's Overflow
  };
  const Case cases[] = {
      {10000, 3, -2147211501},
      {0, 3, -2147221501},
      {0, 14, kObjectErrorBase + 14},
      {-5, 3, kObjectErrorBase - 2},
      {INT32_MAX - 14, 14, INT32_MAX + kObjectErrorBase},
      {INT32_MAX - 3, 3, INT32_MAX + kObjectErrorBase},
      {INT32_MAX - 2, 3, 0},
      {INT32_MAX, 1, 0},
      {INT32_MIN, 3, 0},  // the base and the code fit, the object error base does not
  };
  for (const Case& c : cases) {
    ReportErrors e(nullptr);
    e.set_ErrorCodeBase(c.base);
    if (c.number == 0) {
      EXPECT_AUTOMATION_ERROR(e.number_of(c.code), runtime::kOverflow);
    } else {
      EXPECT_EQ(e.number_of(c.code), c.number) << c.base << " + " << c.code;
    }
  }
  // The overflow replaces the report error on its whole way up.
  FakeReport r;
  // This base makes both codes needed on the way up overflow: 3 in xDecodeRef, and 2, which
  // SetValue uses for a foreign failure (INT32_MAX - 1 + 2 is one too large). With INT32_MAX - 2,
  // code 2 would fit.
  r.errors.set_ErrorCodeBase(INT32_MAX - 1);
  EXPECT_AUTOMATION_ERROR_TEXT(r.SetValue(u"bad"), runtime::kOverflow,
                               runtime::runtime_error_text(runtime::kOverflow));
  r.errors.set_ErrorCodeBase(0);
  EXPECT_AUTOMATION_ERROR(r.SetValue(u"bad"), kObjectErrorBase + 3);
}

// Every builder with its number, its English text and its Russian text.
TEST_F(ReportErrorScheme, EachBuilderGivesItsTextInTheCurrentLanguage) {
  struct Case {
    int32_t code;
    std::function<void(const ReportErrors&)> raise;
    StringView english;
    StringView russian;
  };
  // Code 7 is left out because ValueMissing has no translated text and no class prefix. Code 9
  // shows the caller's text as given, so both languages expect the same string; codes 8, 10 and 13
  // insert the caller's value into a translated sentence.
  const Case cases[] = {
      {1, [](const ReportErrors& e) { e.raise_CriticalExecutionError(u"P", u""); },
       u"Critical execution error.", u"Критическая ошибка выполнения."},
      {2, [](const ReportErrors& e) { e.raise_ExecutionError(u"P", u""); }, u"Execution error.",
       u"Ошибка выполнения."},
      {3, [](const ReportErrors& e) { e.raise_IncorrectRef(u"P"); }, u"Incorrect reference.",
       u"Некорректная ссылка."},
      {4, [](const ReportErrors& e) { e.raise_IncorrectCVChars(u"P"); }, u"CV contains illegal characters.",
       u"Координатный вектор содержит недопустимые символы."},
      {5, [](const ReportErrors& e) { e.raise_IncorrectPattern(u"P"); }, u"Incorrect CV pattern.",
       u"Некорректный шаблон координатного вектора."},
      {6, [](const ReportErrors& e) { e.raise_IncorrectMap(u"P"); }, u"Incorrect coordinate map.",
       u"Некорректная карта координат."},
      {8, [](const ReportErrors& e) { e.raise_VisSpace(u"P", u"Y"); },
       u"Too many values for visualization on the axis Y.",
       u"Слишком много значений для визуализации на оси Y."},
      {9, [](const ReportErrors& e) { e.raise_VisDest(u"P", u"Destination worksheet is not empty."); },
       u"Destination worksheet is not empty.", u"Destination worksheet is not empty."},
      {10, [](const ReportErrors& e) { e.raise_VisFont(u"P", u"Arial Cyr"); },
       u"Cannot retrieve metrics for font: Arial Cyr.", u"Не могу получить метрики шрифта: Arial Cyr."},
      {11, [](const ReportErrors& e) { e.raise_NotActual(u"P"); }, u"Object is not actual, must initialize.",
       u"Объект недействителен, необходима инициализация."},
      {12, [](const ReportErrors& e) { e.raise_ValueError(u"P"); }, u"Data value is not written.",
       u"Значение элемента данных не было записано."},
      {13, [](const ReportErrors& e) { e.raise_IncorrectRetvalType(u"P", 8204); },
       u"Incorrect initial type of given output parameter: 8204.",
       u"Некорректный тип данного выходного параметра: 8204."},
      {14, [](const ReportErrors& e) { e.raise_VisParameters(u"P"); },
       u"Cannot decode visualization parameter string.",
       u"Не могу декодировать строку параметров визуализации."},
  };
  // Nested inside the fixture's guard. It is destroyed first and goes back to fixed English, after
  // which the fixture's guard restores what was set before the test.
  testing::MessageLanguageGuard language;
  // One object serves both languages, since the text is chosen at the raise and not when the
  // object is built. Raising code 1 directly works with the null callback too.
  ReportErrors errors(nullptr);
  for (const Case& c : cases) {
    String code = u"(" + utf16(std::to_string(c.code)) + u") ";
    language.english();
    EXPECT_AUTOMATION_ERROR_TEXT(c.raise(errors), kDefaultBase + c.code,
                                 u"md_report.P: " + code + String(c.english));
    language.russian();
    EXPECT_AUTOMATION_ERROR_TEXT(c.raise(errors), kDefaultBase + c.code,
                                 u"md_report.P: " + code + String(c.russian));
  }
}

TEST_F(ReportErrorScheme, SwitchingTheLanguageBetweenRaisesChangesTextNotNumber) {
  testing::MessageLanguageGuard language;
  FakeReport r;
  language.russian();
  EXPECT_EQ(MessageLanguage(), 2);
  EXPECT_AUTOMATION_ERROR_TEXT(r.SetValue(u"bad"), kDefaultBase + 3,
                               u"md_report.SetValue: md_report.xDecodeRef: (3) Некорректная ссылка.");
  language.english();
  EXPECT_EQ(MessageLanguage(), 1);
  EXPECT_AUTOMATION_ERROR_TEXT(r.SetValue(u"bad"), kDefaultBase + 3,
                               u"md_report.SetValue: md_report.xDecodeRef: (3) Incorrect reference.");
  // Ukrainian reads Russian messages.
  language.use(1058);
  // The message language changes the report's own sentence; the host's text in the extra stays as
  // it came.
  EXPECT_AUTOMATION_ERROR_TEXT(
      r.GetCoordNames(), kDefaultBase + 2,
      u"md_report.GetCoordNames: (2) Ошибка выполнения.\r\n// Select method of Range class "
      u"failed");
}

TEST_F(ReportErrorScheme, NonAutomationExceptionsAreTurnedIntoAutomationErrors) {
  // bad_alloc gets a number of its own, a runtime_error hands over its what() text, and an
  // exception that is already an AutomationError keeps its number and source.
  EXPECT_EQ(as_automation_error(std::make_exception_ptr(std::bad_alloc())).number(), runtime::kOutOfMemory);
  AutomationError e = as_automation_error(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_EQ(e.description(), u"boom");
  AutomationError kept = as_automation_error(std::make_exception_ptr(host_failure()));
  EXPECT_EQ(kept.number(), 1004);
  EXPECT_EQ(kept.source(), u"Microsoft Excel");
  FakeReport r;
  // An int is no std::exception and carries no text. It first becomes the application-defined
  // error, and run then wraps that like other foreign failures, as code 2 with its text as extra.
  EXPECT_AUTOMATION_ERROR_TEXT(r.errors.run(u"Odd", [](ReportOperation&) { throw 5; }), kDefaultBase + 2,
                               u"md_report.Odd: (2) Execution error.\r\n// " +
                                   runtime::runtime_error_text(runtime::kApplicationDefined));
}

}  // namespace
}  // namespace lorvane::frame
