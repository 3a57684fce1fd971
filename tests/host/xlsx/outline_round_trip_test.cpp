// Row and column outline levels with their collapsed and hidden state: read from a sheet in one piece or
// in many, moved with their lines when rows and columns are inserted or deleted, and written back.
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/output_package.h"
#include "host/xlsx/xlsx_reader.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

const char* const kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

std::string worksheet(const std::string& head, const std::string& rows) {
  return std::string(R"(<?xml version="1.0"?><worksheet )") + kNs + ">" + head + "<sheetData>" + rows +
         "</sheetData></worksheet>";
}

// Nested row groups (3..6, and 4..5 collapsed under its summary row 6, row 5 without cells), a collapsed
// column group (B:C under D), the summaries above their groups.
std::string grouped_sheet() {
  return worksheet(
      R"(<sheetPr><outlinePr summaryBelow="0"/></sheetPr>)"
      R"(<sheetFormatPr defaultRowHeight="12.75" outlineLevelRow="2" outlineLevelCol="1"/>)"
      R"(<cols><col min="2" max="3" width="9.140625" hidden="1" outlineLevel="1"/>)"
      R"(<col min="4" max="4" width="20" customWidth="1" collapsed="1"/></cols>)",
      R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="3" outlineLevel="1"><c r="A3"><v>3</v></c></row>)"
      R"(<row r="4" outlineLevel="2" hidden="1"><c r="A4"><v>4</v></c></row>)"
      R"(<row r="5" outlineLevel="2" hidden="1"/>)"
      R"(<row r="6" outlineLevel="1" collapsed="1"><c r="A6"><v>6</v></c></row>)");
}

// The outline of a sheet as text: "r4:2h" is row 4 at level 2, hidden; "c4:0c" column 4 at level 0,
// the summary of a collapsed group.
std::string outline_text(const CellStore& cells) {
  std::string out;
  auto line = [&out](char kind, int32_t at, const LineOutline& o, bool hidden) {
    if (!out.empty()) out += ' ';
    out += kind + std::to_string(at) + ':' + std::to_string(o.level) + (hidden ? "h" : "") +
           (o.collapsed ? "c" : "");
  };
  for (const auto& [r, o] : cells.row_outline()) {
    auto pt = cells.row_pt().find(r);
    line('r', r, o, pt != cells.row_pt().end() && pt->second == 0);
  }
  for (const auto& [c, o] : cells.col_outline()) {
    auto px = cells.col_px().find(c);
    line('c', c, o, px != cells.col_px().end() && px->second == 0);
  }
  return out;
}

class OutlineTest : public HostTest {
 protected:
  AppModel& model() { return *static_cast<Application*>(app.object())->model(); }
  std::string package(const std::string& sheet) {
    Parts parts = minimal_parts();
    parts["xl/worksheets/sheet1.xml"] = sheet;
    const std::string path = tmp.file("in.xlsx");
    EXPECT_TRUE(write_package(path, parts));
    return path;
  }
  // The first sheet's outline as the reader builds it from the file's bytes.
  std::string read_outline(const std::string& bytes, unsigned threads = 1) {
    xlsx::ReadLimits limits;
    limits.threads = threads;
    limits.pieces_from = 1;
    limits.piece_bytes = 1024;
    return outline_text(xlsx::read_xlsx(model(), bytes, limits)->sheets.front()->cells);
  }
  Variant open(const std::string& path) {
    return call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
  }
  static std::string sheet_part(const std::string& path) {
    const xlsx::OutputPackage pkg = xlsx::read_output_package(path);
    const xlsx::OutputPart* p = pkg.find("xl/worksheets/sheet1.xml");
    return p ? p->bytes : std::string();
  }
  TempDir tmp{kOpenTestPrefix};
};

