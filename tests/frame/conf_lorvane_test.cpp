/*
 * Checks how conf_lorvane picks a language identifier, maps it to one of the supported message
 * languages and reports the change. The state sits in one shared instance per thread; other
 * instances work on that state and raise no events of their own. Source and identifier setters
 * only store a value, while LangMode_set and LangMode_reset resolve it, give back a result and
 * raise LangModeChanged on the shared instance. Creating the first instance on a thread already
 * resolves Auto mode, so the registry file, the locale and the companion must be prepared before
 * that point.
 */
#include "frame/conf_lorvane.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

#include "../platform/scoped_env.h"
#include "fake_conf_korvo.h"
#include "frame/message_language.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::frame {
namespace {

using lorvane::testing_env::ScopedEnv;
using lorvane::testing_env::ScratchDir;

// The Visual Basic object error base, -2147221504, plus 3201, the number that the error texts show
// in parentheses.
constexpr int32_t kParameterError = -2147218303;

// The shared configuration lives once per thread: each scenario runs on a thread of its own, so it
// starts from a configuration that does not exist yet.
void on_fresh_thread(const std::function<void()>& body) {
  std::thread t([&] {
    // An exception that leaves a thread's function ends the whole process, so an automation error
    // is turned into an ordinary test failure here.
    try {
      body();
    } catch (const AutomationError& e) {
      ADD_FAILURE() << "unexpected automation error: " << e.what();
    }
  });
  // Joining before the return keeps the locals captured by reference alive while the body runs. It
  // also means that the thread's own objects are already destroyed when the caller makes its next
  // check.
  t.join();
}

// Gives each test a known start: no registry file, a US English locale and a scripted companion.
// Tests change these through the helpers and companion_.script.
class ConfLorvaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    no_registry();
    env_.locale("en_US.UTF-8");
  }
  // Points at a file name that registry() does not use, so calling this after registry() hides the
  // earlier settings again.
  void no_registry() { env_.set("LORVANE_REGISTRY", (dir_.path() / "absent.reg").string()); }
  // The header line is added here, so a caller passes only key and value lines.
  void registry(const std::string& body) {
    env_.set("LORVANE_REGISTRY", dir_.write("registry.reg", "Windows Registry Editor Version 5.00\n" + body));
  }
  // The per-program setting of this test program, as #Auto reads it.
  void stored_auto(const std::string& value) {
    registry(
        "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\ZPL\\lorvane_1_1\\conf_LangID]\n"
        "\"frame_tests\"=\"" +
        value + "\"\n");
  }
  // The counter is held by reference and must outlive the last event raised on c. Filtering by
  // name keeps other events out of the count.
  static void counting_subscription(conf_lorvane& c, int& count) {
    c.events().subscribe([&count](StringView event, Arguments&) {
      if (event == u"LangModeChanged") ++count;
    });
  }

  // Members are destroyed in reverse order, so the companion and the environment go before the
  // folder that the registry path points into.
  ScratchDir dir_;
  ScopedEnv env_;
  testing::FakeCompanion companion_;
};

TEST_F(ConfLorvaneTest, CreationResolvesAutoModeFromTheCompanion) {
  // Set before the thread starts, because creating the object already asks the companion.
  companion_.script->due = 1049;
  on_fresh_thread([&] {
    ObjectRef c = create_object(u"lorvane_1_1.conf_lorvane");
    Variant v(c.get());
    // 4 is the numeric value of Auto mode, as a late-bound caller sees it.
    EXPECT_EQ(get(v, u"LangMode").long_value(), 4);
    EXPECT_EQ(get(v, u"LangIDDue").long_value(), 1049);
    EXPECT_EQ(get(v, u"LangIDActual").long_value(), 1049);
    EXPECT_EQ(MessageLanguage(), 2);
    // In Auto mode the shared instance listens to the companion's shared configuration.
    EXPECT_TRUE(conf_lorvane::shared_instance().listens_to_companion());
    EXPECT_EQ(companion_.shared().events().subscriber_count(), 1u);
  });
  // The thread's end released the shared instance and its subscription.
  EXPECT_EQ(companion_.shared().events().subscriber_count(), 0u);
}

