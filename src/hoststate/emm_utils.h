// emm_utils: the global class that switches host modes off and unprotects workbooks and worksheets,
// handing back an emm_state that puts everything back when it is released.
#pragma once

#include "hoststate/emm_state.h"
#include "hoststate/mode_request.h"
#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::hoststate {

inline constexpr char16_t kEmmUtilsClassName[] = u"emm_utils";

class EmmUtils final : public Object {
 public:
  String type_name() const override { return kEmmUtilsClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // The methods without _DLL work on the library-wide host application.
  ObjectRef emm_utils_mode(const ModeRequest& modes);
  ObjectRef emm_utils_mode_DLL(const Variant& appl, const ModeRequest& modes);
  ObjectRef emm_utils_unprotect(const ProtectionRequest& protection);
  ObjectRef emm_utils_unprotect_DLL(const Variant& appl, const ProtectionRequest& protection);
  ObjectRef emm_utils_all(const ModeRequest& modes, const ProtectionRequest& protection);
  ObjectRef emm_utils_all_DLL(const Variant& appl, const ModeRequest& modes,
                              const ProtectionRequest& protection);
};

}  // namespace lorvane::hoststate
