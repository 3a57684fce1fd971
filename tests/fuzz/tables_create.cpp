// Fuzzes riuCreateTable's name handling: table, heading and column names from the input, on a fresh sheet of
// the in-memory host. Results are 1, 0 or -1, or the host's own errors; a refusal (0 or -1) leaves the sheet
// and the workbook's names exactly as they were.
// Input: one byte for the location and flags, then "table\nheading\ncolumn\ncolumn...".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "tables/range_iterator_utils.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Variant app(host_application().get());
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  put(call(sheet, u"Range", {Variant(String(u"B3"))}), u"Value", Variant(String(u"sentinel")));
  call(get(book, u"Names"), u"Add", {Variant(String(u"taken")), Variant(String(u"=Sheet1!$B$3"))});

  tables::CreateTableRequest q;
  q.location = data[0] % 4;
  q.local_table_name = (data[0] & 4) != 0;
  q.local_col_names = (data[0] & 8) != 0;
  q.edit_col_names = (data[0] & 16) != 0;
  q.default_size = (data[0] >> 5) % 4;
  q.anchor = call(sheet, u"Range", {Variant(String(u"B2"))});
  String rest = utf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  Ref<tables::riuColumn> decl = make_object<tables::riuColumn>();
  int part = 0;
  size_t start = 0;
  while (start <= rest.size() && part < 12) {
    size_t nl = rest.find(u'\n', start);
    String piece = rest.substr(start, nl == String::npos ? String::npos : nl - start);
    if (part == 0) {
      q.table_name = piece;
    } else if (part == 1) {
      q.heading_name = piece;
    } else if (part == 2) {
      decl->setx(Variant(piece));
    } else {
      decl->addx(Variant(piece));
    }
    ++part;
    if (nl == String::npos) break;
    start = nl + 1;
  }
  q.col_decl = Variant(static_cast<Object*>(decl.get()));
  const int32_t names_before = runtime::to_long(get(get(book, u"Names"), u"Count"));
  Variant ret;
  try {
    const int32_t code = tables::RangeIteratorUtils::riuCreateTable(ret, q);
    if (code != 1 && code != 0 && code != -1) std::abort();
    if (!ret.is_object() || runtime::type_name(ret) != u"RangeIterator") std::abort();
    if (code != 1) {
      if (runtime::to_long(get(get(book, u"Names"), u"Count")) != names_before) std::abort();
      Variant v = get(call(sheet, u"Range", {Variant(String(u"B3"))}), u"Value");
      if (!v.is_string() || v.string() != u"sentinel") std::abort();
    }
  } catch (const AutomationError&) {
    // Names the host refuses reach the caller as its errors; what was done before stays done.
  }
  call(book, u"Close", {false});
  return 0;
}
