// What a saved file tells a reader that does not recalculate: merges at the cost of the merge, cached
// formula results with their types, error cells, and numbers that read back bit for bit.
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/output_package.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

class SavedFileTest : public HostTest {
 protected:
  TempDir tmp{kOpenTestPrefix};
  TempDir tmp_{kOpenTestPrefix};
  std::string save(const std::string& name = "saved.xlsx") {
    const std::string path = tmp_.path() + "/" + name;
    call(book, u"SaveAs", {Variant(utf16(path))});
    return path;
  }
  static std::string part(const std::string& path, const std::string& name) {
    xlsx::OutputPackage p = xlsx::read_output_package(path);
    const xlsx::OutputPart* found = p.find(name);
    return found ? found->bytes : std::string();
  }
  Variant reopen(const std::string& path) {
    call(book, u"Close");
    Variant wb = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
    return get(wb, u"Worksheets", {1});
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// A merge is one element; no cell is written for the cells it covers (the writer once wrote a blank
// for each of them: the 98 million here took minutes and gigabytes, a whole sheet killed the process).
TEST_F(SavedFileTest, TheLargestMergeOfRangeMergeIsSavedAsOneElement) {
  put(range(u"A1"), u"Value", Variant(u"title"));
  call(range(u"A1:XFD6000"), u"Merge");
  const std::string path = save();
  const std::string xml = part(path, "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<mergeCells count=\"1\"><mergeCell ref=\"A1:XFD6000\"/></mergeCells>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(count(xml, "<c "), 1u) << xml.substr(0, 2000);
  Variant s = reopen(path);
  Variant corner = get(s, u"Range", {Variant(u"XFD6000")});
  EXPECT_TRUE(get(corner, u"MergeCells").boolean());
  EXPECT_EQ(get(get(corner, u"MergeArea"), u"Address").string(), u"$1:$6000");
  EXPECT_EQ(get(get(s, u"Range", {Variant(u"A1")}), u"Value").string(), u"title");
}

// A merge over the whole sheet, read from a small file, saved again.
TEST_F(SavedFileTest, AWholeSheetMergeOpenedFromAFileIsSavedAsOneElement) {
  Parts parts = minimal_parts();
  parts["xl/worksheets/sheet1.xml"] =
      R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData>)"
      R"(<mergeCells count="2"><mergeCell ref="A1:XFD1048576"/></mergeCells></worksheet>)";
  const std::string in = tmp_.path() + "/merge_in.xlsx";
  ASSERT_TRUE(write_package(in, parts));
  call(book, u"Close");
  book = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(in))});
  const std::string out = tmp_.path() + "/merge_out.xlsx";
  call(book, u"SaveAs", {Variant(utf16(out))});
  const std::string xml = part(out, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(count(xml, "<mergeCell "), 1u) << xml;
  EXPECT_NE(xml.find("ref=\"A1:XFD1048576\""), std::string::npos) << xml;
  EXPECT_EQ(count(xml, "<c "), 1u) << xml.substr(0, 2000);
}

