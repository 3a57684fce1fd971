// Workbooks.Open, Workbook.Save and Close on files the host writes itself, and the files it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/xlsx_read_error.h"
#include "host/xlsx/xlsx_reader.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

class OpenSaveTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir = tmp.path();
  }
  Variant workbooks() { return get(app, u"Workbooks"); }
  Variant open(const std::string& path) { return call(workbooks(), u"Open", {Variant(utf16(path))}); }
  int32_t count() { return get(workbooks(), u"Count").long_value(); }
  static Variant at(const Variant& sheet, const char16_t* address) {
    return get(sheet, u"Range", {Variant(String(address))});
  }
  TempDir tmp{kOpenTestPrefix};
  std::string dir;
};

// A workbook saved by the host and opened again holds what was saved.
TEST_F(OpenSaveTest, SavedWorkbookReopensEqual) {
  set(u"A1", Variant(u"Title"));
  set(u"A2", Variant(12.5));
  set(u"B2", Variant(u"=A2*2"));
  set(u"C2", Variant(true));
  set(u"D2", Variant(u"3/1/2024"));
  // One relative formula written to three cells shifts row by row: A3 gets =A2+1, A4 =A3+1 and A5
  // =A4+1, which gives 13.5, 14.5 and 15.5.
  put(range(u"A3:A5"), u"Formula", Variant(u"=A2+1"));
  call(range(u"A1:C1"), u"Merge");
  put(get(range(u"A1"), u"Font"), u"Bold", Variant(true));
  put(get(range(u"A1"), u"Font"), u"Size", Variant(16));
  put(get(range(u"A2"), u"Font"), u"ColorIndex", Variant(3));
  put(get(range(u"A2"), u"Interior"), u"ColorIndex", Variant(6));
  // Edge 9 is the bottom one; style 1 is continuous and weight -4138 is medium.
  put(get(get(range(u"B2"), u"Borders"), u"Item", {9}), u"LineStyle", Variant(1));
  put(get(get(range(u"B2"), u"Borders"), u"Item", {9}), u"Weight", Variant(-4138));
  put(range(u"A2"), u"NumberFormat", Variant(u"0.000"));
  put(range(u"B2"), u"HorizontalAlignment", Variant(-4108));
  put(range(u"B2"), u"WrapText", Variant(true));
  put(range(u"B1"), u"ColumnWidth", Variant(20));
  put(range(u"A4"), u"RowHeight", Variant(33));
  // Width 0 hides the column, and height 0 on the next line hides row 7. Both must come back as 0
  // and not as the default size.
  put(range(u"E1"), u"ColumnWidth", Variant(0));
  put(range(u"A7"), u"RowHeight", Variant(0));
  call(get(book, u"Names"), u"Add", {Variant(u"Amount"), Variant(u"=Sheet1!$A$2:$B$2")});
  // The sheet prefix makes this name local to Sheet1, while Amount above belongs to the workbook.
  call(get(book, u"Names"), u"Add", {Variant(u"Sheet1!Local"), Variant(u"=Sheet1!$C$2")});
  // The selected cell decides where the panes freeze: B3 leaves two rows above and one column to
  // the left. It must be selected before FreezePanes is set.
  call(range(u"B3"), u"Select");
  put(get(app, u"ActiveWindow"), u"FreezePanes", Variant(true));
  // Before is left out and After is the first sheet, so the new sheet becomes the second. Adding
  // it also makes it active, which is why ActiveSheet is "Other" after reopening.
  Variant second = call(get(book, u"Worksheets"), u"Add", {Variant::missing(), Variant(sheet)});
  put(second, u"Name", Variant(u"Other"));
  put(at(second, u"A1"), u"Formula", Variant(u"=Sheet1!A2*4"));
  // Protection comes after the edits to this sheet, since a protected sheet refuses changes to its
  // locked cells.
  call(sheet, u"Protect", {Variant(u"pw")});
  const std::string path = dir + "/round.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  // Without this Close the Open below would return the workbook in memory and the test would not
  // read the file at all.
  call(book, u"Close");
  ASSERT_EQ(count(), 0);

  Variant wb = open(path);
  Variant s1 = get(wb, u"Worksheets", {1});
  EXPECT_EQ(get(get(wb, u"ActiveSheet"), u"Name").string(), u"Other");
  EXPECT_EQ(get(at(s1, u"A1"), u"Value").string(), u"Title");
  EXPECT_EQ(get(at(s1, u"A2"), u"Value").double_value(), 12.5);
  EXPECT_EQ(get(at(s1, u"B2"), u"Formula").string(), u"=A2*2");
  EXPECT_EQ(get(at(s1, u"B2"), u"Value").double_value(), 25);
  EXPECT_TRUE(get(at(s1, u"C2"), u"Value").boolean());
  EXPECT_TRUE(get(at(s1, u"D2"), u"Value").is(VarType::Date));
  EXPECT_EQ(get(at(s1, u"A5"), u"Formula").string(), u"=A4+1");
  // 12.5 plus 1 for each of the three rows is 15.5, so the chain of formulas survived as well as
  // its last link.
  EXPECT_EQ(get(at(s1, u"A5"), u"Value").double_value(), 15.5);
  EXPECT_EQ(get(get(at(s1, u"A1"), u"MergeArea"), u"Address").string(), u"$A$1:$C$1");
  EXPECT_TRUE(get(get(at(s1, u"A1"), u"Font"), u"Bold").boolean());
  EXPECT_EQ(get(get(at(s1, u"A1"), u"Font"), u"Size").double_value(), 16);
  // The name was never set; Arial is the host's default and must survive beside the changed size.
  EXPECT_EQ(get(get(at(s1, u"A1"), u"Font"), u"Name").string(), u"Arial");
  EXPECT_EQ(get(get(at(s1, u"A2"), u"Font"), u"ColorIndex").long_value(), 3);
  EXPECT_EQ(get(get(at(s1, u"A2"), u"Interior"), u"ColorIndex").long_value(), 6);
  Variant bottom = get(get(at(s1, u"B2"), u"Borders"), u"Item", {9});
  EXPECT_EQ(get(bottom, u"LineStyle").long_value(), 1);
  EXPECT_EQ(get(bottom, u"Weight").long_value(), -4138);
  EXPECT_EQ(get(at(s1, u"A2"), u"NumberFormat").string(), u"0.000");
  EXPECT_EQ(get(at(s1, u"B2"), u"HorizontalAlignment").long_value(), -4108);
  EXPECT_TRUE(get(at(s1, u"B2"), u"WrapText").boolean());
  EXPECT_EQ(get(at(s1, u"B1"), u"ColumnWidth").double_value(), 20);
  // C and row 3 were never sized. They must show the defaults 8.43 and 12.75 and not pick up the
  // sizes of B and of row 4.
  EXPECT_EQ(get(at(s1, u"C1"), u"ColumnWidth").double_value(), 8.43);
  EXPECT_EQ(get(at(s1, u"A4"), u"RowHeight").double_value(), 33);
  EXPECT_EQ(get(at(s1, u"A3"), u"RowHeight").double_value(), 12.75);
  EXPECT_EQ(get(at(s1, u"E1"), u"ColumnWidth").double_value(), 0);
  EXPECT_EQ(get(at(s1, u"A7"), u"RowHeight").double_value(), 0);
  EXPECT_EQ(get(call(get(wb, u"Names"), u"Item", {Variant(u"Amount")}), u"RefersTo").string(),
            u"=Sheet1!$A$2:$B$2");
  EXPECT_EQ(get(call(get(wb, u"Names"), u"Item", {Variant(u"Sheet1!Local")}), u"RefersTo").string(),
            u"=Sheet1!$C$2");
  // 12.5 * 4 = 50, read through a reference to the other sheet.
  EXPECT_EQ(get(at(get(wb, u"Worksheets", {2}), u"A1"), u"Value").double_value(), 50);
  // FreezePanes is read from the window of the active sheet, and "Other" is active after opening.
  call(s1, u"Activate");
  EXPECT_TRUE(get(get(app, u"ActiveWindow"), u"FreezePanes").boolean());
  EXPECT_EQ(get(get(app, u"ActiveWindow"), u"SplitRow").long_value(), 2);
  EXPECT_EQ(get(get(app, u"ActiveWindow"), u"SplitColumn").long_value(), 1);
  EXPECT_AUTOMATION_ERROR(call(s1, u"Unprotect", {Variant(u"PW")}), 1004);
  call(s1, u"Unprotect", {Variant(u"pw")});
  // Recalculation follows a change.
  put(at(s1, u"A2"), u"Value", Variant(1));
  // A2 could be changed because the sheet was unprotected just above; 1 * 2 = 2.
  EXPECT_EQ(get(at(s1, u"B2"), u"Value").double_value(), 2);
}

