// Parts and sheet elements the host does not model, kept from the opened file and written back by Save
// and SaveAs: order in the sheet part, relationships, content types, bytes of untouched parts.
#include <sys/stat.h>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/output_package.h"
#include "host/xlsx/xlsx_test_files.h"
#include "lorvane/factory.h"

namespace lorvane::host::testing {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A package with what the host does not model: sheet elements on both sides of the ones it writes, one it
// has never heard of, a hyperlink relationship, a part reached from the package root and one nothing
// reaches, a name it cannot read and the AutoFilter's own.
Parts kept_parts() {
  Parts p = minimal_parts();
  p["xl/worksheets/sheet1.xml"] =
      std::string(R"(<?xml version="1.0"?><worksheet xmlns=")") + kMain +
      R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:x14ac="urn:x14ac" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac">)"
      R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c></row></sheetData>)"
      R"(<autoFilter ref="A1:B1"/>)"
      R"(<conditionalFormatting sqref="B1"><cfRule type="expression" priority="1"><formula>B1&gt;1</formula></cfRule></conditionalFormatting>)"
      R"(<hyperlinks><hyperlink ref="A1" r:id="rId7"/></hyperlinks>)"
      R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
      R"(<futureThing x14ac:a="1"><inner/></futureThing>)"
      R"(<extLst><ext uri="{1}"><kept/></ext></extLst></worksheet>)";
  p["xl/worksheets/_rels/sheet1.xml.rels"] =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com/a?b=1&amp;c=2" TargetMode="External"/>)"
      R"(</Relationships>)";
  p["_rels/.rels"] =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(<Relationship Id="rId2" Type="urn:example/relationships/thing" Target="custom/thing.bin"/>)"
      R"(</Relationships>)";
  p["custom/thing.bin"] = std::string("\x00\x01\x02 binary \xff", 13);
  p["orphan/unnamed.dat"] = "nothing names me";
  p["[Content_Types].xml"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Default Extension="bin" ContentType="application/x-thing"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/orphan/unnamed.dat" ContentType="text/plain"/>)"
      R"(</Types>)";
  p["xl/workbook.xml"] =
      std::string(R"(<?xml version="1.0"?><workbook xmlns=")") + kMain +
      R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets>)"
      R"(<definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">One!$A$1:$B$1</definedName>)"
      R"(<definedName name="Elsewhere">[1]Sheet1!$A$1</definedName></definedNames>)"
      R"(<fileRecoveryPr repairLoad="1"/></workbook>)";
  return p;
}

class KeptPartsTest : public HostTest {
 protected:
  // A folder of its own for each use, inside the test's temporary one.
  std::string open_test_dir() {
    const std::string d = tmp.path() + "/" + std::to_string(++dirs);
    ::mkdir(d.c_str(), 0755);
    return d;
  }
  TempDir tmp{kOpenTestPrefix};
  int dirs = 0;
  Variant open(const std::string& path) {
    return call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
  }
  static std::string part(const xlsx::OutputPackage& pkg, const std::string& name) {
    const xlsx::OutputPart* p = pkg.find(name);
    return p ? p->bytes : std::string();
  }
  // The position of `text` in `xml`, failing the test when it is not there.
  static size_t at(const std::string& xml, const std::string& text) {
    const size_t p = xml.find(text);
    EXPECT_NE(p, std::string::npos) << text << " not in " << xml;
    return p;
  }
};

