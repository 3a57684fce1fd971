// Kept sheet elements, drawings, comments, tables, pivot caches, charts and names follow inserted and
// deleted rows and columns and renamed sheets; what cannot follow refuses the change, which then leaves
// the workbook as it was.
#include <sys/stat.h>

#include <functional>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/output_package.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

const std::string kMainNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
const std::string kRelNs = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rels(const std::vector<std::array<std::string, 3>>& list) {
  std::string s =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, kind, target] : list) {
    s += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + kind + "\" Target=\"" + target + "\"";
    if (target.rfind("http", 0) == 0) s += " TargetMode=\"External\"";
    s += "/>";
  }
  return s + "</Relationships>";
}

// Sheet One: a conditional format, a validation with a list range, a hyperlink, a chart in a drawing
// over D6:I16, a comment on A2 (with legacy drawing VML that is not well-formed XML), the table T on F1:G4,
// and a pivot cache over A1:B4; the AutoFilter name of the table's range.
Parts moving_parts() {
  Parts p = minimal_parts();
  p["xl/worksheets/sheet1.xml"] =
      "<?xml version=\"1.0\"?><worksheet " + kMainNs + " " + kRelNs +
      "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"4\"><c r=\"A4\"><v>4</v></c></row>"
      "</sheetData>"
      R"(<conditionalFormatting sqref="B2:B4 D9"><cfRule type="expression" priority="1"><formula>B2&gt;$E$1</formula></cfRule></conditionalFormatting>)"
      R"(<dataValidations count="1"><dataValidation type="list" sqref="C2:C4"><formula1>$E$1:$E$3</formula1></dataValidation></dataValidations>)"
      R"(<hyperlinks><hyperlink ref="A3" r:id="rId5"/><hyperlink ref="B4" location="One!C9"/></hyperlinks>)"
      R"(<drawing r:id="rId1"/><legacyDrawing r:id="rId2"/><tableParts count="1"><tablePart r:id="rId4"/></tableParts></worksheet>)";
  p["xl/worksheets/_rels/sheet1.xml.rels"] = rels({{"rId1", "drawing", "../drawings/drawing1.xml"},
                                                   {"rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml"},
                                                   {"rId3", "comments", "../comments1.xml"},
                                                   {"rId4", "table", "../tables/table1.xml"},
                                                   {"rId5", "hyperlink", "https://example.com/"}});
  p["xl/drawings/drawing1.xml"] =
      R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"><xdr:twoCellAnchor>)"
      R"(<xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
      R"(<xdr:to><xdr:col>8</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>15</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
      R"(<xdr:graphicFrame/><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>)";
  p["xl/drawings/_rels/drawing1.xml.rels"] = rels({{"rId1", "chart", "../charts/chart1.xml"}});
  p["xl/charts/chart1.xml"] =
      R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart><c:plotArea><c:barChart><c:ser>)"
      R"(<c:val><c:numRef><c:f>One!$B$2:$B$4</c:f></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>)";
  p["xl/comments1.xml"] =
      "<comments " + kMainNs +
      R"(><authors><author>a</author></authors><commentList><comment ref="A2" authorId="0"><text><t>note</t></text></comment></commentList></comments>)";
  p["xl/drawings/vmlDrawing1.vml"] =
      R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:x="urn:schemas-microsoft-com:office:excel"><v:shape><br>)"
      R"(<x:ClientData ObjectType="Note"><x:Anchor>1, 15, 0, 2, 3, 15, 4, 16</x:Anchor><x:Row>1</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>)";
  p["xl/tables/table1.xml"] =
      "<table " + kMainNs +
      R"( id="1" name="T" displayName="T" ref="F1:G4"><autoFilter ref="F1:G4"/><tableColumns count="2"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/></tableColumns></table>)";
  p["xl/pivotCache/pivotCacheDefinition1.xml"] =
      "<pivotCacheDefinition " + kMainNs +
      R"(><cacheSource type="worksheet"><worksheetSource ref="A1:B4" sheet="One"/></cacheSource></pivotCacheDefinition>)";
  p["xl/_rels/workbook.xml.rels"] =
      rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
            {"rId2", "sharedStrings", "sharedStrings.xml"},
            {"rId3", "styles", "styles.xml"},
            {"rId4", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"}});
  p["xl/workbook.xml"] =
      "<?xml version=\"1.0\"?><workbook " + kMainNs + " " + kRelNs +
      R"(><sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets>)"
      R"(<definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">One!$F$1:$G$4</definedName></definedNames>)"
      R"(<pivotCaches><pivotCache cacheId="1" r:id="rId4"/></pivotCaches></workbook>)";
  return p;
}