// A sheet protection that came from a file survives a save back: the verifier becomes a password with
// the same legacy hash, so the original password still opens it.
TEST_F(OpenSaveTest, ProtectionFromAFileSurvivesSave) {
  call(sheet, u"Protect", {Variant(u"Geheim")});
  const std::string path = dir + "/prot.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  call(book, u"Close");
  Variant wb = open(path);
  // This Save has only the verifier to work from, as the password itself was never given to the
  // reopened workbook.
  call(wb, u"Save");
  call(wb, u"Close");
  Variant again = open(path);
  Variant s = get(again, u"Worksheets", {1});
  EXPECT_TRUE(get(s, u"ProtectContents").boolean());
  // The same letters in another case must still fail; otherwise a Save that lost the verifier
  // could pass unnoticed.
  EXPECT_AUTOMATION_ERROR(call(s, u"Unprotect", {Variant(u"geheim")}), 1004);
  call(s, u"Unprotect", {Variant(u"Geheim")});
  EXPECT_FALSE(get(s, u"ProtectContents").boolean());
}

// One workbook goes through its life in order, and each step builds on the one before. The values
// 1, 2, 3 and 4 in A1 tell which of the writes reached the file.
TEST_F(OpenSaveTest, SaveWritesBackAndOpenReturnsTheOpenWorkbook) {
  const std::string path = dir + "/life.xlsx";
  set(u"A1", Variant(1));
  call(book, u"SaveAs", {Variant(utf16(path))});
  // Already open: the same workbook, not a second one.
  Variant same = open(path);
  // The object pointers are compared, since two workbooks with equal content would not be enough.
  EXPECT_EQ(same.object(), book.object());
  EXPECT_EQ(count(), 1);
  set(u"A1", Variant(2));
  EXPECT_FALSE(get(book, u"Saved").boolean());
  call(book, u"Save");
  EXPECT_TRUE(get(book, u"Saved").boolean());
  // Close with SaveChanges writes the change first.
  set(u"A1", Variant(3));
  // The argument is SaveChanges; the 3 set just before must be in the file afterwards.
  call(book, u"Close", {Variant(true)});
  EXPECT_EQ(count(), 0);
  Variant wb = open(path);
  EXPECT_EQ(get(at(get(wb, u"Worksheets", {1}), u"A1"), u"Value").double_value(), 3);
  // Close without saving leaves the file as it was.
  put(at(get(wb, u"Worksheets", {1}), u"A1"), u"Value", Variant(4));
  // The 4 is dropped, so the next Open finds the 3 again.
  call(wb, u"Close", {Variant(false)});
  wb = open(path);
  EXPECT_EQ(get(at(get(wb, u"Worksheets", {1}), u"A1"), u"Value").double_value(), 3);
  // Close with a file name saves there.
  const std::string other = dir + "/other.xlsx";
  // The workbook has no changes since it was opened, yet giving a file name must still write that
  // file.
  call(wb, u"Close", {Variant(true), Variant(utf16(other))});
  Variant moved = open(other);
  EXPECT_EQ(get(moved, u"Name").string(), u"other.xlsx");
}

