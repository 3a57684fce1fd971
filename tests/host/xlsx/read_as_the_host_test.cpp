// Members read from a file answer what the same thing set through the host answers: text orientation,
// palette colours, and the cells of an array formula, which the host holds as a formula in its first
// cell and the results of the others.
#include <cmath>

#include "host/host_fixture.h"
#include "host/palette.h"
#include "host/xlsx/future_functions.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

// A page count or zoom: a number, or False.
std::string scaling(const Variant& v) {
  return v.is(VarType::Boolean) ? (v.boolean() ? "True" : "False") : std::to_string(v.long_value());
}

class ReadAsTheHostTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir = tmp.path();
  }
  Variant open(const std::string& path) {
    return call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
  }
  static Variant at(const Variant& sheet, const String& address) {
    return get(sheet, u"Range", {Variant(address)});
  }
  TempDir tmp{kOpenTestPrefix};
  std::string dir;
};

TEST_F(ReadAsTheHostTest, OrientationAnswersAsSetThroughTheHost) {
  struct Case {
    int rotation;      // textRotation in the file
    int32_t answered;  // Orientation read back
  };
  const Case cases[] = {{0, -4128}, {45, 45}, {90, 90}, {91, -1}, {135, -45}, {180, -90}, {255, -4166}};
  // The file's styles: one cell format per case.
  std::string xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)";
  std::string row;
  int col = 0;
  for (const Case& c : cases) {
    xfs +=
        R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyAlignment="1"><alignment textRotation=")" +
        std::to_string(c.rotation) + R"("/></xf>)";
    ++col;
    row += "<c r=\"" + std::string(1, char('A' + col - 1)) + "1\" s=\"" + std::to_string(col) +
           "\"><v>1</v></c>";
  }
  Parts parts = minimal_parts();
  parts["xl/styles.xml"] =
      R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<fonts><font><sz val="10"/><name val="Arial"/></font></fonts><fills><fill/></fills><borders><border/></borders>)"
      "<cellXfs>" +
      xfs + "</cellXfs></styleSheet>";
  parts["xl/worksheets/sheet1.xml"] = sheet_xml("<row r=\"1\">" + row + "</row>");
  const std::string path = dir + "/rot.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  Variant wb = open(path);
  Variant s = get(wb, u"Worksheets", {1});
  col = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    const String cell = String(1, char16_t(u'A' + col++)) + u"1";
    EXPECT_EQ(get(at(s, cell), u"Orientation").long_value(), c.answered);
    // The same angle set through the host answers the same.
    Variant mine = at(sheet, cell);
    put(mine, u"Orientation", Variant(c.answered));
    EXPECT_EQ(get(mine, u"Orientation").long_value(), c.answered);
  }
  // And what the host sets comes back from its own file as it was set.
  const std::string mine = dir + "/mine.xlsx";
  call(book, u"SaveAs", {Variant(utf16(mine))});
  call(book, u"Close");
  Variant back = get(open(mine), u"Worksheets", {1});
  col = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    const String cell = String(1, char16_t(u'A' + col++)) + u"1";
    EXPECT_EQ(get(at(back, cell), u"Orientation").long_value(), c.answered);
  }
}

// Print titles, however the file writes them, answer as titles set through the host do.
TEST_F(ReadAsTheHostTest, PrintTitlesAnswerAsSetThroughTheHost) {
  Variant page = get(sheet, u"PageSetup");
  put(page, u"PrintTitleRows", Variant(u"2:3"));
  put(page, u"PrintTitleColumns", Variant(u"A:B"));
  const String rows = get(page, u"PrintTitleRows").string(), cols = get(page, u"PrintTitleColumns").string();
  EXPECT_EQ(rows, u"$2:$3");
  EXPECT_EQ(cols, u"$A:$B");
  Parts parts = minimal_parts();
  parts["xl/workbook.xml"] =
      R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets><definedNames>)"
      R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">'One'!$A:$B,'One'!2:3</definedName>)"
      R"(</definedNames></workbook>)";
  const std::string path = dir + "/titles.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  Variant theirs = get(get(open(path), u"Worksheets", {1}), u"PageSetup");
  EXPECT_EQ(get(theirs, u"PrintTitleRows").string(), rows);
  EXPECT_EQ(get(theirs, u"PrintTitleColumns").string(), cols);
  // The host's own file too.
  const std::string mine = dir + "/titles_mine.xlsx";
  call(book, u"SaveAs", {Variant(utf16(mine))});
  call(book, u"Close");
  Variant back = get(get(open(mine), u"Worksheets", {1}), u"PageSetup");
  EXPECT_EQ(get(back, u"PrintTitleRows").string(), rows);
  EXPECT_EQ(get(back, u"PrintTitleColumns").string(), cols);
}