class KeptMovesTest : public HostTest {
 public:
  // A folder of its own for each use, inside the test's temporary one.
  std::string open_test_dir() {
    const std::string d = tmp.path() + "/" + std::to_string(++dirs);
    ::mkdir(d.c_str(), 0755);
    return d;
  }
  TempDir tmp{kOpenTestPrefix};
  int dirs = 0;
  void SetUp() override {
    HostTest::SetUp();
    dir = open_test_dir();
    ASSERT_TRUE(write_package(dir + "/in.xlsx", moving_parts()));
    wb = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(dir + "/in.xlsx"))});
    one = get(wb, u"Worksheets", {1});
  }
  // Every part of the workbook saved now, joined, for looking up what it holds.
  std::string saved() {
    const std::string out = dir + "/out" + std::to_string(++saves) + ".xlsx";
    call(wb, u"SaveAs", {Variant(utf16(out))});
    const xlsx::OutputPackage pkg = xlsx::read_output_package(out);
    std::string all;
    for (const auto& p : pkg.parts()) all += "\n== " + p.name + "\n" + p.bytes;
    return all;
  }
  Variant lines(const char16_t* member, const char16_t* which) {
    return get(one, member, {Variant(String(which))});
  }

  std::string dir;
  Variant wb, one;
  int saves = 0;
};

TEST_F(KeptMovesTest, InsertedAndDeletedLinesMoveEveryKeptReference) {
  struct Case {
    const char* label;
    std::function<void(KeptMovesTest&)> change;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a row above everything",
       [](KeptMovesTest& t) { call(t.lines(u"Rows", u"2"), u"Insert"); },
       {R"(sqref="B3:B5 D10")", "<formula>B3&gt;$E$1</formula>", R"(sqref="C3:C5")",
        "<formula1>$E$1:$E$4</formula1>", R"(<hyperlink ref="A4")",
        R"(<hyperlink ref="B5" location="One!C10"/>)", "<xdr:row>6</xdr:row>", "<xdr:row>16</xdr:row>",
        "<c:f>One!$B$3:$B$5</c:f>", R"(<comment ref="A3")", "<x:Row>2</x:Row>",
        "<x:Anchor>1, 15, 0, 2, 3, 15, 5, 16</x:Anchor>", R"(ref="F1:G5")",
        R"(<worksheetSource ref="A1:B5" sheet="One"/>)", ">One!$F$1:$G$5</definedName>"}},
      {"two columns before the table",
       [](KeptMovesTest& t) { call(t.lines(u"Columns", u"B:C"), u"Insert"); },
       {R"(sqref="D2:D4 F9")", "<formula>D2&gt;$G$1</formula>", "<formula1>$G$1:$G$3</formula1>",
        "<xdr:col>5</xdr:col>", "<xdr:col>10</xdr:col>", "<c:f>One!$D$2:$D$4</c:f>", R"(ref="H1:I4")",
        R"(<worksheetSource ref="A1:D4" sheet="One"/>)", ">One!$H$1:$I$4</definedName>"}},
      {"a row deleted between the conditional format's areas",
       [](KeptMovesTest& t) { call(t.lines(u"Rows", u"5"), u"Delete"); },
       {R"(sqref="B2:B4 D8")", "<xdr:row>4</xdr:row>", "<xdr:row>14</xdr:row>", R"(<comment ref="A2")"}},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change(*this);
    const std::string all = saved();
    for (const std::string& e : c.expected) EXPECT_NE(all.find(e), std::string::npos) << c.label << ": " << e;
  }
}