// A NUL in a file name would cut it short for the file system: another file would be written or opened.
TEST_F(OpenSaveTest, NamesWithANulAreRefusedNotCutShort) {
  auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  const std::string saved = dir + "/book.xlsx";
  Variant saved_book = call(workbooks(), u"Add");
  call(saved_book, u"SaveAs", {Variant(utf16(saved))});
  const std::string nul("\0.other.xlsx", 12);
  Variant fresh = call(workbooks(), u"Add");
  EXPECT_AUTOMATION_ERROR(call(fresh, u"SaveAs", {Variant(utf16(dir + "/fresh.xlsx" + nul))}), 1004);
  EXPECT_EQ(inode(dir + "/fresh.xlsx"), ino_t{0});
  // Nor is the workbook's own file, which the cut name would be, saved over (a save replaces the file).
  const ino_t written = inode(saved);
  EXPECT_AUTOMATION_ERROR(call(saved_book, u"SaveAs", {Variant(utf16(saved + nul))}), 1004);
  EXPECT_EQ(inode(saved), written);
  call(saved_book, u"Close", {Variant(false)});
  const int32_t before = count();
  EXPECT_AUTOMATION_ERROR(open(saved + nul), 1004);
  EXPECT_EQ(count(), before);
}

// A workbook never saved goes to the current folder under its own name.
TEST_F(OpenSaveTest, SaveOfANewWorkbookWritesItInTheCurrentFolder) {
  // The current folder belongs to the whole process. It is kept here and put back on both ways
  // out, or later tests would run in this test's directory.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  set(u"A1", Variant(7));
  try {
    call(book, u"Save");
  } catch (...) {
    (void)::chdir(old);
    // Rethrown, so that the failed Save still fails the test after the folder is restored.
    throw;
  }
  ASSERT_EQ(::chdir(old), 0);
  // The first Save gives the workbook its file name, with the extension added to Book1.
  EXPECT_EQ(get(book, u"Name").string(), u"Book1.xlsx");
  // The current folder is already the old one again, so Path must come from where the file was
  // written.
  EXPECT_EQ(get(book, u"Path").string(), utf16(dir));
  EXPECT_FALSE(slurp(dir + "/Book1.xlsx").empty());
}