// Cells that hold only the format of a large block are written with it, whether or not they have an
// entry of their own, and values inside the block keep theirs.
TEST_F(SavedFileTest, FormatOnlyBlocksAreWrittenCellByCell) {
  put(get(range(u"B2:D3000"), u"Interior"), u"ColorIndex", Variant(6));
  put(range(u"C100"), u"Value", Variant(5.0));
  put(range(u"F1"), u"Value", Variant(u"outside"));
  const std::string path = save();
  const std::string xml = part(path, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(count(xml, "<c "), 3u * 2999 + 1) << xml.substr(0, 3000);
  EXPECT_NE(xml.find("<dimension ref=\"B1:F3000\"/>"), std::string::npos) << xml.substr(0, 600);
  const size_t c100 = xml.find("<c r=\"C100\"");
  ASSERT_NE(c100, std::string::npos);
  EXPECT_EQ(xml.substr(c100, xml.find("</c>", c100) - c100).find("<v>5</v>") == std::string::npos, false);
  Variant s = reopen(path);
  for (const char16_t* a : {u"B2", u"C100", u"D3000"})
    EXPECT_EQ(get(get(get(s, u"Range", {Variant(a)}), u"Interior"), u"ColorIndex").long_value(), 6)
        << utf8(a);
  EXPECT_EQ(get(get(get(s, u"Range", {Variant(u"E3000")}), u"Interior"), u"ColorIndex").long_value(), -4142);
  EXPECT_EQ(get(get(s, u"Range", {Variant(u"C100")}), u"Value").double_value(), 5.0);
}

// Every formula carries its result as the cached value, with the type a reader needs to show it.
TEST_F(SavedFileTest, FormulaResultsAreSavedWithTheirTypes) {
  struct Case {
    const char16_t* cell;
    const char16_t* formula;
    const char* xml;  // the cell element after its reference and format
  } cases[] = {
      {u"A1", u"=1/0", R"( t="e"><f>1/0</f><v>#DIV/0!</v></c>)"},
      {u"A2", u"=NA()", R"( t="e"><f>NA()</f><v>#N/A</v></c>)"},
      {u"A3", u"=2>1", R"( t="b"><f>2&gt;1</f><v>1</v></c>)"},
      {u"A4", u"=1>2", R"( t="b"><f>1&gt;2</f><v>0</v></c>)"},
      {u"A5", u"=\"a\"&\"<b>\"", R"( t="str"><f>"a"&amp;"&lt;b&gt;"</f><v>a&lt;b&gt;</v></c>)"},
      {u"A6", u"=0.1+0.2", R"(><f>0.1+0.2</f><v>0.30000000000000004</v></c>)"},
      {u"A7", u"=A99", R"(><f>A99</f><v>0</v></c>)"},
  };
  for (const Case& c : cases) put(range(c.cell), u"Formula", Variant(String(c.formula)));
  const std::string xml = part(save(), "xl/worksheets/sheet1.xml");
  for (const Case& c : cases) {
    const std::string head = "<c r=\"" + utf8(c.cell) + "\" s=\"1\"";
    EXPECT_NE(xml.find(head + c.xml), std::string::npos) << utf8(c.cell) << "\n" << xml;
  }
}

// An error value in a cell is an error cell, not a formula that gives it.
TEST_F(SavedFileTest, ErrorValuesAreErrorCells) {
  const std::pair<int32_t, const char*> errors[] = {{2007, "#DIV/0!"}, {2042, "#N/A"},  {2029, "#NAME?"},
                                                    {2000, "#NULL!"},  {2036, "#NUM!"}, {2023, "#REF!"},
                                                    {2015, "#VALUE!"}};
  int32_t row = 1;
  for (auto [code, text] : errors) put(cell(row++, 2), u"Value", Variant(ErrorValue{code}));
  const std::string xml = part(save(), "xl/worksheets/sheet1.xml");
  row = 1;
  for (auto [code, text] : errors) {
    const std::string want =
        "<c r=\"B" + std::to_string(row++) + "\" s=\"1\" t=\"e\"><v>" + std::string(text) + "</v></c>";
    EXPECT_NE(xml.find(want), std::string::npos) << want << "\n" << xml;
  }
  EXPECT_EQ(xml.find("<f>"), std::string::npos) << xml;
}

// Numbers at the edges of the double, and those a 16-digit writer changed in the last place, read back
// bit for bit, written in their shortest exact form.
TEST_F(SavedFileTest, NumbersReadBackBitForBit) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 86400, "1.1574074074074073e-05"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {123456789.987, "123456789.987"},
      {12345678901234567890.0, "12345678901234567168"},
      {1e21, "1e+21"},
      {-3, "-3"},
  };
  int32_t row = 1;
  for (const Case& c : cases) put(cell(row++, 1), u"Value", Variant(c.value));
  // A typed time is a fraction of a day that no short decimal holds.
  put(cell(row, 1), u"Value", Variant(u"13:45"));
  const double typed = get(cell(row, 1), u"Value").double_value();
  const std::string path = save();
  const std::string xml = part(path, "xl/worksheets/sheet1.xml");
  row = 1;
  for (const Case& c : cases) {
    const std::string want = "<c r=\"A" + std::to_string(row++) + "\" s=\"1\"><v>" + c.text + "</v></c>";
    EXPECT_NE(xml.find(want), std::string::npos) << want << "\n" << xml;
  }
  Variant s = reopen(path);
  row = 1;
  for (const Case& c : cases) {
    const Variant v = get(get(s, u"Cells", {row++, 1}), u"Value");
    ASSERT_TRUE(v.is(VarType::Double)) << c.text;
    EXPECT_EQ(std::bit_cast<uint64_t>(v.double_value()), std::bit_cast<uint64_t>(c.value)) << c.text;
  }
  const Variant time = get(get(s, u"Cells", {row, 1}), u"Value");
  ASSERT_TRUE(time.is(VarType::Double) || time.is(VarType::Date));
  const double back = time.is(VarType::Date) ? time.date().serial : time.double_value();
  EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(typed));
}

