/*
 * Offers mode switching and unprotecting as methods that can be called directly or by name through
 * invoke. A call by name goes through a dispatch table, whose functions read the positional
 * arguments into a ModeRequest, a ProtectionRequest or both and hand them to the matching method.
 * The method returns an armed EmmState, and the host stays switched for as long as that object
 * lives. Since arguments are read by index, the parameter lists and the offsets used in invoke
 * must change together.
 */
#include "hoststate/emm_utils.h"

#include <vector>

#include "frame/providers.h"
#include "hoststate/mode_switch.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::hoststate {

namespace {

// Until the return, state is the only reference, so an exception from initialise releases the
// object and undoes the steps already done. A caller that drops the result at once undoes the
// switch at once.
ObjectRef arm(const Variant& appl, const ModeRequest& modes, const ProtectionRequest& protection) {
  Ref<EmmState> state = make_object<EmmState>();
  state->initialise(appl, modes, protection);
  return state;
}

Variant library_application() {
  return Variant(frame::host_application().get());
}

// ---- late-bound argument binding

const std::vector<Param> kModeParams = {
    {u"changeCalculation", true},
    {u"newCalculation", true},
    {u"changeAlerts", true},
    {u"newAlerts", true},
    {u"changeESC", true},
    {u"newESC", true},
    {u"changeScreenUpdating", true},
    {u"newScreenUpdating", true},
    {u"changeEvents", true},
    {u"newEvents", true},
};
// Each entry is optional, so a caller can unprotect only a book or only a sheet.
const std::vector<Param> kProtectionParams = {
    {u"BookRef", true}, {u"BookPw", true}, {u"SheetRef", true}, {u"SheetPw", true}};

bool flag(const CallFrame& f, size_t i, bool dflt) {
  return f.given(i) ? runtime::to_boolean(f.arg(i)) : dflt;
}

// The index first is where changeCalculation stands: 0 when the library's application is used, 1
// when appl comes before it. The ten arguments are five pairs, a change flag followed by the new
// value.
ModeRequest modes_from(const CallFrame& f, size_t first) {
  ModeRequest m;
  m.changeCalculation = flag(f, first + 0, false);
  // When omitted, the default in ModeRequest, xlCalculationManual, stays in place; the omitted
  // Boolean values become false.
  if (f.given(first + 1)) m.newCalculation = runtime::to_long(f.arg(first + 1));
  m.changeAlerts = flag(f, first + 2, false);
  m.newAlerts = flag(f, first + 3, false);
  m.changeESC = flag(f, first + 4, false);
  m.newESC = flag(f, first + 5, false);
  m.changeScreenUpdating = flag(f, first + 6, false);
  m.newScreenUpdating = flag(f, first + 7, false);
  m.changeEvents = flag(f, first + 8, false);
  m.newEvents = flag(f, first + 9, false);
  return m;
}

// An object argument: omitted means Nothing; anything but an object is a type mismatch.
Variant object_arg(const CallFrame& f, size_t i) {
  if (!f.given(i)) return Variant::nothing();
  const Variant& v = f.arg(i);
  // Arguments are read before the method is called, so this is raised before a state object exists
  // or the host has been changed.
  if (!v.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
  return v;
}

String text_arg(const CallFrame& f, size_t i) {
  // An omitted password becomes an empty string and is handed to the host in that form.
  return f.given(i) ? runtime::to_text(f.arg(i)) : String();
}

ProtectionRequest protection_from(const CallFrame& f, size_t first) {
  ProtectionRequest p;
  p.book = object_arg(f, first + 0);
  p.book_password = text_arg(f, first + 1);
  p.sheet = object_arg(f, first + 2);
  p.sheet_password = text_arg(f, first + 3);
  return p;
}

// The order of the parts fixes the argument positions that modes_from and protection_from are
// given.
std::vector<Param> concat(std::initializer_list<const std::vector<Param>*> parts) {
  std::vector<Param> out;
  for (auto* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

const std::vector<Param> kAppl = {{u"appl", false}};

// state is taken by value, so the object stays alive while the Variant is built from its raw
// pointer.
Variant result_of(ObjectRef state) {
  return Variant(state.get());
}

}  // namespace

ObjectRef EmmUtils::emm_utils_mode(const ModeRequest& modes) {
  return arm(library_application(), modes, {});
}

ObjectRef EmmUtils::emm_utils_mode_DLL(const Variant& appl, const ModeRequest& modes) {
  // switch_modes builds the state as arm does with an empty ProtectionRequest, so this method
  // differs from emm_utils_mode only in the application it works on.
  return switch_modes(appl, modes);
}

ObjectRef EmmUtils::emm_utils_unprotect(const ProtectionRequest& protection) {
  return arm(library_application(), {}, protection);
}

ObjectRef EmmUtils::emm_utils_unprotect_DLL(const Variant& appl, const ProtectionRequest& protection) {
  return arm(appl, {}, protection);
}

ObjectRef EmmUtils::emm_utils_all(const ModeRequest& modes, const ProtectionRequest& protection) {
  return arm(library_application(), modes, protection);
}

ObjectRef EmmUtils::emm_utils_all_DLL(const Variant& appl, const ModeRequest& modes,
                                      const ProtectionRequest& protection) {
  return arm(appl, modes, protection);
}

void EmmUtils::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // Built on the first call and then shared by all instances, which is possible because the
  // functions capture nothing and receive the instance as self.
  static const DispatchTable<EmmUtils> table = [] {
    DispatchTable<EmmUtils> t;
    t.method(u"emm_utils_mode", kModeParams, [](EmmUtils& self, CallFrame& f) {
      f.result() = result_of(self.emm_utils_mode(modes_from(f, 0)));
    });
    t.method(u"emm_utils_mode_DLL", concat({&kAppl, &kModeParams}), [](EmmUtils& self, CallFrame& f) {
      f.result() = result_of(self.emm_utils_mode_DLL(object_arg(f, 0), modes_from(f, 1)));
    });
    t.method(u"emm_utils_unprotect", kProtectionParams, [](EmmUtils& self, CallFrame& f) {
      f.result() = result_of(self.emm_utils_unprotect(protection_from(f, 0)));
    });
    t.method(u"emm_utils_unprotect_DLL", concat({&kAppl, &kProtectionParams}),
             [](EmmUtils& self, CallFrame& f) {
               f.result() = result_of(self.emm_utils_unprotect_DLL(object_arg(f, 0), protection_from(f, 1)));
             });
    // The modes fill indexes 0 to 9, so protection starts at 10. In the _DLL form appl takes index
    // 0 and moves these to 1 and 11.
    t.method(u"emm_utils_all", concat({&kModeParams, &kProtectionParams}), [](EmmUtils& self, CallFrame& f) {
      f.result() = result_of(self.emm_utils_all(modes_from(f, 0), protection_from(f, 10)));
    });
    t.method(u"emm_utils_all_DLL", concat({&kAppl, &kModeParams, &kProtectionParams}),
             [](EmmUtils& self, CallFrame& f) {
               f.result() = result_of(
                   self.emm_utils_all_DLL(object_arg(f, 0), modes_from(f, 1), protection_from(f, 11)));
             });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::hoststate
