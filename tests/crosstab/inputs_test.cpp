#include <zlib.h>

#include <fstream>

#include "crosstab/input_files.h"
#include "crosstab/multi_source.h"
#include "crosstab/table_output.h"
#include "crosstab/workbook_io.h"
#include "crosstab/workbook_rows.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::crosstab::testing {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void write_gzip(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, text.data(), unsigned(text.size()));
  gzclose(f);
}

std::vector<std::string> paths_of(const std::vector<InputFile>& files, const ScratchDir& dir) {
  std::vector<std::string> out;
  for (const InputFile& f : files) {
    std::string p = fs::path(f.path).lexically_relative(dir.path).string();
    for (const auto& [k, v] : f.keys) p += " " + k + "=" + v;
    out.push_back(p);
  }
  return out;
}

TEST(InputFiles, PatternsAndFoldersOfPartFiles) {
  ScratchDir dir;
  const std::string rows = "region,amount\nNorth,1\n";
  for (const char* f : {"logs/b.csv", "logs/a.csv", "logs/c.txt", "parts/month=2001-02/part-0.csv",
                        "parts/month=2001-01/part-1.csv.gz", "parts/month=2001-01/part-0.csv",
                        "parts/_SUCCESS", "parts/.part-0.csv.crc", "parts/_temporary/part-9.csv",
                        "hive/city=New%20York/part-0.csv", "hive/city=__HIVE_DEFAULT_PARTITION__/part-0.csv"})
    write_file(dir.path / f, rows);
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"logs/*.csv"}, {"logs/a.csv", "logs/b.csv"}},
      {{"logs/b.csv", "logs/[a]*"}, {"logs/b.csv", "logs/a.csv"}},
      {{"parts"},
       {"parts/month=2001-01/part-0.csv month=2001-01", "parts/month=2001-01/part-1.csv.gz month=2001-01",
        "parts/month=2001-02/part-0.csv month=2001-02"}},
      {{"hive"},
       {"hive/city=New%20York/part-0.csv city=New York",
        "hive/city=__HIVE_DEFAULT_PARTITION__/part-0.csv city="}},
  };
  for (const auto& [inputs, expected] : cases) {
    std::vector<std::string> full;
    for (const std::string& in : inputs) full.push_back((dir.path / in).string());
    EXPECT_EQ(paths_of(expand_inputs(full), dir), expected) << inputs[0];
  }
  // "-" and a name that does not exist stay for the reader to report.
  EXPECT_EQ(expand_inputs({"-", "none.csv"}).size(), 2u);

  write_file(dir.path / "mixed/month=1/part-0.csv", rows);
  write_file(dir.path / "mixed/part-1.csv", rows);
  write_file(dir.path / "empty/notes.txt", rows);
  const std::vector<std::pair<std::string, std::string>> errors = {
      {"logs/*.tsv", "logs/*.tsv: no file matches the pattern"},
      {"empty", "empty: a folder without data files (.csv, .tsv, .tab, or those .gz)"},
      {"mixed", "mixed/part-1.csv: its key folders differ from those of " + (dir.path / "mixed").string() +
                    "/month=1/part-0.csv (every part file of a folder needs the same key=value folders)"},
  };
  for (const auto& [input, message] : errors) {
    const std::string path = (dir.path / input).string();
    const std::string got = error_text([&] { expand_inputs({path}); });
    EXPECT_EQ(got, (dir.path / message).string()) << input;
  }
}

TEST(InputFiles, PartitionValuesAreDecoded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2001-01", "2001-01"}, {"a%2Fb", "a/b"}, {"a%3db", "a=b"},
      {"100%", "100%"},       {"%zz", "%zz"},   {"__HIVE_DEFAULT_PARTITION__", ""}};
  for (const auto& [text, value] : cases) EXPECT_EQ(decode_partition_value(text), value) << text;
}

std::unique_ptr<RowSource> open_csv(const InputFile& f) {
  return std::make_unique<CsvSource>(f.path);
}

