// Formula texts through the lexer, parser, writer and evaluator, in A1 and R1C1: a parsed formula
// writes back to text that parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/formula/writer.h"
#include "host/formula/parser.h"
#include "host/host_objects.h"
#include "host/sheet_engine.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ref<host::Application> app = [] {
    Ref<host::Application> a = host::new_application();
    Variant book = call(get(Variant(a.get()), u"Workbooks"), u"Add");
    Variant sheet = get(book, u"Worksheets", {1});
    put(get(sheet, u"Range", {Variant(u"A1")}), u"Value", Variant(2));
    put(get(sheet, u"Range", {Variant(u"B2")}), u"Formula", Variant(u"=A1*3"));
    call(get(book, u"Names"), u"Add", {Variant(u"N"), Variant(u"=Sheet1!$A$1+1")});
    return a;
  }();
  if (size < 1) return 0;
  const bool r1c1 = data[0] & 1;
  String text((size - 1) / 2, u'\0');
  std::memcpy(text.data(), data + 1, text.size() * 2);  // the bytes after the flags are not aligned
  host::WorkbookModel& book = *app->model()->workbooks[0];
  try {
    host::NodePtr tree = host::parse_formula(text, host::parse_options(book, r1c1, 3, 3, (data[0] & 2) != 0));
    String once = host::format_formula(*tree, host::format_options(book, r1c1, 3, 3));
    host::NodePtr again =
        host::parse_formula(once, host::parse_options(book, r1c1, 3, 3, (data[0] & 2) != 0));
    if (host::format_formula(*again, host::format_options(book, r1c1, 3, 3)) != once) __builtin_trap();
    host::evaluate_tree(book, book.sheets[0]->id, *tree);
  } catch (const host::FormulaSyntaxError&) {
  }
  return 0;
}