// Page setup from the file: margins (inches there), orientation, scale or fitting to pages; the host's own
// settings come back from its file the same.
TEST_F(ReadAsTheHostTest, PageSetupIsRead) {
  struct Case {
    const char* xml;  // sheetPr and the page elements
    double left, top;
    int32_t orientation;
    Variant zoom, wide, tall;
  };
  const Case cases[] = {
      {R"(<pageMargins left="1.5" right="0.7" top="0.25" bottom="0.75" header="0.3" footer="0.3"/>)"
       R"(<pageSetup orientation="landscape" scale="85"/>)",
       108, 18, 2, Variant(85), Variant(1), Variant(1)},
      {R"(<pageSetup orientation="portrait" fitToWidth="1" fitToHeight="0"/>)", 50.4, 54, 1, Variant(100),
       Variant(1), Variant(1)},
      {R"(<pageSetup fitToWidth="2" fitToHeight="0"/>)", 50.4, 54, 1, Variant(false), Variant(2),
       Variant(false)},
      {"", 50.4, 54, 1, Variant(false), Variant(1), Variant(1)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const bool fit = n >= 2;
    Parts parts = minimal_parts();
    parts["xl/worksheets/sheet1.xml"] =
        std::string(
            R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)") +
        (fit ? R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)" : "") + "<sheetData/>" + c.xml +
        "</worksheet>";
    const std::string path = dir + "/page" + std::to_string(++n) + ".xlsx";
    ASSERT_TRUE(write_package(path, parts));
    Variant wb = open(path);
    Variant p = get(get(wb, u"Worksheets", {1}), u"PageSetup");
    EXPECT_DOUBLE_EQ(get(p, u"LeftMargin").double_value(), c.left);
    EXPECT_DOUBLE_EQ(get(p, u"TopMargin").double_value(), c.top);
    EXPECT_EQ(get(p, u"Orientation").long_value(), c.orientation);
    EXPECT_EQ(scaling(get(p, u"Zoom")), scaling(c.zoom));
    EXPECT_EQ(scaling(get(p, u"FitToPagesWide")), scaling(c.wide));
    EXPECT_EQ(scaling(get(p, u"FitToPagesTall")), scaling(c.tall));
    call(wb, u"Close");
  }
  Variant page = get(sheet, u"PageSetup");
  put(page, u"LeftMargin", Variant(36));
  put(page, u"Orientation", Variant(2));
  put(page, u"Zoom", Variant(false));
  put(page, u"FitToPagesWide", Variant(1));
  put(page, u"FitToPagesTall", Variant(false));
  const std::string mine = dir + "/page_mine.xlsx";
  call(book, u"SaveAs", {Variant(utf16(mine))});
  call(book, u"Close");
  Variant back = get(get(open(mine), u"Worksheets", {1}), u"PageSetup");
  EXPECT_DOUBLE_EQ(get(back, u"LeftMargin").double_value(), 36);
  EXPECT_EQ(get(back, u"Orientation").long_value(), 2);
  EXPECT_EQ(scaling(get(back, u"Zoom")), scaling(Variant(false)));
  EXPECT_EQ(get(back, u"FitToPagesWide").long_value(), 1);
  EXPECT_EQ(scaling(get(back, u"FitToPagesTall")), scaling(Variant(false)));
}

// Newer functions show without the prefix the file writes them with, in cells, shared formulas and
// names; saved, they get it back.
TEST_F(ReadAsTheHostTest, FutureFunctionsShowWithoutTheirPrefix) {
  Parts parts = minimal_parts();
  parts["xl/workbook.xml"] =
      R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets><definedNames>)"
      R"(<definedName name="Spread">_xlfn.STDEV.S(One!$A$1:$A$2)</definedName></definedNames></workbook>)";
  parts["xl/worksheets/sheet1.xml"] = sheet_xml(
      R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1" t="str"><f>_xlfn.CONCAT(A1,"_xlfn.X(")</f><v>2_xlfn.X(</v></c>)"
      R"(<c r="C1"><f t="shared" ref="C1:C2" si="0">_xlfn.FLOOR.MATH(A1/3)</f><v>0</v></c>)"
      R"(<c r="D1"><f>_xlfn._xlws.SORT(A1:A2)</f><v>2</v></c></row>)"
      R"(<row r="2"><c r="A2"><v>4</v></c><c r="C2"><f t="shared" si="0"/><v>1</v></c></row>)");
  const std::string path = dir + "/future.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  Variant wb = open(path);
  auto check = [](const Variant& w) {
    Variant s = get(w, u"Worksheets", {1});
    EXPECT_EQ(get(at(s, u"B1"), u"Formula").string(), u"=CONCAT(A1,\"_xlfn.X(\")");
    EXPECT_EQ(get(at(s, u"C1"), u"Formula").string(), u"=FLOOR.MATH(A1/3)");
    EXPECT_EQ(get(at(s, u"C2"), u"Formula").string(), u"=FLOOR.MATH(A2/3)");
    EXPECT_EQ(get(at(s, u"D1"), u"Formula").string(), u"=SORT(A1:A2)");
    EXPECT_EQ(get(call(get(w, u"Names"), u"Item", {Variant(u"Spread")}), u"RefersTo").string(),
              u"=STDEV.S(One!$A$1:$A$2)");
  };
  check(wb);
  const std::string copy = dir + "/future_copy.xlsx";
  call(wb, u"SaveAs", {Variant(utf16(copy))});
  call(wb, u"Close");
  check(open(copy));
  if (python_has("openpyxl")) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); s=wb['One']; "
        "assert s['B1'].value == '=_xlfn.CONCAT(A1,\\\"_xlfn.X(\\\")', s['B1'].value; "
        "assert s['C2'].value == '=_xlfn.FLOOR.MATH(A2/3)', s['C2'].value; "
        "assert s['D1'].value == '=_xlfn._xlws.SORT(A1:A2)', s['D1'].value; "
        "assert [d.attr_text for d in wb.defined_names.definedName] == "
        "['_xlfn.STDEV.S(One!\\$A\\$1:\\$A\\$2)']\" " +
        copy;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
}