// Numbers inside formulas are saved as they were written, not as the formula bar's 15 digits show them.
TEST_F(SavedFileTest, FormulaNumbersAreSavedAsWritten) {
  struct Case {
    const char16_t* formula;
    const char* saved;
    double value;
  } cases[] = {
      {u"=12345678901234567890", "<f>12345678901234567890</f>", 12345678901234567890.0},
      {u"=0.30000000000000004-0.1", "<f>0.30000000000000004-0.1</f>", 0.30000000000000004 - 0.1},
      {u"=1.7976931348623157E+308", "<f>1.7976931348623157E+308</f>", 1.7976931348623157e308},
      {u"=2.2250738585072014E-308*1", "<f>2.2250738585072014E-308*1</f>", 2.2250738585072014e-308},
  };
  int32_t row = 1;
  for (const Case& c : cases) put(cell(row++, 1), u"Formula", Variant(String(c.formula)));
  call(get(book, u"Names"), u"Add", {Variant(u"Tiny"), Variant(u"=0.30000000000000004")});
  const std::string path = save();
  const std::string xml = part(path, "xl/worksheets/sheet1.xml");
  for (const Case& c : cases) EXPECT_NE(xml.find(c.saved), std::string::npos) << c.saved << "\n" << xml;
  const std::string workbook = part(path, "xl/workbook.xml");
  EXPECT_NE(workbook.find(">0.30000000000000004</definedName>"), std::string::npos) << workbook;
  Variant s = reopen(path);
  row = 1;
  for (const Case& c : cases) {
    const Variant v = get(get(s, u"Cells", {row++, 1}), u"Value");
    ASSERT_TRUE(v.is(VarType::Double)) << c.saved;
    EXPECT_EQ(std::bit_cast<uint64_t>(v.double_value()), std::bit_cast<uint64_t>(c.value)) << c.saved;
  }
}

// Texts go to the shared string table once each, however many cells hold them, and keep their blanks.
TEST_F(SavedFileTest, TextsAreSharedAndKeepTheirBlanks) {
  for (int32_t r = 1; r <= 3; ++r) put(cell(r, 1), u"Value", Variant(u" padded "));
  put(cell(4, 1), u"Value", Variant(u"a&b"));
  const std::string path = save();
  const std::string sst = part(path, "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("count=\"4\" uniqueCount=\"2\""), std::string::npos) << sst;
  EXPECT_NE(sst.find("<si><t xml:space=\"preserve\"> padded </t></si><si><t>a&amp;b</t></si>"),
            std::string::npos)
      << sst;
  Variant s = reopen(path);
  EXPECT_EQ(get(get(s, u"Cells", {3, 1}), u"Value").string(), u" padded ");
  EXPECT_EQ(get(get(s, u"Cells", {4, 1}), u"Value").string(), u"a&b");
}

}  // namespace
}  // namespace lorvane::host::testing
