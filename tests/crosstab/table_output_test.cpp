#include <filesystem>
#include <fstream>
#include <tuple>

#include "crosstab/table_output.h"
#include "crosstab/workbook_info.h"
#include "crosstab/workbook_io.h"
#include "crosstab/workbook_rows.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "tables/range_iterator.h"

namespace lorvane::crosstab::testing {
namespace {

TEST(WorkbookName, ColumnNamesBecomeNamesTheHostAccepts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"amount", "amount"},
      {"unit price", "unit_price"},
      {"2026", "_2026"},
      {"A1", "_A1"},
      {"R1C1", "_R1C1"},
      {"c", "_c"},
      {"rc7", "_rc7"},
      {"Цена", "Цена"},
      {"a.b-c", "a.b_c"},
      {"", "_"},
      {"abcd1", "abcd1"},
      {"TRUE", "_TRUE"},
      {"false", "_false"},
      {"TRUEX", "TRUEX"},
      {"_xlnm.Print_Area", "__xlnm.Print_Area"},
      {"_XLNM._FilterDatabase", "__XLNM._FilterDatabase"},
      {"_xlnmX", "_xlnmX"},
      {std::string(300, 'a'), std::string(255, 'a')},
      {"1" + std::string(300, 'a'), "_1" + std::string(253, 'a')},
      // A character beyond U+FFFF takes two of the 255 units and is never cut in half.
      {std::string(254, 'a') + "\xF0\x9F\x98\x80", std::string(254, 'a')},
      {std::string(253, 'a') + "\xF0\x9F\x98\x80"
                               "b",
       std::string(253, 'a') + "\xF0\x9F\x98\x80"},
  };
  for (const auto& [column, name] : cases) EXPECT_EQ(workbook_name_of(column), name) << column;
}

TEST(WriteTable, ColumnNamesNeverBecomeLogicalsOrBuiltInNames) {
  const std::string long_name(300, 'x');
  auto src = CsvSource::from_text(
      "TRUE,false,_xlnm.Print_Area,_xlnm._FilterDatabase," + long_name + "\n1,2,3,4,5\n", "t.csv");
  Variant book = write_table(*src, TableOptions{}, {});
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  Ref<tables::RangeIterator> it = make_object<tables::RangeIterator>();
  it->init(get(sheet, u"Range", {byval(Variant(u"table1"))}));
  it->to_beg();
  const std::vector<std::pair<std::u16string, double>> columns = {{u"_TRUE", 1},
                                                                  {u"_false", 2},
                                                                  {u"__xlnm.Print_Area", 3},
                                                                  {u"__xlnm._FilterDatabase", 4},
                                                                  {utf16(std::string(255, 'x')), 5}};
  for (const auto& [name, value] : columns) EXPECT_EQ(runtime::to_double(it->val(name)), value) << utf8(name);
  // No built-in name was defined: the workbook has the table's name and one per column.
  WorkbookInfo info = describe_workbook(book);
  ASSERT_EQ(info.tables.size(), 1u);
  EXPECT_EQ(info.tables[0].columns.size(), 5u);
  for (const std::string& c : info.tables[0].columns) EXPECT_NE(c.rfind("_xlnm.", 0), 0u) << c;
  close_workbook(book);
}

TEST(WriteTable, ATableAsWideAsTheSheet) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // 16,384 column names cost the host's name lookups about 40 s under the sanitizers; the plain build
  // runs this in about a second.
  GTEST_SKIP() << "too slow under the sanitizers";
