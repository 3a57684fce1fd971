// Failures of the host as the spreadsheet application reports them: number 1004 with its own texts.
#pragma once

#include "lorvane/error.h"
#include "lorvane/string.h"

namespace lorvane::host {

// Shared by every error that host_error builds, so only the description tells one such failure
// from another.
inline constexpr int32_t kHostErrorNumber = 1004;
inline constexpr char16_t kHostErrorSource[] = u"Microsoft Excel";

namespace text {
// The text raise_host_error falls back on when it is called without a description.
inline constexpr char16_t kApplicationDefined[] = u"Application-defined or object-defined error";
inline constexpr char16_t kProtectedCell[] =
    u"The cell or chart you're trying to change is on a protected sheet. To make a change, unprotect the "
    u"sheet. You might be requested to enter a password.";
inline constexpr char16_t kWrongPassword[] =
    u"The password you supplied is not correct. Verify that the CAPS LOCK key is off and be sure to use the "
    u"correct capitalization.";
// States the length, character and blank rules that valid_sheet_name checks; that function also
// refuses an apostrophe at either end and the name "History", which this text does not mention.
// Keep the limit of 31 the same in both.
inline constexpr char16_t kInvalidSheetName[] =
    u"You typed an invalid name for a sheet or chart. Make sure that: The name that you type does not exceed "
    u"31 characters. The name does not contain any of the following characters: : \\ / ? * [ or ] You did "
    u"not leave the name blank.";
inline constexpr char16_t kDuplicateSheetName[] = u"That name is already taken. Try a different one.";
inline constexpr char16_t kInvalidName[] = u"The name that you entered is not valid.";
// Written out in full because raise_method_failed words its message differently and cannot produce
// this form.
inline constexpr char16_t kRangeOfWorksheet[] = u"Method 'Range' of object '_Worksheet' failed";
inline constexpr char16_t kRangeOfGlobal[] = u"Method 'Range' of object '_Global' failed";
// Same wording as raise_method_failed(u"Select") gives with its default class, so change the two
// together.
inline constexpr char16_t kSelectFailed[] = u"Select method of Range class failed";
inline constexpr char16_t kStructureProtected[] = u"Workbook is protected and cannot be changed.";
inline constexpr char16_t kCannotChangeMerged[] = u"Cannot change part of a merged cell.";
inline constexpr char16_t kInsertOffSheet[] =
    u"To prevent possible loss of data, Excel cannot shift nonblank cells off of the worksheet.";
}  // namespace text

// Returns the error without throwing it, for callers that need the object itself.
AutomationError host_error(StringView description);
// Being noreturn, a call can end a branch of a function that returns a value, with no return
// statement after it.
[[noreturn]] void raise_host_error(StringView description = text::kApplicationDefined);
// "Unable to set the <Property> property of the <Class> class".
[[noreturn]] void raise_unable_to_set(StringView property, StringView class_name = u"Range");
// "Unable to get the <Property> property of the <Class> class".
[[noreturn]] void raise_unable_to_get(StringView property, StringView class_name = u"Range");
// "<Method> method of <Class> class failed".
[[noreturn]] void raise_method_failed(StringView method, StringView class_name = u"Range");

}  // namespace lorvane::host
