// A saved host state: the modes and protections one switch changed, put back when the last reference goes.
#pragma once

#include "hoststate/mode_request.h"
#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::hoststate {

inline constexpr char16_t kEmmStateClassName[] = u"emm_state";

// Overwrites a password's characters before the memory holding them is released.
void wipe_secret(String& secret) noexcept;

// What to unprotect; an object that is Nothing (or not given) leaves that protection alone. The passwords
// are wiped when the request goes away; only the state object keeps its own copy until it restores.
struct ProtectionRequest {
  Variant book;
  String book_password;
  Variant sheet;
  String sheet_password;
  ~ProtectionRequest() {
    wipe_secret(book_password);
    wipe_secret(sheet_password);
  }
};

class EmmState final : public Object {
 public:
  EmmState() = default;
  ~EmmState() override;

  String type_name() const override { return kEmmStateClassName; }
  // The class has no public members.
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  // Switches the host once; a second call does nothing. A host failure leaves at that step, with the
  // completed steps recorded so that the release undoes them.
  void initialise(const Variant& application, const ModeRequest& modes, const ProtectionRequest& protection);

  bool armed() const noexcept { return armed_; }

 private:
  void restore() noexcept;
  void unprotect_sheet(const String& password);

  bool armed_ = false;
  Variant application_;
  bool calcChanged_ = false;
  int32_t calcSaved_ = 0;
  bool alertsChanged_ = false, alertsSaved_ = false;
  bool cancelKeyChanged_ = false, cancelKeySaved_ = false;
  bool screenChanged_ = false, screenSaved_ = false;
  bool eventsChanged_ = false, eventsSaved_ = false;
  bool bookUnprotected_ = false;
  Variant book_;
  String bookPassword_;
  bool sheetUnprotected_ = false;
  Variant sheet_;
  String sheetPassword_;
};

}  // namespace lorvane::hoststate