TEST_F(OpenSaveTest, ReadOnlyRefusesSaveButNotSaveAs) {
  const std::string path = dir + "/ro.xlsx";
  call(book, u"SaveAs", {Variant(utf16(path))});
  call(book, u"Close");
  // The third argument is ReadOnly. The second, UpdateLinks, is left out.
  Variant wb = call(workbooks(), u"Open", {Variant(utf16(path)), Variant::missing(), Variant(true)});
  EXPECT_TRUE(get(wb, u"ReadOnly").boolean());
  EXPECT_AUTOMATION_ERROR(call(wb, u"Save"), 1004);
  call(wb, u"SaveAs", {Variant(utf16(dir + "/copy.xlsx"))});
  // The read-only state belongs to the file that was opened. After SaveAs the workbook stands for
  // the new copy, and the plain Save below works.
  EXPECT_FALSE(get(wb, u"ReadOnly").boolean());
  call(wb, u"Save");
  // Another file of the same name cannot open beside it.
  ::mkdir((dir + "/sub").c_str(), 0755);
  // The workbook now has the name ro.xlsx in the folder sub, while `path` is another ro.xlsx one
  // level up. Workbooks are told apart by name without folder, so the second one is refused.
  call(wb, u"SaveAs", {Variant(utf16(dir + "/sub/ro.xlsx"))});
  EXPECT_AUTOMATION_ERROR(open(path), 1004);
  EXPECT_EQ(count(), 1);
}

