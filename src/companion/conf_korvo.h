// conf_korvo: the companion's language configuration. All instances of a thread share one state and one
// shared instance (cam), which raises LangModeChanged whenever the due language is changed or resolved
// again. The due identifier comes from, in this order: a value set at run time (LangIDDue_set), the
// setting KORVO_LANGID (a decimal LangID in the environment), the registry value
// HKCU\Software\korvo\conf_LangID (a number or a decimal text), the user's language.
#pragma once

#include <cstdint>
#include <optional>

#include "lorvane/events.h"
#include "lorvane/object.h"

namespace lorvane::companion {

class ConfKorvo final : public Object, public EventRaiser {
 public:
  static constexpr char16_t kClassName[] = u"conf_korvo";
  static constexpr char16_t kLangModeChanged[] = u"LangModeChanged";

  int32_t LangIDDue() const;
  // Where LangIDDue comes from: "LangIDDue_set", "KORVO_LANGID", "registry" or "UserLang".
  String LangIDDue_source() const;
  // The thread's shared instance, created on first use.
  static Ref<ConfKorvo> cam();
  // Fixes the due identifier (error for an invalid LangID) and raises LangModeChanged on cam.
  void LangIDDue_set(int64_t lang_id);
  // Drops a fixed identifier, so the sources decide again, and raises LangModeChanged on cam.
  void LangIDDue_reset();

  // A LangID fits 16 bits and its primary language (low 10 bits) is at most 0x36.
  static bool valid_lang_id(int64_t id) noexcept { return id >= 0 && id <= 0xFFFF && (id & 0x3FF) <= 0x36; }

  EventSource& events() override { return events_; }
  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  EventSource events_;
};

}  // namespace lorvane::companion
