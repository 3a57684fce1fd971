// Language identifiers from the locale, the host executable's name and environment expansion.
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/locale_lang_id.h"
#include "platform/process_name.h"
#include "scoped_env.h"

namespace lorvane::platform {
namespace {

using testing_env::ScopedEnv;

TEST(LocaleLangId, MapsLocaleNamesToWindowsIdentifiers) {
  struct Case {
    const char* name;
    uint16_t id;
  };
  const Case cases[] = {
      {"ru_RU.UTF-8", 1049},
      {"uk_UA.UTF-8", 1058},
      {"be_BY", 1059},
      {"en_US.UTF-8", 1033},
      {"en_GB", 2057},
      {"en_AU", 3081},
      {"en_CA", 4105},
      {"en_NZ", 5129},
      {"en_IE", 6153},
      {"en_ZA", 7177},
      {"en_JM", 8201},
      {"en_029", 9225},
      {"en_BZ", 10249},
      {"en_TT", 11273},
      {"de_DE.UTF-8", 1031},
      {"de_AT", 3079},
      {"fr_FR", 1036},
      {"fr_CA", 3084},
      {"es_ES", 3082},
      {"es_MX", 2058},
      {"it_IT", 1040},
      {"pl_PL", 1045},
      {"pt_BR", 1046},
      {"pt_PT", 2070},
      {"nl_NL", 1043},
      {"cs_CZ", 1029},
      {"sv_SE", 1053},
      {"fi_FI", 1035},
      {"zh_CN.GB18030", 2052},
      {"ja_JP.eucJP", 1041},
      // Modifiers select a script where Windows has one identifier per script.
      {"sr_RS", 10266},
      {"sr_RS@latin", 9242},
      {"uz_UZ@cyrillic", 2115},
      {"de_DE@euro", 1031},
      // Case of language and territory does not matter; a hyphen works like the underscore.
      {"EN_gb.utf8", 2057},
      {"ru-ru", 1049},
      // The C locale in all its spellings.
      {"C", 1033},
      {"POSIX", 1033},
      {"C.UTF-8", 1033},
      {"", 1033},
      // Language-only names and unknown territories fall back to the language's main identifier.
      {"ru", 1049},
      {"de_BE", 1031},
      {"en_XX", 1033},
      {"uk", 1058},
      {"pt", 1046},
      // Nothing known: the identifier Windows gives a locale it has none for.
      {"xx_YY", kLangIdUnknownLocale},
      {"klingon", kLangIdUnknownLocale},
  };
  for (const Case& c : cases) EXPECT_EQ(lang_id_from_locale_name(c.name), c.id) << c.name;
}

TEST(LocaleLangId, UserAndThreadTakeLcAllThenLcMessagesThenLang) {
  ScopedEnv env;
  env.set("LC_ALL", "ru_RU.UTF-8").set("LC_MESSAGES", "de_DE.UTF-8").set("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(user_default_lang_id(), 1049);
  env.set("LC_ALL", "");  // empty counts as unset
  EXPECT_EQ(user_default_lang_id(), 1031);
  env.unset("LC_MESSAGES");
  EXPECT_EQ(user_default_lang_id(), 1036);
  EXPECT_EQ(thread_locale_id(), 1036u);
  env.unset("LANG");
  EXPECT_EQ(messages_locale_name(), "");
  EXPECT_EQ(user_default_lang_id(), 1033);
}

TEST(LocaleLangId, LocaleConfigurationFiles) {
  struct Case {
    const char* text;
    std::optional<std::string> locale;
  };
  const Case cases[] = {
      {"LANG=ru_RU.UTF-8\n", "ru_RU.UTF-8"},
      {"# comment\nLANG=\"en_GB.UTF-8\"\nLANGUAGE=en_GB:en\n", "en_GB.UTF-8"},
      {"export LANG='de_DE.UTF-8'\n", "de_DE.UTF-8"},
      {"LANG=en_US.UTF-8\nLC_MESSAGES=uk_UA.UTF-8\n", "uk_UA.UTF-8"},
      {"LC_ALL=pl_PL\nLC_MESSAGES=uk_UA\nLANG=en_US\n", "pl_PL"},
      {"  LANG = fr_FR \r\n", "fr_FR"},
      {"LANG=\n", std::nullopt},
      {"", std::nullopt},
      {"LC_TIME=ru_RU\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(locale_from_config(c.text), c.locale) << c.text;
}

TEST(LocaleLangId, SystemLanguageComesFromTheSystemConfiguration) {
  // Whatever the machine is configured with, the answer does not follow the process environment.
  uint16_t before = system_default_lang_id();
  ScopedEnv env;
  env.set("LC_ALL", before == 1049 ? "de_DE.UTF-8" : "ru_RU.UTF-8");
  EXPECT_EQ(system_default_lang_id(), before);
}

TEST(ProcessName, TheExecutableFileNameAfterTheLastSlash) {
  EXPECT_EQ(host_file_name(), u"platform_tests");
  EXPECT_EQ(host_executable_path().substr(0, 1), u"/");
  EXPECT_EQ(file_name_of(u"/usr/bin/EXCEL.EXE"), u"EXCEL.EXE");
  EXPECT_EQ(file_name_of(u"EXCEL.EXE"), u"EXCEL.EXE");
  EXPECT_EQ(file_name_of(u"/dir/"), u"");
  EXPECT_EQ(file_name_of(u"C:\\Office\\EXCEL.EXE"), u"C:\\Office\\EXCEL.EXE");  // "\" is no separator here
}

TEST(Environment, ExpandsNamesBetweenPercentSigns) {
  ScopedEnv env;
  env.set("LORVANE_T1", "one").set("LORVANE_T2", "two").set("LORVANE_EMPTY", "").unset("LORVANE_UNDEFINED");
  struct Case {
    StringView text;
    StringView expanded;
  };
  const Case cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"%LORVANE_T1%", u"one"},
      {u"a%LORVANE_T1%b%LORVANE_T2%c", u"aonebtwoc"},
      {u"%LORVANE_T1%%LORVANE_T2%", u"onetwo"},
      {u"x%LORVANE_UNDEFINED%y", u"xy"},  // undefined: empty text
      {u"x%LORVANE_EMPTY%y", u"xy"},
      {u"%%", u""},
      {u"50%", u"50%"},
      {u"a%LORVANE_T1", u"a%LORVANE_T1"},  // no closing "%": copied unchanged
      {u"%LORVANE_T1%rest%tail", u"onerest%tail"},
      {u"%A=B%", u""},  // a name with "=" cannot be defined
  };
  for (const Case& c : cases) EXPECT_EQ(expand_environment_strings(c.text), c.expanded) << utf8(c.text);
  EXPECT_EQ(environment_variable(u"LORVANE_T1"), u"one");
  EXPECT_EQ(environment_variable(u"LORVANE_EMPTY"), u"");
  EXPECT_EQ(environment_variable(u"LORVANE_UNDEFINED"), std::nullopt);
}

}  // namespace
}  // namespace lorvane::platform