// What the host cannot keep: Save over the original refuses and names it; SaveAs elsewhere goes ahead.
TEST_F(OpenSaveTest, UnrepresentablePartsBlockSaveOverTheOriginal) {
  Parts parts = minimal_parts();
  parts["xl/worksheets/sheet1.xml"] =
      R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
      R"(<row r="1"><c r="A1"><v>5</v></c><c r="B1"><f>Sales[[#This Row],[Qty]]</f><v>4</v></c>)"
      R"(<c r="C1"><f>[1]Other!A1</f><v>6</v></c></row></sheetData>)"
      R"(<conditionalFormatting sqref="A1"><cfRule type="cellIs" priority="1" operator="greaterThan"><formula>1</formula></cfRule></conditionalFormatting>)"
      R"(<dataValidations count="1"><dataValidation type="whole" sqref="A1"/></dataValidations>)"
      R"(<autoFilter ref="A1:A3"/></worksheet>)";
  const std::string path = dir + "/cf.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  const std::string before = slurp(path);
  Variant wb = open(path);
  try {
    call(wb, u"Save");
    ADD_FAILURE() << "Save went ahead";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    const std::string text = utf8(e.description());
    // Conditional formats, validations and the AutoFilter are kept: only the formulas are named.
    EXPECT_EQ(text.find("conditional format"), std::string::npos) << text;
    EXPECT_EQ(text.find("validation"), std::string::npos) << text;
    EXPECT_EQ(text.find("AutoFilter"), std::string::npos) << text;
    EXPECT_NE(text.find("formulas the host cannot read (the first in B1) on sheet 'One'"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("C1"), std::string::npos) << text;  // named once
  }
  EXPECT_EQ(slurp(path), before);
  // The cached results of what the host cannot read stay as values.
  EXPECT_EQ(get(at(get(wb, u"Worksheets", {1}), u"B1"), u"Value").double_value(), 4);
  EXPECT_AUTOMATION_ERROR(call(wb, u"SaveAs", {Variant(utf16(path))}), 1004);
  // Close that would save over it fails the same way and leaves the workbook open.
  EXPECT_AUTOMATION_ERROR(call(wb, u"Close", {Variant(true)}), 1004);
  EXPECT_EQ(count(), 2);
  const std::string copy = dir + "/cf_copy.xlsx";
  call(wb, u"SaveAs", {Variant(utf16(copy))});
  EXPECT_EQ(get(wb, u"Name").string(), u"cf_copy.xlsx");
  call(wb, u"Save");  // the copy holds only what the host keeps
  EXPECT_EQ(slurp(path), before);
}

// Each bad file raises 1004 naming it, adds no workbook and leaves the file as it was.
TEST_F(OpenSaveTest, BadFilesRaiseAndOpenNothing) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
  };
  auto with = [](const char* part, std::string xml) {
    return [part, xml](const std::string& p) {
      Parts parts = minimal_parts();
      parts[part] = xml;
      write_package(p, parts);
    };
  };
  const std::string dtd =
      R"(<?xml version="1.0"?><!DOCTYPE lol [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]>)"
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)"
      R"(<c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row></sheetData></worksheet>)";
  std::vector<Case> cases = {
      {"not a zip", [](const std::string& p) { spit(p, "just some text, not a workbook"); }},
      {"truncated zip",
       [](const std::string& p) {
         write_package(p, minimal_parts());
         std::string b = slurp(p);
         spit(p, b.substr(0, b.size() / 2));
       }},
      {"empty file", [](const std::string& p) { spit(p, ""); }},
      {"entity declarations", with("xl/worksheets/sheet1.xml", dtd)},
      {"shared string out of range",
       with("xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)"))},
      {"style out of range",
       with("xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c r="A1" s="3"><v>1</v></c></row>)"))},
      {"invalid cell reference",
       with("xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"))},
      {"row zero", with("xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="0"><c r="A0"><v>1</v></c></row>)"))},
      {"malformed xml", with("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>")},
      {"overlapping column spans",
       [&](const std::string& p) {
         std::string cols;
         for (int i = 0; i < 5; ++i) cols += R"(<col min="2" max="16384" width="30" customWidth="1"/>)";
         with("xl/worksheets/sheet1.xml",
              R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cols>)" +
                  cols + "</cols><sheetData/></worksheet>")(p);
       }},
      {"duplicate sheet names",
       [](const std::string& p) {
         Parts parts = minimal_parts();
         parts["xl/workbook.xml"] =
             R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
             R"(<sheet name="One" sheetId="1" r:id="rId1"/><sheet name="ONE" sheetId="2" r:id="rId1"/></sheets></workbook>)";
         write_package(p, parts);
       }},
      {"frozen pane beyond the sheet",
       with("xl/worksheets/sheet1.xml",
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetViews>)"
            R"(<sheetView workbookViewId="0"><pane xSplit="2e48" ySplit="1" state="frozen"/></sheetView>)"
            R"(</sheetViews><sheetData/></worksheet>)")},
      {"frozen pane split not a number",
       with("xl/worksheets/sheet1.xml",
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetViews>)"
            R"(<sheetView workbookViewId="0"><pane xSplit="nan" ySplit="1" state="frozen"/></sheetView>)"
            R"(</sheetViews><sheetData/></worksheet>)")},
      {"name of a sheet position that wraps around to the first",
       [](const std::string& p) {
         Parts parts = minimal_parts();
         parts["xl/workbook.xml"] =
             R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
             R"(<sheet name="One" sheetId="1" r:id="rId1"/></sheets><definedNames>)"
             R"(<definedName name="Local" localSheetId="4294967296">One!$A$1</definedName>)"
             R"(</definedNames></workbook>)";
         write_package(p, parts);
       }},
      {"missing sheet part",
       [](const std::string& p) {
         Parts parts = minimal_parts();
         parts.erase("xl/worksheets/sheet1.xml");
         write_package(p, parts);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir + "/bad.xlsx";
    c.make(path);
    const std::string before = slurp(path);
    try {
      open(path);
      ADD_FAILURE() << "opened";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_NE(utf8(e.description()).find("'bad.xlsx'"), std::string::npos) << utf8(e.description());
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(slurp(path), before);
  }
  // The control: the minimal package itself opens.
  ASSERT_TRUE(write_package(dir + "/good.xlsx", minimal_parts()));
  Variant good = open(dir + "/good.xlsx");
  EXPECT_EQ(get(at(get(good, u"Worksheets", {1}), u"A1"), u"Value").string(), u"hello");
}

TEST_F(OpenSaveTest, MissingFileAndDirectoryRaiseNamingThePath) {
  // The file is never made. The message must contain the full path, unlike the one for a bad file,
  // which is checked for the name alone.
  const std::string missing = dir + "/nowhere.xlsx";
  EXPECT_AUTOMATION_ERROR_TEXT(
      open(missing), 1004,
      u"Sorry, we couldn't find " + utf16(missing) + u". Is it possible it was moved, renamed or deleted?");
  ::mkdir((dir + "/folder.xlsx").c_str(), 0755);
  // A directory does exist at this path, so the "couldn't find" text is not expected here and just
  // the number is checked.
  EXPECT_AUTOMATION_ERROR(open(dir + "/folder.xlsx"), 1004);
  EXPECT_EQ(count(), 1);
}

// The caps on expansion and on cells stop a file before it takes the memory.
TEST_F(OpenSaveTest, CapsOnExpansionAndCells) {
  // 200 rows of two cells are 400 cells in about 9,700 bytes of XML, more than either of the byte
  // limits below. The cells have no r attribute, so the reader has to place them by their order in
  // the row.
  Parts parts = minimal_parts();
  std::string rows;
  for (int r = 1; r <= 200; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
  parts["xl/worksheets/sheet1.xml"] = sheet_xml(rows);
  const std::string path = dir + "/big.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  // The reader is called directly because its limits are an argument that Workbooks.Open does not
  // offer.
  auto& model = *static_cast<Application*>(app.object())->model();
  xlsx::ReadLimits small_part;
  // Each limits object changes one field and keeps the defaults for the rest, so the cap under
  // test is the one that throws.
  small_part.part_bytes = 2000;
  EXPECT_THROW(xlsx::read_xlsx(model, slurp(path), small_part), xlsx::ReadError);
  xlsx::ReadLimits small_total;
  small_total.total_bytes = 5000;
  EXPECT_THROW(xlsx::read_xlsx(model, slurp(path), small_total), xlsx::ReadError);
  xlsx::ReadLimits few_cells;
  // 399 is one cell too few and 400 is exactly enough: the limit is the highest count allowed, not
  // the first one refused.
  few_cells.cells = 399;
  EXPECT_THROW(xlsx::read_xlsx(model, slurp(path), few_cells), xlsx::ReadError);
  few_cells.cells = 400;
  // This local `book` is what the reader returns, and it hides the fixture's workbook of the same
  // name.
  auto book = xlsx::read_xlsx(model, slurp(path), few_cells);
  EXPECT_EQ(book->sheets[0]->cells.cell_count(), 400u);
}

// Verifiers of current files: SHA-512 over the salt and the password, iterated. The hashes were made with
// Python's hashlib by the documented algorithm (salt bytes 0..15).
TEST_F(OpenSaveTest, Sha512VerifiersAcceptOnlyTheirPassword) {
  Parts parts = minimal_parts();
  // The sheet asks for 100000 rounds and the workbook below for 1000, so the count has to be taken
  // from the file for both passwords to work.
  parts["xl/worksheets/sheet1.xml"] =
      R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/>)"
      R"(<sheetProtection algorithmName="SHA-512" hashValue="zuLbFRFmbIkIioEMOYUw6fAzBr594219YskCcJrqQSD++oQbr+S7mcdX8iYC2zaCdBpFc2WFJvh8mSOjGpBFJQ==")"
      R"( saltValue="AAECAwQFBgcICQoLDA0ODw==" spinCount="100000" sheet="1" objects="1" scenarios="1"/></worksheet>)";
  parts["xl/workbook.xml"] =
      R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<workbookProtection workbookAlgorithmName="SHA-512" workbookHashValue="GUMxEFEsO5atjqcI+RFsZIHeuBDexBhEhwungWTkLSoaX29McVL5weW25GxeCSFLmY6YHEUH6h3YS4GK4WXHgA==")"
      R"( workbookSaltValue="AAECAwQFBgcICQoLDA0ODw==" workbookSpinCount="1000" lockStructure="1"/>)"
      R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets></workbook>)";
  const std::string path = dir + "/sha.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  Variant wb = open(path);
  Variant s = get(wb, u"Worksheets", {1});
  EXPECT_TRUE(get(s, u"ProtectContents").boolean());
  // objects="1" protects the drawings separately from the cell contents.
  EXPECT_TRUE(get(s, u"ProtectDrawingObjects").boolean());
  // Only the case of the first letter differs. This and the call without a password must fail
  // before the right one is tried.
  EXPECT_AUTOMATION_ERROR(call(s, u"Unprotect", {Variant(u"modern1")}), 1004);
  EXPECT_AUTOMATION_ERROR(call(s, u"Unprotect"), 1004);
  call(s, u"Unprotect", {Variant(u"Modern1")});
  EXPECT_FALSE(get(s, u"ProtectContents").boolean());
  EXPECT_TRUE(get(wb, u"ProtectStructure").boolean());
  // A locked structure refuses new sheets; the sheet's own protection was already lifted above and
  // plays no part.
  EXPECT_AUTOMATION_ERROR(call(get(wb, u"Worksheets"), u"Add"), 1004);
  // The workbook's password is not ASCII, so the hash must be taken over the right encoding of the
  // text. Again only the case of the first letter is wrong.
  EXPECT_AUTOMATION_ERROR(call(wb, u"Unprotect", {Variant(u"книга")}), 1004);
  call(wb, u"Unprotect", {Variant(u"Книга")});
  EXPECT_FALSE(get(wb, u"ProtectStructure").boolean());
}

