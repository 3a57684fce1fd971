// The state every conf_lorvane instance of a thread shares, with the thread's shared instance.
#pragma once

#include <cstdint>

#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane::frame {

class conf_lorvane;

namespace xconf_lorvane {

struct SharedState {
  int32_t LangMode = 1;
  int32_t LMFixed_LangID = 1033;
  String LMInherit_source = u"UserLang";
  String LMRegistry_source = u"#Auto";
  int32_t LangIDDue = 1033;
  int32_t LangIDActual = 1033;
  int32_t message_language = 1;
};

struct ThreadModule {
  SharedState state;
  Ref<conf_lorvane> shared;  // the shared instance, once created
};

// The calling thread's module; nothing is created here.
ThreadModule& module();

// The calling thread's shared state; creates the shared instance first if there is none.
SharedState& state();

}  // namespace xconf_lorvane
}  // namespace lorvane::frame
