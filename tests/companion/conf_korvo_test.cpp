/*
 * Checks how the conf_korvo object settles on a language identifier: the KORVO_LANGID setting
 * first, then the registry file, then the user's locale. The fixture gives every test a registry
 * file and an environment of its own, and the tests change these between reads of the same
 * late-bound object, so a changed source must show up at the next read. The shared instance
 * outlives a single test, which is why the fixture resets it both before and after.
 */
#include "companion/conf_korvo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // The old value is copied before the environment changes, since the pointer from getenv may not
  // stay valid afterwards; nullopt records that the name was not set at all. A null value unsets
  // the name.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Undone newest first: when a name was set twice, as KORVO_LANGID is by SetUp and then by a
    // test, the oldest saved value is the one that stays.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ConfKorvoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests run as parallel processes: each needs a file of its own.
    registry_ = ::testing::TempDir() + "conf_korvo_test_" + std::to_string(::getpid()) + ".reg";
    env_.set("LORVANE_REGISTRY", registry_.c_str());
    env_.set("KORVO_LANGID", nullptr);
    env_.set("LC_ALL", "en_GB.UTF-8");
    write_registry("");
    ConfKorvo::cam()->LangIDDue_reset();
  }
  void TearDown() override {
    ConfKorvo::cam()->LangIDDue_reset();
    std::remove(registry_.c_str());
  }
  void write_registry(const std::string& value_line) {
    // Opening the stream truncates the file, so each call leaves just this one value line, and the
    // stream closes on return, before the next read.
    std::ofstream f(registry_);
    f << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\korvo]\n"
      << value_line << "\n";
  }
  std::string registry_;
  ScopedEnv env_;
};

TEST_F(ConfKorvoTest, TheSettingComesFirstThenTheRegistryThenTheUserLanguage) {
  Variant conf = make(u"conf_korvo");
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 2057);
  EXPECT_EQ(get(conf, u"LangIDDue_source").string(), u"UserLang");
  // Hexadecimal 419 is 1049; the next registry value holds its number as decimal text instead.
  write_registry("\"conf_LangID\"=dword:00000419");
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 1049);
  write_registry("\"conf_LangID\"=\"1058\"");
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 1058);
  {
    std::ofstream f(registry_);
    f << "Windows Registry Editor Version "
         "5.00\n\n[HKEY_CURRENT_USER\\Software\\korvo\\conf_LangID]\n@=\"1059\"\n";
  }
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 1059) << "the default value of a key of that name";
  env_.set("KORVO_LANGID", "1033");
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 1033);
  EXPECT_EQ(get(conf, u"LangIDDue_source").string(), u"KORVO_LANGID");
}

TEST_F(ConfKorvoTest, UnusableSettingsArePassedOver) {
  Variant conf = make(u"conf_korvo");
  write_registry("\"conf_LangID\"=\"Russian\"");
  env_.set("KORVO_LANGID", "12x");
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 2057);
  // Hexadecimal 10409 is 66569 and the setting is 65536. Neither fits in 16 bits, so the locale's
  // 2057 stands.
  write_registry("\"conf_LangID\"=dword:00010409");
  env_.set("KORVO_LANGID", "65536");
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 2057);
}

TEST_F(ConfKorvoTest, SettingTheLanguageRaisesTheEventOnTheSharedInstance) {
  Variant conf = make(u"conf_korvo");
  Variant shared = get(conf, u"cam");
  EXPECT_EQ(shared.object(), get(make(u"conf_korvo"), u"cam").object()) << "one shared instance per thread";
  EXPECT_NE(shared.object(), conf.object());
  int raised = 0;
  auto* raiser = dynamic_cast<EventRaiser*>(shared.object());
  ASSERT_NE(raiser, nullptr);
  auto cookie = raiser->events().subscribe([&](StringView event, Arguments&) {
    EXPECT_EQ(event, u"LangModeChanged");
    ++raised;
  });
  call(conf, u"LangIDDue_set", {Variant(int32_t{1049})});
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(get(shared, u"LangIDDue").long_value(), 1049);
  EXPECT_AUTOMATION_ERROR(call(conf, u"LangIDDue_set", {Variant(int32_t{55})}),
                          korvo_number(KorvoErrc::InvalidArgument));
  EXPECT_EQ(raised, 1) << "a refused identifier changes nothing";
  call(conf, u"LangIDDue_reset");
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(get(conf, u"LangIDDue").long_value(), 2057);
  // The handler holds a reference to a local counter, so it has to go before the test returns:
  // TearDown resets the same shared instance once more.
  raiser->events().unsubscribe(cookie);
}

}  // namespace
}  // namespace lorvane::companion
