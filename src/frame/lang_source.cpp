/*
 * Answers which language identifier applies, either by asking a named source for it or by reading
 * a stored setting. For a stored setting, the source text is matched against the accepted forms,
 * resolved to a registry key and value, and the data found there must pass the numeric, range and
 * LangID tests before it counts as read. Failures of the stored setting come back as 1033 with a
 * result code, and exceptions stop at read_registry_source, whereas query_lang_source lets them
 * through. Nothing is cached, so a changed setting shows at the next call.
 */
#include "frame/lang_source.h"

#include <cmath>
#include <optional>
#include <vector>

#include "frame/companion_api.h"
#include "frame/lang_support.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "platform/environment.h"
#include "platform/locale_lang_id.h"
#include "platform/process_name.h"
#include "platform/registry.h"
#include "runtime/convert.h"

namespace lorvane::frame {

namespace {

// The brackets make # a literal character, since a bare # in a Like pattern matches a digit.
// Application and section need at least one character here, while the key may be empty.
constexpr StringView kSettingsPattern = u"[#]VB\\?*\\?*\\*";
constexpr StringView kRegistryPattern = u"HK?*\\?*\\*";
constexpr StringView kAutoSource = u"#Auto";
// Where the settings statement of Office macros keeps its values.
constexpr StringView kSettingsRoot = u"HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings";
// GetSetting's default in the original: a number no LangID can be, meaning "not stored".
constexpr StringView kSettingAbsentText = u"-2147483648";
// The marker passes the numeric and range tests of from_text but could never be a valid LangID, so
// it cannot hide a usable setting.
constexpr int32_t kSettingAbsent = INT32_MIN;

// Empty parts are kept, so positions stay fixed: "a\\b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<StringView> split(StringView text, char16_t sep) {
  std::vector<StringView> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == StringView::npos ? StringView::npos : at - start));
    if (at == StringView::npos) return parts;
    start = at + 1;
  }
}

// The stored text converted to a 32-bit integer; nullopt when it lies outside the 32-bit range.
std::optional<int32_t> setting_number(StringView text) {
  // The test is written as a negated "in range" so that NaN is refused too; casting such a value
  // to int32_t would be undefined.
  double v = runtime::round_half_even(runtime::leading_number(text));
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(v);
}

RegistryReading fail(int32_t result) {
  return {kLangIdEnglish, result};
}

// The order of the tests decides the result code: text that is no number is unusable, a number
// beyond 32 bits is a failed read, and the marker must be recognised before the LangID test, which
// would call it unusable. With absent_marker false, "-2147483648" is just another invalid LangID.
RegistryReading from_text(StringView text, bool absent_marker) {
  if (!is_numeric_setting_text(text)) return fail(kRegistryValueUnusable);
  std::optional<int32_t> n = setting_number(text);
  if (!n) return fail(kRegistryReadFailed);
  if (absent_marker && *n == kSettingAbsent) return fail(kRegistryValueAbsent);
  if (!is_valid_lang_id(*n)) return fail(kRegistryValueUnusable);
  return {*n, kRegistryValueRead};
}

// GetSetting(application, section, key, "-2147483648") and its interpretation.
RegistryReading read_setting(StringView application, StringView section, StringView key) {
  if (application.empty() || section.empty()) return fail(kRegistryReadFailed);
  String path = String(kSettingsRoot) + u"\\" + String(application) + u"\\" + String(section);
  platform::RegistryKey opened;
  String text(kSettingAbsentText);
  switch (platform::open_key_path(path, opened)) {
    case platform::RegistryStatus::Failed:
      return fail(kRegistryReadFailed);
    case platform::RegistryStatus::NotFound:
      // A missing key, like a missing value below, leaves the default text in place, and from_text
      // then turns it into kRegistryValueAbsent.
      break;
    case platform::RegistryStatus::Success: {
      platform::RegistryValue value;
      platform::RegistryStatus status = opened.query_value(key, value);
      if (status == platform::RegistryStatus::Failed) return fail(kRegistryReadFailed);
      if (status == platform::RegistryStatus::Success) {
        // The settings statement stores texts only; anything else is not a usable setting.
        if (value.type != platform::kRegSz && value.type != platform::kRegExpandSz)
          return fail(kRegistryValueUnusable);
        text = platform::registry_text(value);
      }
      break;
    }
  }
  return from_text(text, true);
}

