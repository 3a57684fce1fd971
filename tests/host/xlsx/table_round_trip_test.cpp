// A table made by the table utilities, saved, opened again: its names and cells still make a table that
// RangeIterator walks and riuMultiFind searches.
#include <gtest/gtest.h>

#include "host/xlsx/xlsx_test_files.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"
#include "support/host_double_workbook.h"

namespace lorvane::host::testing {
namespace {

Variant text(StringView s) {
  return Variant(String(s));
}

TEST(TableRoundTripTest, CreatedTableIsFoundAgainAfterSaveAndOpen) {
  Variant utils(global_object(u"RangeIteratorUtils").get());
  Variant book = lorvane::testing::new_workbook();
  Variant sheet = lorvane::testing::worksheet(book);
  put(sheet, u"Name", text(u"Stock"));
  Variant decl = call(utils, u"riuNewColumn");
  call(call(decl, u"setx", {text(u"code")}), u"addx", {text(u"item")});
  Variant out, size(int32_t(3)), pre(int32_t(0)), post(int32_t(0));
  Variant anchor = lorvane::testing::range(sheet, u"B3");
  Variant code = call(utils, u"riuCreateTable",
                      {out, anchor, text(u"stock"), decl, 1, 0, size, false, false, false, false, pre, post});
  ASSERT_EQ(runtime::to_long(code), 1);
  const String table_address = runtime::to_text(get(get(out, u"refrn"), u"Address"));
  call(out, u"to_beg");
  for (int i = 1; !runtime::to_boolean(get(out, u"is_end")); ++i) {
    put(get(out, u"ref", {text(u"code")}), u"Value", Variant(double(i * 10)));
    put(get(out, u"ref", {text(u"item")}), u"Value", text(i == 2 ? u"pear" : u"other"));
    call(out, u"inc");
  }
  TempDir tmp(kOpenTestPrefix);
  const std::string path = tmp.file("table.xlsx");
  call(book, u"SaveAs", {Variant(utf16(path))});
  call(book, u"Close");

  Variant opened = call(get(lorvane::testing::application(), u"Workbooks"), u"Open", {Variant(utf16(path))});
  Variant table = get(call(get(opened, u"Names"), u"Item", {text(u"stock")}), u"RefersToRange");
  EXPECT_EQ(runtime::to_text(get(table, u"Address")), table_address);
  Variant it(create_object(u"lorvane_1_1.RangeIterator").get());
  call(it, u"init", {table});
  std::vector<double> codes;
  for (call(it, u"to_beg"); !runtime::to_boolean(get(it, u"is_end")); call(it, u"inc"))
    codes.push_back(runtime::to_double(get(it, u"val", {text(u"code")})));
  EXPECT_EQ(codes, (std::vector<double>{10, 20, 30}));
  Variant key = call(utils, u"riuNewKey");
  call(key, u"setx", {text(u"item"), text(u"pear")});
  call(utils, u"riuMultiFind", {key, it});
  EXPECT_EQ(runtime::to_double(get(it, u"val", {text(u"code")})), 20);
  call(opened, u"Close");
}

}  // namespace
}  // namespace lorvane::host::testing
