// How korvo_utils_excel reports a failure that happens while it works on the new sheet: the caught error's
// number is kept; the source is this class and the description names the procedure, the class's own code
// and the caught description.
#pragma once

#include <exception>

#include "lorvane/error.h"
#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane::companion_out {

inline constexpr char16_t kKorvoUtilsExcelClassName[] = u"korvo_utils_excel";

// The class's one code: an error while working with the worksheet.
inline constexpr int32_t kErrSheetWork = 1;

// The composed error for `caught`, in the current message language.
AutomationError sheet_work_error(StringView procedure, std::exception_ptr caught);

// Releases the saved host state first, so the modes are back before the caller sees the error, then raises
// the composed error.
[[noreturn]] void raise_sheet_work_error(StringView procedure, std::exception_ptr caught,
                                         ObjectRef& saved_modes);

}  // namespace lorvane::companion_out