RegistryReading read_registry_value(StringView source) {
  // The caller has matched kRegistryPattern, so a backslash exists. "HKCU\Software\Lang" splits
  // into key "HKCU\Software" and value "Lang"; a trailing backslash gives an empty value name.
  size_t last = source.rfind(u'\\');
  StringView key_path = source.substr(0, last);
  StringView value_name = source.substr(last + 1);
  platform::RegistryKey key;
  switch (platform::open_key_path(key_path, key)) {
    case platform::RegistryStatus::NotFound:
      return fail(kRegistryValueAbsent);
    case platform::RegistryStatus::Failed:
      return fail(kRegistryReadFailed);
    case platform::RegistryStatus::Success:
      break;
  }
  platform::RegistryValue value;
  switch (key.query_value(value_name, value)) {
    case platform::RegistryStatus::NotFound:
      return fail(kRegistryValueAbsent);
    case platform::RegistryStatus::Failed:
      return fail(kRegistryReadFailed);
    case platform::RegistryStatus::Success:
      break;
  }
  switch (value.type) {
    case platform::kRegSz:
      return from_text(platform::registry_text(value), false);
    case platform::kRegExpandSz:
      return from_text(platform::expand_environment_strings(platform::registry_text(value)), false);
    case platform::kRegDword: {
      // A 32-bit value has four bytes; more does not fit the reader's buffer.
      if (value.data.size() > 4) return fail(kRegistryReadFailed);
      uint32_t bits = 0;
      // The bytes are stored lowest first: 19 04 00 00 (hex) gives 0x19 + 0x0400 = 0x419, or 1049.
      // Shorter data is filled up with zero bits, and the size check above keeps the shift below
      // 32.
      for (size_t i = 0; i < value.data.size(); ++i) bits |= uint32_t(value.data[i]) << (8 * i);
      int32_t n = static_cast<int32_t>(bits);
      if (!is_valid_lang_id(n)) return fail(kRegistryValueUnusable);
      return {n, kRegistryValueRead};
    }
    default:
      return fail(kRegistryValueUnusable);
  }
}

}  // namespace

SourceAnswer query_lang_source(StringView source_name) {
  // The low 16 bits of a locale identifier are its LangID; the sort order above them is masked
  // off.
  if (source_name == u"ThreadLang") return {int32_t(platform::thread_locale_id() & 0xFFFF), true};
  if (source_name == u"UserLang") return {platform::user_default_lang_id(), true};
  if (source_name == u"SystemLang") return {platform::system_default_lang_id(), true};
  if (source_name == u"conf_korvo") {
    ObjectRef conf = create_companion(companion::kConfClass);
    Variant due = get(Variant(conf.get()), companion::kConfLangIDDue);
    return {runtime::to_long(due), true};
  }
  return {kLangIdEnglish, false};
}

// Only the start of the text is judged: "12abc" and "- 5" pass, while "+", ".5" and "&HG" do not.
bool is_numeric_setting_text(StringView text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  StringView t = text.substr(i);
  if (t.empty()) return false;
  if (runtime::like(t, u"&[Hh][0-9a-fA-F]*")) return true;
  if (t[0] == u'+' || t[0] == u'-') {
    t.remove_prefix(1);
    while (!t.empty() && t[0] == u' ') t.remove_prefix(1);
  }
  return !t.empty() && t[0] >= u'0' && t[0] <= u'9';
}

bool is_registry_source_text(StringView source) {
  // Wildcards are refused first, because a source containing * or ? could otherwise still match
  // the patterns below.
  if (runtime::like(source, u"*[*?]*")) return false;
  return runtime::like(source, kSettingsPattern) || runtime::like(source, kRegistryPattern) ||
         source == kAutoSource || source.empty();
}

RegistryReading read_registry_source(StringView source) {
  try {
    if (runtime::like(source, kSettingsPattern)) {
      std::vector<StringView> parts = split(source, u'\\');
      if (parts.size() < 4) return fail(kRegistryReadFailed);
      return read_setting(parts[1], parts[2], parts[3]);
    }
    if (source == kAutoSource) {
      // One setting per host program: the key is the host executable's file name.
      return read_setting(u"ZPL", u"lorvane_1_1\\conf_LangID", platform::host_file_name());
    }
    if (runtime::like(source, kRegistryPattern)) return read_registry_value(source);
    return fail(kRegistryNoSource);
  } catch (...) {
    return fail(kRegistryReadFailed);
  }
}

}  // namespace lorvane::frame
