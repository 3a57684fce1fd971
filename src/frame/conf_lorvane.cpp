/*
 * Resolves which language messages use and keeps the answer in a per-thread state that all
 * instances read and write. The setters for the fixed identifier, the inherit source and the
 * registry source merely store a checked value; LangMode_set and LangMode_reset do the resolving.
 * A resolution stores its outcome, adjusts the subscription to the companion's configuration and
 * then raises LangModeChanged on the shared instance. A change event from the companion leads back
 * into LangMode_reset, so the language follows it. invoke() exposes the same methods to late-bound
 * callers.
 */
#include "frame/conf_lorvane.h"

#include <string>

#include "frame/companion_api.h"
#include "frame/error_description.h"
#include "frame/lang_source.h"
#include "frame/lang_support.h"
#include "frame/providers.h"
#include "frame/xconf_lorvane.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::frame {

namespace xconf_lorvane {

// The shared instance and its state are thread-local, so they need no locking, and a mode set on
// one thread does not affect another.
ThreadModule& module() {
  thread_local ThreadModule m;
  return m;
}

// Creates the shared instance first, so a caller does not read a state that was never resolved.
// During that first resolution the call returns at once, because m.shared is already set.
SharedState& state() {
  conf_lorvane::shared_instance();
  return module().state;
}

}  // namespace xconf_lorvane

namespace {

String decimal(int64_t v) {
  return utf16(std::to_string(v));
}

constexpr StringView kLangModeChanged = u"LangModeChanged";
// Raised by the runtime when an object cannot deliver the events it is listened to for.
constexpr int32_t kEventsNotSupported = 459;

}  // namespace

conf_lorvane& conf_lorvane::shared_instance() {
  xconf_lorvane::ThreadModule& m = xconf_lorvane::module();
  if (!m.shared) {
    // Published before resolving, so that the resolution finds it as the shared instance.
    m.shared = Ref<conf_lorvane>(new conf_lorvane(SharedTag{}));
    m.state = xconf_lorvane::SharedState{};
    try {
      m.shared->LangMode_set(conf_lorvaneLMAuto);
    } catch (...) {
      // Creation never fails: the state stays as far as the resolution got.
    }
  }
  return *m.shared;
}

// The shared instance is built through the SharedTag constructor instead, since this one would
// call back into shared_instance() before m.shared is set and recurse without end.
conf_lorvane::conf_lorvane() {
  shared_instance();
}

// The subscription's callback holds a bare pointer to this object, so it must be removed before
// the object goes. For an instance without a link this does nothing.
conf_lorvane::~conf_lorvane() {
  drop_companion_link();
}

// LangMode_set(7), for example, gives "conf_lorvane.LangMode_set: (3201) incorrect parameter
// value: new_mode=7". The setters call this before they store anything, so a rejected value leaves
// the state as it was.
void conf_lorvane::raise_parameter_error(StringView procedure, StringView parameter, StringView value) {
  // English only, and composed without "(#)" replacement so that the rejected value stays as given.
  String text = u"(3201) incorrect parameter value: " + String(parameter) + u"=" + String(value);
  throw AutomationError(kParameterError, kClassName, ErrorDescription(kClassName, text, procedure, {}));
}

void conf_lorvane::LangID_supported_get(Variant& retval) const {
  Array a = Array::vector(VarType::Variant, 1, 2);
  a.put({1}, Variant(int32_t{kLangIdEnglish}));
  a.put({2}, Variant(int32_t{kLangIdRussian}));
  retval = Variant(std::move(a));
}

int32_t conf_lorvane::LangIDDue() const {
  return xconf_lorvane::state().LangIDDue;
}

conf_lorvane_ELangID conf_lorvane::LangIDActual() const {
  return static_cast<conf_lorvane_ELangID>(xconf_lorvane::state().LangIDActual);
}

conf_lorvane_ELangMode conf_lorvane::LangMode() const {
  return static_cast<conf_lorvane_ELangMode>(xconf_lorvane::state().LangMode);
}