TEST(FuturePrefixes, TakenOffAndPutBackOnlyOnFunctionNames) {
  xlsx::FuturePrefixes seen;
  EXPECT_EQ(xlsx::strip_future_prefixes(u"_xlfn.IFS(A1,'_xlfn.x'!B1,\"_xlfn.Y()\")+_XLFN._XLWS.FILTER(C:C,1)",
                                        seen),
            u"IFS(A1,'_xlfn.x'!B1,\"_xlfn.Y()\")+FILTER(C:C,1)");
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[u"IFS"], u"_xlfn.");
  EXPECT_EQ(seen[u"FILTER"], u"_xlfn._xlws.");
  EXPECT_EQ(xlsx::strip_future_prefixes(u"SUM(_xlfn_sheet!A1)+_xlfn.", seen), u"SUM(_xlfn_sheet!A1)+_xlfn.");
  EXPECT_EQ(xlsx::add_future_prefixes(u"ifs(1,2)+IFS2(3)+\"IFS(\"&'IFS('!A1+filter(A:A,1)", seen),
            u"_xlfn.ifs(1,2)+IFS2(3)+\"IFS(\"&'IFS('!A1+_xlfn._xlws.filter(A:A,1)");
}

// A colour that is not in the palette maps to the entry Color puts give, in the file and through the host.
TEST_F(ReadAsTheHostTest, NearestPaletteEntryAgreesWithColorPuts) {
  const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x123456, 0xFE0101, 0x7F7F7F, 0x4472C4, 0xED7D31, 0x70AD47,
                              0x00B050, 0xFFC000, 0xC00000, 0x0070C0, 0x7030A0, 0xD9D9D9, 0x808081};
  Variant font = get(range(u"A1"), u"Font");
  for (uint32_t rgb : colours) {
    SCOPED_TRACE(rgb);
    const int32_t long_colour = int32_t(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    put(font, u"Color", Variant(long_colour));
    EXPECT_EQ(get(font, u"ColorIndex").long_value(), nearest_palette_index(long_colour));
    EXPECT_EQ(nearest_palette_index_rgb(rgb), nearest_palette_index(long_colour));
  }
}

// The host has no array formulas: the first cell keeps the formula, the other cells their results as
// values, Save over the original refuses and SaveAs elsewhere keeps every cached value.
TEST_F(ReadAsTheHostTest, ANegativeZeroInTheFileIsReadAsZero) {
  Parts parts = minimal_parts();
  parts["xl/worksheets/sheet1.xml"] =
      sheet_xml(R"(<row r="1"><c r="A1"><v>-0</v></c><c r="B1"><f>-A1</f><v>-0</v></c></row>)");
  const std::string path = dir + "/negative_zero.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  Variant s = get(open(path), u"Worksheets", {1});
  for (const char16_t* address : {u"A1", u"B1"}) {
    SCOPED_TRACE(utf8(address));
    const Variant v = get(at(s, address), u"Value");
    ASSERT_TRUE(v.is(VarType::Double));
    EXPECT_FALSE(std::signbit(v.double_value()));
  }
}