#endif
#endif
  std::string csv;
  for (int i = 1; i <= 16384; ++i) csv += (i > 1 ? ",n_" : "n_") + std::to_string(i);
  csv += "\n";
  for (int i = 1; i <= 16384; ++i) csv += (i > 1 ? "," : "") + std::to_string(i);
  auto src = CsvSource::from_text(csv + "\n", "wide.csv");
  Variant book = write_table(*src, TableOptions{}, {});
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  Ref<tables::RangeIterator> it = make_object<tables::RangeIterator>();
  it->init(get(sheet, u"Range", {byval(Variant(u"table1"))}));
  EXPECT_EQ(runtime::to_long(get(get(it->refrn(), u"Columns"), u"Count")), 16384);
  it->to_beg();
  EXPECT_EQ(runtime::to_double(it->val(u"n_16384")), 16384);
  EXPECT_EQ(runtime::to_double(it->val(u"n_1")), 1);
  close_workbook(book);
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
  // The iterator is handed the range by the table's name, so this also proves that write_table
  // defined "sales" in the book.
  it->init(get(sheet, u"Range", {byval(Variant(u"sales"))}));
  // Both positions are inclusive: two data rows lie one apart, hence the added 1.
  EXPECT_EQ(it->pos9() - it->pos0() + 1, 2);
  it->to_beg();
  EXPECT_EQ(utf8(runtime::to_text(it->val(u"region"))), "North");
  // The heading was "unit price", but the column is found under its converted name.
  EXPECT_EQ(runtime::to_double(it->val(u"unit_price")), 1.5);
  it->inc();
  EXPECT_EQ(utf8(runtime::to_text(it->val(u"region"))), "South");
  EXPECT_EQ(runtime::to_double(it->val(u"note")), 12);

  // Data rows carry a grid: the bottom edge (xlEdgeBottom 9) of a data cell is drawn.
  Variant first_data =
      call(get(it->refrn(), u"Offset", {byval(Variant(int32_t{1})), byval(Variant(int32_t{0}))}), u"Resize",
           {byval(Variant(int32_t{1})), byval(Variant(int32_t{1}))});
  Variant edge = get(get(first_data, u"Borders"), u"Item", {byval(Variant(int32_t{9}))});
  // -4142 is xlLineStyleNone, the value an undrawn edge would give.
  EXPECT_NE(runtime::to_long(get(edge, u"LineStyle")), -4142);

  WorkbookInfo info = describe_workbook(book);
  ASSERT_EQ(info.sheets.size(), 1u);
  EXPECT_EQ(info.sheets[0].name, "Data");
  EXPECT_FALSE(info.sheets[0].used_range.empty());
  ASSERT_EQ(info.tables.size(), 1u);
  EXPECT_EQ(info.tables[0].name, "sales");
  EXPECT_EQ(info.tables[0].columns, (std::vector<std::string>{"region", "unit_price", "note"}));
  // The dollar signs show that the address is absolute, so the name does not shift with the active
  // cell.
  EXPECT_NE(info.tables[0].range.find("$A$"), std::string::npos) << info.tables[0].range;
  const std::string text = format_workbook_info("t.xlsx", info);
  EXPECT_NE(text.find("columns: region unit_price note"), std::string::npos) << text;
  close_workbook(book);
}

TEST(WriteTable, ColumnsGivingTheSameNameAreRefused) {
  // "a b" is converted to a_b, which the second column already has. Were both accepted, a lookup
  // by name could not tell them apart.
  auto src = CsvSource::from_text("a b,a_b\n1,2\n", "t.csv");
  EXPECT_EQ(error_text([&] { write_table(*src, TableOptions{}); }),
            "columns \"a_b\" and another give the same name \"a_b\"");
}

TEST(WriteTable, InputNoSheetOrCellHoldsIsRefusedNamingItsPlace) {
  std::string wide;
  for (int i = 0; i <= 16384; ++i) wide += (i ? ",c" : "c") + std::to_string(i);
  TableOptions sales;
  sales.name = "Sales";
  const std::vector<std::tuple<std::string, TableOptions, std::string>> cases = {
      {"v,V\n1,2\n",
       {},
       "columns \"V\" and another give the same name \"V\" (names do not tell upper from lower case)"},
      {"\xD1\x81\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0,\xD0\xA1\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0\n1,2\n",
       {},
       "columns \"\xD0\xA1\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0\" and another give the same name "
       "\"\xD0\xA1\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0\" (names do not tell upper from lower case)"},
      {"sales,b\n1,2\n", sales, "column \"sales\" has the table's name \"sales\""},
      {"a,b\n1,2,\n1,2,3\n",
       {},
       "t.csv:3: 3 fields, more than the 2 columns (a comma that is not inside quotes?)"},
      {"a,b\n1,\xFF\n", {}, "t.csv:2: column \"b\": \"\\xFF\" is not UTF-8 text (save the file as UTF-8)"},
      {"a,b\xE9\n1,2\n", {}, "t.csv:1: column name \"b\\xE9\" is not UTF-8 text (save the file as UTF-8)"},
      {wide + "\n", {}, "t.csv:1: 16385 columns; a sheet holds at most 16,384"},
      {"", {}, "t.csv: the input is empty"},
  };
  for (const auto& c : cases) {
    auto src = CsvSource::from_text(std::get<0>(c), "t.csv");
    const TableOptions& options = std::get<1>(c);
    EXPECT_EQ(error_text([&] { close_workbook(write_table(*src, options)); }), std::get<2>(c));
  }
}