// What lies only in deleted cells goes with them, as in the application: a hyperlink, a comment (its note
// in the legacy drawing too), a validation (and the list that held only it).
TEST_F(KeptMovesTest, DeletedCellsTakeTheirHyperlinksCommentsAndValidations) {
  struct Case {
    const char* label;
    std::function<void(KeptMovesTest&)> change;
    std::vector<std::string> expected, gone;
  };
  const Case cases[] = {
      {"the hyperlink's row",
       [](KeptMovesTest& t) { call(t.lines(u"Rows", u"3"), u"Delete"); },
       {R"(<hyperlinks><hyperlink ref="B3" location="One!C8"/></hyperlinks>)", R"(sqref="B2:B3 D8")",
        R"(<comment ref="A2")"},
       {R"(ref="A3")", "rId5"}},
      {"the comment's row",
       [](KeptMovesTest& t) { call(t.lines(u"Rows", u"2"), u"Delete"); },
       {"<commentList></commentList>", R"(sqref="C2:C3")", R"(<hyperlink ref="A2")", "<xml xmlns:v="},
       {"<comment ", "<x:Row>", "<v:shape>"}},
      {"the validation's column",
       [](KeptMovesTest& t) { call(t.lines(u"Columns", u"C"), u"Delete"); },
       {R"(sqref="B2:B4 C9")", "<hyperlinks>", R"(ref="E1:F4")", "<xdr:col>2</xdr:col>"},
       {"dataValidation"}},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change(*this);
    const std::string all = saved();
    for (const std::string& e : c.expected) EXPECT_NE(all.find(e), std::string::npos) << c.label << ": " << e;
    // Searched in the sheet and its comments only: other parts may hold the same words.
    const size_t sheet = all.find("== xl/worksheets/sheet1.xml\n");
    const std::string own =
        all.substr(sheet, all.find("\n== ", sheet + 1) - sheet) + all.substr(all.find("== xl/comments1.xml"));
    for (const std::string& g : c.gone)
      EXPECT_EQ(own.find(g), std::string::npos) << c.label << ": " << g << " stayed";
  }
}

TEST_F(KeptMovesTest, WhatCannotFollowRefusesAndChangesNothing) {
  struct Case {
    const char* label;
    std::function<void(KeptMovesTest&)> change;
    const char* named;
  };
  const Case cases[] = {
      {"a row under the chart's corner", [](KeptMovesTest& t) { call(t.lines(u"Rows", u"16"), u"Delete"); },
       "a drawing object of sheet 'One' in the deleted rows"},
      {"the table's rows under its headers",
       [](KeptMovesTest& t) { call(t.lines(u"Rows", u"2:4"), u"Delete"); },
       "the table 'T' on F1:G4 would lose all its rows"},
      {"a column inside the table", [](KeptMovesTest& t) { call(t.lines(u"Columns", u"G"), u"Insert"); },
       "the table 'T' on F1:G4"},
      {"cells shifted in part of the rows",
       [](KeptMovesTest& t) { call(get(t.one, u"Range", {Variant(u"A1")}), u"Insert", {Variant(-4121)}); },
       "cells shifted in part of the rows"},
  };
  for (const Case& c : cases) {
    SetUp();
    try {
      c.change(*this);
      ADD_FAILURE() << c.label << ": went ahead";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 1004) << c.label;
      EXPECT_NE(utf8(e.description()).find(c.named), std::string::npos)
          << c.label << ": " << utf8(e.description());
    }
    // The cells did not move, nor did anything kept.
    EXPECT_EQ(get(get(one, u"Range", {Variant(u"A4")}), u"Value").double_value(), 4) << c.label;
    const std::string all = saved();
    for (const char* e : {R"(sqref="B2:B4 D9")", R"(<hyperlink ref="A3")", "<xdr:row>15</xdr:row>",
                          R"(ref="F1:G4")", R"(<comment ref="A2")", "<x:Row>1</x:Row>"})
      EXPECT_NE(all.find(e), std::string::npos) << c.label << ": " << e;
  }
}

TEST_F(KeptMovesTest, RenamedSheetIsRenamedWhereKeptPartsNameIt) {
  put(one, u"Name", Variant(u"Sales Data"));
  const std::string all = saved();
  EXPECT_NE(all.find("<c:f>'Sales Data'!$B$2:$B$4</c:f>"), std::string::npos) << all;
  EXPECT_NE(all.find(R"(location="'Sales Data'!C9")"), std::string::npos);
  EXPECT_NE(all.find(R"(<worksheetSource ref="A1:B4" sheet="Sales Data"/>)"), std::string::npos);
  EXPECT_NE(all.find(">'Sales Data'!$F$1:$G$4</definedName>"), std::string::npos);
}

TEST_F(KeptMovesTest, DeletingThePivotSourceSheetRefuses) {
  call(get(wb, u"Worksheets"), u"Add");
  put(app, u"DisplayAlerts", Variant(false));
  EXPECT_AUTOMATION_ERROR(call(one, u"Delete"), 1004);
  EXPECT_EQ(get(get(wb, u"Worksheets"), u"Count").long_value(), 2);
}

}  // namespace
}  // namespace lorvane::host::testing
