// Where the language configuration takes a language identifier from: named sources (the system's
// languages, the companion's configuration) and the stored setting in the registry or the program
// settings store.
#pragma once

#include <cstdint>

#include "lorvane/string.h"

namespace lorvane::frame {

struct SourceAnswer {
  int32_t lang_id;
  bool ok;
};

// "ThreadLang", "UserLang", "SystemLang" (the system's identifiers) or "conf_korvo" (a new companion
// configuration asked for its due identifier; its failures propagate). Names compare exactly; any
// other name answers 1033 and not ok.
SourceAnswer query_lang_source(StringView source_name);

// Result codes of reading the stored setting.
enum RegistryReadResult : int32_t {
  kRegistryValueRead = 2,       // a valid LangID was read
  kRegistryNoSource = 1,        // no place is configured (empty text or no known form)
  kRegistryValueAbsent = 0,     // the setting, key or value does not exist
  kRegistryReadFailed = -1,     // the registry could not be read, or any other failure
  kRegistryValueUnusable = -2,  // the value is not numeric text, not a valid LangID, or of another type
};

struct RegistryReading {
  int32_t lang_id;  // the value read, 1033 unless the result is kRegistryValueRead
  int32_t result;
};

// Reads the LangID stored at `source`: "#VB\<application>\<section>\<key>" (the program settings
// store), "#Auto" (the settings store, per host program), or "<root>\<key path>\<value name>" (the
// registry). Never raises.
RegistryReading read_registry_source(StringView source);

// The test that decides whether a stored text may be converted to a number: leading blanks removed,
// "&H" followed by a hexadecimal digit, or a decimal digit after an optional sign and blanks.
bool is_numeric_setting_text(StringView text);

// True when `source` is a text LMRegistry_source accepts: the settings-store form, the registry form,
// "#Auto" or the empty text, and no wildcard characters.
bool is_registry_source_text(StringView source);

}  // namespace lorvane::frame