TEST_F(ConfLorvaneTest, AnUnsupportedCompanionLanguageFallsBackToTheUserLanguage) {
  // 1031 is German, which is not supported, so the choice passes to the user's locale. That gives
  // 2057, British English, which stays the identifier due while the one in effect is its mapped
  // form, 1033.
  companion_.script->due = 1031;
  env_.locale("en_GB.UTF-8");
  on_fresh_thread([&] {
    EXPECT_EQ(MessageLanguage(), 1);  // MessageLanguage creates the shared instance too
    conf_lorvane& c = conf_lorvane::shared_instance();
    EXPECT_EQ(c.LangMode(), conf_lorvaneLMAuto);
    EXPECT_EQ(c.LangIDDue(), 2057);
    EXPECT_EQ(c.LangIDActual(), conf_lorvaneLangID_EnglishUnitedStates);
  });
}

TEST_F(ConfLorvaneTest, AutoModeTakesTheRegistryFirstWhenItIsSupported) {
  companion_.script->due = 1033;
  struct Case {
    std::string stored;
    int32_t companion;
    std::string user;
    int32_t due;
  };
  // Each row gives the registry text, the companion's identifier, the user's locale and the
  // identifier that should win. The sources are tried in that order, and the first two count only
  // if their identifier is supported or mapped to a supported one.
  const Case cases[] = {
      {"1049", 1033, "en_US", 1049},  // registry, supported
      {"1059", 1033, "en_US", 1059},  // registry, mapped
      {"1031", 1049, "en_US", 1049},  // valid but unsupported: passed over for the companion
      {"1031", 1031, "uk_UA", 1058},  // ... and the companion's unsupported one for the user's
      {"abc", 2057, "ru_RU", 2057},   // unusable registry value
      {"1031", 1031, "de_DE", 1031},  // the user language is taken whatever its support
  };
  for (const Case& c : cases) {
    stored_auto(c.stored);
    companion_.script->due = c.companion;
    env_.locale(c.user + ".UTF-8");
    on_fresh_thread([&] {
      conf_lorvane c_;
      EXPECT_EQ(c_.LangIDDue(), c.due) << c.stored << " " << c.companion << " " << c.user;
      int32_t r = 0;
      c_.LangMode_reset(r);
      // The result grades the identifier due: 2 if it is supported itself, 1 if it is mapped to a
      // supported one, 0 if it is neither. So 1049 gives 2, 1058 gives 1 and 1031 gives 0.
      EXPECT_EQ(r, c.due == 1031 ? 0 : (c.due == 1049 ? 2 : 1));
    });
  }
}

TEST_F(ConfLorvaneTest, FixedModeWithAMappedIdentifier) {
  on_fresh_thread([&] {
    conf_lorvane c;
    int32_t r = 0;
    // The setters return the object, so calls can be chained. The order matters: the identifier
    // must be stored before LangMode_set resolves it.
    c.LMFixed_LangID_set(1058).LangMode_set(conf_lorvaneLMFixed, r);
    EXPECT_EQ(c.LangIDDue(), 1058);
    // 1058, Ukrainian, is served by the Russian messages, so the identifier due and the one in
    // effect differ and the result is 1.
    EXPECT_EQ(c.LangIDActual(), 1049);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(MessageLanguage(), 2);
    EXPECT_EQ(c.LMFixed_LangID(), u"1058");
    // Leaving Auto mode drops the companion link.
    EXPECT_FALSE(conf_lorvane::shared_instance().listens_to_companion());
    EXPECT_EQ(companion_.shared().events().subscriber_count(), 0u);
    // Late-bound, the getter is a text.
    Variant lf = get(Variant(static_cast<Object*>(&conf_lorvane::shared_instance())), u"LMFixed_LangID");
    EXPECT_TRUE(lf.is_string());
    EXPECT_EQ(lf.string(), u"1058");

    c.LMFixed_LangID_set(1031).LangMode_set(conf_lorvaneLMFixed, r);
    // Unlike in Auto mode, an unsupported fixed identifier is not passed over for another source.
    // It takes the default, English, with a result of 0.
    EXPECT_EQ(c.LangIDActual(), 1033);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(MessageLanguage(), 1);
  });
}

