/*
 * Changes an application's modes, lifts book and sheet protection, and puts both back when the
 * state object is destroyed. initialise sets a flag for each step once it has succeeded, with the
 * earlier value in the case of a mode; restore, called by the destructor, undoes just the flagged
 * steps. The passwords stay in the object until then, because protecting again needs them.
 */
#include "hoststate/emm_state.h"

#include <string.h>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "runtime/convert.h"

namespace lorvane::hoststate {

namespace {

constexpr int32_t xlSheetVisible = -1;

// A Boolean the host receives as a number: -1 for true, 0 for false.
Variant as_number(bool b) {
  return Variant(int32_t(b ? -1 : 0));
}

// Runs one restoring step; nothing it raises may stop the others.
template <class F>
void quietly(F&& step) noexcept {
  // restore is noexcept and runs from a destructor, where an escaping exception would end the
  // process.
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void wipe_secret(String& secret) noexcept {
  // A plain memset before release could be optimised away; explicit_bzero is not. The size is in
  // bytes, so 8 characters clear 16, and it must be read before clear sets it to zero.
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size() * sizeof(char16_t));
  secret.clear();
}

EmmState::~EmmState() {
  restore();
}

void EmmState::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  raise_member_not_found();
}

void EmmState::unprotect_sheet(const String& password) {
  // Any value other than -1 means the sheet is not visible; it is then unprotected directly, and
  // an error there does reach the caller.
  if (runtime::to_long(get(sheet_, u"Visible")) != xlSheetVisible) {
    call(sheet_, u"Unprotect", {Variant(password)});
    return;
  }
  // Unprotecting a visible sheet would repaint it; a wrong password here is deliberately not an error.
  Variant screen = get(application_, u"ScreenUpdating");
  put(application_, u"ScreenUpdating", false);
  try {
    call(sheet_, u"Unprotect", {Variant(password)});
  } catch (...) {
  }
  // This is reached after a failed Unprotect too, so the setting read above comes back either way.
  put(application_, u"ScreenUpdating", screen);
}

void EmmState::initialise(const Variant& application, const ModeRequest& m, const ProtectionRequest& p) {
  if (armed_) return;
  // Set before the first host call, so that a failure part-way still leaves an object whose
  // destructor restores.
  armed_ = true;
  application_ = application;
  if (p.book.is_object() && p.book.object()) {
    book_ = p.book;
    bookPassword_ = p.book_password;
    call(book_, u"Unprotect", {Variant(bookPassword_)});
    bookUnprotected_ = true;
  }
  if (p.sheet.is_object() && p.sheet.object()) {
    sheet_ = p.sheet;
    sheetPassword_ = p.sheet_password;
    unprotect_sheet(sheetPassword_);
    sheetUnprotected_ = true;
  }
  if (m.changeCalculation) {
    int32_t saved = runtime::to_long(get(application_, u"Calculation"));
    put(application_, u"Calculation", m.newCalculation);
    // Saved value and flag are stored only after the put has succeeded; if it raises, restore
    // leaves this mode alone.
    calcSaved_ = saved;
    calcChanged_ = true;
  }
  if (m.changeAlerts) {
    bool saved = runtime::to_boolean(get(application_, u"DisplayAlerts"));
    put(application_, u"DisplayAlerts", m.newAlerts);
    alertsSaved_ = saved;
    alertsChanged_ = true;
  }
  if (m.changeESC) {
    bool saved = runtime::to_long(get(application_, u"EnableCancelKey")) != 0;
    put(application_, u"EnableCancelKey", as_number(m.newESC));
    cancelKeySaved_ = saved;
    cancelKeyChanged_ = true;
  }
  if (m.changeScreenUpdating) {
    bool saved = runtime::to_boolean(get(application_, u"ScreenUpdating"));
    put(application_, u"ScreenUpdating", m.newScreenUpdating);
    screenSaved_ = saved;
    screenChanged_ = true;
  }
  if (m.changeEvents) {
    bool saved = runtime::to_boolean(get(application_, u"EnableEvents"));
    put(application_, u"EnableEvents", m.newEvents);
    eventsSaved_ = saved;
    eventsChanged_ = true;
  }
}

void EmmState::restore() noexcept {
  if (!armed_) return;
  if (sheetUnprotected_) {
    quietly([&] {
      call(sheet_, u"Protect", {},
           {named(u"Password", Variant(sheetPassword_)), named(u"DrawingObjects", true),
            named(u"Contents", true), named(u"Scenarios", true)});
    });
    sheetUnprotected_ = false;
  }
  if (bookUnprotected_) {
    quietly([&] {
      call(book_, u"Protect", {},
           {named(u"Password", Variant(bookPassword_)), named(u"Structure", true), named(u"Windows", false)});
    });
    bookUnprotected_ = false;
  }
  // The modes go back in the reverse of the order in which initialise changed them.
  if (eventsChanged_) {
    quietly([&] { put(application_, u"EnableEvents", eventsSaved_); });
    eventsChanged_ = false;
  }
  if (screenChanged_) {
    quietly([&] { put(application_, u"ScreenUpdating", screenSaved_); });
    screenChanged_ = false;
  }
  if (cancelKeyChanged_) {
    quietly([&] { put(application_, u"EnableCancelKey", as_number(cancelKeySaved_)); });
    cancelKeyChanged_ = false;
  }
  if (alertsChanged_) {
    quietly([&] { put(application_, u"DisplayAlerts", alertsSaved_); });
    alertsChanged_ = false;
  }
  if (calcChanged_) {
    quietly([&] { put(application_, u"Calculation", calcSaved_); });
    calcChanged_ = false;
  }
  wipe_secret(sheetPassword_);
  wipe_secret(bookPassword_);
  armed_ = false;
}

}  // namespace lorvane::hoststate