conf_lorvane& conf_lorvane::LangMode_set(int32_t new_mode) {
  int32_t not_wanted = kResultNotWanted;
  return LangMode_set(new_mode, not_wanted);
}

// Works in two stages: the switch finds the identifier due and the result code without touching
// the state, then everything is stored together. An unknown mode therefore throws with the old
// language intact. ret_result is both input and output, as its incoming value decides whether the
// code is written.
conf_lorvane& conf_lorvane::LangMode_set(int32_t new_mode, int32_t& ret_result) {
  xconf_lorvane::SharedState& s = xconf_lorvane::state();
  int32_t result = -2;
  int32_t due = kLangIdEnglish;
  switch (new_mode) {
    case conf_lorvaneLMFixed:
      due = s.LMFixed_LangID;
      result = map_lang_id(due).level;
      break;
    case conf_lorvaneLMInherit: {
      SourceAnswer a = query_lang_source(s.LMInherit_source);
      due = a.lang_id;
      // A failed source still supplies the identifier that becomes due; the failure shows up in
      // the result code alone.
      result = a.ok ? map_lang_id(due).level : -2;
      break;
    }
    case conf_lorvaneLMRegistry: {
      RegistryReading r = read_registry_source(s.LMRegistry_source);
      due = r.lang_id;
      // With no registry source the result is 2 whatever the identifier maps to, and other
      // failures to read a value give -1. In either case r.lang_id is still the language used.
      result = r.result == kRegistryValueRead  ? map_lang_id(due).level
               : r.result == kRegistryNoSource ? 2
                                               : -1;
      break;
    }
    // Tries the registry, then the companion, then the user's language, moving on when a source
    // fails or its identifier maps below level 1. The last answer is taken unchecked, so a
    // registry value of level 0 and a companion that fails leave UserLang to decide. The result is
    // the level of the identifier chosen, not the -1 or -2 of a source that was passed over.
    case conf_lorvaneLMAuto: {
      RegistryReading r = read_registry_source(s.LMRegistry_source);
      if (r.result == kRegistryValueRead && map_lang_id(r.lang_id).level >= 1) {
        due = r.lang_id;
      } else {
        SourceAnswer k = query_lang_source(u"conf_korvo");
        due = k.ok && map_lang_id(k.lang_id).level >= 1 ? k.lang_id : query_lang_source(u"UserLang").lang_id;
      }
      result = map_lang_id(due).level;
      break;
    }
    default:
      raise_parameter_error(u"LangMode_set", u"new_mode", decimal(new_mode));
  }
  LangSupport m = map_lang_id(due);
  // Stored before the link is updated and the event raised: update_companion_link() reads the new
  // mode, and handlers that ask for the language must see the new one.
  s.LangIDDue = due;
  s.LangIDActual = m.actual;
  s.message_language = message_language_index(m.actual);
  s.LangMode = new_mode;

  // Hold the shared instance: an event handler may do anything, short of ending the thread.
  Ref<conf_lorvane> shared(&shared_instance());
  shared->update_companion_link();
  shared->events_.raise(kLangModeChanged);

  if (ret_result != kResultNotWanted) ret_result = result;
  return *this;
}

// Resolves again in the current mode, which is how a changed setting takes effect. In Fixed mode,
// LMFixed_LangID_set(1049) leaves LangIDDue alone until this runs. The event is raised even if the
// language comes out the same.
conf_lorvane& conf_lorvane::LangMode_reset(int32_t& ret_result) {
  return LangMode_set(xconf_lorvane::state().LangMode, ret_result);
}

conf_lorvane& conf_lorvane::LangMode_reset() {
  int32_t not_wanted = kResultNotWanted;
  return LangMode_reset(not_wanted);
}

String conf_lorvane::LMFixed_LangID() const {
  return decimal(xconf_lorvane::state().LMFixed_LangID);
}