TEST_F(ConfLorvaneTest, RejectedValuesRaiseTheParameterErrorAndChangeNothing) {
  on_fresh_thread([&] {
    conf_lorvane c;
    // Starts from a state other than the initial one, so that a rejected call which reset anything
    // would show at the end. The counter is subscribed afterwards and does not see this change.
    c.LMFixed_LangID_set(1049).LangMode_set(conf_lorvaneLMFixed);
    int events = 0;
    counting_subscription(*c.cam(), events);
    struct Case {
      std::function<void()> call;
      StringView description;
    };
    // 65536 is one more than 16 bits can hold. Source names and registry roots are matched with
    // their case, so "userlang" and "hkcu" fail. An empty source is refused for LMInherit_source,
    // although LMRegistry_source accepts one.
    const Case cases[] = {
        {[&] { c.LangMode_set(5); },
         u"conf_lorvane.LangMode_set: (3201) incorrect parameter value: new_mode=5"},
        {[&] { c.LangMode_set(7); },
         u"conf_lorvane.LangMode_set: (3201) incorrect parameter value: new_mode=7"},
        {[&] { c.LangMode_set(0); },
         u"conf_lorvane.LangMode_set: (3201) incorrect parameter value: new_mode=0"},
        {[&] { c.LangMode_set(-1); },
         u"conf_lorvane.LangMode_set: (3201) incorrect parameter value: new_mode=-1"},
        {[&] { c.LMFixed_LangID_set(65536); },
         u"conf_lorvane.LMFixed_LangID_set: (3201) incorrect parameter value: new_LangID=65536"},
        {[&] { c.LMFixed_LangID_set(55); },
         u"conf_lorvane.LMFixed_LangID_set: (3201) incorrect parameter value: new_LangID=55"},
        {[&] { c.LMInherit_source_set(u"userlang"); },
         u"conf_lorvane.LMInherit_source_set: (3201) incorrect parameter value: new_source=userlang"},
        {[&] { c.LMInherit_source_set(u""); },
         u"conf_lorvane.LMInherit_source_set: (3201) incorrect parameter value: new_source="},
        {[&] { c.LMRegistry_source_set(u"HKCU\\Software\\Lorvane\\*"); },
         u"conf_lorvane.LMRegistry_source_set: (3201) incorrect parameter value: "
         u"new_source=HKCU\\Software\\Lorvane\\*"},
        {[&] { c.LMRegistry_source_set(u"hkcu\\Software\\Lorvane\\Lang"); },
         u"conf_lorvane.LMRegistry_source_set: (3201) incorrect parameter value: "
         u"new_source=hkcu\\Software\\Lorvane\\Lang"},
        // The rejected value is shown as given, marks and all.
        {[&] { c.LMRegistry_source_set(u"(#)"); },
         u"conf_lorvane.LMRegistry_source_set: (3201) incorrect parameter value: new_source=(#)"},
    };
    // The cases run one after another on the same state, and the checks after the loop cover them
    // all together.
    for (const Case& k : cases) {
      try {
        k.call();
        ADD_FAILURE() << "nothing raised for " << utf8(k.description);
      } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), kParameterError);
        EXPECT_EQ(e.source(), u"conf_lorvane");
        // English only, although the message language is Russian.
        EXPECT_EQ(utf8(e.description()), utf8(k.description));
      }
    }
    EXPECT_EQ(events, 0);
    EXPECT_EQ(c.LangMode(), conf_lorvaneLMFixed);
    EXPECT_EQ(c.LMFixed_LangID(), u"1049");
    EXPECT_EQ(c.LMInherit_source(), u"UserLang");
    EXPECT_EQ(c.LMRegistry_source(), u"#Auto");
    EXPECT_EQ(MessageLanguage(), 2);
  });
}

TEST_F(ConfLorvaneTest, SettersStoreSourcesWithoutResolving) {
  on_fresh_thread([&] {
    conf_lorvane c;
    c.LMFixed_LangID_set(1049).LangMode_set(conf_lorvaneLMFixed);
    // This list and the next end with the initial value, so the sources are left as they were at
    // the start.
    for (StringView s : {u"SystemLang", u"ThreadLang", u"conf_korvo", u"UserLang"}) {
      c.LMInherit_source_set(s);
      EXPECT_EQ(c.LMInherit_source(), s);
    }
    for (StringView s : {u"", u"#VB\\App\\Sec\\Key", u"HKLM\\Software\\X\\Y", u"#Auto"}) {
      c.LMRegistry_source_set(s);
      EXPECT_EQ(c.LMRegistry_source(), s);
    }
    c.LMFixed_LangID_set(1033);
    EXPECT_EQ(c.LangIDDue(), 1049);  // resolved only by the next LangMode_set
    EXPECT_EQ(MessageLanguage(), 2);
  });
}

