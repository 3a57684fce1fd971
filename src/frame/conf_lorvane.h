// conf_lorvane: the message-language configuration. Every instance reads and writes one shared state
// per thread; one shared instance (cam) is the one the rest of the library asks, and the only one that
// raises LangModeChanged.
#pragma once

#include <climits>
#include <cstdint>

#include "lorvane/events.h"
#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::frame {

enum conf_lorvane_ELangMode : int32_t {
  conf_lorvaneLMFixed = 1,
  conf_lorvaneLMInherit = 2,
  conf_lorvaneLMRegistry = 3,
  conf_lorvaneLMAuto = 4,
};

enum conf_lorvane_ELangID : int32_t {
  conf_lorvaneLangID_Russian = 1049,
  conf_lorvaneLangID_Ukrainian = 1058,
  conf_lorvaneLangID_Belarusian = 1059,
  conf_lorvaneLangID_EnglishUnitedStates = 1033,
  conf_lorvaneLangID_EnglishUnitedKingdom = 2057,
  conf_lorvaneLangID_EnglishAustralian = 3081,
  conf_lorvaneLangID_EnglishCanadian = 4105,
  conf_lorvaneLangID_EnglishNewZealand = 5129,
  conf_lorvaneLangID_EnglishIreland = 6153,
  conf_lorvaneLangID_EnglishSouthAfrica = 7177,
  conf_lorvaneLangID_EnglishJamaica = 8201,
  conf_lorvaneLangID_EnglishCaribbean = 9225,
  conf_lorvaneLangID_EnglishBelize = 10249,
  conf_lorvaneLangID_EnglishTrinidad = 11273,
};

class conf_lorvane final : public Object, public EventRaiser {
 public:
  static constexpr char16_t kClassName[] = u"conf_lorvane";
  // ret_result holding this value is not written back.
  static constexpr int32_t kResultNotWanted = INT32_MIN;
  // ObjectErrorBase + 3201.
  static constexpr int32_t kParameterError = static_cast<int32_t>(0x80040C81u);

  // A client instance. The thread's shared instance is created first if there is none; creating an
  // instance never raises.
  conf_lorvane();
  ~conf_lorvane() override;

  String type_name() const override { return String(kClassName); }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  EventSource& events() override { return events_; }

  // ---- the dispatch interface _conf_lorvane, in its order
  // A Variant array 1..2 holding the Longs 1033 and 1049.
  void LangID_supported_get(Variant& retval) const;
  conf_lorvane_ELangID LangID_default() const { return conf_lorvaneLangID_EnglishUnitedStates; }
  int32_t LangIDDue() const;
  conf_lorvane_ELangID LangIDActual() const;
  conf_lorvane_ELangMode LangMode() const;
  // Sets the mode and resolves the language; ret_result gets the result code (2 supported, 1 mapped,
  // 0 unsupported, -1 no registry value, -2 inherit source failed) unless it holds kResultNotWanted.
  conf_lorvane& LangMode_set(int32_t new_mode, int32_t& ret_result);
  conf_lorvane& LangMode_set(int32_t new_mode);
  conf_lorvane& LangMode_reset(int32_t& ret_result);
  conf_lorvane& LangMode_reset();
  // The fixed identifier as decimal text.
  String LMFixed_LangID() const;
  conf_lorvane& LMFixed_LangID_set(int32_t new_LangID);
  String LMInherit_source() const;
  conf_lorvane& LMInherit_source_set(StringView new_source);
  String LMRegistry_source() const;
  conf_lorvane& LMRegistry_source_set(StringView new_source);
  Ref<conf_lorvane> cam() const { return Ref<conf_lorvane>(&shared_instance()); }
  String ThisLibName() const { return u"lorvane_1_1"; }

  // ---- library-internal
  // The shared message-language index: 2 Russian, 1 English.
  int32_t MessageLanguage() const;
  // The calling thread's shared instance, created (and resolved in Auto mode) on first need.
  static conf_lorvane& shared_instance();
  bool is_shared_instance() const noexcept { return shared_; }
  // True while the shared instance listens to the companion's configuration.
  bool listens_to_companion() const noexcept { return static_cast<bool>(cam_korvo_); }

 private:
  struct SharedTag {};
  explicit conf_lorvane(SharedTag) : shared_(true) {}

  [[noreturn]] static void raise_parameter_error(StringView procedure, StringView parameter,
                                                 StringView value);
  void update_companion_link();
  void drop_companion_link() noexcept;
  void cam_korvo_LangModeChanged();

  bool shared_ = false;
  EventSource events_;
  ObjectRef cam_korvo_;  // the companion's shared configuration, while listening to it
  EventRaiser* cam_korvo_events_ = nullptr;
  EventSource::Cookie cam_korvo_cookie_ = 0;
};

}  // namespace lorvane::frame