conf_lorvane& conf_lorvane::LMFixed_LangID_set(int32_t new_LangID) {
  xconf_lorvane::SharedState& s = xconf_lorvane::state();
  if (!is_valid_lang_id(new_LangID))
    raise_parameter_error(u"LMFixed_LangID_set", u"new_LangID", decimal(new_LangID));
  s.LMFixed_LangID = new_LangID;
  return *this;
}

String conf_lorvane::LMInherit_source() const {
  return xconf_lorvane::state().LMInherit_source;
}

conf_lorvane& conf_lorvane::LMInherit_source_set(StringView new_source) {
  xconf_lorvane::SharedState& s = xconf_lorvane::state();
  if (new_source != u"UserLang" && new_source != u"SystemLang" && new_source != u"ThreadLang" &&
      new_source != u"conf_korvo")
    raise_parameter_error(u"LMInherit_source_set", u"new_source", new_source);
  s.LMInherit_source = String(new_source);
  return *this;
}

String conf_lorvane::LMRegistry_source() const {
  return xconf_lorvane::state().LMRegistry_source;
}

conf_lorvane& conf_lorvane::LMRegistry_source_set(StringView new_source) {
  xconf_lorvane::SharedState& s = xconf_lorvane::state();
  if (!is_registry_source_text(new_source))
    raise_parameter_error(u"LMRegistry_source_set", u"new_source", new_source);
  s.LMRegistry_source = String(new_source);
  return *this;
}

int32_t conf_lorvane::MessageLanguage() const {
  return xconf_lorvane::state().message_language;
}