TEST_F(ConfLorvaneTest, RegistryMode) {
  struct Case {
    std::string registry_file;  // empty: no file
    StringView source;
    // The identifier expected from LangIDDue, followed by the result of LangMode_set. The result
    // -1 means that no usable identifier was read, and then 1033 is due.
    int32_t due;
    int32_t result;
  };
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Lorvane]\n";
  // Text may have leading blanks, a plus sign or the &H prefix: &H419 is 4*256 + 25 = 1049. A
  // dword is read as a number, 0x809 being 2057. The binary value is refused even though its
  // bytes, lowest first, would also make 1049. A readable but unsupported 1031 stays due with the
  // result 0, unlike the failures with -1.
  const Case cases[] = {
      {"", u"", 1033, 2},  // no source: English, and that counts as supported
      {key + "\"L\"=\"  +1049\"\n", u"HKCU\\Software\\Lorvane\\L", 1049, 2},
      {key + "\"L\"=\"&H419\"\n", u"HKCU\\Software\\Lorvane\\L", 1049, 2},
      {key + "\"L\"=\"ru\"\n", u"HKCU\\Software\\Lorvane\\L", 1033, -1},
      {key + "\"L\"=hex(3):19,04,00,00\n", u"HKCU\\Software\\Lorvane\\L", 1033, -1},
      {key + "\"L\"=dword:00000809\n", u"HKCU\\Software\\Lorvane\\L", 2057, 1},
      {key + "\"L\"=\"1031\"\n", u"HKCU\\Software\\Lorvane\\L", 1031, 0},
      {key, u"HKCU\\Software\\Lorvane\\L", 1033, -1},
      {"", u"#Auto", 1033, -1},  // no stored value
      {"[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\ZPL\\lorvane_1_1\\conf_LangID]\n"
       "\"frame_tests\"=\"1059\"\n",
       u"#Auto", 1059, 1},
  };
  for (const Case& k : cases) {
    // The setting is made anew for each case, otherwise a case without a file would still read the
    // one before it.
    if (k.registry_file.empty()) {
      no_registry();
    } else {
      registry(k.registry_file);
    }
    // A new thread per case means that no mode, source or companion link carries over from the
    // last one.
    on_fresh_thread([&] {
      conf_lorvane c;
      int32_t r = 0;
      c.LMRegistry_source_set(k.source).LangMode_set(conf_lorvaneLMRegistry, r);
      EXPECT_EQ(c.LangMode(), conf_lorvaneLMRegistry);
      EXPECT_EQ(c.LangIDDue(), k.due) << utf8(k.source);
      EXPECT_EQ(r, k.result) << utf8(k.source) << " with " << k.registry_file;
      EXPECT_FALSE(conf_lorvane::shared_instance().listens_to_companion());
    });
  }
}

TEST_F(ConfLorvaneTest, InheritMode) {
  // The user's language and the companion's differ on purpose, so the identifier due tells which
  // source was read.
  env_.locale("ru_RU.UTF-8");
  companion_.script->due = 2057;
  on_fresh_thread([&] {
    conf_lorvane c;
    int32_t r = 0;
    c.LMInherit_source_set(u"UserLang").LangMode_set(conf_lorvaneLMInherit, r);
    EXPECT_EQ(c.LangIDDue(), 1049);
    EXPECT_EQ(r, 2);
    EXPECT_FALSE(conf_lorvane::shared_instance().listens_to_companion());

    // Naming the companion as the source creates the link in Inherit mode too, not just in Auto
    // mode.
    c.LMInherit_source_set(u"conf_korvo").LangMode_set(conf_lorvaneLMInherit, r);
    EXPECT_EQ(c.LangIDDue(), 2057);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(conf_lorvane::shared_instance().listens_to_companion());

    // LangMode_reset resolves again in the mode already set, here Inherit, so the new source takes
    // effect without naming the mode. Moving away from the companion drops the link.
    c.LMInherit_source_set(u"ThreadLang").LangMode_reset(r);
    EXPECT_EQ(c.LangIDDue(), 1049);
    EXPECT_FALSE(conf_lorvane::shared_instance().listens_to_companion());
  });
}

