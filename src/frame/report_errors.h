// The error scheme of the multidimensional report: a movable code base, one builder per code in both
// languages, the pass-on rule that builds the readable procedure chain, and the structure-changing
// section that turns any failure into a critical error.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "lorvane/error.h"
#include "lorvane/string.h"

namespace lorvane::frame {

inline constexpr char16_t kReportClassName[] = u"md_report";

enum ReportErrorCode : int32_t {
  Err_CriticalExecutionError = 1,
  Err_ExecutionError = 2,
  Err_IncorrectRef = 3,
  Err_IncorrectCVChars = 4,
  Err_IncorrectPattern = 5,
  Err_IncorrectMap = 6,
  Err_ValueMissing = 7,
  Err_VisSpace = 8,
  Err_VisDest = 9,
  Err_VisFont = 10,
  Err_NotActual = 11,
  Err_ValueError = 12,
  Err_IncorrectRetvalType = 13,
  Err_VisParameters = 14,
};
inline constexpr int32_t kMaxReportErrorCode = 14;
inline constexpr int32_t kDefaultErrorCodeBase = 10000;

// An error that leaves the report's handlers untouched on its way to the caller (Err_ValueMissing).
class UnhandledReportError : public AutomationError {
 public:
  using AutomationError::AutomationError;
};

class ReportErrors;

// One running report operation: the scope of its error exit.
class ReportOperation {
 public:
  ReportOperation(ReportErrors& errors, StringView procedure) : errors_(errors), procedure_(procedure) {}
  StringView procedure() const noexcept { return procedure_; }
  ReportErrors& errors() const noexcept { return errors_; }

  // The structure-changing section: while it is open, any failure becomes Err_CriticalExecutionError
  // and the report stops being actual.
  void begin_structure_change() noexcept { in_structure_change_ = true; }
  void end_structure_change() noexcept { in_structure_change_ = false; }
  bool in_structure_change() const noexcept { return in_structure_change_; }

 private:
  ReportErrors& errors_;
  StringView procedure_;
  bool in_structure_change_ = false;
};

// Scoped form of the structure-changing section.
class StructureChange {
 public:
  explicit StructureChange(ReportOperation& op) noexcept : op_(op) { op_.begin_structure_change(); }
  StructureChange(const StructureChange&) = delete;
  StructureChange& operator=(const StructureChange&) = delete;
  // Closing is explicit: a section left by an exception stays open, so the error exit sees it.
  void close() noexcept { op_.end_structure_change(); }

 private:
  ReportOperation& op_;
};

class ReportErrors {
 public:
  // `mark_not_actual` is called whenever a critical error is raised.
  explicit ReportErrors(std::function<void()> mark_not_actual)
      : mark_not_actual_(std::move(mark_not_actual)) {}

  int32_t ErrorCodeBase() const noexcept { return base_; }
  void set_ErrorCodeBase(int32_t base) noexcept { base_ = base; }

  // Number of a report error with `code`: ErrorCodeBase + code + ObjectErrorBase, in that order, 32-bit
  // with overflow detection (the runtime's Overflow error).
  int32_t number_of(int32_t code) const;

  [[noreturn]] void RaiseReportError(int32_t code, StringView message, StringView procedure,
                                     StringView extra = {}) const;

  // Message builders, one per code; each asks for the message language at the moment of raising.
  [[noreturn]] void raise_CriticalExecutionError(StringView procedure, StringView extra) const;
  [[noreturn]] void raise_ExecutionError(StringView procedure, StringView extra) const;
  [[noreturn]] void raise_IncorrectRef(StringView procedure) const;
  [[noreturn]] void raise_IncorrectCVChars(StringView procedure) const;
  [[noreturn]] void raise_IncorrectPattern(StringView procedure) const;
  [[noreturn]] void raise_IncorrectMap(StringView procedure) const;
  [[noreturn]] void raise_VisSpace(StringView procedure, StringView axis_name) const;
  // The message is chosen by the raising site in the current language.
  [[noreturn]] void raise_VisDest(StringView procedure, StringView message) const;
  [[noreturn]] void raise_VisFont(StringView procedure, StringView font_name) const;
  [[noreturn]] void raise_NotActual(StringView procedure) const;
  [[noreturn]] void raise_ValueError(StringView procedure) const;
  [[noreturn]] void raise_IncorrectRetvalType(StringView procedure, int32_t type_code) const;
  [[noreturn]] void raise_VisParameters(StringView procedure) const;
  // Err_ValueMissing: raised outside the scheme, reaching the caller exactly as raised.
  [[noreturn]] void raise_ValueMissing() const;

  // Re-raises an error of this very procedure unchanged, prefixes an error of another report procedure
  // with "md_report.<procedure>: ", and returns for anything else.
  void PassReportError(StringView procedure, const AutomationError& caught) const;

  // The error exit of an operation for the exception being handled (call inside a catch block).
  // `foreign` raises the error for failures from outside the report's code; by default
  // Err_ExecutionError with the caught description as extra.
  [[noreturn]] void fail(const ReportOperation& op, std::exception_ptr caught,
                         const std::function<void(const AutomationError&)>& foreign = nullptr) const;

  // Runs `body(op)` under the report's error exit.
  template <class F>
  decltype(auto) run(StringView procedure, F&& body,
                     const std::function<void(const AutomationError&)>& foreign = nullptr) {
    ReportOperation op(*this, procedure);
    try {
      return body(op);
    } catch (const UnhandledReportError&) {
      throw;
    } catch (...) {
      fail(op, std::current_exception(), foreign);
    }
  }

 private:
  std::function<void()> mark_not_actual_;
  int32_t base_ = kDefaultErrorCodeBase;
};

// Any exception turned into the automation error it stands for (allocation failure: Out of memory;
// other standard exceptions: an execution error carrying their text).
AutomationError as_automation_error(std::exception_ptr caught);

}  // namespace lorvane::frame