TEST_F(KeptPartsTest, SaveAsPutsSheetElementsBackInSchemaOrder) {
  const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
  const Parts parts = kept_parts();
  ASSERT_TRUE(write_package(in, parts));
  Variant wb = open(in);
  Variant one = get(wb, u"Worksheets", {1});
  put(get(one, u"Range", {Variant(u"B1")}), u"Value", Variant(5.0));
  call(wb, u"SaveAs", {Variant(utf16(out))});

  const xlsx::OutputPackage saved = xlsx::read_output_package(out);
  const std::string sheet = part(saved, "xl/worksheets/sheet1.xml");
  // Each where the schema puts it among the ones the writer made, the unknown one after its neighbour.
  const size_t data = at(sheet, "</sheetData>"), filter = at(sheet, "<autoFilter ref=\"A1:B1\"/>"),
               cf = at(sheet, "<conditionalFormatting sqref=\"B1\">"), links = at(sheet, "<hyperlinks>"),
               margins = at(sheet, "<pageMargins"), future = at(sheet, "<futureThing x14ac:a=\"1\"><inner/>"),
               ext = at(sheet, "<extLst><ext uri=\"{1}\"><kept/></ext></extLst>");
  EXPECT_LT(data, filter);
  EXPECT_LT(filter, cf);
  EXPECT_LT(cf, links);
  EXPECT_LT(links, margins);
  EXPECT_LT(margins, future);
  EXPECT_LT(future, ext);
  EXPECT_EQ(sheet.find("<pageMargins", margins + 1), std::string::npos) << "the file's own margins came back";
  // The prefixes the kept elements use are declared.
  at(sheet, "xmlns:x14ac=\"urn:x14ac\"");
  at(sheet, "mc:Ignorable=\"x14ac\"");
  // The hyperlink's relationship, with its id and escaped target.
  const std::string rels = part(saved, "xl/worksheets/_rels/sheet1.xml.rels");
  at(rels, "Id=\"rId7\"");
  at(rels, "Target=\"https://example.com/a?b=1&amp;c=2\" TargetMode=\"External\"");
  // Parts outside the host's model, byte for byte, with their content types and the root relationship.
  EXPECT_EQ(part(saved, "custom/thing.bin"), parts.at("custom/thing.bin"));
  EXPECT_EQ(part(saved, "orphan/unnamed.dat"), parts.at("orphan/unnamed.dat"));
  const std::string types = part(saved, "[Content_Types].xml");
  at(types, "<Default Extension=\"bin\" ContentType=\"application/x-thing\"/>");
  at(types, "<Override PartName=\"/orphan/unnamed.dat\" ContentType=\"text/plain\"/>");
  at(part(saved, "_rels/.rels"), "Target=\"custom/thing.bin\"");
  // The names the host does not hold, and the workbook element after the ones the writer makes.
  const std::string book_xml = part(saved, "xl/workbook.xml");
  at(book_xml, "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">One!$A$1:$B$1<");
  at(book_xml, "<definedName name=\"Elsewhere\">[1]Sheet1!$A$1</definedName>");
  EXPECT_LT(at(book_xml, "</definedNames>"), at(book_xml, "<fileRecoveryPr repairLoad=\"1\"/>"));
  EXPECT_LT(at(book_xml, "<calcPr"), at(book_xml, "<fileRecoveryPr"));

  // The saved file opens again with its cells, and saving it once more keeps the same.
  Variant back = open(out);
  EXPECT_EQ(get(get(get(back, u"Worksheets", {1}), u"Range", {Variant(u"B1")}), u"Value").double_value(), 5);
  put(get(get(back, u"Worksheets", {1}), u"Range", {Variant(u"A2")}), u"Value", Variant(u"more"));
  call(back, u"Save");
  const xlsx::OutputPackage again = xlsx::read_output_package(out);
  EXPECT_EQ(part(again, "custom/thing.bin"), parts.at("custom/thing.bin"));
  const std::string again_sheet = part(again, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(again_sheet.find("<autoFilter"), again_sheet.rfind("<autoFilter")) << again_sheet;
  EXPECT_EQ(again_sheet.substr(again_sheet.find("<autoFilter")), sheet.substr(filter));
}

TEST_F(KeptPartsTest, SaveOverTheOpenedFileKeepsInsteadOfRefusing) {
  const std::string dir = open_test_dir(), in = dir + "/in.xlsx";
  ASSERT_TRUE(write_package(in, kept_parts()));
  Variant wb = open(in);
  put(get(get(wb, u"Worksheets", {1}), u"Range", {Variant(u"C3")}), u"Value", Variant(u"new"));
  call(wb, u"Save");
  EXPECT_TRUE(get(wb, u"Saved").boolean());
  const xlsx::OutputPackage saved = xlsx::read_output_package(in);
  at(part(saved, "xl/worksheets/sheet1.xml"),
     "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId7\"/></hyperlinks>");
}

// The workbook relationships the file's kept elements name keep their ids; the writer's own that would
// take one of them get another, and the sheets point at them.
TEST_F(KeptPartsTest, KeptRelationshipIdsStayAndTheWritersMove) {
  Parts p = kept_parts();
  p["xl/_rels/workbook.xml.rels"] =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink" Target="externalLinks/externalLink1.xml"/>)"
      R"(</Relationships>)";
  p["xl/workbook.xml"] =
      std::string(R"(<?xml version="1.0"?><workbook xmlns=")") + kMain +
      R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="One" sheetId="1" r:id="rId9"/></sheets>)"
      R"(<externalReferences><externalReference r:id="rId1"/></externalReferences></workbook>)";
  p["xl/externalLinks/externalLink1.xml"] = std::string("<externalLink xmlns=\"") + kMain + "\"/>";
  const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
  ASSERT_TRUE(write_package(in, p));
  Variant wb = open(in);
  call(get(wb, u"Worksheets"), u"Add");
  call(wb, u"SaveAs", {Variant(utf16(out))});
  const xlsx::OutputPackage saved = xlsx::read_output_package(out);
  const std::string rels = part(saved, "xl/_rels/workbook.xml.rels");
  at(rels,
     "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink\"");
  EXPECT_EQ(rels.find("Id=\"rId1\""), rels.rfind("Id=\"rId1\"")) << rels;
  const std::string book_xml = part(saved, "xl/workbook.xml");
  at(book_xml, "<externalReferences><externalReference r:id=\"rId1\"/></externalReferences>");
  EXPECT_EQ(part(saved, "xl/externalLinks/externalLink1.xml"), p["xl/externalLinks/externalLink1.xml"]);
  // Both sheets open again from the parts their ids name.
  Variant back = open(out);
  EXPECT_EQ(get(get(back, u"Worksheets"), u"Count").long_value(), 2);
  EXPECT_EQ(get(get(get(back, u"Worksheets", {Variant(u"One")}), u"Range", {Variant(u"B1")}), u"Value")
                .double_value(),
            2);
}

// The workbooks of XlsxWriter and openpyxl: open, change a cell, render a cross-table report onto a new
// sheet, save; openpyxl then sees what it saw in the original, and the untouched parts are byte for byte.
TEST_F(KeptPartsTest, PeerObjectsSurviveOpenChangeSave) {
  if (!python_has("xlsxwriter") || !python_has("openpyxl"))
    GTEST_SKIP() << "python3-xlsxwriter/openpyxl missing";
  for (const char* script : {"make_kept_xlsxwriter.py", "make_kept_openpyxl.py"}) {
    const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
    ASSERT_TRUE(run_script(script, in)) << script;
    // The report renders through the library's own host, as a client's would.
    Variant host(host_application().get());
    Variant wb = call(get(host, u"Workbooks"), u"Open", {Variant(utf16(in))});
    Variant data = get(wb, u"Worksheets", {Variant(u"Data")});
    put(get(data, u"Range", {Variant(u"B3")}), u"Value", Variant(21.0));
    Variant added = call(get(wb, u"Worksheets"), u"Add");
    put(added, u"Name", Variant(u"Report"));
    Variant report(create_object(u"lorvane_1_1.md_report").get());
    int32_t value = 1;
    for (const char16_t* x : {u"north", u"south"})
      for (const char16_t* y : {u"2024", u"2025"})
        call(report, u"SetValue", {Variant(Array::of({Variant(x), Variant(y)}, 1)), Variant(value++)});
    call(report, u"Visualize", {added, Variant(u"")});
    ASSERT_FALSE(get(get(added, u"UsedRange"), u"Value").is_empty()) << script;
    call(wb, u"SaveAs", {Variant(utf16(out))});
    call(wb, u"Close", {Variant(false)});
    const std::string cmd = "/usr/bin/python3 " + script_dir() + "/check_kept.py " + in + " " + out +
                            " --added Report > " + dir + "/diff.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << script << ": " << slurp(dir + "/diff.txt");
  }
}

TEST_F(KeptPartsTest, ADeletedSheetTakesItsPartsAlong) {
  if (!python_has("xlsxwriter") || !python_has("openpyxl"))
    GTEST_SKIP() << "python3-xlsxwriter/openpyxl missing";
  const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
  ASSERT_TRUE(run_script("make_kept_xlsxwriter.py", in));
  Variant wb = open(in);
  put(app, u"DisplayAlerts", Variant(false));
  call(get(wb, u"Worksheets", {Variant(u"Spare")}), u"Delete");
  call(wb, u"SaveAs", {Variant(utf16(out))});
  const std::string cmd = "/usr/bin/python3 " + script_dir() + "/check_kept.py " + in + " " + out +
                          " --deleted Spare > " + dir + "/diff.txt 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(dir + "/diff.txt");
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// A row inserted above the chart's data and the validated range, and a sheet deleted: openpyxl sees every
// object moved one row down, the deleted sheet's comment gone with it, and the rest as it was.
TEST_F(KeptPartsTest, PeerObjectsFollowAnInsertedRow) {
  if (!python_has("xlsxwriter") || !python_has("openpyxl"))
    GTEST_SKIP() << "python3-xlsxwriter/openpyxl missing";
  const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
  ASSERT_TRUE(run_script("make_kept_xlsxwriter.py", in));
  Variant wb = open(in);
  Variant data = get(wb, u"Worksheets", {Variant(u"Data")});
  call(get(data, u"Rows", {Variant(u"2")}), u"Insert");
  put(app, u"DisplayAlerts", Variant(false));
  call(get(wb, u"Worksheets", {Variant(u"Spare")}), u"Delete");
  call(wb, u"SaveAs", {Variant(utf16(out))});
  const std::string cmd = "/usr/bin/python3 " + script_dir() + "/check_kept.py " + in + " " + out +
                          " --rows Data:2:1 --deleted Spare > " + dir + "/diff.txt 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(dir + "/diff.txt");
  // The sparkline, which openpyxl does not read, moved with its data.
  const std::string sheet = part(xlsx::read_output_package(out), "xl/worksheets/sheet1.xml");
  at(sheet, "<xm:f>Data!B3:B7</xm:f><xm:sqref>D3</xm:sqref>");
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// A macro-enabled workbook keeps its VBA project (bytes the host never reads) and its content type; it
// cannot become a macro-free .xlsx, as in the application.
TEST_F(KeptPartsTest, MacroEnabledWorkbookKeepsItsProject) {
  if (!python_has("xlsxwriter")) GTEST_SKIP() << "python3-xlsxwriter is not installed";
  const std::string dir = open_test_dir(), in = dir + "/in.xlsm", vba = dir + "/vbaProject.bin";
  std::string project;
  for (int i = 0; i < 3000; ++i) project += char((i * 131 + 7) & 0xFF);  // a stand-in, never run
  spit(vba, project);
  const std::string make = "/usr/bin/python3 " + script_dir() + "/make_kept_xlsxwriter.py " + in + " --vba " +
                           vba + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Variant wb = open(in);
  put(get(get(wb, u"Worksheets", {1}), u"Range", {Variant(u"A9")}), u"Value", Variant(u"edited"));
  call(wb, u"Save");
  const xlsx::OutputPackage saved = xlsx::read_output_package(in);
  EXPECT_EQ(part(saved, "xl/vbaProject.bin"), project);
  const std::string types = part(saved, "[Content_Types].xml");
  at(types,
     "<Override PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>");
  at(types, "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>");
  at(part(saved, "xl/_rels/workbook.xml.rels"), "Target=\"vbaProject.bin\"");
  // The code names the project's modules bind to.
  at(part(saved, "xl/workbook.xml"), "codeName=\"ThisWorkbook\"");
  at(part(saved, "xl/worksheets/sheet1.xml"), "<sheetPr codeName=\"Sheet1\"/>");
  // To a macro-free name: refused, and no file is made.
  const std::string plain = dir + "/plain.xlsx";
  try {
    call(wb, u"SaveAs", {Variant(utf16(plain))});
    ADD_FAILURE() << "SaveAs to .xlsx went ahead";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(utf8(e.description()).find("VB project"), std::string::npos) << utf8(e.description());
  }
  struct stat st;
  EXPECT_NE(::stat(plain.c_str(), &st), 0);
  EXPECT_EQ(get(wb, u"Name").string(), u"in.xlsm");
  // Another macro-enabled name takes it.
  call(wb, u"SaveAs", {Variant(utf16(dir + "/copy.xlsm"))});
  EXPECT_EQ(part(xlsx::read_output_package(dir + "/copy.xlsm"), "xl/vbaProject.bin"), project);
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// Waits for a file another process writes; false after `seconds`.
bool wait_for(const std::string& path, int seconds) {
  struct stat st;
  for (int i = 0; i < seconds * 10; ++i) {
    if (::stat(path.c_str(), &st) == 0) return true;
    ::usleep(100000);
  }
  return false;
}

// LibreOffice's workbook, in one office run: made through UNO, then opened here, changed (a cell, a row
// inserted above the chart's data and the validated range, a sheet deleted, a sheet added) and saved;
// LibreOffice then reads both and finds the same charts, comments, validations, conditional formats,
// hyperlinks and pivot tables, moved as the row moved them.
TEST_F(KeptPartsTest, LibreOfficeObjectsSurviveOpenChangeSave) {
  if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  if (!python_has("uno")) GTEST_SKIP() << "python3-uno is not installed";
  const std::string dir = open_test_dir();
  const std::string run = "timeout 300 /usr/bin/python3 " + script_dir() + "/lo_kept.py " + dir + " > " +
                          dir + "/office.txt 2>&1 &";
  ASSERT_EQ(std::system(run.c_str()), 0);
  ASSERT_TRUE(wait_for(dir + "/fixture.ready", 120)) << slurp(dir + "/office.txt");
  const std::string in = dir + "/lo.xlsx", out = dir + "/saved.xlsx";
  Variant wb = open(in);
  Variant data = get(wb, u"Worksheets", {Variant(u"Data")});
  put(get(data, u"Range", {Variant(u"B3")}), u"Value", Variant(21.0));
  call(get(data, u"Rows", {Variant(u"2")}), u"Insert");
  put(app, u"DisplayAlerts", Variant(false));
  call(get(wb, u"Worksheets", {Variant(u"Spare")}), u"Delete");
  Variant added = call(get(wb, u"Worksheets"), u"Add");
  put(get(added, u"Range", {Variant(u"A1")}), u"Value", Variant(u"report"));
  call(wb, u"SaveAs", {Variant(utf16(out))});
  const std::string changes =
      " --rows Data:2:1 --deleted Spare --added " + utf8(get(added, u"Name").string());
  spit(dir + "/saved.ready", out + changes);
  ASSERT_TRUE(wait_for(dir + "/result.txt", 120)) << slurp(dir + "/office.txt");
  EXPECT_EQ(slurp(dir + "/result.txt"), "ok");
  // Every part the host does not write and the change did not touch, byte for byte.
  const std::string cmd = "/usr/bin/python3 " + script_dir() + "/check_kept.py " + in + " " + out + changes +
                          " --bytes-only > " + dir + "/diff.txt 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(dir + "/diff.txt");
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// A workbook made here and saved under a macro-enabled name carries that workbook type, so that the name
// and the content agree.
TEST_F(KeptPartsTest, NewWorkbookSavedAsXlsmSaysItIsMacroEnabled) {
  const std::string dir = open_test_dir(), out = dir + "/new.xlsm";
  set(u"A1", Variant(1.0));
  call(book, u"SaveAs", {Variant(utf16(out))});
  at(part(xlsx::read_output_package(out), "[Content_Types].xml"),
     "<Override PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>");
  EXPECT_EQ(get(get(get(open(out), u"Worksheets", {1}), u"Range", {Variant(u"A1")}), u"Value").double_value(),
            1);
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// Slicer and timeline caches name sheets by sheetId: a sheet from the file keeps its own, a new one takes
// a number none of the file's had.
TEST_F(KeptPartsTest, SheetsKeepTheirSheetIds) {
  Parts p = kept_parts();
  const std::string one = "sheetId=\"1\"";
  p["xl/workbook.xml"].replace(p["xl/workbook.xml"].find(one), one.size(), "sheetId=\"5\"");
  const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
  ASSERT_TRUE(write_package(in, p));
  Variant wb = open(in);
  Variant added = call(get(wb, u"Worksheets"), u"Add");  // before One, so the writer numbers it 1
  put(added, u"Name", Variant(u"New"));
  call(wb, u"SaveAs", {Variant(utf16(out))});
  const std::string book_xml = part(xlsx::read_output_package(out), "xl/workbook.xml");
  at(book_xml, "<sheet name=\"New\" sheetId=\"6\"");
  at(book_xml, "<sheet name=\"One\" sheetId=\"5\"");
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// Sheet elements in another namespace than the one the writer writes (Strict Open XML) cannot go among
// its elements: they are what Save names as lost, and SaveAs writes a file that opens.
TEST_F(KeptPartsTest, ElementsOfAnotherNamespaceAreNamedAsLost) {
  Parts p = minimal_parts();
  p["xl/worksheets/sheet1.xml"] =
      R"(<worksheet xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main"><sheetData><row r="1"><c r="A1"><v>3</v></c></row></sheetData>)"
      R"(<conditionalFormatting sqref="A1"><cfRule type="expression" priority="1"><formula>A1&gt;1</formula></cfRule></conditionalFormatting></worksheet>)";
  const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
  ASSERT_TRUE(write_package(in, p));
  Variant wb = open(in);
  try {
    call(wb, u"Save");
    ADD_FAILURE() << "Save went ahead";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(utf8(e.description()).find("the objects and sheet elements of sheet 'One'"), std::string::npos)
        << utf8(e.description());
  }
  call(wb, u"SaveAs", {Variant(utf16(out))});
  const std::string sheet = part(xlsx::read_output_package(out), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("conditionalFormatting"), std::string::npos) << sheet;
  EXPECT_EQ(get(get(get(open(out), u"Worksheets", {1}), u"Range", {Variant(u"A1")}), u"Value").double_value(),
            3);
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// The sheet's properties are the file's (tab colour, outline settings, code name), but for the fit to
// pages, which is the host's: turned off here, kept there.
TEST_F(KeptPartsTest, SheetPropertiesAreTheFilesButForFitToPage) {
  for (bool fit : {false, true}) {
    Parts p = minimal_parts();
    p["xl/worksheets/sheet1.xml"] =
        std::string(R"(<worksheet xmlns=")") + kMain +
        R"("><sheetPr codeName="Data"><tabColor rgb="FFFF0000"/><outlinePr summaryBelow="0"/><pageSetUpPr fitToPage="1"/></sheetPr>)"
        R"(<sheetData><row r="1"><c r="A1"><v>3</v></c></row></sheetData></worksheet>)";
    const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
    ASSERT_TRUE(write_package(in, p));
    Variant wb = open(in);
    if (!fit) put(get(get(wb, u"Worksheets", {1}), u"PageSetup"), u"Zoom", Variant(100));
    call(wb, u"SaveAs", {Variant(utf16(out))});
    const std::string sheet = part(xlsx::read_output_package(out), "xl/worksheets/sheet1.xml");
    const std::string kept =
        R"(<sheetPr codeName="Data"><tabColor rgb="FFFF0000"/><outlinePr summaryBelow="0"/>)";
    at(sheet, fit ? kept + R"(<pageSetUpPr fitToPage="1"/></sheetPr>)" : kept + "</sheetPr>");
    EXPECT_EQ(sheet.find("<sheetPr"), sheet.rfind("<sheetPr")) << sheet;
    EXPECT_LT(sheet.find("<sheetPr"), sheet.find("<dimension")) << sheet;
    Variant back = open(out);
    EXPECT_EQ(get(get(get(back, u"Worksheets", {1}), u"PageSetup"), u"Zoom").is(VarType::Boolean), fit);
  }
}

}  // namespace
}  // namespace lorvane::host::testing

namespace lorvane::host::testing {
namespace {

// The page setup is the host's, but it names the kept printer settings as the file's did, whether the
// writer writes one of its own (landscape) or not.
TEST_F(KeptPartsTest, PageSetupNamesTheKeptPrinterSettings) {
  for (bool landscape : {false, true}) {
    Parts p = minimal_parts();
    p["xl/worksheets/sheet1.xml"] =
        std::string(R"(<worksheet xmlns=")") + kMain +
        R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData><row r="1"><c r="A1"><v>3</v></c></row></sheetData>)"
        R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><pageSetup paperSize="9" r:id="rId4"/></worksheet>)";
    p["xl/worksheets/_rels/sheet1.xml.rels"] =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings" Target="../printerSettings/printerSettings1.bin"/></Relationships>)";
    p["xl/printerSettings/printerSettings1.bin"] = std::string("\x01\x02printer\x00\xff", 11);
    const std::string dir = open_test_dir(), in = dir + "/in.xlsx", out = dir + "/out.xlsx";
    ASSERT_TRUE(write_package(in, p));
    Variant wb = open(in);
    if (landscape) put(get(get(wb, u"Worksheets", {1}), u"PageSetup"), u"Orientation", Variant(2));
    call(wb, u"SaveAs", {Variant(utf16(out))});
    const xlsx::OutputPackage saved = xlsx::read_output_package(out);
    const std::string sheet = part(saved, "xl/worksheets/sheet1.xml");
    at(sheet,
       landscape ? "<pageSetup r:id=\"rId4\" orientation=\"landscape\"" : "<pageSetup r:id=\"rId4\"/>");
    EXPECT_EQ(sheet.find("<pageSetup"), sheet.rfind("<pageSetup")) << sheet;
    EXPECT_EQ(part(saved, "xl/printerSettings/printerSettings1.bin"),
              p["xl/printerSettings/printerSettings1.bin"]);
    at(part(saved, "xl/worksheets/_rels/sheet1.xml.rels"), "Id=\"rId4\"");
  }
}

}  // namespace
}  // namespace lorvane::host::testing