TEST_F(ConfLorvaneTest, TheCompanionsLangModeChangedResolvesAgain) {
  companion_.script->due = 1049;
  on_fresh_thread([&] {
    conf_lorvane c;
    int events = 0;
    counting_subscription(*c.cam(), events);
    // Read after the construction of c, so that the companion objects made while Auto mode was
    // first resolved are not counted.
    int created = companion_.script->created;
    companion_.script->due = 1033;
    // The handler has run by the time raise returns, so the new state can be checked at once.
    companion_.shared().events().raise(u"LangModeChanged");
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c.LangIDDue(), 1033);
    EXPECT_EQ(MessageLanguage(), 1);
    // The existing link is kept: only the query made a new companion object.
    EXPECT_EQ(companion_.script->created, created + 1);
    EXPECT_EQ(companion_.shared().events().subscriber_count(), 1u);
    // Other events of the companion are not listened to.
    companion_.shared().events().raise(u"SomethingElse");
    EXPECT_EQ(events, 1);
  });
}

TEST_F(ConfLorvaneTest, OnlyTheSharedInstanceRaisesLangModeChanged) {
  on_fresh_thread([&] {
    conf_lorvane client;
    int shared_events = 0, client_events = 0;
    counting_subscription(*client.cam(), shared_events);
    counting_subscription(client, client_events);
    client.LangMode_set(conf_lorvaneLMFixed);
    client.LangMode_set(conf_lorvaneLMFixed);  // also when nothing changed
    // The third event: a reset called directly on the shared instance raises one just as the two
    // calls through the client did.
    client.cam()->LangMode_reset();
    EXPECT_EQ(shared_events, 3);
    EXPECT_EQ(client_events, 0);
    EXPECT_NE(client.cam().get(), &client);
    EXPECT_TRUE(client.cam()->is_shared_instance());
    EXPECT_FALSE(client.is_shared_instance());
  });
}

TEST_F(ConfLorvaneTest, AHandlerMayReenterLangModeSet) {
  on_fresh_thread([&] {
    conf_lorvane c;
    int depth = 0, events = 0;
    c.cam()->events().subscribe([&](StringView, Arguments&) {
      ++events;
      // The counter goes up before the inner call is made, so the event raised by that call finds
      // 1 and does not start another round. Without this the handler would call itself without
      // end.
      if (depth++ == 0) c.LMFixed_LangID_set(1049).LangMode_set(conf_lorvaneLMFixed);
    });
    int32_t r = 0;
    c.LMFixed_LangID_set(1033).LangMode_set(conf_lorvaneLMFixed, r);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(c.LangIDDue(), 1049);  // the inner call came last
    // Both 1033 and 1049 are supported, so the outer call's result is 2 whichever of them is in
    // force when it is written.
    EXPECT_EQ(r, 2);
  });
}

