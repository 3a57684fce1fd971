// Range address texts on a small workbook: never a crash, every outcome an area list or no reference.
#include <cstddef>
#include <cstdint>

#include "host/address_resolver.h"
#include "host/host_objects.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for later ones, with one workbook-level and one sheet-level
  // name to resolve.
  static Ref<host::Application> app = [] {
    Ref<host::Application> a = host::new_application();
    Variant book = call(get(Variant(a.get()), u"Workbooks"), u"Add");
    call(get(book, u"Names"), u"Add", {Variant(u"Data"), Variant(u"=Sheet1!$A$1:$B$3")});
    call(get(book, u"Names"), u"Add", {Variant(u"Sheet1!Local"), Variant(u"=Sheet1!$C$1")});
    return a;
  }();
  // Two bytes make one UTF-16 unit; an odd last byte is dropped.
  String text(reinterpret_cast<const char16_t*>(data), size / 2);
  host::WorkbookModel& book = *app->model()->workbooks[0];
  for (bool r1c1 : {false, true}) {
    auto r = host::resolve_address(book, book.sheets[0]->id, text, r1c1);
    // An empty result means no reference; otherwise each area must start at 1 or later and not be
    // inverted.
    if (r)
      for (const auto& a : r->areas)
        if (a.r1 < 1 || a.c1 < 1 || a.r1 > a.r2 || a.c1 > a.c2) __builtin_trap();
  }
  return 0;
}