TEST_F(OutlineTest, AttributesAsRead) {
  struct Case {
    const char* row_attrs;
    const char* col_attrs;
    const char* outline;
  };
  const std::vector<Case> cases = {
      {R"(outlineLevel="3")", R"(outlineLevel="1")", "r2:3 c2:1 c3:1"},
      {R"(outlineLevel="7" hidden="1")", R"(outlineLevel="2" hidden="1")", "r2:7h c2:2h c3:2h"},
      {R"(collapsed="1")", R"(collapsed="true")", "r2:0c c2:0c c3:0c"},
      {R"(outlineLevel="2" collapsed="1")", R"(outlineLevel="0")", "r2:2c"},
      // Deeper than the application nests, or no number: no group.
      {R"(outlineLevel="8")", R"(outlineLevel="-1")", ""},
      {R"(outlineLevel="x" collapsed="0")", R"(outlineLevel="99999999999999999999")", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row_attrs) + " / " + c.col_attrs);
    const std::string sheet =
        worksheet(std::string(R"(<cols><col min="2" max="3" )") + c.col_attrs + "/></cols>",
                  std::string(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2" )") + c.row_attrs +
                      R"(><c r="A2"><v>2</v></c></row>)");
    EXPECT_EQ(read_outline(slurp(package(sheet))), c.outline);
  }
}

// Rows read in pieces on several threads carry their outline as the serial read gives it.
TEST_F(OutlineTest, PiecesReadTheOutlineAsTheSerialReadDoes) {
  std::string rows, expected;
  for (int r = 1; r <= 600; ++r) {
    const int level = (r / 7) % 4;
    const bool collapsed = r % 29 == 0, hidden = level == 3;
    // Every fifth row has no r attribute and every third no cells: both paths must place them.
    rows += r % 5 ? "<row r=\"" + std::to_string(r) + "\"" : std::string("<row");
    if (level) rows += " outlineLevel=\"" + std::to_string(level) + "\"";
    if (hidden) rows += " hidden=\"1\"";
    if (collapsed) rows += " collapsed=\"1\"";
    rows += r % 3 ? "><c><v>" + std::to_string(r) + "</v></c></row>" : std::string("/>");
    if (level || collapsed) {
      if (!expected.empty()) expected += ' ';
      expected += "r" + std::to_string(r) + ":" + std::to_string(level) + (hidden ? "h" : "") +
                  (collapsed ? "c" : "");
    }
  }
  const std::string bytes = slurp(package(worksheet("", rows)));
  EXPECT_EQ(read_outline(bytes, 1), expected);
  EXPECT_EQ(read_outline(bytes, 3), expected);
}

// Open, change a cell, insert a row above the groups and a column before them, save: the levels, the
// collapsed summaries and the hidden lines are where their lines went, the sheet says how deep the
// groups go, and the summary setting the file had is still there.
TEST_F(OutlineTest, OpenChangeInsertSaveKeepsTheGroups) {
  Variant wb = open(package(grouped_sheet()));
  Variant one = get(wb, u"Worksheets", {1});
  put(get(one, u"Range", {Variant(u"A1")}), u"Value", Variant(u"changed"));
  const double summary_width = get(get(one, u"Range", {Variant(u"D1")}), u"ColumnWidth").double_value();
  call(get(one, u"Rows", {Variant(u"2")}), u"Insert");
  call(get(one, u"Columns", {Variant(u"A")}), u"Insert");
  const std::string out = tmp.file("out.xlsx");
  call(wb, u"SaveAs", {Variant(utf16(out))});

  const char* moved = "r4:1 r5:2h r6:2h r7:1c c3:1h c4:1h c5:0c";
  EXPECT_EQ(read_outline(slurp(out)), moved);
  const std::string xml = sheet_part(out);
  EXPECT_NE(xml.find("outlineLevelRow=\"2\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("outlineLevelCol=\"1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<outlinePr summaryBelow=\"0\"/>"), std::string::npos) << xml;
  // The summary column keeps its width beside its collapsed flag.
  Variant back = open(out);
  Variant sheet1 = get(back, u"Worksheets", {1});
  EXPECT_EQ(get(get(sheet1, u"Range", {Variant(u"B1")}), u"Value").string(), u"changed");
  EXPECT_NE(summary_width, get(get(sheet1, u"Range", {Variant(u"A1")}), u"ColumnWidth").double_value());
  EXPECT_EQ(get(get(sheet1, u"Range", {Variant(u"E1")}), u"ColumnWidth").double_value(), summary_width);

  // Deleting rows and columns inside the groups takes their lines out; saving again keeps the rest.
  call(get(sheet1, u"Rows", {Variant(u"5")}), u"Delete");
  call(get(sheet1, u"Columns", {Variant(u"C")}), u"Delete");
  call(back, u"Save");
  EXPECT_EQ(read_outline(slurp(out)), "r4:1 r5:2h r6:1c c3:1h c4:0c");
}