TEST_F(ConfLorvaneTest, CompanionFailuresReachTheCallerButNotTheCreator) {
  companion_.script->fail_create = true;
  env_.locale("ru_RU.UTF-8");
  on_fresh_thread([&] {
    conf_lorvane c;  // Auto mode fails at the companion: swallowed, initial values kept
    EXPECT_EQ(c.LangMode(), conf_lorvaneLMFixed);
    EXPECT_EQ(c.LangIDDue(), 1033);
    EXPECT_EQ(MessageLanguage(), 1);
    // 429 is Visual Basic's "ActiveX component can't create object". Here the failure comes while
    // the language is being resolved, before the new mode is stored, so the mode stays Fixed.
    EXPECT_AUTOMATION_ERROR(c.LangMode_set(conf_lorvaneLMAuto), 429);
    EXPECT_EQ(c.LangMode(), conf_lorvaneLMFixed);
  });
  // Next, the companion can be created and asked for its language, but getting its shared
  // configuration fails. Resolving therefore succeeds and only the link breaks.
  companion_.script->fail_create = false;
  companion_.script->fail_shared = true;
  companion_.script->due = 1059;
  on_fresh_thread([&] {
    conf_lorvane c;
    int events = 0;
    counting_subscription(*c.cam(), events);
    // The link fails after the new mode is stored: no event.
    EXPECT_AUTOMATION_ERROR(c.LMInherit_source_set(u"conf_korvo").LangMode_set(conf_lorvaneLMInherit),
                            kObjectErrorBase + 78);
    EXPECT_EQ(c.LangMode(), conf_lorvaneLMInherit);
    // The new state stands in spite of the error: 1059 is due, and it maps to the Russian
    // messages.
    EXPECT_EQ(c.LangIDDue(), 1059);
    EXPECT_EQ(MessageLanguage(), 2);
    EXPECT_EQ(events, 0);
  });
  companion_.script->fail_shared = false;
  companion_.script->shared_is_nothing = true;
  on_fresh_thread([&] {
    conf_lorvane c;  // nothing to listen to: no link, no failure
    EXPECT_EQ(c.LangMode(), conf_lorvaneLMAuto);
    EXPECT_FALSE(conf_lorvane::shared_instance().listens_to_companion());
  });
}

TEST_F(ConfLorvaneTest, LateBoundMembersAndRetResult) {
  on_fresh_thread([&] {
    ObjectRef obj = create_object(u"lorvane_1_1.conf_lorvane");
    Variant c(obj.get());
    Variant supported;
    // The Variant is passed without byval, so the method can write the array back into it.
    call(c, u"LangID_supported_get", {supported});
    ASSERT_TRUE(supported.is_array());
    EXPECT_EQ(supported.array().element_type(), VarType::Variant);
    EXPECT_EQ(supported.array().dims(), 1);
    EXPECT_EQ(supported.array().lbound(), 1);
    EXPECT_EQ(supported.array().ubound(), 2);
    EXPECT_TRUE(supported.array()(1).is(VarType::Long));
    EXPECT_EQ(supported.array()(1).long_value(), 1033);
    EXPECT_EQ(supported.array()(2).long_value(), 1049);
    EXPECT_EQ(get(c, u"LangID_default").long_value(), 1033);
    EXPECT_EQ(get(c, u"ThisLibName").string(), u"lorvane_1_1");

    // ret_result: -2147483648 is left alone, anything else is overwritten, omitted is fine.
    Variant untouched(int32_t{INT32_MIN});
    call(c, u"LMFixed_LangID_set", {Variant(int32_t{1059})});
    // Mode 1 is Fixed, used here with the 1059 stored just before. That identifier is mapped, so
    // the result is 1 wherever it is written below.
    Variant self = call(c, u"LangMode_set", {Variant(int32_t{1}), untouched});
    EXPECT_EQ(untouched.long_value(), INT32_MIN);
    EXPECT_EQ(self.object(), obj.get());  // the called object, for chaining
    Variant written(int32_t{0});
    call(c, u"LangMode_set", {Variant(int32_t{1}), written});
    EXPECT_EQ(written.long_value(), 1);
    // An empty Variant is a valid target as well, and it takes the type Long along with the value.
    Variant empty;
    call(c, u"LangMode_reset", {empty});
    EXPECT_TRUE(empty.is(VarType::Long));
    EXPECT_EQ(empty.long_value(), 1);
    Variant by_name(int32_t{7});
    // Named arguments carry the result back too: by_name starts as 7 and must end as 1.
    call(c, u"LangMode_set", {}, {named(u"new_mode", Variant(int32_t{1})), named(u"ret_result", by_name)});
    EXPECT_EQ(by_name.long_value(), 1);
    EXPECT_NO_THROW(call(c, u"LangMode_reset"));
    // The mode arrives as any number the runtime converts.
    call(c, u"LangMode_set", {Variant(u"1"), written});
    EXPECT_EQ(written.long_value(), 1);
    // 13 is Visual Basic's "Type mismatch" and 449, in the next check, its "Argument not
    // optional".
    EXPECT_AUTOMATION_ERROR(call(c, u"LangMode_set", {Variant(u"abc")}), 13);
    EXPECT_AUTOMATION_ERROR(call(c, u"LangMode_set"), 449);
    EXPECT_AUTOMATION_ERROR_TEXT(call(c, u"LangMode_set", {Variant(int32_t{9}), written}), kParameterError,
                                 u"conf_lorvane.LangMode_set: (3201) incorrect parameter value: new_mode=9");
    EXPECT_EQ(written.long_value(), 1);  // not written when the call fails

    // The direct form keeps the same rule.
    conf_lorvane& shared = conf_lorvane::shared_instance();
    int32_t r = INT32_MIN;
    shared.LangMode_set(conf_lorvaneLMFixed, r);
    EXPECT_EQ(r, INT32_MIN);

    // cam is the same shared object for every instance.
    ObjectRef other = create_object(u"lorvane_1_1.conf_lorvane");
    Variant cam1 = get(c, u"cam");
    Variant cam2 = get(Variant(other.get()), u"cam");
    EXPECT_EQ(cam1.object(), cam2.object());
    EXPECT_EQ(cam1.object(), &shared);
    EXPECT_EQ(runtime::type_name(cam1), u"conf_lorvane");
    // Every instance sees the one state.
    call(Variant(other.get()), u"LMInherit_source_set", {Variant(u"SystemLang")});
    EXPECT_EQ(get(c, u"LMInherit_source").string(), u"SystemLang");
    // 438 is Visual Basic's "Object doesn't support this property or method".
    EXPECT_AUTOMATION_ERROR(get(c, u"NoSuchMember"), 438);
  });
}

