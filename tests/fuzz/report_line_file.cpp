// Arbitrary bytes as a line file: whatever the line reader accepts is restored into a report, which
// must either become a consistent, working report or refuse with an automation error.
#include <cstddef>
#include <cstdint>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "report/md_report.h"
#include "report/structure_check.h"
#include "server/install.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool installed = (server::install(), true);
  (void)installed;
  namespace co = frame::companion;
  Variant line(frame::create_companion(co::kLineClass).get());
  Array bytes = Array::vector(VarType::Byte, 0, int32_t(size) - 1);
  Variant* p = bytes.mutable_data();
  for (size_t i = 0; i < size; ++i) p[i] = Variant(uint8_t(data[i]));
  try {
    call(line, co::kLineFromBytes, {Variant(std::move(bytes))});
  } catch (const AutomationError&) {
    return 0;
  }
  Ref<report::md_report> r = make_object<report::md_report>();
  Variant target(static_cast<Object*>(r.get()));
  try {
    call(target, u"ikline_rst", {line});
  } catch (const AutomationError&) {
    if (r->IsActual()) __builtin_trap();  // a refused line never leaves a usable report behind
    return 0;
  }
  if (!report::check_axis_structure(r->data().x) || !report::check_axis_structure(r->data().y) ||
      !report::check_value_structure(r->data()))
    __builtin_trap();
  // A restored report works: every stored value is readable and a new one can be added.
  try {
    Variant pattern(Array::vector(VarType::Variant, 1, 1));
    pattern.array_mut().mutable_data()[0] = Variant(int32_t(0));
    Variant refs;
    r->Select_(pattern, report::mdr_skValueRefs, refs);
    if (refs.is_array())
      for (size_t i = 0; i < refs.array().size(); ++i) {
        Variant ref = refs.array().linear(i);
        r->GetValue(ref);
      }
    Variant cv(Array::vector(VarType::Variant, 1, 1));
    cv.array_mut().mutable_data()[0] = Variant(u"fuzz");
    r->SetValue(cv, Variant(1));
    r->DeleteValue(cv);
  } catch (const AutomationError&) {
  }
  return 0;
}
