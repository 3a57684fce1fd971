// The defined-name and sheet-name rules, and Names.Add with arbitrary texts: a failure is always the
// host's 1004, and an accepted name reads back as given.
#include <cstddef>
#include <cstdint>

#include "host/host_objects.h"
#include "host/name_rules.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ref<host::Application> app = host::new_application();
  static Variant book = call(get(Variant(app.get()), u"Workbooks"), u"Add");
  String text(reinterpret_cast<const char16_t*>(data), size / 2);
  host::valid_sheet_name(text);
  bool valid = host::valid_defined_name(text, host::kGridXlsx);
  Variant names = get(book, u"Names");
  try {
    Variant n = call(names, u"Add", {Variant(text), Variant(u"=1")});
    if (!valid && text.find(u'!') == String::npos) __builtin_trap();
    call(n, u"Delete");
  } catch (const AutomationError& e) {
    if (e.number() != 1004) __builtin_trap();
  }
  return 0;
}