TEST_F(ReadAsTheHostTest, ArrayFormulaCellsKeepTheirValues) {
  Parts parts = minimal_parts();
  parts["xl/worksheets/sheet1.xml"] = sheet_xml(
      R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f t="array" ref="B1:B3">A1:A3*2</f><v>2</v></c>)"
      R"(<c r="C1"><f t="array" ref="C1:D1">TRANSPOSE(A2:A3)</f><v>5</v></c><c r="D1"><v>7</v></c>)"
      R"(<c r="E1"><f t="array" ref="E1">SUM(A1:A3*A1:A3)</f><v>75</v></c>)"
      R"(<c r="F1"><f t="array" ref="F1">MAX(IF(A1:A3&lt;6,A1:A3))</f><v>5</v></c>)"
      R"(<c r="G1"><f t="array" ref="G1:G2">A2:A3</f><v>5</v></c></row>)"
      R"(<row r="2"><c r="A2"><v>5</v></c><c r="B2"><v>10</v></c><c r="G2"><v>7</v></c></row>)"
      R"(<row r="3"><c r="A3"><v>7</v></c><c r="B3"><v>14</v></c></row>)"
      R"(<row r="5"><c r="H5"><f t="array" ref="H5:H7">A1:A3*2</f><v>2</v></c></row>)"
      R"(<row r="6"><c r="H6"><v>10</v></c></row><row r="7"><c r="H7"><v>14</v></c></row>)");
  const std::string path = dir + "/array.xlsx";
  ASSERT_TRUE(write_package(path, parts));
  const std::string before = slurp(path);
  Variant wb = open(path);
  Variant s = get(wb, u"Worksheets", {1});
  struct Cell {
    const char16_t* address;
    double value;
    const char16_t* formula;
  };
  const Cell cells[] = {{u"B1", 2, u"=A1:A3*2"},
                        {u"B2", 10, u"10"},
                        {u"B3", 14, u"14"},
                        {u"C1", 5, u"=TRANSPOSE(A2:A3)"},
                        {u"D1", 7, u"7"}};
  auto check = [&](const Variant& sh, bool without_g1) {
    for (const Cell& c : cells) {
      if (without_g1 && String(c.address) == u"G1") continue;
      SCOPED_TRACE(utf8(c.address));
      EXPECT_EQ(get(at(sh, c.address), u"Formula").string(), c.formula);
      Variant v = get(at(sh, c.address), u"Value");
      ASSERT_TRUE(v.is(VarType::Double)) << int(v.type());
      EXPECT_EQ(v.double_value(), c.value);
    }
  };
  check(s, false);
  EXPECT_AUTOMATION_ERROR(call(wb, u"Save"), 1004);
  EXPECT_EQ(slurp(path), before);
  // A change anywhere makes the host compute again: the first cells of array formulas keep the results
  // the file gave them (computed as single values they would give others); a formula changed after
  // opening is an array formula no more.
  put(at(s, u"G1"), u"Formula", Variant(u"=A2+A3"));
  EXPECT_EQ(get(at(s, u"G1"), u"Value").double_value(), 12);
  check(s, true);
  const std::string copy = dir + "/array_copy.xlsx";
  call(wb, u"SaveAs", {Variant(utf16(copy))});
  call(wb, u"Close");
  Variant s2 = get(open(copy), u"Worksheets", {1});
  EXPECT_EQ(get(at(s2, u"G1"), u"Formula").string(), u"=A2+A3");
  put(at(s2, u"A1"), u"Value", Variant(1));
  check(s2, true);
  // The copy holds them as one-cell array formulas, which give the results they had.
  if (python_has("openpyxl")) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); s=wb.active; "
        "fa=getattr(s, 'formula_attributes', {}); "
        "arr=lambda c: fa.get(c, {}).get('t') == 'array' or type(s[c].value).__name__ == 'ArrayFormula'; "
        "ref=lambda c: fa[c].get('ref') if c in fa else s[c].value.ref; "
        "assert all(arr(c) and ref(c) == c for c in ('B1', 'C1', 'E1', 'F1', 'H5')), fa; "
        "assert not arr('G1') and not arr('B2') and s['B2'].value == 10\" " +
        copy;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
}

}  // namespace
}  // namespace lorvane::host::testing
