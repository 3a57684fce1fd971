// Workbooks made by other programs (openpyxl, XlsxWriter, LibreOffice), opened and read member by member.
#include <cmath>

#include "host/host_fixture.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

// Each test here has another program write a workbook, opens it through Workbooks.Open and
// compares what the object model reports with what that program put in. The expected values mirror
// the scripts and the sample document, so the two have to change together. The helpers shorten the
// chains of property reads: a cell is reached through its sheet's Range, and its font through the
// cell.
class OpenPeersTest : public HostTest {
 protected:
  // Passes the path alone, so the optional arguments of Open keep their defaults. A failure comes
  // out as an exception, which ends the test.
  Variant open(const std::string& path) {
    return call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
  }
  static Variant at(const Variant& sheet, const char16_t* address) {
    return get(sheet, u"Range", {Variant(String(address))});
  }
  static Variant font(const Variant& sheet, const char16_t* address, const char16_t* member) {
    return get(get(at(sheet, address), u"Font"), member);
  }
};

TEST_F(OpenPeersTest, OpenpyxlWorkbookReadsBack) {
  if (!python_has("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
  TempDir tmp(kOpenTestPrefix);
  std::string dir = tmp.path(), path = dir + "/peer.xlsx";
  ASSERT_TRUE(run_script("make_openpyxl.py", path));
  Variant wb = open(path);
  EXPECT_EQ(get(wb, u"Name").string(), u"peer.xlsx");
  EXPECT_EQ(get(wb, u"Path").string(), utf16(dir));
  EXPECT_EQ(get(wb, u"FullName").string(), utf16(path));
  EXPECT_TRUE(get(wb, u"Saved").boolean());
  EXPECT_EQ(get(get(app, u"Workbooks"), u"Count").long_value(), 2);
  // Sheets, order, visibility, active sheet.
  Variant sheets = get(wb, u"Worksheets");
  ASSERT_EQ(get(sheets, u"Count").long_value(), 3);
  EXPECT_EQ(get(get(wb, u"Worksheets", {1}), u"Name").string(), u"Data");
  EXPECT_EQ(get(get(wb, u"Worksheets", {2}), u"Visible").long_value(), 0);
  EXPECT_EQ(get(get(wb, u"Worksheets", {3}), u"Visible").long_value(), -1);
  EXPECT_EQ(get(get(wb, u"ActiveSheet"), u"Name").string(), u"Third");
  Variant data = get(wb, u"Worksheets", {Variant(u"Data")});
  // Values of every kind.
  EXPECT_EQ(get(at(data, u"A1"), u"Value").double_value(), 1.5);
  EXPECT_EQ(get(at(data, u"B1"), u"Value").string(), u"text");
  EXPECT_EQ(get(at(data, u"C1"), u"Value").boolean(), true);
  Variant d1 = get(at(data, u"D1"), u"Value");
  ASSERT_TRUE(d1.is(VarType::Date));
  EXPECT_DOUBLE_EQ(get(at(data, u"D1"), u"Value2").double_value(), 45352.5);
  EXPECT_EQ(get(at(data, u"D1"), u"NumberFormat").string(), u"yyyy-mm-dd hh:mm");
  EXPECT_EQ(get(at(data, u"E1"), u"Formula").string(), u"=A1*2");
  EXPECT_EQ(get(at(data, u"E1"), u"Value").double_value(), 3);  // openpyxl keeps no result: computed
  Variant f1 = get(at(data, u"F1"), u"Value");
  ASSERT_TRUE(f1.is_error());
  EXPECT_EQ(f1.error().scode, 2042);
  // Formats.
  EXPECT_EQ(font(data, u"A2", u"Name").string(), u"Arial");
  EXPECT_EQ(font(data, u"A2", u"Size").double_value(), 14);
  EXPECT_TRUE(font(data, u"A2", u"Bold").boolean());
  EXPECT_TRUE(font(data, u"A2", u"Italic").boolean());
  EXPECT_EQ(font(data, u"A2", u"Underline").long_value(), 2);
  EXPECT_EQ(font(data, u"A2", u"ColorIndex").long_value(), 3);
  EXPECT_EQ(font(data, u"B2", u"Name").string(), u"Calibri");
  EXPECT_EQ(get(get(at(data, u"A2"), u"Interior"), u"ColorIndex").long_value(), 6);
  EXPECT_EQ(get(at(data, u"A2"), u"NumberFormat").string(), u"0.00%");
  EXPECT_EQ(get(at(data, u"B2"), u"NumberFormat").string(), u"#,##0.00");
  Variant left = get(get(at(data, u"A2"), u"Borders"), u"Item", {7});
  EXPECT_EQ(get(left, u"LineStyle").long_value(), 1);
  EXPECT_EQ(get(left, u"Weight").long_value(), 2);
  EXPECT_EQ(get(left, u"ColorIndex").long_value(), 5);
  EXPECT_EQ(get(get(get(at(data, u"A2"), u"Borders"), u"Item", {9}), u"LineStyle").long_value(), -4119);
  EXPECT_EQ(get(get(get(at(data, u"A2"), u"Borders"), u"Item", {10}), u"LineStyle").long_value(), -4142);
  EXPECT_EQ(get(at(data, u"A2"), u"HorizontalAlignment").long_value(), -4108);
  EXPECT_EQ(get(at(data, u"A2"), u"VerticalAlignment").long_value(), -4160);
  EXPECT_TRUE(get(at(data, u"A2"), u"WrapText").boolean());
  EXPECT_EQ(get(at(data, u"A2"), u"IndentLevel").long_value(), 2);
  EXPECT_EQ(get(at(data, u"A2"), u"Orientation").long_value(), 45);
  // Merges, sizes, hidden lines.
  EXPECT_TRUE(get(at(data, u"B5"), u"MergeCells").boolean());
  EXPECT_EQ(get(get(at(data, u"B5"), u"MergeArea"), u"Address").string(), u"$A$4:$C$5");
  EXPECT_NEAR(get(at(data, u"B1"), u"ColumnWidth").double_value(), 19.29, 0.01);
  EXPECT_EQ(get(at(data, u"D1"), u"ColumnWidth").double_value(), 0);
  EXPECT_EQ(get(at(data, u"A3"), u"RowHeight").double_value(), 30);
  EXPECT_EQ(get(at(data, u"A6"), u"RowHeight").double_value(), 0);
  // Names at both levels.
  Variant names = get(wb, u"Names");
  EXPECT_EQ(get(names, u"Count").long_value(), 2);
  EXPECT_EQ(get(call(names, u"Item", {Variant(u"Amount")}), u"RefersTo").string(), u"=Data!$A$1:$B$2");
  Variant local = call(names, u"Item", {Variant(u"Hidden!Local")});
  EXPECT_EQ(get(local, u"RefersTo").string(), u"=Hidden!$A$1");
  EXPECT_FALSE(get(local, u"Visible").boolean());
  // The formula on another sheet reads through.
  EXPECT_EQ(get(at(get(wb, u"Worksheets", {3}), u"A1"), u"Value").double_value(), 11);
  // Frozen panes of the active sheet's window.
  call(data, u"Activate");
  Variant win = get(app, u"ActiveWindow");
  EXPECT_TRUE(get(win, u"FreezePanes").boolean());
  EXPECT_EQ(get(win, u"SplitRow").long_value(), 2);
  EXPECT_EQ(get(win, u"SplitColumn").long_value(), 1);
  // Protection with the password's verifier.
  EXPECT_TRUE(get(data, u"ProtectContents").boolean());
  EXPECT_AUTOMATION_ERROR(put(at(data, u"A1"), u"Value", Variant(2)), 1004);
  EXPECT_AUTOMATION_ERROR(call(data, u"Unprotect", {Variant(u"wrong")}), 1004);
  EXPECT_AUTOMATION_ERROR(call(data, u"Unprotect"), 1004);
  EXPECT_TRUE(get(data, u"ProtectContents").boolean());
  call(data, u"Unprotect", {Variant(u"secret")});
  EXPECT_FALSE(get(data, u"ProtectContents").boolean());
}

TEST_F(OpenPeersTest, XlsxWriterWorkbookReadsBack) {
  if (!python_has("xlsxwriter")) GTEST_SKIP() << "python3-xlsxwriter is not installed";
  TempDir tmp(kOpenTestPrefix);
  std::string dir = tmp.path(), path = dir + "/xw.xlsx";
  ASSERT_TRUE(run_script("make_xlsxwriter.py", path));
  Variant wb = open(path);
  Variant first = get(wb, u"Worksheets", {1});
  EXPECT_EQ(get(at(first, u"A1"), u"Value").string(), u"plain");
  EXPECT_EQ(get(at(first, u"A3"), u"Value").string(), u"plain");
  EXPECT_EQ(get(at(first, u"B1"), u"Value").string(), u"rich bold end");
  EXPECT_EQ(get(at(first, u"A2"), u"Value").double_value(), 42);
  EXPECT_EQ(get(at(first, u"A2"), u"NumberFormat").string(), u"0.000");
  EXPECT_EQ(get(at(first, u"B2"), u"Formula").string(), u"=A2+1");
  EXPECT_EQ(get(at(first, u"B2"), u"Value").double_value(), 43);
  EXPECT_EQ(get(at(first, u"C2"), u"Value").boolean(), false);
  EXPECT_TRUE(font(first, u"A4", u"Bold").boolean());
  EXPECT_EQ(font(first, u"A4", u"ColorIndex").long_value(), 5);
  EXPECT_EQ(get(get(at(first, u"A4"), u"Interior"), u"ColorIndex").long_value(), 4);
  Variant right = get(get(at(first, u"A4"), u"Borders"), u"Item", {10});
  EXPECT_EQ(get(right, u"LineStyle").long_value(), 1);
  EXPECT_EQ(get(right, u"Weight").long_value(), -4138);
  EXPECT_EQ(get(at(first, u"A4"), u"HorizontalAlignment").long_value(), -4152);
  EXPECT_NEAR(get(at(first, u"C1"), u"ColumnWidth").double_value(), 15, 0.01);
  EXPECT_EQ(get(at(first, u"A5"), u"RowHeight").double_value(), 40);
  EXPECT_EQ(get(get(wb, u"ActiveSheet"), u"Name").string(), u"Second");
  EXPECT_EQ(get(call(get(wb, u"Names"), u"Item", {Variant(u"Total")}), u"RefersTo").string(), u"=First!$A$2");
  EXPECT_EQ(get(call(get(wb, u"Names"), u"Item", {Variant(u"First!Local")}), u"RefersTo").string(),
            u"=First!$A$1");
  EXPECT_AUTOMATION_ERROR(call(first, u"Unprotect", {Variant(u"PW")}), 1004);
  call(first, u"Unprotect", {Variant(u"pw")});
  EXPECT_FALSE(get(first, u"ProtectContents").boolean());
}

// LibreOffice converts a small spreadsheet (committed as flat XML) to .xlsx; the host reads it.
TEST_F(OpenPeersTest, LibreOfficeWorkbookReadsBack) {
  if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  TempDir tmp(kOpenTestPrefix);
  std::string dir = tmp.path();
  std::string cmd = "cp " + script_dir() + "/libreoffice_sample.fods " + dir + "/lo.fods && cd " + dir +
                    " && HOME=" + dir + " timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to xlsx --outdir " + dir + " " + dir +
                    "/lo.fods > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Variant wb = open(dir + "/lo.xlsx");
  ASSERT_EQ(get(get(wb, u"Worksheets"), u"Count").long_value(), 2);
  Variant sales = get(wb, u"Worksheets", {1});
  EXPECT_EQ(get(sales, u"Name").string(), u"Sales");
  EXPECT_EQ(get(at(sales, u"A1"), u"Value").string(), u"Region");
  EXPECT_TRUE(font(sales, u"A1", u"Bold").boolean());
  EXPECT_EQ(font(sales, u"A1", u"Size").double_value(), 12);
  EXPECT_EQ(get(at(sales, u"B2"), u"Value").double_value(), 12.5);
  EXPECT_EQ(get(at(sales, u"A3"), u"Value").string(), u"South");
  EXPECT_EQ(get(get(at(sales, u"B4"), u"MergeArea"), u"Address").string(), u"$A$4:$B$4");
  EXPECT_TRUE(get(at(sales, u"A5"), u"Value").boolean());
  EXPECT_EQ(get(at(sales, u"B5"), u"Formula").string(), u"=SUM(B2:B3)");
  EXPECT_EQ(get(at(sales, u"B5"), u"Value").double_value(), 20);
  // LibreOffice stores 1.5 inches as the file width 19.46: 136 pixels, shown as 18.71 characters.
  EXPECT_NEAR(get(at(sales, u"A1"), u"ColumnWidth").double_value(), 18.71, 1e-9);
  // Its default width (11.54 in the file, 81 pixels) applies to the other columns.
  EXPECT_NEAR(get(at(sales, u"B1"), u"ColumnWidth").double_value(), 10.86, 1e-9);
  EXPECT_EQ(get(call(get(wb, u"Names"), u"Item", {Variant(u"Amounts")}), u"RefersTo").string(),
            u"=Sales!$B$2:$B$3");
  EXPECT_EQ(get(at(get(wb, u"Worksheets", {2}), u"A1"), u"Value").double_value(), 1);
  // Saved by the host and converted back by LibreOffice, the values are still there.
  call(wb, u"SaveAs", {Variant(utf16(dir + "/back.xlsx"))});
  std::string back = "cd " + dir + " && HOME=" + dir + " timeout 120 soffice -env:UserInstallation=file://" +
                     dir + "/profile --headless --convert-to csv --outdir " + dir + " " + dir +
                     "/back.xlsx > /dev/null 2>&1";
  ASSERT_EQ(std::system(back.c_str()), 0);
  std::string csv = slurp(dir + "/back.csv");
  EXPECT_NE(csv.find("North,12.5"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",20"), std::string::npos) << csv;
}

}  // namespace
}  // namespace lorvane::host::testing
