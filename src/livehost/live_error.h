// Failures of the live host, reported as the spreadsheet application reports its own: number 1004 with
// the application's texts, so that the tools catch the same errors on either host.
#pragma once

#include "lorvane/error.h"
#include "lorvane/string.h"

namespace lorvane::livehost {

inline constexpr int32_t kHostErrorNumber = 1004;
inline constexpr char16_t kHostErrorSource[] = u"Microsoft Excel";

namespace text {
inline constexpr char16_t kApplicationDefined[] = u"Application-defined or object-defined error";
inline constexpr char16_t kWrongPassword[] =
    u"The password you supplied is not correct. Verify that the CAPS LOCK key is off and be sure to use the "
    u"correct capitalization.";
inline constexpr char16_t kInvalidSheetName[] =
    u"You typed an invalid name for a sheet or chart. Make sure that: The name that you type does not exceed "
    u"31 characters. The name does not contain any of the following characters: : \\ / ? * [ or ] You did "
    u"not leave the name blank.";
inline constexpr char16_t kInvalidName[] = u"The name that you entered is not valid.";
inline constexpr char16_t kRangeOfWorksheet[] = u"Method 'Range' of object '_Worksheet' failed";
inline constexpr char16_t kSelectFailed[] = u"Select method of Range class failed";
inline constexpr char16_t kOfficeGone[] = u"The office is no longer reachable.";
}  // namespace text

[[noreturn]] void raise_host_error(StringView description = text::kApplicationDefined);
[[noreturn]] void raise_unable_to_set(StringView property, StringView class_name = u"Range");
[[noreturn]] void raise_unable_to_get(StringView property, StringView class_name = u"Range");
[[noreturn]] void raise_method_failed(StringView method, StringView class_name = u"Range");
// What the live application cannot do: 1004 saying so.
[[noreturn]] void raise_unsupported(StringView member, StringView class_name);

// An exception of the office (a UNO exception, a lost connection) met inside a member: the application's
// 1004 for that member, with the office's own message after it.
[[noreturn]] void raise_office_failure(StringView member, StringView class_name, StringView office_message);

}  // namespace lorvane::livehost
