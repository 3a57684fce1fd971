/*
 * Finds the language identifier due for the calling thread by asking its sources in turn and
 * taking the first usable answer. The environment and the registry are read afresh on each call
 * that gets that far, and nothing from them is cached. Setting or resetting the fixed identifier
 * writes the thread's SharedConf first and then raises LangModeChanged on the cam instance,
 * whichever ConfKorvo received the call. Late-bound callers reach the same methods by name through
 * invoke.
 */
#include "companion/conf_korvo.h"

#include "companion/call_args.h"
#include "companion/korvo_error.h"
#include "lorvane/dispatch.h"
#include "platform/environment.h"
#include "platform/locale_lang_id.h"
#include "platform/registry.h"

namespace lorvane::companion {

namespace {

struct SharedConf {
  Ref<ConfKorvo> shared;
  std::optional<int32_t> fixed;
};

SharedConf& shared_conf() {
  thread_local SharedConf s;
  return s;
}

// A decimal LangID with optional surrounding blanks; nullopt for anything else.
std::optional<int32_t> decimal_lang_id(StringView text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  // At most six digits keep v within int32_t, since 999999 is the largest value the loop can
  // build.
  if (b == e || e - b > 6) return std::nullopt;
  int32_t v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    v = v * 10 + (text[i] - u'0');
  }
  // For example 1033 is 0x409, whose low ten bits are 9, and passes; 1079 is 0x437, whose low ten
  // bits are 0x37, and is refused.
  if (!ConfKorvo::valid_lang_id(v)) return std::nullopt;
  return v;
}

std::optional<int32_t> from_environment() {
  std::optional<String> v = platform::environment_variable(u"KORVO_LANGID");
  // A setting that is present but not a valid decimal LangID counts as absent, so the registry is
  // asked next.
  return v ? decimal_lang_id(*v) : std::nullopt;
}

// The value conf_LangID of the key HKCU\Software\korvo, or else the default value of a key of that name.
std::optional<int32_t> from_registry() {
  platform::RegistryValue value;
  platform::RegistryKey key, sub;
  if (platform::open_key_path(u"HKCU\\Software\\korvo", key) != platform::RegistryStatus::Success) {
    return std::nullopt;
  }
  // The subkey is tried only when the value cannot be read; a value found with unusable content
  // ends the search with nullopt.
  if (key.query_value(u"conf_LangID", value) != platform::RegistryStatus::Success &&
      (key.open_subkey(u"conf_LangID", sub) != platform::RegistryStatus::Success ||
       sub.query_value(u"", value) != platform::RegistryStatus::Success)) {
    return std::nullopt;
  }
  switch (value.type) {
    case platform::kRegDword: {
      if (value.data.size() != 4) return std::nullopt;
      // The low byte comes first: 09 04 00 00 gives 0x409, or 1033. Because n is unsigned, a set
      // top bit widens to a large positive int64_t and is refused.
      uint32_t n = uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 | uint32_t(value.data[2]) << 16 |
                   uint32_t(value.data[3]) << 24;
      if (!ConfKorvo::valid_lang_id(n)) return std::nullopt;
      return static_cast<int32_t>(n);
    }
    case platform::kRegSz:
    case platform::kRegExpandSz:
      return decimal_lang_id(platform::registry_text(value));
    default:
      return std::nullopt;
  }
}

}  // namespace

int32_t ConfKorvo::LangIDDue() const {
  if (shared_conf().fixed) return *shared_conf().fixed;
  if (auto v = from_environment()) return *v;
  if (auto v = from_registry()) return *v;
  return platform::user_default_lang_id();
}

String ConfKorvo::LangIDDue_source() const {
  // The tests must keep the order used in LangIDDue, or the name reported would not match the
  // identifier in force.
  if (shared_conf().fixed) return u"LangIDDue_set";
  if (from_environment()) return u"KORVO_LANGID";
  if (from_registry()) return u"registry";
  return u"UserLang";
}

Ref<ConfKorvo> ConfKorvo::cam() {
  SharedConf& s = shared_conf();
  if (!s.shared) s.shared = make_object<ConfKorvo>();
  return s.shared;
}

void ConfKorvo::LangIDDue_set(int64_t lang_id) {
  if (!valid_lang_id(lang_id)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"LangIDDue_set",
                decimal_text(lang_id) + u" is not a valid language identifier");
  }
  // Stored before the event is raised, so a handler that reads LangIDDue already gets the new
  // value.
  shared_conf().fixed = static_cast<int32_t>(lang_id);
  Ref<ConfKorvo> shared = cam();
  shared->events_.raise(kLangModeChanged);
}

void ConfKorvo::LangIDDue_reset() {
  shared_conf().fixed.reset();
  Ref<ConfKorvo> shared = cam();
  // The event goes out even if no identifier was fixed before.
  shared->events_.raise(kLangModeChanged);
}

void ConfKorvo::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<ConfKorvo> table = [] {
    DispatchTable<ConfKorvo> t;
    t.get(u"LangIDDue", [](ConfKorvo& self, CallFrame& f) { f.result() = self.LangIDDue(); });
    t.get(u"LangIDDue_source", [](ConfKorvo& self, CallFrame& f) { f.result() = self.LangIDDue_source(); });
    t.get(u"cam", [](ConfKorvo&, CallFrame& f) { f.result() = Variant(static_cast<Object*>(cam().get())); });
    t.method(u"LangIDDue_set", {{u"lang_id"}},
             [](ConfKorvo& self, CallFrame& f) { self.LangIDDue_set(to_position(f.arg(0))); });
    t.method(u"LangIDDue_reset", {}, [](ConfKorvo& self, CallFrame&) { self.LangIDDue_reset(); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