TEST(WriteTable, NumbersReadAsTheCrossTableReadsThem) {
  auto src = CsvSource::from_text("a,b,c\n+5,\t7\t,x\n-0,1e400,\n", "t.csv");
  TableOptions o;
  o.name = "t";
  Variant book = write_table(*src, o);
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  Ref<tables::RangeIterator> it = make_object<tables::RangeIterator>();
  it->init(get(sheet, u"Range", {byval(Variant(u"t"))}));
  it->to_beg();
  // A leading "+" would be lost in the number: the field stays the text it is.
  EXPECT_TRUE(it->val(u"a").is_string());
  EXPECT_EQ(utf8(it->val(u"a").string()), "+5");
  EXPECT_TRUE(it->val(u"b").is(VarType::Double));
  EXPECT_EQ(runtime::to_double(it->val(u"b")), 7);
  it->inc();
  EXPECT_EQ(utf8(runtime::to_text(it->val(u"b"))), "1e400");  // beyond a number: kept as text
  close_workbook(book);
}

TEST(DescribeWorkbook, AnEmptyBookHasNoTables) {
  Variant book = new_workbook();
  WorkbookInfo info = describe_workbook(book);
  ASSERT_FALSE(info.sheets.empty());
  // A sheet without content is described by an empty string, not by the address of a single cell.
  EXPECT_EQ(info.sheets[0].used_range, "");
  EXPECT_TRUE(info.tables.empty());
  EXPECT_NE(format_workbook_info("b.xlsx", info).find("tables: none"), std::string::npos);
  close_workbook(book);
}

}  // namespace
}  // namespace lorvane::crosstab::testing

namespace lorvane::crosstab::testing {
namespace {

// A workbook file with one sheet "Data" holding `rows` from A1, saved by the host.
std::string saved_book(const ScratchDir& dir, const std::vector<std::vector<Variant>>& rows) {
  Variant book = new_workbook();
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  put(sheet, u"Name", Variant(u"Data"));
  // The array is 1-based in both dimensions, which is why the loop below adds 1 to its indexes.
  // The width comes from the first row, so `rows` must not be empty and no later row may be longer
  // than the first.
  Array block = Array::matrix(VarType::Variant, 1, int32_t(rows.size()), 1, int32_t(rows[0].size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) block.put({int32_t(r + 1), int32_t(c + 1)}, rows[r][c]);
  Variant target = call(get(sheet, u"Range", {byval(Variant(u"A1"))}), u"Resize",
                        {byval(Variant(int32_t(rows.size()))), byval(Variant(int32_t(rows[0].size())))});
  // The whole block is written in one assignment, so the target must have the same shape as the
  // array. The block is moved from and not used again.
  put(target, u"Value", Variant(std::move(block)));
  const std::string path = dir.file("book.xlsx");
  save_workbook_atomically(book, path);
  close_workbook(book);
  return path;
}

TEST(WorkbookRows, ASheetOfAWorkbookFileIsASourceOfRows) {
  ScratchDir dir;
  const std::string path = saved_book(dir, {{Variant(u"k"), Variant(u"m"), Variant(u"v")},
                                            {Variant(u"a"), Variant(u"x"), Variant(1.5)},
                                            {Variant(u"a"), Variant(u"x"), Variant(2.0)},
                                            {Variant(u"b"), Variant(u"y"), Variant(u"ten")}});
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.value = "v";
  {
    WorkbookRows rows(path + ":Data");
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"k", "m", "v"}));
    // The default way of combining needs numbers, so the text "ten" is refused. With the headings
    // in row 1, the third data row is row 4 of the sheet, the number in the message.
    try {
      load_report(rows, o);
      ADD_FAILURE() << "no error";
    } catch (const CrosstabError& e) {
      // The place is the sheet's row.
      EXPECT_EQ(utf8(e.description()), path + ":Data:4: column \"v\": \"ten\" is not a number");
    }
  }
  // Replace keeps the last value of a cell without calculating: a/x holds 1.5 and then 2.0 and
  // ends as 2.0, and "ten" is now accepted as it is.
  o.combine = Combine::Replace;
  WorkbookRows rows(path);  // the first sheet
  auto r = load_report(rows, o);
  EXPECT_EQ(runtime::to_double(value_at(*r, {u"a", u"x"})), 2.0);
  EXPECT_EQ(utf8(value_at(*r, {u"b", u"y"}).string()), "ten");
  // Both errors come from the constructor, before any row is asked for.
  EXPECT_EQ(error_text([&] { WorkbookRows missing(path + ":Other"); }),
            path + ": no sheet \"Other\" (the sheets are \"Data\")");
  EXPECT_EQ(error_text([&] { WorkbookRows missing(dir.file("none.xlsx")); }),
            dir.file("none.xlsx") + ": no such file");
}

