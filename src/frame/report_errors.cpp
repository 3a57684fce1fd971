/*
 * Builds, raises and passes on the numbered errors of the report. The raise_ methods pick a text
 * in the current language and hand it to RaiseReportError, which computes the number and composes
 * the description. When an operation fails, fail converts the exception, then chooses between a
 * critical error, passing on a report error with a longer procedure chain, a foreign handler and a
 * plain execution error. That choice reads the start of the description, so the "md_report" prefix
 * is part of the protocol and not mere wording.
 */
#include "frame/report_errors.h"

#include <new>
#include <string>

#include "frame/error_description.h"
#include "frame/message_language.h"
#include "runtime/runtime_error.h"

namespace lorvane::frame {

namespace {
String decimal(int64_t v) {
  return utf16(std::to_string(v));
}
String pick(StringView russian, StringView english) {
  return String(MessageLanguage() == 2 ? russian : english);
}
}  // namespace

// Rethrowing is the way to learn the type behind an exception_ptr. bad_alloc must be caught before
// std::exception, its base, or it would lose its own error number. Returning by value keeps only
// the AutomationError part of a derived error.
AutomationError as_automation_error(std::exception_ptr caught) {
  try {
    std::rethrow_exception(caught);
  } catch (const AutomationError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return runtime::runtime_error(runtime::kOutOfMemory);
  } catch (const std::exception& e) {
    return AutomationError(runtime::kApplicationDefined, runtime::kRuntimeErrorSource, utf16(e.what()));
  } catch (...) {
    return runtime::runtime_error(runtime::kApplicationDefined);
  }
}

int32_t ReportErrors::number_of(int32_t code) const {
  // The base and the code are added first: a base near the top of the range must overflow, which it
  // never would once the (negative) object error base had been added.
  int32_t sum = 0;
  // With a base of 2147483647 and code 1 the first addition already overflows and raises, although
  // the final sum would have fitted. With the default base, code 2 gives 10002 plus
  // kObjectErrorBase.
  if (__builtin_add_overflow(base_, code, &sum) || __builtin_add_overflow(sum, kObjectErrorBase, &sum))
    runtime::raise_runtime_error(runtime::kOverflow);
  return sum;
}

void ReportErrors::RaiseReportError(int32_t code, StringView message, StringView procedure,
                                    StringView extra) const {
  // The number comes first, so an overflow replaces the report error before any text is composed.
  // Code 2 in procedure Load reads "md_report.Load: (2) Execution error.", and the bracketed code
  // does not move with the base.
  int32_t number = number_of(code);
  String text = u"(" + decimal(code) + u") " + String(message);
  throw AutomationError(number, kReportClassName, ErrorDescription(kReportClassName, text, procedure, extra));
}

void ReportErrors::raise_CriticalExecutionError(StringView procedure, StringView extra) const {
  // The report is marked before anything that may itself raise, such as the language lookup or the
  // number, so it stops being actual whichever error finally leaves.
  if (mark_not_actual_) mark_not_actual_();
  RaiseReportError(Err_CriticalExecutionError,
                   pick(u"Критическая ошибка выполнения.", u"Critical execution error."), procedure, extra);
}
void ReportErrors::raise_ExecutionError(StringView procedure, StringView extra) const {
  RaiseReportError(Err_ExecutionError, pick(u"Ошибка выполнения.", u"Execution error."), procedure, extra);
}
void ReportErrors::raise_IncorrectRef(StringView procedure) const {
  RaiseReportError(Err_IncorrectRef, pick(u"Некорректная ссылка.", u"Incorrect reference."), procedure);
}
void ReportErrors::raise_IncorrectCVChars(StringView procedure) const {
  RaiseReportError(
      Err_IncorrectCVChars,
      pick(u"Координатный вектор содержит недопустимые символы.", u"CV contains illegal characters."),
      procedure);
}
void ReportErrors::raise_IncorrectPattern(StringView procedure) const {
  RaiseReportError(Err_IncorrectPattern,
                   pick(u"Некорректный шаблон координатного вектора.", u"Incorrect CV pattern."), procedure);
}
void ReportErrors::raise_IncorrectMap(StringView procedure) const {
  RaiseReportError(Err_IncorrectMap, pick(u"Некорректная карта координат.", u"Incorrect coordinate map."),
                   procedure);
}
void ReportErrors::raise_VisSpace(StringView procedure, StringView axis_name) const {
  RaiseReportError(Err_VisSpace,
                   pick(u"Слишком много значений для визуализации на оси ",
                        u"Too many values for visualization on the axis ") +
                       String(axis_name) + u".",
                   procedure);
}
// The text arrives already chosen by the caller, hence no pick here.
void ReportErrors::raise_VisDest(StringView procedure, StringView message) const {
  RaiseReportError(Err_VisDest, message, procedure);
}
void ReportErrors::raise_VisFont(StringView procedure, StringView font_name) const {
  RaiseReportError(Err_VisFont,
                   pick(u"Не могу получить метрики шрифта: ", u"Cannot retrieve metrics for font: ") +
                       String(font_name) + u".",
                   procedure);
}
void ReportErrors::raise_NotActual(StringView procedure) const {
  RaiseReportError(
      Err_NotActual,
      pick(u"Объект недействителен, необходима инициализация.", u"Object is not actual, must initialize."),
      procedure);
}
void ReportErrors::raise_ValueError(StringView procedure) const {
  RaiseReportError(Err_ValueError,
                   pick(u"Значение элемента данных не было записано.", u"Data value is not written."),
                   procedure);
}
void ReportErrors::raise_IncorrectRetvalType(StringView procedure, int32_t type_code) const {
  RaiseReportError(Err_IncorrectRetvalType,
                   pick(u"Некорректный тип данного выходного параметра: ",
                        u"Incorrect initial type of given output parameter: ") +
                       decimal(type_code) + u".",
                   procedure);
}
void ReportErrors::raise_VisParameters(StringView procedure) const {
  RaiseReportError(Err_VisParameters,
                   pick(u"Не могу декодировать строку параметров визуализации.",
                        u"Cannot decode visualization parameter string."),
                   procedure);
}
// The distinct exception type is what lets run rethrow this error without entering fail. Its
// description is the bare name, without procedure, code or translation.
void ReportErrors::raise_ValueMissing() const {
  throw UnhandledReportError(number_of(Err_ValueMissing), kReportClassName, u"Err_ValueMissing");
}

// An error of Load caught in Show becomes "md_report.Show: md_report.Load: (3) ...", keeping its
// number and source. An error that already starts with this procedure's name is rethrown as it is,
// so the name is not repeated; returning means the error did not come from the report.
void ReportErrors::PassReportError(StringView procedure, const AutomationError& caught) const {
  const String& d = caught.description();
  String own = String(kReportClassName) + u"." + String(procedure);
  if (d.compare(0, own.size(), own) == 0) throw caught;
  StringView cls(kReportClassName);
  if (d.compare(0, cls.size(), cls) == 0) {
    throw AutomationError(caught.number(), caught.source(), own + u": " + d);
  }
}

void ReportErrors::fail(const ReportOperation& op, std::exception_ptr caught,
                        const std::function<void(const AutomationError&)>& foreign) const {
  AutomationError e = as_automation_error(caught);
  // Checked before the pass-on rule, so that even a report error raised inside the section turns
  // critical; its description survives as the extra text.
  if (op.in_structure_change()) raise_CriticalExecutionError(op.procedure(), e.description());
  PassReportError(op.procedure(), e);
  // A foreign handler normally throws. If it returns, or none is given, the execution error below
  // still ends the operation.
  if (foreign) foreign(e);
  raise_ExecutionError(op.procedure(), e.description());
}

}  // namespace lorvane::frame