// Cell kinds written the ways the application writes them: shared formulas (the master and the cells
// that use it), inline and rich strings with escapes, errors, a prefixed namespace, the 1904 date system.
TEST_F(OpenSaveTest, CellKindsAsTheApplicationWritesThem) {
  Parts parts = minimal_parts();
  // Entry 1 has two runs that join to one text. _x000D_ is the escape for a carriage return, and
  // the phonetic text in rPh does not belong to the value.
  parts["xl/sharedStrings.xml"] =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>hello</t></si>)"
      R"(<si><r><rPr><b/></rPr><t xml:space="preserve">rich </t></r><r><t>text_x000D_</t></r><rPh><t>ignored</t></rPh></si></sst>)";
  // Style 1 uses the custom format 164 defined here. Style 2 uses the built-in id 14, which has no
  // definition in the file and must be known to the reader.
  parts["xl/styles.xml"] =
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts>)"
      R"(<fonts><font><sz val="10"/><name val="Arial"/></font></fonts><fills><fill/></fills><borders><border/></borders>)"
      R"(<cellXfs><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="164"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
  // The elements carry the prefix x here and in the sheet. A reader has to match the namespace and
  // not the literal tag name.
  parts["xl/workbook.xml"] =
      R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<x:workbookPr date1904="1"/><x:sheets><x:sheet name="One" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>)";
  // C1 is the master of shared formula 0 and carries its text and range; C2 and C3 give just the
  // index. Row 3 has no A3 or B3, so the formula in C3 refers to empty cells at first.
  parts["xl/worksheets/sheet1.xml"] =
      R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
      R"(<x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c><x:c r="B1"><x:v>2</x:v></x:c>)"
      R"(<x:c r="C1"><x:f t="shared" ref="C1:C3" si="0">A1+B1*$B$1</x:f><x:v>5</x:v></x:c></x:row>)"
      R"(<x:row r="2"><x:c r="A2"><x:v>3</x:v></x:c><x:c r="B2"><x:v>4</x:v></x:c>)"
      R"(<x:c r="C2"><x:f t="shared" si="0"/><x:v>11</x:v></x:c><x:c r="D2" t="s"><x:v>1</x:v></x:c></x:row>)"
      R"(<x:row r="3"><x:c r="C3"><x:f t="shared" si="0"/><x:v>0</x:v></x:c>)"
      R"(<x:c r="D3" t="inlineStr"><x:is><x:t>in line</x:t></x:is></x:c><x:c r="E3" t="e"><x:v>#DIV/0!</x:v></x:c>)"
      R"(<x:c r="F3" s="1"><x:v>0</x:v></x:c><x:c r="G3" s="2"><x:v>1</x:v></x:c>)"
      R"(<x:c r="H3" t="str"><x:f>"a"&amp;"b"</x:f><x:v>ab</x:v></x:c></x:row>)"
      R"(</x:sheetData></x:worksheet>)";
  const std::string path = dir + "/kinds.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  Variant s = get(open(path), u"Worksheets", {1});
  // Relative references move down with the cell while $B$1 stays fixed.
  EXPECT_EQ(get(at(s, u"C2"), u"Formula").string(), u"=A2+B2*$B$1");
  EXPECT_EQ(get(at(s, u"C3"), u"Formula").string(), u"=A3+B3*$B$1");
  EXPECT_EQ(get(at(s, u"C2"), u"Value").double_value(), 11);  // the cached result
  // The escape has become a real carriage return, and "ignored" is not part of the text.
  EXPECT_EQ(get(at(s, u"D2"), u"Value").string(), u"rich text\r");
  EXPECT_EQ(get(at(s, u"D3"), u"Value").string(), u"in line");
  // 2007 is the error number of #DIV/0!.
  EXPECT_EQ(get(at(s, u"E3"), u"Value").error().scode, 2007);
  EXPECT_EQ(get(at(s, u"H3"), u"Value").string(), u"ab");
  // 1904 dates: day 0 is 1 January 1904, serial 1462 in the host's 1900 system.
  EXPECT_EQ(get(at(s, u"F3"), u"Value2").double_value(), 1462);
  EXPECT_EQ(get(at(s, u"F3"), u"NumberFormat").string(), u"dd/mm/yyyy");
  // Serial 1 in the 1904 system is one day later: 1 + 1462 = 1463.
  EXPECT_EQ(get(at(s, u"G3"), u"Value2").double_value(), 1463);
  EXPECT_EQ(get(at(s, u"G3"), u"NumberFormat").string(), u"m/d/yyyy");
  EXPECT_EQ(get(at(s, u"A1"), u"Value2").double_value(), 1);  // numbers that are no dates stay
  // A change computes the shared formulas again.
  put(at(s, u"A3"), u"Value", Variant(1));
  put(at(s, u"B3"), u"Value", Variant(5));
  // 1 + 5 * 2 = 11, where the file had a cached 0. The cell therefore follows its own shifted
  // formula and not the stored result.
  EXPECT_EQ(get(at(s, u"C3"), u"Value").double_value(), 11);
}

