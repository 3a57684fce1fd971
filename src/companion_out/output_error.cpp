/*
 * Turns an exception caught during sheet work into the error the caller sees, keeping its number
 * and wrapping its description.
 */
#include "companion_out/output_error.h"

#include "frame/error_description.h"
#include "frame/report_errors.h"

namespace lorvane::companion_out {

AutomationError sheet_work_error(StringView procedure, std::exception_ptr caught) {
  AutomationError e = frame::as_automation_error(caught);
  String text =
      frame::localized(u"(#) Ошибка при работе с листом.", u"(#) Error working with the worksheet.");
  String description = frame::NumberedErrorDescription(
      kKorvoUtilsExcelClassName, kObjectErrorBase + kErrSheetWork, text, procedure, e.description());
  return AutomationError(e.number(), kKorvoUtilsExcelClassName, std::move(description));
}

void raise_sheet_work_error(StringView procedure, std::exception_ptr caught, ObjectRef& saved_modes) {
  // The reference may already be empty here, when write_raster failed after releasing the modes
  // itself.
  saved_modes.reset();
  throw sheet_work_error(procedure, caught);
}

}  // namespace lorvane::companion_out