TEST_F(ConfLorvaneTest, EachThreadHasItsOwnConfiguration) {
  on_fresh_thread([&] {
    conf_lorvane c;
    c.LMFixed_LangID_set(1049).LangMode_set(conf_lorvaneLMFixed);
    EXPECT_EQ(MessageLanguage(), 2);
    // A plain pointer is enough: the outer thread waits in join while the inner body runs, so its
    // shared instance stays alive for the comparison.
    conf_lorvane* outer_shared = c.cam().get();
    on_fresh_thread([&] {
      // The inner thread starts from Auto mode with the fixture's settings, so Russian, fixed on
      // the outer thread, does not reach it.
      EXPECT_EQ(MessageLanguage(), 1);
      EXPECT_NE(&conf_lorvane::shared_instance(), outer_shared);
      EXPECT_EQ(c.LangMode(), conf_lorvaneLMAuto);  // an instance reads the calling thread's state
    });
    EXPECT_EQ(MessageLanguage(), 2);
  });
}

}  // namespace
}  // namespace lorvane::frame

namespace lorvane::frame {
namespace {

// The composition root's own companion: conf_lorvane follows the real conf_korvo.
TEST(ConfLorvaneWithCompanion, FollowsTheCompanionsConfigurationAndItsEvent) {
  lorvane::testing_env::ScratchDir dir;
  lorvane::testing_env::ScopedEnv env;
  // With no registry value and a US English locale, 1059 can only have come from the companion.
  env.set("LORVANE_REGISTRY", (dir.path() / "absent.reg").string())
      .set("KORVO_LANGID", "1059")
      .locale("en_US.UTF-8");
  on_fresh_thread([&] {
    conf_lorvane c;
    EXPECT_EQ(c.LangMode(), conf_lorvaneLMAuto);
    EXPECT_EQ(c.LangIDDue(), 1059);
    EXPECT_EQ(MessageLanguage(), 2);
    ASSERT_TRUE(conf_lorvane::shared_instance().listens_to_companion());

    int events = 0;
    // Counts events of any name, so the check below also shows that a single change at the
    // companion raises nothing else here.
    c.cam()->events().subscribe([&](StringView, Arguments&) { ++events; });
    // The link is to the companion's shared configuration, so the change is made on the object
    // that cam returns, not on the one just created.
    Variant companion_shared = get(Variant(create_companion(u"conf_korvo").get()), u"cam");
    call(companion_shared, u"LangIDDue_set", {Variant(int32_t{2057})});
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c.LangIDDue(), 2057);
    EXPECT_EQ(MessageLanguage(), 1);
  });
}

}  // namespace
}  // namespace lorvane::frame
