#include "crosstab/table_output.h"
#include "crosstab/workbook_info.h"
#include "crosstab/workbook_io.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "tables/range_iterator.h"

namespace lorvane::crosstab::testing {
namespace {

TEST(WorkbookName, ColumnNamesBecomeNamesTheHostAccepts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"amount", "amount"}, {"unit price", "unit_price"},
      {"2026", "_2026"},    {"A1", "_A1"},
      {"R1C1", "_R1C1"},    {"c", "_c"},
      {"rc7", "_rc7"},      {"Цена", "Цена"},
      {"a.b-c", "a.b_c"},   {"", "_"},
      {"abcd1", "abcd1"},
  };
  for (const auto& [column, name] : cases) EXPECT_EQ(workbook_name_of(column), name) << column;
}

TEST(WriteTable, TheIteratorReadsTheTableBackByItsNames) {
  auto src = CsvSource::from_text("region,unit price,note\nNorth,1.5,a\nSouth,2,\"12\"\n", "t.csv");
  TableOptions o;
  o.name = "sales";
  o.title = "Sales";
  o.sheet_name = "Data";
  int64_t rows = 0;
  Variant book = write_table(*src, o, {}, &rows);
  EXPECT_EQ(rows, 2);
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  EXPECT_EQ(utf8(get(sheet, u"Name").string()), "Data");

  Ref<tables::RangeIterator> it = make_object<tables::RangeIterator>();
  it->init(get(sheet, u"Range", {byval(Variant(u"sales"))}));
  EXPECT_EQ(it->pos9() - it->pos0() + 1, 2);
  it->to_beg();
  EXPECT_EQ(utf8(runtime::to_text(it->val(u"region"))), "North");
  EXPECT_EQ(runtime::to_double(it->val(u"unit_price")), 1.5);
  it->inc();
  EXPECT_EQ(utf8(runtime::to_text(it->val(u"region"))), "South");
  EXPECT_EQ(runtime::to_double(it->val(u"note")), 12);

  WorkbookInfo info = describe_workbook(book);
  ASSERT_EQ(info.sheets.size(), 1u);
  EXPECT_EQ(info.sheets[0].name, "Data");
  EXPECT_FALSE(info.sheets[0].used_range.empty());
  ASSERT_EQ(info.tables.size(), 1u);
  EXPECT_EQ(info.tables[0].name, "sales");
  EXPECT_EQ(info.tables[0].columns, (std::vector<std::string>{"region", "unit_price", "note"}));
  EXPECT_NE(info.tables[0].range.find("$A$"), std::string::npos) << info.tables[0].range;
  const std::string text = format_workbook_info("t.xlsx", info);
  EXPECT_NE(text.find("columns: region unit_price note"), std::string::npos) << text;
  close_workbook(book);
}

TEST(WriteTable, ColumnsGivingTheSameNameAreRefused) {
  auto src = CsvSource::from_text("a b,a_b\n1,2\n", "t.csv");
  EXPECT_EQ(error_text([&] { write_table(*src, TableOptions{}); }),
            "columns \"a_b\" and another give the same name \"a_b\"");
}

TEST(DescribeWorkbook, AnEmptyBookHasNoTables) {
  Variant book = new_workbook();
  WorkbookInfo info = describe_workbook(book);
  ASSERT_FALSE(info.sheets.empty());
  EXPECT_EQ(info.sheets[0].used_range, "");
  EXPECT_TRUE(info.tables.empty());
  EXPECT_NE(format_workbook_info("b.xlsx", info).find("tables: none"), std::string::npos);
  close_workbook(book);
}

}  // namespace
}  // namespace lorvane::crosstab::testing
