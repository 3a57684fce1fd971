// Fuzzes the iterator's field-name resolution and searches over a small table of the in-memory host.
// Only automation errors may come out; a search ends on a data row whose searched field (the column the
// field name resolves to, which may lie outside the table) really matches, or at the end.
// Input: one flag byte (bit 0: wildcards), then "field\nvalue".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "tables/range_iterator.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Variant app(host_application().get());
  static Variant sheet = [] {
    Variant book = call(get(app, u"Workbooks"), u"Add");
    Variant sh = call(get(book, u"Worksheets"), u"Item", {1});
    const char16_t* texts[] = {u"alpha", u"Beta*", u"ga?ma", u"~delta", u"[x]", u"12", u""};
    // Three columns of the table and one beyond it, each holding the texts in another order.
    for (int32_t col = 1; col <= 4; ++col) {
      for (int32_t i = 0; i < 7; ++i)
        put(call(sh, u"Cells", {2 + i, col}), u"Value", Variant(String(texts[(i + 2 * (col - 1)) % 7])));
    }
    call(get(book, u"Names"), u"Add", {Variant(String(u"word")), Variant(String(u"=1"))});
    return sh;
  }();
  const bool wildcards = (data[0] & 1) != 0;
  String rest = utf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  size_t nl = rest.find(u'\n');
  String field = rest.substr(0, nl);
  Variant sought(nl == String::npos ? String() : rest.substr(nl + 1));

  Ref<tables::RangeIterator> it = make_object<tables::RangeIterator>();
  it->init(call(sheet, u"Range", {Variant(String(u"A1:C9"))}));
  try {
    it->find(sought, field, 0, 0, wildcards);
  } catch (const AutomationError&) {
    return 0;
  }
  const int32_t p = it->pos();
  if (p < it->pos0() || p > it->pos9() + 1) std::abort();
  if (p <= it->pos9() && wildcards) {
    // The search succeeded, so the field resolves (from the iterator's cache) to a column.
    const int32_t column = it->column_of_field(it->field_index(field));
    String cell = runtime::to_text(get(call(sheet, u"Cells", {p, column}), u"Value"));
    if (!runtime::like(cell, sought.string())) std::abort();
  }
  return 0;
}
