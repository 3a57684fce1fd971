#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "support/temp_dir.h"

namespace lorvane::host::testing {
namespace {

// Each test's files go in a folder of its own, removed when the test ends.
using lorvane::testing::TempDir;
constexpr const char* kPrefix = "lorvane_host_xlsx_";

// Existence here means that the file can be opened for reading.
bool exists(const std::string& path) {
  return std::ifstream(path).good();
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One part of a saved .xlsx, read with the system's Python (zipfile); "" when it cannot be read.
std::string xlsx_part(const std::string& path, const std::string& part) {
  // The part goes through a file because system() hands back only an exit status, not the output.
  const std::string out = path + ".part";
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, zipfile; open(sys.argv[3], 'wb').write("
      "zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\" " +
      path + " " + part + " " + out;
  // Python ends with a failure status when the package or the part in it is missing.
  if (std::system(cmd.c_str()) != 0) return {};
  return read_file(out);
}

using XlsxTest = HostTest;

TEST_F(XlsxTest, SavingRenamesTheWorkbookAndMarksItSaved) {
  TempDir tmp(kPrefix);
  std::string path = tmp.file("plain.xlsx");
  set(u"A1", Variant(1));
  call(book, u"SaveAs", {Variant(utf16(path))});
  EXPECT_TRUE(exists(path));
  EXPECT_EQ(get(book, u"Name").string(), u"plain.xlsx");
  EXPECT_TRUE(get(book, u"Saved").boolean());
  EXPECT_EQ(get(range(u"A1"), u"Address",
                {Variant::missing(), Variant::missing(), Variant::missing(), Variant(true)})
                .string(),
            u"[plain.xlsx]Sheet1!$A$1");
  std::remove(path.c_str());
}

TEST_F(XlsxTest, AFailedSaveNamesTheFileAndLeavesNothingBehind) {
  std::string path = "/nonexistent_dir_for_lorvane/book.xlsx";
  try {
    call(book, u"SaveAs", {Variant(utf16(path))});
    ADD_FAILURE() << "saving into a missing folder succeeded";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find(utf16(path)), String::npos) << utf8(e.description());
  }
  // A failed save must not rename the book, so it keeps the name it had before.
  EXPECT_EQ(get(book, u"Name").string(), u"Book1");
  EXPECT_FALSE(exists(path));
  EXPECT_AUTOMATION_ERROR(call(book, u"SaveAs", {Variant(u"x.xls"), Variant(56)}), 1004);
}

// The saved file opened by another spreadsheet program: values, merges and names come back.
// Every number in the file reads back as a finite number close to the cell's value, the largest
// doubles included (16 digits would round them beyond the largest double).
TEST_F(XlsxTest, NumbersNearTheLargestDoubleReadBackFinite) {
  const double max = std::numeric_limits<double>::max();
  const double values[] = {max, -max, std::nextafter(max, 0.0), 1e308, 0.1 + 0.2};
  for (int i = 0; i < 5; ++i) set(String(1, char16_t(u'A' + i)) + u"1", Variant(values[i]));
  set(u"A2", Variant(u"=B1"));  // the cells in file order: row 1, then the formula
  TempDir tmp(kPrefix);
  std::string dir = tmp.path();
  std::string path = dir + "/numbers.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  const std::string xml = xlsx_part(path, "xl/worksheets/sheet1.xml");
  std::vector<double> read;
  for (size_t at = xml.find("<v>"); at != std::string::npos; at = xml.find("<v>", at + 3))
    read.push_back(std::strtod(xml.c_str() + at + 3, nullptr));
  ASSERT_EQ(read.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(std::isfinite(read[i])) << i;
    EXPECT_NEAR(read[i], values[i], std::fabs(values[i]) * 1e-15) << i;
  }
  EXPECT_TRUE(std::isfinite(read[5]));  // the formula's result
}

// A control character written right after a text that looks like the start of an escape ("_xeeee")
// would complete the lookalike; the underscore is escaped so that the text reads back whole.
TEST_F(XlsxTest, AnEscapeLookalikeBeforeAControlCharacterReadsBackWhole) {
  const String text = String(u"_xeeee") + u'\x02' + u"tail";
  set(u"A1", Variant(text));
  TempDir tmp(kPrefix);
  std::string dir = tmp.path();
  std::string path = dir + "/lookalike.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  const std::string xml = xlsx_part(path, "xl/sharedStrings.xml");
  const size_t open = xml.find("<t>"), close = xml.find("</t>");
  ASSERT_NE(open, std::string::npos);
  const std::string stored = xml.substr(open + 3, close - open - 3);
  EXPECT_EQ(stored, "_x005F_xeeee_x0002_tail");
}

TEST_F(XlsxTest, LibreOfficeReadsValuesMergesAndNames) {
  if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  TempDir tmp(kPrefix);
  std::string dir = tmp.path();
  std::string path = dir + "/round.xlsx";
  set(u"A1", Variant(u"Title"));
  set(u"A2", Variant(12.5));
  set(u"B2", Variant(u"=A2*2"));
  set(u"C3", Variant(true));
  call(range(u"A1:C1"), u"Merge");
  put(get(range(u"A1"), u"Font"), u"Bold", Variant(true));
  put(get(range(u"A2:B2"), u"Borders"), u"LineStyle", Variant(1));
  put(get(range(u"A2"), u"Interior"), u"ColorIndex", Variant(6));
  put(range(u"B1"), u"ColumnWidth", Variant(20));
  call(get(book, u"Names"), u"Add", {Variant(u"Amount"), Variant(u"=Sheet1!$A$2:$B$2")});
  call(get(book, u"Names"), u"Add", {Variant(u"Sheet1!Local"), Variant(u"=Sheet1!$C$3")});
  put(get(sheet, u"PageSetup"), u"Orientation", Variant(2));
  call(book, u"SaveAs", {Variant(utf16(path))});
  std::string cmd = "cd " + dir + " && HOME=" + dir + " timeout 120 soffice -env:UserInstallation=file://" +
                    dir + "/profile --headless --convert-to fods --outdir " + dir + " " + path +
                    " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string xml = read_file(dir + "/round.fods");
  ASSERT_FALSE(xml.empty());
  EXPECT_NE(xml.find("<text:p>Title</text:p>"), std::string::npos);
  EXPECT_NE(xml.find("office:value=\"12.5\""), std::string::npos);
  EXPECT_NE(xml.find("office:value=\"25\""), std::string::npos);
  EXPECT_NE(xml.find("of:=[.A2]*2"), std::string::npos);
  EXPECT_NE(xml.find("table:number-columns-spanned=\"3\""), std::string::npos);
  EXPECT_NE(xml.find("table:name=\"Amount\""), std::string::npos);
  EXPECT_NE(xml.find("$Sheet1.$A$2:.$B$2"), std::string::npos);
  EXPECT_NE(xml.find("table:name=\"Local\""), std::string::npos);
  // Formats and page setup come along.
  EXPECT_NE(xml.find("fo:font-weight=\"bold\""), std::string::npos);
  EXPECT_NE(xml.find("fo:background-color=\"#ffff00\""), std::string::npos);
  EXPECT_NE(xml.find("style:print-orientation=\"landscape\""), std::string::npos);
  EXPECT_NE(xml.find("style:font-name=\"Arial\""), std::string::npos);
}

}  // namespace
}  // namespace lorvane::host::testing