// Theme colours come from the workbook's own theme; without one, from the application's default theme.
TEST_F(OpenSaveTest, ThemeColoursFollowTheWorkbooksTheme) {
  Parts parts = minimal_parts();
  // Style 1 combines font 1 with theme colour 4 and fill 1 with theme colour 5. Four dark and
  // light colours come before the accents, so 4 is accent 1 and 5 is accent 2.
  parts["xl/styles.xml"] =
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<fonts><font><sz val="10"/><name val="Arial"/></font><font><color theme="4"/><sz val="10"/><name val="Arial"/></font></fonts>)"
      R"(<fills><fill/><fill><patternFill patternType="solid"><fgColor theme="5"/></patternFill></fill></fills><borders><border/></borders>)"
      R"(<cellXfs><xf/><xf fontId="1" fillId="1"/></cellXfs></styleSheet>)";
  parts["xl/worksheets/sheet1.xml"] = sheet_xml(R"(<row r="1"><c r="A1" s="1"><v>1</v></c></row>)");
  // Written before the theme is added to the parts, so the two files differ in nothing but the
  // theme and its relationship.
  const std::string plain = dir + "/theme_default.xlsx";
  ASSERT_TRUE(write_package(plain, parts));
  // The new relationship must stand inside the closing tag, and rId9 does not clash with rId1 to
  // rId3.
  parts["xl/_rels/workbook.xml.rels"].insert(
      parts["xl/_rels/workbook.xml.rels"].find("</Relationships>"),
      R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml"/>)");
  // Accent 1 is pure red and accent 2 pure green, which are palette indexes 3 and 4, so the lookup
  // can be checked by exact numbers.
  parts["xl/theme/theme1.xml"] =
      R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:clrScheme name="t">)"
      R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>)"
      R"(<a:dk2><a:srgbClr val="111111"/></a:dk2><a:lt2><a:srgbClr val="EEEEEE"/></a:lt2>)"
      R"(<a:accent1><a:srgbClr val="FF0000"/></a:accent1><a:accent2><a:srgbClr val="00FF00"/></a:accent2>)"
      R"(<a:accent3><a:srgbClr val="0000FF"/></a:accent3><a:accent4><a:srgbClr val="FFFF00"/></a:accent4>)"
      R"(<a:accent5><a:srgbClr val="FF00FF"/></a:accent5><a:accent6><a:srgbClr val="00FFFF"/></a:accent6>)"
      R"(<a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink>)"
      R"(</a:clrScheme></a:themeElements></a:theme>)";
  const std::string themed = dir + "/theme_own.xlsx";
  ASSERT_TRUE(write_package(themed, parts));
  Variant a = at(get(open(themed), u"Worksheets", {1}), u"A1");
  EXPECT_EQ(get(get(a, u"Font"), u"ColorIndex").long_value(), 3);
  EXPECT_EQ(get(get(a, u"Interior"), u"ColorIndex").long_value(), 4);
  // Opened while the themed workbook is still open, so this also shows that one workbook's theme
  // does not reach another.
  Variant b = at(get(open(plain), u"Worksheets", {1}), u"A1");
  // The default theme's accents 1 and 2 (4472C4, ED7D31) are other colours.
  EXPECT_NE(get(get(b, u"Font"), u"ColorIndex").long_value(), 3);
  EXPECT_NE(get(get(b, u"Interior"), u"ColorIndex").long_value(), 4);
}

}  // namespace
}  // namespace lorvane::host::testing
