/*
 * Tests how a language setting becomes a language identifier. The plain functions come first:
 * mapping onto English or Russian, the validity check, and the syntax checks for values and source
 * strings. The fixture tests then write a registry export to a scratch directory, point
 * LORVANE_REGISTRY at it and read the different source forms, expecting an identifier plus a
 * result code. The last tests query sources by name, with a fake companion answering for
 * conf_korvo.
 */
#include "frame/lang_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../platform/scoped_env.h"
#include "fake_conf_korvo.h"
#include "frame/lang_support.h"
#include "platform/locale_lang_id.h"
#include "support/automation_matchers.h"

namespace lorvane::frame {
namespace {

using lorvane::testing_env::ScopedEnv;
using lorvane::testing_env::ScratchDir;

// Level 2 is an exact match, 1 a related language and 0 a fallback to English. The English
// variants run in steps of 1024 from 2057 to 11273; 12297, one step further, drops to level 0.
// 2073 shares its low ten bits (25) with 1049 and still falls back, so Russian is not matched by
// primary language alone.
TEST(LangSupport, MapsOntoEnglishOrRussian) {
  struct Case {
    int32_t id, actual, level;
  };
  const Case cases[] = {
      {1033, 1033, 2}, {1049, 1049, 2}, {1058, 1049, 1},  {1059, 1049, 1},  {2057, 1033, 1},
      {3081, 1033, 1}, {4105, 1033, 1}, {5129, 1033, 1},  {6153, 1033, 1},  {7177, 1033, 1},
      {8201, 1033, 1}, {9225, 1033, 1}, {10249, 1033, 1}, {11273, 1033, 1}, {1031, 1033, 0},
      {2073, 1033, 0}, {0, 1033, 0},    {-1, 1033, 0},    {12297, 1033, 0},
  };
  for (const Case& c : cases) {
    LangSupport s = map_lang_id(c.id);
    EXPECT_EQ(s.actual, c.actual) << c.id;
    EXPECT_EQ(s.level, c.level) << c.id;
  }
  EXPECT_EQ(message_language_index(1049), 2);
  EXPECT_EQ(message_language_index(1033), 1);
}

// The low ten bits hold the primary language: 0xFC36 & 0x3FF = 54 passes, while 0xFFFF gives 1023
// and fails. The cases are 64 bits wide, and 65536 + 1033 must be refused, not cut down to 1033.
TEST(LangSupport, ValidIdentifiersFitSixteenBitsWithAPrimaryLanguageUpTo54) {
  struct Case {
    int64_t id;
    bool valid;
  };
  const Case cases[] = {
      {0, true},      {1033, true},          {1049, true},        {54, true},     {55, false},
      {0x3FF, false}, {0x400 + 54, true},    {0x400 + 55, false}, {0xFC36, true}, {0xFFFF, false},
      {65536, false}, {65536 + 1033, false}, {-1, false},         {-1049, false}, {INT32_MIN, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_lang_id(c.id), c.valid) << c.id;
}

// The start of the text decides: blanks, an optional sign, more blanks, then a digit, or &H with a
// hex digit. The rest is ignored, so "+  7x" passes. Passing does not make a LangID: "- 1049"
// passes here and is refused later as -1049.
TEST(LangSource, NumericTextTest) {
  struct Case {
    StringView text;
    bool numeric;
  };
  const Case cases[] = {
      {u"1049", true},    {u"  +1049", true},    {u"- 1049", true}, {u"+  7x", true}, {u"  &H419", true},
      {u"&h1", true},     {u"&HFFFFFFFF", true}, {u"&Hz1", false},  {u"&H", false},   {u"", false},
      {u"   ", false},    {u"+", false},         {u"+-1", false},   {u"ru", false},   {u".5", false},
      {u"\t1049", false},  // only spaces count as blanks here
  };
  for (const Case& c : cases) EXPECT_EQ(is_numeric_setting_text(c.text), c.numeric) << utf8(c.text);
}

// Checks the form of a source string. The registry form needs root, key and value parts, and #VB
// needs application, section and key parts; the last part may be empty as long as its backslash is
// there. The empty string is accepted, although reading it reports that no source is set.
TEST(LangSource, RegistrySourceTextsAccepted) {
  struct Case {
    StringView text;
    bool accepted;
  };
  const Case cases[] = {
      {u"", true},
      {u"#Auto", true},
      {u"#VB\\App\\Sec\\Key", true},
      {u"#VB\\App\\Sec\\", true},  // empty key: the section's default value
      {u"#VB\\App\\Sec\\Key\\More", true},
      {u"HKCU\\Software\\Lorvane\\Lang", true},
      {u"HKEY_LOCAL_MACHINE\\Software\\", true},
      {u"HKCU\\Software\\Lorvane\\Lang*", false},  // wildcards are refused
      {u"HKCU\\Software\\Lor?ane\\Lang", false},
      {u"#VB\\App\\*\\Key", false},
      {u"hkcu\\Software\\Lorvane\\Lang", false},  // case-sensitive
      {u"#vb\\App\\Sec\\Key", false},
      {u"#auto", false},
      {u"#VB\\App\\Sec", false},  // no key part
      {u"#VB\\\\Sec\\Key", false},
      {u"HKCU\\Software", false},  // no value part
      {u"HK\\Software\\x", false},
      {u"Software\\Lorvane\\Lang", false},
      {u"UserLang", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_registry_source_text(c.text), c.accepted) << utf8(c.text);
}

// #VB sources are looked up under VB and VBA Program Settings, as application\section. #Auto reads
// the value frame_tests under conf_LangID, so renaming the test program means renaming that value;
// other_program holds a different number, which would show up if the wrong name were read.
constexpr char kRegistry[] =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_CURRENT_USER\\Software\\Lorvane]\n"
    "@=\"1058\"\n"
    "\"PlusBlanks\"=\"  +1049\"\n"
    "\"MinusBlanks\"=\"- 1049\"\n"
    "\"Hex\"=\"&H419\"\n"
    "\"HexLower\"=\"&h419\"\n"
    "\"HexNegative\"=\"&H8419\"\n"
    "\"HexLong\"=\"&H00000419\"\n"
    "\"Letter\"=\"ru\"\n"
    "\"Empty\"=\"\"\n"
    "\"HalfUp\"=\"1049.5\"\n"
    "\"HalfDown\"=\"1048.5\"\n"
    "\"Exponent\"=\"1.049E3\"\n"
    "\"InnerBlanks\"=\"10 49\"\n"
    "\"Trailing\"=\"1049abc\"\n"
    "\"Huge\"=\"99999999999\"\n"
    "\"TooBig\"=\"65536\"\n"
    "\"Primary55\"=\"55\"\n"
    "\"Primary54\"=\"54\"\n"
    "\"Unsupported\"=\"1031\"\n"
    "\"Dword\"=dword:00000419\n"
    "\"DwordBig\"=dword:00010000\n"
    "\"DwordNegative\"=dword:ffffffff\n"
    "\"DwordShort\"=hex(4):19,04\n"
    "\"DwordLong\"=hex(4):19,04,00,00,00\n"
    "\"Binary\"=hex:19,04,00,00\n"
    "\"None\"=hex(0):\n"
    "\"Qword\"=hex(b):19,04,00,00,00,00,00,00\n"
    "\"BigEndian\"=hex(5):00,00,04,19\n"
    // "%LORVANE_TEST_LANG%" as an expandable string
    "\"Expand\"=hex(2):25,00,4c,00,4f,00,52,00,56,00,41,00,4e,00,45,00,5f,00,54,00,45,00,53,00,54,00,5f,00,"
    "\\\n"
    "  4c,00,41,00,4e,00,47,00,25,00,00,00\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Lorvane]\n"
    "\"Lang\"=\"1059\"\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\ZPL\\lorvane_1_1\\conf_LangID]\n"
    "\"frame_tests\"=\"1049\"\n"
    "\"other_program\"=\"1058\"\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\App\\Sec]\n"
    "@=\"2057\"\n"
    "\"Lang\"=\"1059\"\n"
    "\"Text\"=\"abc\"\n"
    "\"Absent\"=\"-2147483648\"\n"
    "\"Dw\"=dword:00000419\n"
    "\"Bad\"=\"70000\"\n"
    "\"Huge\"=\"1E20\"\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\App\\Two\\Levels]\n"
    "\"Lang\"=\"1049\"\n";

class RegistrySourceTest : public ::testing::Test {
 protected:
  // LORVANE_TEST_LANG is needed as well, because the Expand value names that variable and becomes
  // 1049 by expansion.
  void SetUp() override {
    env_.set("LORVANE_REGISTRY", dir_.write("registry.reg", kRegistry)).set("LORVANE_TEST_LANG", "1049");
  }
  ScratchDir dir_;
  // Declared after dir_ and so destroyed first, while the directory object its path came from
  // still exists.
  ScopedEnv env_;
};

// The result code tells apart what the fallback 1033 cannot: 2 means a valid identifier was read,
// 1 no source is set, 0 the key or value is absent, -1 the read failed, and -2 a value was found
// that is no LangID.
TEST_F(RegistrySourceTest, ResultCodesOfEachSourceForm) {
  struct Case {
    StringView source;
    int32_t lang_id;
    int32_t result;
  };
  // Text is converted first and checked second: 65536 fits 32 bits but is no LangID (-2), while
  // 99999999999 does not fit and is a read error (-1). Halves go to the even neighbour, so 1049.5
  // gives 1050 and 1048.5 gives 1048. Under #VB a stored -2147483648 counts as absent (0), and the
  // 32-bit value that the registry form accepts gives -2.
  const Case cases[] = {
      // Registry form: text values.
      {u"HKCU\\Software\\Lorvane\\PlusBlanks", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\MinusBlanks", 1033, -2},  // numeric, but -1049 is no LangID
      {u"HKCU\\Software\\Lorvane\\Hex", 1049, 2},
      {u"HKEY_CURRENT_USER\\Software\\Lorvane\\HexLower", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\HexNegative", 1033, -2},  // four digits: a negative 16-bit number
      {u"HKCU\\Software\\Lorvane\\HexLong", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\Letter", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\Empty", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\HalfUp", 1050, 2},  // halves to even
      {u"HKCU\\Software\\Lorvane\\HalfDown", 1048, 2},
      {u"HKCU\\Software\\Lorvane\\Exponent", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\InnerBlanks", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\Trailing", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\Huge", 1033, -1},  // outside 32 bits: a read error
      {u"HKCU\\Software\\Lorvane\\TooBig", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\Primary55", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\Primary54", 54, 2},
      {u"HKCU\\Software\\Lorvane\\Unsupported", 1031, 2},  // valid, though not supported
      {u"HKCU\\Software\\Lorvane\\", 1058, 2},             // the key's default value
      {u"HKCU\\Software\\Lorvane\\Expand", 1049, 2},
      // 32-bit values.
      {u"HKCU\\Software\\Lorvane\\Dword", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\DwordBig", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\DwordNegative", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\DwordShort", 1049, 2},
      {u"HKCU\\Software\\Lorvane\\DwordLong", 1033, -1},
      // Types with no number in them.
      {u"HKCU\\Software\\Lorvane\\Binary", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\None", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\Qword", 1033, -2},
      {u"HKCU\\Software\\Lorvane\\BigEndian", 1033, -2},
      // Absent keys and values, bad roots.
      {u"HKCU\\Software\\Lorvane\\NoSuchValue", 1033, 0},
      {u"HKCU\\Software\\Missing\\Lang", 1033, 0},
      {u"HKLM\\Software\\Lorvane\\Lang", 1059, 2},
      {u"HKEY_CURRENT_CONFIG\\Software\\Lang", 1033, -1},
      {u"HKEY_NOWHERE\\Software\\Lang", 1033, -1},
      // Settings store.
      {u"#VB\\App\\Sec\\Lang", 1059, 2},
      {u"#VB\\App\\Sec\\Lang\\ignored\\parts", 1059, 2},
      {u"#VB\\App\\Sec\\", 2057, 2},
      {u"#VB\\App\\Sec\\Text", 1033, -2},
      {u"#VB\\App\\Sec\\Absent", 1033, 0},
      {u"#VB\\App\\Sec\\Missing", 1033, 0},
      {u"#VB\\App\\Nowhere\\Lang", 1033, 0},
      {u"#VB\\App\\Sec\\Dw", 1033, -2},
      {u"#VB\\App\\Sec\\Bad", 1033, -2},
      {u"#VB\\App\\Sec\\Huge", 1033, -1},
      {u"#VB\\App\\\\Lang\\x", 1033, -1},  // an empty section
      {u"#Auto", 1049, 2},                 // keyed by this program's file name
      // No source.
      {u"", 1033, 1},
      {u"UserLang", 1033, 1},
      {u"HKCU", 1033, 1},
  };
  for (const Case& c : cases) {
    RegistryReading r = read_registry_source(c.source);
    EXPECT_EQ(r.lang_id, c.lang_id) << utf8(c.source);
    EXPECT_EQ(r.result, c.result) << utf8(c.source);
  }
}

TEST_F(RegistrySourceTest, AnUnreadableRegistryIsAReadFailureForEveryForm) {
  // The value line stands before any key heading, which spoils the file as a whole: sources that
  // do not name this value fail too, #Auto included.
  env_.set("LORVANE_REGISTRY",
           dir_.write("broken.reg", "Windows Registry Editor Version 5.00\n\"a\"=\"1\"\n"));
  for (StringView source : {u"HKCU\\Software\\Lorvane\\Hex", u"#VB\\App\\Sec\\Lang", u"#Auto"}) {
    RegistryReading r = read_registry_source(source);
    EXPECT_EQ(r.lang_id, 1033) << utf8(source);
    EXPECT_EQ(r.result, -1) << utf8(source);
  }
  // No source is configured: the file is not even looked at.
  EXPECT_EQ(read_registry_source(u"").result, 1);
}

// A registry that is a device or a FIFO is refused without being read or waited for, like a file that
// cannot be read.
TEST_F(RegistrySourceTest, ARegistryThatIsNoRegularFileIsAReadFailure) {
  // The FIFO has no writer, so an ordinary blocking open for reading would wait forever, and
  // /dev/zero never reaches an end. Losing the file type check would therefore show as a hanging
  // test, not as a failed expectation.
  const std::string fifo = (dir_.path() / "pipe.reg").string();
  // ASSERT, because without the FIFO the path would name a missing file, which counts as absent
  // (0) and not as a failure (-1).
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    env_.set("LORVANE_REGISTRY", path);
    for (StringView source : {u"HKCU\\Software\\Lorvane\\Hex", u"#VB\\App\\Sec\\Lang"}) {
      RegistryReading r = read_registry_source(source);
      EXPECT_EQ(r.lang_id, 1033) << path << " " << utf8(source);
      EXPECT_EQ(r.result, -1) << path << " " << utf8(source);
    }
  }
}

TEST_F(RegistrySourceTest, AutoWithNoStoredValueIsAbsent) {
  // none.reg is not created. A missing registry file reads like an empty one, with result 0,
  // unlike a file that exists but cannot be parsed.
  env_.set("LORVANE_REGISTRY", (dir_.path() / "none.reg").string());
  RegistryReading r = read_registry_source(u"#Auto");
  EXPECT_EQ(r.lang_id, 1033);
  EXPECT_EQ(r.result, 0);
}

TEST(LangSourceQuery, NamedSources) {
  ScopedEnv env;
  // UserLang and ThreadLang follow this locale, hence 1049 for both. SystemLang is compared with
  // the platform's own answer, as its number is not fixed here. Unknown names give 1033 with ok
  // false instead of raising.
  env.locale("ru_RU.UTF-8");
  struct Case {
    StringView name;
    int32_t lang_id;
    bool ok;
  };
  const Case cases[] = {
      {u"UserLang", 1049, true},
      {u"ThreadLang", 1049, true},
      {u"SystemLang", platform::system_default_lang_id(), true},
      {u"userlang", 1033, false},  // exact names only
      {u"Registry", 1033, false},
      {u"", 1033, false},
  };
  for (const Case& c : cases) {
    SourceAnswer a = query_lang_source(c.name);
    EXPECT_EQ(a.lang_id, c.lang_id) << utf8(c.name);
    EXPECT_EQ(a.ok, c.ok) << utf8(c.name);
  }
}

TEST(LangSourceQuery, TheCompanionIsAskedAndItsFailuresPropagate) {
  testing::FakeCompanion companion;
  // 1059 comes back as it is; the query does not turn it into 1049 as map_lang_id would.
  companion.script->due = 1059;
  SourceAnswer a = query_lang_source(u"conf_korvo");
  EXPECT_EQ(a.lang_id, 1059);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(companion.script->created, 1);
  companion.script->fail_due = true;
  EXPECT_AUTOMATION_ERROR(query_lang_source(u"conf_korvo"), kObjectErrorBase + 77);
  // fail_due stays set, so getting 429 and not the number with 77 shows that creating the object
  // fails before LangIDDue is asked.
  companion.script->fail_create = true;
  EXPECT_AUTOMATION_ERROR(query_lang_source(u"conf_korvo"), 429);
}

}  // namespace
}  // namespace lorvane::frame
