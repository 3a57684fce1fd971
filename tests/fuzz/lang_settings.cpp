// The texts the language configuration reads from outside: registry source forms (over a small
// registry file written once), %VAR% expansion, POSIX locale names, locale configuration files and the
// KORVO_LANGID setting. No crash and no exception from the readers that promise none; results within
// their documented ranges; expansion leaves texts without a %...% pair alone and never expands twice.
// Input: one byte choosing the reader, then the text (UTF-8, at most 512 bytes).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "companion/conf_korvo.h"
#include "frame/lang_source.h"
#include "frame/lang_support.h"
#include "lorvane/error.h"
#include "platform/environment.h"
#include "platform/locale_lang_id.h"

using namespace lorvane;

namespace {

constexpr char kRegistry[] =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_CURRENT_USER\\Software\\Lorvane]\n"
    "\"Lang\"=\"1049\"\n"
    "\"Hex\"=\"&H419\"\n"
    "\"Expand\"=hex(2):25,00,46,00,55,00,5a,00,5a,00,5f,00,4c,00,41,00,4e,00,47,00,25,00,00,00\n"
    "\"Dw\"=dword:00000419\n"
    "\"Bin\"=hex:01,02\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\App\\Sec]\n"
    "\"Lang\"=\"1058\"\n"
    "@=\"2057\"\n"
    "[HKEY_CURRENT_USER\\Software\\korvo]\n"
    "\"conf_LangID\"=\"1049\"\n";

void setup() {
  static bool done = [] {
    char path[] = "/tmp/lorvane-fuzz-registry-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) std::abort();
    if (::write(fd, kRegistry, sizeof kRegistry - 1) != ssize_t(sizeof kRegistry - 1)) std::abort();
    ::close(fd);
    static std::string kept = path;
    std::atexit([] { ::unlink(kept.c_str()); });
    ::setenv("LORVANE_REGISTRY", path, 1);
    ::setenv("FUZZ_LANG", "1049", 1);
    ::setenv("FUZZ_PCT", "%FUZZ_LANG%", 1);  // a value holding a reference is not expanded again
    return true;
  }();
  (void)done;
}

size_t longest_value() {
  static size_t longest = [] {
    size_t n = 0;
    for (char** e = environ; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq) n = std::max(n, utf16(std::string_view(eq + 1)).size());
    }
    return n;
  }();
  return longest;
}

size_t count_of(StringView s, char16_t c) {
  size_t n = 0;
  for (char16_t x : s) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 513) return 0;
  setup();
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const String text = utf16(raw);
  switch (data[0] % 5) {
    case 0: {
      frame::RegistryReading r = frame::read_registry_source(text);
      if (r.result < frame::kRegistryValueUnusable || r.result > frame::kRegistryValueRead) std::abort();
      if (r.result != frame::kRegistryValueRead && r.lang_id != 1033) std::abort();
      if (r.result == frame::kRegistryValueRead && !companion::ConfKorvo::valid_lang_id(r.lang_id))
        std::abort();
      frame::is_registry_source_text(text);
      frame::is_numeric_setting_text(text);
      break;
    }
    case 1: {
      String out = platform::expand_environment_strings(text);
      if (count_of(text, u'%') < 2 && out != text) std::abort();
      // Each pair of % becomes at most the longest value in the environment, so nothing is expanded twice
      // and the text cannot grow beyond that.
      if (out.size() > text.size() + longest_value() * (count_of(text, u'%') / 2)) std::abort();
      break;
    }
    case 2: {
      const uint16_t id = platform::lang_id_from_locale_name(raw);
      // A LangID always names a primary language, unless it is the one for an unknown locale.
      if (id != platform::kLangIdUnknownLocale && (id & 0x3FF) == 0) std::abort();
      // The codeset does not change the language.
      if (raw.find('.') == std::string_view::npos && raw.find('@') == std::string_view::npos &&
          !raw.empty() && platform::lang_id_from_locale_name(std::string(raw) + ".UTF-8") != id)
        std::abort();
      break;
    }
    case 3: {
      std::optional<std::string> name = platform::locale_from_config(raw);
      if (name && !name->empty() && raw.find(*name) == std::string_view::npos) std::abort();
      break;
    }
    default: {
      // KORVO_LANGID: used when it is a valid LangID in decimal, else the next source answers.
      std::string value(raw);
      if (value.find('\0') != std::string::npos) return 0;
      ::setenv("KORVO_LANGID", value.c_str(), 1);
      Ref<companion::ConfKorvo> conf = make_object<companion::ConfKorvo>();
      try {
        const int32_t due = conf->LangIDDue();
        if (!companion::ConfKorvo::valid_lang_id(due)) std::abort();
        if (conf->LangIDDue_source() == u"KORVO_LANGID") {
          size_t b = value.find_first_not_of(' ');
          if (b == std::string::npos || std::strtol(value.c_str() + b, nullptr, 10) != due) std::abort();
        }
      } catch (const AutomationError&) {
      }
      ::unsetenv("KORVO_LANGID");
      break;
    }
  }
  return 0;
}
