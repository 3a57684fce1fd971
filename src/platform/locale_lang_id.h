// Windows language identifiers (LangIDs) derived from the POSIX locale settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorvane::platform {

// What Windows reports for a locale it has no identifier for (LOCALE_CUSTOM_UNSPECIFIED).
inline constexpr uint16_t kLangIdUnknownLocale = 0x1000;
// English (United States): the identifier of the "C" and "POSIX" locales.
inline constexpr uint16_t kLangIdEnglishUS = 1033;

// Maps a POSIX locale name ("ru_RU.UTF-8", "en_GB", "sr_RS@latin", "de", "C", "POSIX") to a LangID.
// "C" and "POSIX" (with any codeset) are 1033; an empty name is 1033 too, the locale a process starts
// in. A known language with an unknown territory falls back to the language's main identifier; an
// unknown language gives kLangIdUnknownLocale.
uint16_t lang_id_from_locale_name(std::string_view locale_name);

// The locale that governs messages for this process: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG, else "" (the C locale).
std::string messages_locale_name();

// GetUserDefaultLangID: the messages locale of the environment.
uint16_t user_default_lang_id();
// The calling thread's locale identifier (GetThreadLocale): threads take the process's locale here,
// so this is the user's identifier with the default sort order.
uint32_t thread_locale_id();
// GetSystemDefaultLangID: the system's locale configuration (/etc/default/locale, then
// /etc/locale.conf); 1033 when neither names a locale.
uint16_t system_default_lang_id();

// The messages locale named by the text of a locale configuration file (lines NAME=value, optionally
// quoted or prefixed by "export", "#" comments): LC_ALL, then LC_MESSAGES, then LANG.
std::optional<std::string> locale_from_config(std::string_view config_text);

}  // namespace lorvane::platform