TEST(WorkbookRows, BlankRowsOfASheetAreSkippedAsBlankLinesAre) {
  ScratchDir dir;
  const std::string path = saved_book(dir, {{Variant(u"k"), Variant(u"m"), Variant(u"v")},
                                            {Variant(u"a"), Variant(u"x"), Variant(1.0)},
                                            {Variant(), Variant(), Variant()},
                                            {Variant(u"a"), Variant(u"x"), Variant(2.0)}});
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.count = true;
  o.subtotals = Subtotals::Both;  // an empty coordinate would be refused
  WorkbookRows rows(path);
  int64_t count = 0;
  auto r = load_report(rows, o, {}, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(runtime::to_double(value_at(*r, {u"a", u"x"})), 2.0);
}

TEST(WorkbookRows, AUsedRangeStretchedFarBeyondTheDataIsRefused) {
  ScratchDir dir;
  Variant book = new_workbook();
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  put(sheet, u"Name", Variant(u"Data"));
  put(get(sheet, u"Range", {byval(Variant(u"A1"))}), u"Value", Variant(u"k"));
  put(get(sheet, u"Range", {byval(Variant(u"XFD1048576"))}), u"Value", Variant(1.0));
  const std::string path = dir.file("far.xlsx");
  save_workbook_atomically(book, path);
  close_workbook(book);
  const std::string text = error_text([&] { WorkbookRows rows(path); });
  EXPECT_EQ(text.rfind(path + ":Data: the used range ", 0), 0u) << text;
  const std::string tail =
      " holds 17179869184 cells, more than the 50000000 read at most (a stray value or format far beyond the "
      "data?)";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(OpenWorkbook, WhatIsNoWorkbookSaysWhatItIs) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("folder.xlsx"));
  std::ofstream(dir.file("rows.csv")) << "a,b\n1,2\n";
  // The start of an encrypted workbook: a compound file.
  std::ofstream(dir.file("locked.xlsx"), std::ios::binary)
      << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(504, '\0');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"folder.xlsx", ": is a folder, not a workbook"},
      {"rows.csv", ": not a workbook (.xlsx or .xlsm)"},
      {"locked.xlsx",
       ": cannot open as a workbook: it is password-protected (encrypted) or in the old .xls format; save it "
       "as "
       "an .xlsx workbook without a password"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.first);
    EXPECT_EQ(error_text([&] { close_workbook(open_workbook(path)); }), path + c.second);
  }
}

TEST(DescribeWorkbook, ATableSavedAndOpenedAgainIsFoundByItsNames) {
  ScratchDir dir;
  auto src = CsvSource::from_text("region,amount\nNorth,1\nSouth,2\n", "t.csv");
  TableOptions o;
  o.name = "sales";
  Variant book = write_table(*src, o);
  const std::string path = dir.file("table.xlsx");
  save_workbook_atomically(book, path);
  close_workbook(book);
  // The first book is closed by now, so the names found from here on can only have come from the
  // saved file.
  Variant opened = open_workbook(path);
  WorkbookInfo info = describe_workbook(opened);
  close_workbook(opened);
  ASSERT_EQ(info.tables.size(), 1u);
  EXPECT_EQ(info.tables[0].name, "sales");
  EXPECT_EQ(info.tables[0].columns, (std::vector<std::string>{"region", "amount"}));
  EXPECT_EQ(info.sheets[0].used_range.substr(0, 4), "$A$1");
}

}  // namespace
}  // namespace lorvane::crosstab::testing