// Makes the subscription match the mode: listening in Auto, and in Inherit when the source is
// conf_korvo. It is called on the shared instance after each resolution, so an existing link is
// kept rather than subscribed twice.
void conf_lorvane::update_companion_link() {
  const xconf_lorvane::SharedState& s = xconf_lorvane::module().state;
  bool listen = s.LangMode == conf_lorvaneLMAuto ||
                (s.LangMode == conf_lorvaneLMInherit && s.LMInherit_source == u"conf_korvo");
  if (!listen) {
    drop_companion_link();
    return;
  }
  if (cam_korvo_) return;
  ObjectRef conf = create_companion(companion::kConfClass);
  Variant companion_shared = get(Variant(conf.get()), companion::kConfShared);
  if (!companion_shared.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
  // The companion has no shared configuration to listen to; the next resolution tries again.
  if (companion_shared.is_nothing()) return;
  auto* raiser = dynamic_cast<EventRaiser*>(companion_shared.object());
  if (!raiser) {
    throw AutomationError(kEventsNotSupported, runtime::kRuntimeErrorSource,
                          u"Object or class does not support the set of events");
  }
  cam_korvo_cookie_ = raiser->events().subscribe([this](StringView event, Arguments&) {
    if (DispatchBinder::fold(event) == DispatchBinder::fold(kLangModeChanged)) cam_korvo_LangModeChanged();
  });
  // Set after subscribing succeeded, because a non-empty cam_korvo_ is what marks the link as
  // present. It also keeps the object behind the cam_korvo_events_ pointer alive.
  cam_korvo_ = ObjectRef(companion_shared.object());
  cam_korvo_events_ = raiser;
}

// Unsubscribes before releasing the reference, as the release may destroy the object that owns the
// event source. A second call finds cam_korvo_ empty and returns.
void conf_lorvane::drop_companion_link() noexcept {
  if (!cam_korvo_) return;
  cam_korvo_events_->events().unsubscribe(cam_korvo_cookie_);
  cam_korvo_events_ = nullptr;
  cam_korvo_cookie_ = 0;
  cam_korvo_.reset();
}

// The link can drop in here when LMInherit_source was changed from conf_korvo to, say, SystemLang
// without a reset: the mode stays Inherit, but it no longer listens.
void conf_lorvane::cam_korvo_LangModeChanged() {
  // The companion is in the middle of raising: keep it alive even if resolving drops the link.
  ObjectRef raising = cam_korvo_;
  Ref<conf_lorvane> self(this);
  LangMode_reset();
}

// Looks the member up in a table built on the first call and shared by all instances. Setters
// return the object itself, so late-bound calls can be chained.
void conf_lorvane::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  using Self = conf_lorvane;
  // An optional by-reference Long: converted on entry, written back unless it held kResultNotWanted.
  struct RetResult {
    Variant* variable = nullptr;
    int32_t value = kResultNotWanted;
    // An omitted argument leaves variable null and value at kResultNotWanted, so LangMode_set
    // skips the result and write_back() has nothing to do.
    RetResult(CallFrame& f, size_t i) {
      if (f.given(i)) {
        variable = &f.arg(i);
        value = runtime::to_long(*variable);
      }
    }
    void write_back(int32_t initial) {
      if (variable && initial != kResultNotWanted) *variable = Variant(value);
    }
  };
  static const DispatchTable<Self> table = [] {
    DispatchTable<Self> t;
    t.method(u"LangID_supported_get", {{u"retval"}},
             [](Self& self, CallFrame& f) { self.LangID_supported_get(f.arg(0)); });
    t.get(u"LangID_default", [](Self& self, CallFrame& f) { f.result() = int32_t{self.LangID_default()}; });
    t.get(u"LangIDDue", [](Self& self, CallFrame& f) { f.result() = self.LangIDDue(); });
    t.get(u"LangIDActual", [](Self& self, CallFrame& f) { f.result() = int32_t{self.LangIDActual()}; });
    t.get(u"LangMode", [](Self& self, CallFrame& f) { f.result() = int32_t{self.LangMode()}; });
    t.method(u"LangMode_set", {{u"new_mode"}, {u"ret_result", true}}, [](Self& self, CallFrame& f) {
      int32_t new_mode = runtime::to_long(f.arg(0));
      RetResult r(f, 1);
      // Kept because LangMode_set overwrites r.value, while write_back() has to judge by what the
      // caller passed in.
      int32_t initial = r.value;
      self.LangMode_set(new_mode, r.value);
      r.write_back(initial);
      f.result() = Variant(static_cast<Object*>(&self));
    });
    t.method(u"LangMode_reset", {{u"ret_result", true}}, [](Self& self, CallFrame& f) {
      RetResult r(f, 0);
      int32_t initial = r.value;
      self.LangMode_reset(r.value);
      r.write_back(initial);
      f.result() = Variant(static_cast<Object*>(&self));
    });
    t.get(u"LMFixed_LangID", [](Self& self, CallFrame& f) { f.result() = self.LMFixed_LangID(); });
    t.method(u"LMFixed_LangID_set", {{u"new_LangID"}}, [](Self& self, CallFrame& f) {
      self.LMFixed_LangID_set(runtime::to_long(f.arg(0)));
      f.result() = Variant(static_cast<Object*>(&self));
    });
    t.get(u"LMInherit_source", [](Self& self, CallFrame& f) { f.result() = self.LMInherit_source(); });
    t.method(u"LMInherit_source_set", {{u"new_source"}}, [](Self& self, CallFrame& f) {
      self.LMInherit_source_set(runtime::to_text(f.arg(0)));
      f.result() = Variant(static_cast<Object*>(&self));
    });
    t.get(u"LMRegistry_source", [](Self& self, CallFrame& f) { f.result() = self.LMRegistry_source(); });
    t.method(u"LMRegistry_source_set", {{u"new_source"}}, [](Self& self, CallFrame& f) {
      self.LMRegistry_source_set(runtime::to_text(f.arg(0)));
      f.result() = Variant(static_cast<Object*>(&self));
    });
    t.get(u"cam",
          [](Self& self, CallFrame& f) { f.result() = Variant(static_cast<Object*>(self.cam().get())); });
    t.get(u"ThisLibName", [](Self& self, CallFrame& f) { f.result() = self.ThisLibName(); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::frame