// A workbook the host made writes no outline: nothing in the sheet claims a group.
TEST_F(OutlineTest, ASheetWithoutGroupsSaysNone) {
  set(u"A1", Variant(1.0));
  put(get(range(u"B1"), u"EntireColumn"), u"ColumnWidth", Variant(20.0));
  const std::string out = tmp.file("plain.xlsx");
  call(book, u"SaveAs", {Variant(utf16(out))});
  const std::string xml = sheet_part(out);
  EXPECT_EQ(xml.find("outlineLevel"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("collapsed"), std::string::npos) << xml;
  EXPECT_EQ(read_outline(slurp(out)), "");
}

// Lines inserted strictly inside a group join it at the level both neighbours share; lines inserted at
// its edge stay out; deleted lines take their outline along; a shift of part of the lines leaves the
// outline of whole rows and columns alone. The same for rows and for columns.
TEST(OutlineShift, InsertedLinesJoinTheGroupsAroundThem) {
  struct Case {
    const char* label;
    int32_t at, count;
    bool whole;
    const char* outline;  // of lines 3..5 at level 1, 4 at level 2, 6 a collapsed summary, before
  };
  const std::vector<Case> cases = {
      {"above the group", 3, 1, true, "4:1 5:2 6:1 7:0c"},
      {"inside the outer group, before the inner one", 4, 2, true, "3:1 4:1 5:1 6:2 7:1 8:0c"},
      {"inside the outer group, after the inner one", 5, 1, true, "3:1 4:2 5:1 6:1 7:0c"},
      {"after the group, before its summary", 6, 1, true, "3:1 4:2 5:1 7:0c"},
      {"at the first line", 1, 2, true, "5:1 6:2 7:1 8:0c"},
      {"a deleted inner line", 4, -1, true, "3:1 4:1 5:0c"},
      {"the whole group deleted", 3, -4, true, ""},
      {"part of the lines", 4, 2, false, "3:1 4:2 5:1 6:0c"},
  };
  for (bool rows : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(rows ? "rows: " : "columns: ") + c.label);
      CellStore store(kGridXlsx);
      auto& lines = rows ? store.row_outline() : store.col_outline();
      lines = {{3, {1, false}}, {4, {2, false}}, {5, {1, false}}, {6, {0, true}}};
      if (rows)
        store.shift_rows(c.at, c.count, 1, c.whole ? kGridXlsx.cols : 10);
      else
        store.shift_cols(c.at, c.count, 1, c.whole ? kGridXlsx.rows : 10);
      std::string got;
      for (const auto& [at, o] : lines)
        got += (got.empty() ? "" : " ") + std::to_string(at) + ":" + std::to_string(o.level) +
               (o.collapsed ? "c" : "");
      EXPECT_EQ(got, c.outline);
    }
  }
}

// A grouped workbook openpyxl made: open, change a cell, insert a row above the groups and a column
// before them, save; openpyxl sees every level, hidden line and collapsed summary moved with its line.
TEST_F(OutlineTest, OpenpyxlSeesTheGroupsMoved) {
  if (!python_has("openpyxl")) GTEST_SKIP() << "python3-openpyxl missing";
  const std::string in = tmp.file("peer.xlsx"), out = tmp.file("peer_out.xlsx");
  const std::string script = "/usr/bin/python3 " + script_dir() + "/outline_openpyxl.py ";
  ASSERT_EQ(std::system((script + "make " + in).c_str()), 0);
  Variant wb = open(in);
  Variant data = get(wb, u"Worksheets", {Variant(u"Data")});
  call(get(data, u"Rows", {Variant(u"2")}), u"Insert");
  call(get(data, u"Columns", {Variant(u"A")}), u"Insert");
  put(get(data, u"Range", {Variant(u"B1")}), u"Value", Variant(u"changed"));
  call(wb, u"SaveAs", {Variant(utf16(out))});
  const std::string report = tmp.file("check.txt");
  const std::string cmd =
      script + "check " + in + " " + out + " --rows 2:1 --cols 1:1 --set B1=changed > " + report + " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(report);
}

}  // namespace
}  // namespace lorvane::host::testing