TEST(MultiSource, FilesOneAfterAnotherWithTheirKeyColumns) {
  ScratchDir dir;
  write_file(dir.path / "s/month=01/part-0.csv", "region,amount\nNorth,1\nSouth,2\n");
  write_gzip(dir.path / "s/month=02/part-0.csv.gz", "region,amount\r\nEast,3\r\n");
  write_file(dir.path / "s/month=02/part-1.csv", "");  // a partition part without rows
  MultiSource m(expand_inputs({dir.file("s")}), open_csv);
  EXPECT_EQ(m.columns(), (std::vector<std::string>{"region", "amount", "month"}));
  EXPECT_EQ(read_all(m), (std::vector<std::vector<std::string>>{
                             {"North", "1", "01"}, {"South", "2", "01"}, {"East", "3", "02"}}));

  // The cross-table of the folder: the key column is a column like any other.
  CrosstabOptions o;
  o.x = {"region"};
  o.y = {"month"};
  o.value = "amount";
  MultiSource again(expand_inputs({dir.file("s")}), open_csv);
  Ref<report::md_report> r = load_report(again, o);
  EXPECT_EQ(runtime::to_double(value_at(*r, {u"East", u"02"})), 3);
}

TEST(MultiSource, AHeaderThatDiffersNamesBothFiles) {
  ScratchDir dir;
  write_file(dir.path / "a.csv", "region,month,amount\nN,J,1\n");
  write_file(dir.path / "b.csv", "region,mnth,amount\nN,J,1\n");
  write_file(dir.path / "c.csv", "region,month\nN,J\n");
  write_file(dir.path / "k/month=1/part-0.csv", "region,month\nN,J\n");
  write_file(dir.path / "x/month=1/part-0.csv", "region\nN,J\n");
  const std::string a = dir.file("a.csv");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{a, dir.file("b.csv")},
       dir.file("b.csv") + ": its header differs from that of " + a + ": column 2 is \"mnth\" where " + a +
           " has \"month\" (the files read "
           "together need the same columns)"},
      {{a, dir.file("c.csv")},
       dir.file("c.csv") + ": its header differs from that of " + a + ": 2 columns where " + a +
           " has 3 (the files read together need the same columns)"},
      {{dir.file("k")},
       dir.file("k/month=1/part-0.csv") + ": the key folder \"month=1\" names a column the file has already"},
      {{dir.file("x")},
       dir.file("x/month=1/part-0.csv") + ":2: 2 fields, more than the 1 columns (a comma that "
                                          "is not inside quotes?)"},
  };
  for (const auto& [inputs, message] : cases) {
    MultiSource m(expand_inputs(inputs), open_csv);
    EXPECT_EQ(error_text([&] { read_all(m); }), message);
  }
}

TEST(GzipInput, CompressedFilesReadAsPlainOnes) {
  ScratchDir dir;
  const std::string text = "\xEF\xBB\xBFk\tv\n\"a\nb\"\t1\nc\t2\n";
  write_gzip(dir.path / "t.tsv.gz", text);
  write_gzip(dir.path / "named.tsv", text);  // found from its first bytes
  for (const char* name : {"t.tsv.gz", "named.tsv"}) {
    SCOPED_TRACE(name);
    CsvSource s(dir.file(name));
    EXPECT_EQ(s.columns(), (std::vector<std::string>{"k", "v"}));
    EXPECT_TRUE(s.can_read_ahead());
    s.parse_ahead();
    EXPECT_EQ(read_all(s), (std::vector<std::vector<std::string>>{{"a\nb", "1"}, {"c", "2"}}));
  }
  // A big file goes through the parser in chunks as a plain one does.
  std::string big = "k,v\n";
  for (int i = 0; i < 200000; ++i) big += "k" + std::to_string(i % 97) + "," + std::to_string(i) + "\n";
  write_gzip(dir.path / "big.csv.gz", big);
  CsvSource b(dir.file("big.csv.gz"));
  b.parse_ahead();
  EXPECT_EQ(read_all(b).size(), 200000u);

  // A damaged file is an error naming it, never fewer rows.
  std::ifstream in(dir.file("big.csv.gz"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  write_file(dir.path / "cut.csv.gz", bytes.substr(0, bytes.size() / 2));
  std::string flipped = bytes;
  flipped[flipped.size() / 2] ^= 0x55;
  write_file(dir.path / "flipped.csv.gz", flipped);
  for (const char* name : {"cut.csv.gz", "flipped.csv.gz"}) {
    CsvSource s(dir.file(name));
    const std::string message = error_text([&] { read_all(s); });
    EXPECT_EQ(message.rfind(dir.file(name) + ": cannot decompress: ", 0), 0u) << message;
  }
}

TEST(TableOutput, FieldsWhoseNumberWouldShowOtherwiseStayTexts) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"00501", true},
      {"0", false},
      {"0.5", false},
      {"-007", true},
      {"+1", true},
      {" +1", true},
      {"-1", false},
      {"12", false},
      {"1e5", false},
      {"123456789012345", false},
      {"1234567890123456", true},
      {"4111111111111111", true},
      {"0.1234567890123456", true},
      {"1.50", false},
      {"000", true},
      {"1000000000000000", true},
      {"100000000000000", false},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(number_would_change(text), kept) << text;

  auto src =
      CsvSource::from_text("zip,account,n,code\n00501,12,7,12\n02134,4111111111111111,+3,x\n", "z.csv");
  TableOptions o;
  o.text_columns = {"code"};
  Variant book = write_table(*src, o);
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  auto cell = [&](const char16_t* a) { return get(get(sheet, u"Range", {byval(Variant(a))}), u"Value"); };
  // Column titles in row 1, the top edge in row 2, the data from row 3.
  const std::vector<std::pair<const char16_t*, Variant>> expected = {
      {u"A3", Variant(u"00501")}, {u"B3", Variant(12.0)},     {u"C3", Variant(7.0)},
      {u"D3", Variant(u"12")},    {u"A4", Variant(u"02134")}, {u"B4", Variant(u"4111111111111111")},
      {u"C4", Variant(u"+3")},    {u"D4", Variant(u"x")}};
  for (const auto& [address, value] : expected) {
    const Variant got = cell(address);
    EXPECT_EQ(got.type(), value.type()) << utf8(address);
    EXPECT_EQ(runtime::to_text(got), runtime::to_text(value)) << utf8(address);
  }
  close_workbook(book);
  o.text_columns = {"Zip"};
  auto again = CsvSource::from_text("zip\n1\n", "z.csv");
  EXPECT_EQ(error_text([&] { write_table(*again, o); }),
            "--text-columns: unknown column \"Zip\" (the columns are \"zip\")");
}

