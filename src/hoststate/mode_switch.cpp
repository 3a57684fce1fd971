#include "hoststate/mode_switch.h"

#include "hoststate/emm_state.h"

namespace lorvane::hoststate {

ObjectRef switch_modes(const Variant& application, const ModeRequest& modes) {
  // A failure half-way drops the only reference, which undoes the steps already taken.
  Ref<EmmState> state = make_object<EmmState>();
  state->initialise(application, modes, ProtectionRequest{});
  return state;
}

}  // namespace lorvane::hoststate
