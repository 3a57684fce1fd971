// A stand-in for the companion's language configuration, installed as the companion factory for one
// test, with the composition root's factory put back afterwards.
#pragma once

#include <memory>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "lorvane/events.h"
#include "runtime/runtime_error.h"
#include "server/class_registry.h"

namespace lorvane::frame::testing {

// What the fake companion answers; tests change it between calls.
struct ConfKorvoScript {
  int32_t due = 1033;              // LangIDDue
  bool fail_create = false;        // creating conf_korvo raises 429
  bool fail_due = false;           // LangIDDue raises
  bool fail_shared = false;        // cam raises
  bool shared_is_nothing = false;  // cam answers Nothing
  int created = 0;                 // conf_korvo instances made
};

class FakeConfKorvo final : public Object, public EventRaiser {
 public:
  FakeConfKorvo(std::shared_ptr<ConfKorvoScript> script, FakeConfKorvo* shared)
      : script_(std::move(script)), shared_(shared ? shared : this) {}

  String type_name() const override { return u"conf_korvo"; }
  EventSource& events() override { return events_; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<FakeConfKorvo> table = [] {
      DispatchTable<FakeConfKorvo> t;
      t.get(companion::kConfLangIDDue, [](FakeConfKorvo& self, CallFrame& f) {
        if (self.script_->fail_due)
          throw AutomationError(kObjectErrorBase + 77, u"conf_korvo", u"due failed");
        f.result() = self.script_->due;
      });
      t.get(companion::kConfShared, [](FakeConfKorvo& self, CallFrame& f) {
        if (self.script_->fail_shared)
          throw AutomationError(kObjectErrorBase + 78, u"conf_korvo", u"cam failed");
        f.result() = self.script_->shared_is_nothing ? Variant::nothing()
                                                     : Variant(static_cast<Object*>(self.shared_));
      });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }

 private:
  std::shared_ptr<ConfKorvoScript> script_;
  FakeConfKorvo* shared_;
  EventSource events_;
};

// Installs the fake for the scope of a test.
class FakeCompanion {
 public:
  FakeCompanion()
      : script(std::make_shared<ConfKorvoScript>()), shared_(make_object<FakeConfKorvo>(script, nullptr)) {
    auto s = script;
    FakeConfKorvo* shared = shared_.get();
    set_companion_factory([s, shared](StringView class_name) -> ObjectRef {
      if (class_name != companion::kConfClass || s->fail_create)
        runtime::raise_runtime_error(runtime::kCantCreateObject);
      ++s->created;
      return make_object<FakeConfKorvo>(s, shared);
    });
  }
  ~FakeCompanion() {
    // The composition root's factory: the companion classes of the class table.
    set_companion_factory([](StringView class_name) -> ObjectRef {
      const server::ClassEntry* e = server::find_class(u"korvo_1_1." + String(class_name));
      if (!e || e->kind != server::ClassKind::Companion)
        runtime::raise_runtime_error(runtime::kCantCreateObject);
      return e->create();
    });
  }
  FakeCompanion(const FakeCompanion&) = delete;
  FakeCompanion& operator=(const FakeCompanion&) = delete;

  // The companion's shared configuration, to raise its LangModeChanged and count its listeners.
  FakeConfKorvo& shared() { return *shared_; }

  std::shared_ptr<ConfKorvoScript> script;

 private:
  Ref<FakeConfKorvo> shared_;
};

}  // namespace lorvane::frame::testing