TEST(WorkbookRows, TablesAndSheetsWithTitleLines) {
  ScratchDir dir;
  auto src = CsvSource::from_text("region,unit price\nNorth,1.5\nSouth,2\n", "t.csv");
  TableOptions o;
  o.name = "prices";
  o.title = "Prices 2026";
  o.sheet_name = "Data";
  Variant book = write_table(*src, o);
  // A second sheet with title lines above its header, and a blank row between.
  Variant sheets = get(book, u"Worksheets");
  Variant other = call(sheets, u"Add");
  put(other, u"Name", Variant(u"Notes"));
  const std::vector<std::pair<const char16_t*, Variant>> cells = {
      {u"A1", Variant(u"Report")}, {u"A2", Variant(u"by month")}, {u"A4", Variant(u"month")},
      {u"B4", Variant(u"amount")}, {u"A5", Variant(u"Jan")},      {u"B5", Variant(3.0)}};
  for (const auto& [a, v] : cells) put(get(other, u"Range", {byval(Variant(a))}), u"Value", v);
  save_workbook_atomically(book, dir.file("t.xlsx"));
  close_workbook(book);

  struct Case {
    std::string path;
    std::vector<std::string> columns;
    std::vector<std::string> first;
    std::string place;
  };
  const std::vector<Case> cases = {
      {dir.file("t.xlsx:prices"), {"region", "unit price"}, {"North", "1.5"}, ":prices:4"},
      {dir.file("t.xlsx:PRICES"), {"region", "unit price"}, {"North", "1.5"}, ":prices:4"},
      {dir.file("t.xlsx:Data"), {"region", "unit price"}, {"North", "1.5"}, ":Data:4"},
      {dir.file("t.xlsx:Notes"), {"month", "amount"}, {"Jan", "3"}, ":Notes:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WorkbookRows rows(c.path);
    EXPECT_EQ(rows.columns(), c.columns);
    Row row;
    ASSERT_TRUE(rows.next(row));
    std::vector<std::string> got;
    for (const Variant& v : row.values) got.push_back(utf8(runtime::to_text(v)));
    EXPECT_EQ(got, c.first);
    EXPECT_EQ(rows.place(), dir.file("t.xlsx") + c.place);
    // The table's closing row is no data: one more row, then the end.
    int more = 0;
    while (rows.next(row)) ++more;
    EXPECT_EQ(more, c.columns[0] == "region" ? 1 : 0);
  }
  EXPECT_EQ(error_text([&] { WorkbookRows none(dir.file("t.xlsx:nothing")); }),
            dir.file("t.xlsx") + ": no sheet \"nothing\" (the sheets are \"Notes\", \"Data\")");
}

}  // namespace
}  // namespace lorvane::crosstab::testing
