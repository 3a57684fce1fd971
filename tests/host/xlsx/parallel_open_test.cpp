// A large sheet is read in pieces on several threads: the workbook it gives is the one the serial read
// gives, whatever the rows hold and wherever the pieces are cut; a piece that cannot be read alone (a cut
// inside a comment, a CDATA section, a nested element) sends the part to the serial read.
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "host/sheet_engine.h"
#include "host/xlsx/kept_model.h"
#include "host/xlsx/minimal_package.h"
#include "host/xlsx/sheet_chunks.h"
#include "host/xlsx/xlsx_read_error.h"
#include "host/xlsx/xlsx_reader.h"
#include "host/xlsx/xlsx_test_files.h"

namespace lorvane::host::testing {
namespace {

const char* const kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

std::string styles_xml() {
  return std::string(R"(<?xml version="1.0"?><styleSheet )") + kNs +
         R"(><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>)"
         R"(<fonts><font><sz val="10"/><name val="Arial"/></font><font><b/><sz val="12"/><name val="Arial"/></font></fonts>)"
         R"(<fills><fill/></fills><borders><border/></borders><cellXfs>)"
         R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0"/>)"
         R"(<xf numFmtId="2" fontId="1" fillId="0" borderId="0"/></cellXfs></styleSheet>)";
}

// Rows of every kind the reader knows, `count` of them, about 200 bytes each; `odd(r)` may add text to
// row r after its cells (after the row's end when the text starts with '!').
std::string rows_xml(int count, const std::function<std::string(int)>& odd = {}) {
  std::string out;
  out.reserve(size_t(count) * 220);
  for (int r = 1; r <= count; ++r) {
    const std::string n = std::to_string(r);
    // Every seventh row has no r attribute, every fifth a height, every eleventh is hidden.
    out += r % 7 ? "<row r=\"" + n + "\"" : std::string("<row");
    if (r % 5 == 0) out += " ht=\"20.25\" customHeight=\"1\"";
    if (r % 11 == 0) out += " hidden=\"1\"";
    if (r % 13 == 0) out += " s=\"2\" customFormat=\"1\"";
    out += ">";
    out += "<c r=\"A" + n + "\"><v>" + std::to_string(r * 0.5) + "</v></c>";
    out += "<c r=\"B" + n + "\" t=\"s\"><v>" + std::to_string(r % 3) + "</v></c>";
    out += "<c s=\"1\"><v>" + std::to_string(40000 + r) + "</v></c>";  // C, a date
    if (r % 2)
      out += "<c r=\"D" + n + "\" t=\"inlineStr\"><is><t>in &amp; line " + n + "</t></is></c>";
    else
      out += "<c r=\"D" + n + "\" t=\"b\"><v>" + std::to_string(r % 4 == 0) + "</v></c>";
    // A shared formula whose master is in the first row, used in every row after.
    if (r == 1)
      out += "<c r=\"E1\"><f t=\"shared\" ref=\"E1:E1000000\" si=\"0\">A1*2</f><v>1</v></c>";
    else
      out += "<c r=\"E" + n + "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(r) + "</v></c>";
    out += "<c r=\"F" + n + "\" t=\"e\"><v>#N/A</v></c>";
    out += "<c r=\"G" + n + "\" t=\"str\"><f>B" + n + "&amp;\"x\"</f><v>t</v></c>";
    // Functions newer than the format, written with their prefix, and formulas the host cannot read.
    if (r % 17 == 0) out += "<c r=\"H" + n + "\"><f>_xlfn.CONCAT(\"a\",B" + n + ")</f></c>";
    if (r % 401 == 0) out += "<c r=\"I" + n + "\"><f>1+*" + n + "</f><v>0</v></c>";
    const std::string extra = odd ? odd(r) : std::string();
    if (!extra.empty() && extra[0] != '!') out += extra;
    out += "</row>";
    if (!extra.empty() && extra[0] == '!') out += extra.substr(1);
  }
  return out;
}

std::string sheet_with(const std::string& rows, const std::string& prefix = "") {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  const std::string ns = prefix.empty() ? std::string(kNs) : "xmlns:" + prefix + std::string(kNs).substr(5);
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "worksheet " + ns + "><" + p +
                     "sheetViews><" + p + "sheetView workbookViewId=\"0\"><" + p +
                     "selection activeCell=\"B3\" sqref=\"B3:C4\"/></" + p + "sheetView></" + p +
                     "sheetViews><" + p + "cols><" + p +
                     "col min=\"2\" max=\"3\" width=\"30\" customWidth=\"1\" style=\"2\"/></" + p + "cols><" +
                     p + "sheetData>";
  std::string tail = "</" + p + "sheetData><" + p + "mergeCells><" + p + "mergeCell ref=\"H1:I2\"/></" + p +
                     "mergeCells><" + p + "conditionalFormatting sqref=\"A1\"><" + p +
                     "cfRule type=\"expression\" priority=\"1\"><" + p + "formula>1</" + p + "formula></" +
                     p + "cfRule></" + p + "conditionalFormatting></" + p + "worksheet>";
  if (!prefix.empty()) {
    // The rows' elements take the prefix too.
    std::string prefixed;
    prefixed.reserve(rows.size() * 5 / 4);
    for (size_t i = 0; i < rows.size(); ++i) {
      prefixed.push_back(rows[i]);
      if (rows[i] == '<' && i + 1 < rows.size() && rows[i + 1] != '!' && rows[i + 1] != '?') {
        if (rows[i + 1] == '/') prefixed.push_back(rows[++i]);
        prefixed += p;
      }
    }
    return head + prefixed + tail;
  }
  return head + rows + tail;
}

std::string value_text(const Variant& v) {
  std::ostringstream out;
  out << v.var_type_code() << ':';
  if (v.is_string())
    out << utf8(v.string());
  else if (v.is_error())
    out << v.error().scode;
  else if (v.is(VarType::Boolean))
    out << v.boolean();
  else if (v.is(VarType::Double))
    out << std::hexfloat << v.double_value();
  return out.str();
}

// Everything the reader builds of a sheet, as text.
std::string dump(const WorkbookModel& book) {
  std::ostringstream out;
  for (const auto& s : book.sheets) {
    out << "sheet " << utf8(s->name) << " active " << s->active_row << "," << s->active_col << "\n";
    for (const Rect& m : s->merges)
      out << "merge " << m.r1 << "," << m.c1 << ":" << m.r2 << "," << m.c2 << "\n";
    for (const auto& [r, pt] : s->cells.row_pt()) out << "row " << r << " pt " << pt << "\n";
    for (const auto& [c, px] : s->cells.col_px()) out << "col " << c << " px " << px << "\n";
    const GridSize g = s->cells.grid();
    s->cells.for_each(Rect{1, 1, g.rows, g.cols}, [&](int32_t r, const Cell& c) {
      out << r << "," << c.col << " s" << c.style << " " << value_text(c.value) << " e"
          << (c.calc_epoch != 0);
      if (c.formula) out << " =" << utf8(format_formula(*c.formula, format_options(book, false, r, c.col)));
      out << "\n";
    });
    out << "style at 13,1: " << s->cells.style_at(13, 1) << ", at 2,2: " << s->cells.style_at(2, 2) << "\n";
    if (s->kept)
      for (const auto& e : s->kept->elements)
        out << "kept " << e.name << " after " << e.after << ": " << e.xml << "\n";
  }
  for (const auto& l : book.lost_on_save) out << "lost " << l << "\n";
  for (const auto& [name, prefix] : book.future_functions)
    out << "prefix " << utf8(prefix) << utf8(name) << "\n";
  return out.str();
}

class ParallelOpenTest : public HostTest {
 protected:
  AppModel& model() { return *static_cast<Application*>(app.object())->model(); }
  std::string package(const std::string& sheet) {
    Parts parts = minimal_parts();
    parts["xl/styles.xml"] = styles_xml();
    parts["xl/sharedStrings.xml"] =
        std::string("<?xml version=\"1.0\"?><sst ") + kNs +
        "><si><t>zero</t></si><si><t>one</t></si><si><r><t>tw</t></r><r><t>o</t></r></si></sst>";
    parts["xl/worksheets/sheet1.xml"] = sheet;
    const std::string path = tmp.file("big.xlsx");
    EXPECT_TRUE(write_package(path, parts));
    return slurp(path);
  }
  // The dump of the workbook read with `threads` threads (in pieces of a few kilobytes), or "refused"
  // when the reader refuses it.
  std::string read_with(const std::string& bytes, unsigned threads) {
    xlsx::ReadLimits limits;
    limits.threads = threads;
    limits.pieces_from = 1;
    limits.piece_bytes = 4096;
    try {
      return dump(*xlsx::read_xlsx(model(), bytes, limits));
    } catch (const xlsx::ReadError&) {
      return "refused";
    }
  }
  TempDir tmp{kOpenTestPrefix};
};

// Each part is cut into a hundred pieces or more; the serial read (one thread) is the reference.
TEST_F(ParallelOpenTest, PiecesReadAsTheSerialReadDoes) {
  struct Case {
    const char* label;
    std::string sheet;
    bool refused;
  };
  const int kRows = 2500;
  const std::vector<Case> cases = {
      {"every kind of cell and row", sheet_with(rows_xml(kRows)), false},
      {"prefixed elements", sheet_with(rows_xml(kRows), "x"), false},
      {"comments holding row tags",
       sheet_with(rows_xml(
           kRows, [](int r) { return r % 997 ? "" : "<!-- <row r=\"1\"><c><v>9</v></c></row> -->"; })),
       false},
      {"CDATA holding row tags",
       sheet_with(rows_xml(
           kRows,
           [](int r) {
             return r % 1009 ? "" : "<c t=\"inlineStr\"><is><t><![CDATA[<row r=\"2\"> & ]]></t></is></c>";
           })),
       false},
      {"a row element inside a cell",
       sheet_with(rows_xml(kRows, [](int r) { return r % 1013 ? "" : "<c><v>1</v><row r=\"3\"/></c>"; })),
       false},
      {"cells after their row's end",
       sheet_with(rows_xml(kRows, [](int r) { return r % 1021 ? "" : "!<c><v>7</v></c>"; })), false},
      {"a row out of order far into the part",
       sheet_with(rows_xml(
           kRows, [](int r) { return r == kRows - 100 ? "!<row r=\"5\"><c><v>1</v></c></row>" : ""; })),
       true},
      {"a shared string out of range far into the part",
       sheet_with(rows_xml(kRows, [](int r) { return r == kRows - 100 ? "<c t=\"s\"><v>3</v></c>" : ""; })),
       true},
      {"malformed far into the part",
       sheet_with(rows_xml(kRows, [](int r) { return r == kRows - 100 ? "<c>" : ""; })), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = package(c.sheet);
    const std::string serial = read_with(bytes, 1);
    EXPECT_EQ(serial == "refused", c.refused) << serial.substr(0, 200);
    if (!c.refused) {
      // The fixture reaches what the pieces must hand on: prefixes taken off, a formula lost.
      EXPECT_NE(serial.find("prefix _xlfn.CONCAT"), std::string::npos);
      EXPECT_NE(serial.find("lost formulas the host cannot read (the first in I401)"), std::string::npos);
      EXPECT_NE(serial.find("kept conditionalFormatting after mergeCells: <"), std::string::npos);
    }
    for (unsigned threads : {2u, 7u}) {
      const std::string parallel = read_with(bytes, threads);
      if (parallel == serial) continue;
      size_t at = 0;
      while (at < parallel.size() && at < serial.size() && parallel[at] == serial[at]) ++at;
      ADD_FAILURE() << threads << " threads differ at byte " << at << ": serial '" << serial.substr(at, 120)
                    << "', parallel '" << parallel.substr(at, 120) << "'";
    }
  }
}

// The rows are cut only where a row's start tag begins, each piece starting with one; the head ends with
// the sheetData start tag and the tail begins with its end tag.
// A sheet read serially is streamed in blocks; what lies after its rows reaches the record of kept elements
// whole wherever a block ends, inside the end tag of the rows included.
TEST_F(ParallelOpenTest, TheTailAfterTheRowsIsKeptWholeAcrossBlocks) {
  const std::string cf =
      "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\">"
      "<formula>1</formula></cfRule></conditionalFormatting>";
  const std::string head = std::string("<?xml version=\"1.0\"?><worksheet ") + kNs + "><sheetData>";
  for (size_t shift : {0, 1, 5, 11, 12, 13, 40}) {
    SCOPED_TRACE(shift);
    // The rows' end tag starts `shift` bytes before the end of the first 64 KB block.
    const std::string row = "<row><c><v>1</v></c></row>";
    const std::string open = "<row><c t=\"inlineStr\"><is><t>", close = "</t></is></c></row>";
    const size_t target = 65536 - shift;
    std::string rows;
    while (head.size() + rows.size() + row.size() + open.size() + close.size() + 1 < target) rows += row;
    rows += open + std::string(target - head.size() - rows.size() - open.size() - close.size(), 'x') + close;
    ASSERT_EQ(head.size() + rows.size(), 65536 - shift);
    Parts parts = minimal_parts();
    parts["xl/worksheets/sheet1.xml"] = head + rows + "</sheetData>" + cf + "</worksheet>";
    const std::string path = tmp.file("blocks.xlsx");
    ASSERT_TRUE(write_package(path, parts));
    xlsx::ReadLimits limits;
    limits.threads = 1;
    auto book = xlsx::read_xlsx(model(), slurp(path), limits);
    ASSERT_TRUE(book->sheets[0]->kept);
    ASSERT_EQ(book->sheets[0]->kept->elements.size(), 1u);
    EXPECT_EQ(book->sheets[0]->kept->elements[0].xml, cf);
  }
}

TEST(SheetChunks, CutsAtRowStartsOnly) {
  struct Case {
    std::string xml;
    bool cut;
    std::vector<std::string> rows;
  };
  const std::string head = "<?xml version=\"1.0\"?><worksheet><sheetData a=\"x>y\">";
  const std::vector<Case> cases = {
      {head + "<row r=\"1\"/><row>1</row><rowx/><row\n/></sheetData></worksheet>",
       true,
       {"<row r=\"1\"/>", "<row>1</row><rowx/>", "<row\n/>"}},
      {"<x:worksheet><x:sheetData><x:row/><row/><x:row/></x:sheetData></x:worksheet>",
       true,
       {"<x:row/><row/>", "<x:row/>"}},
      {"<worksheet><sheetData/></worksheet>", false, {}},
      {"<worksheet><mysheetData><row/></mysheetData></worksheet>", false, {}},
      {"<worksheet><!-- <sheetData> --><sheetData><row/></sheetData></worksheet>", false, {}},
      {"<worksheet><sheetData><row/>", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    xlsx::SheetChunks chunks;
    ASSERT_EQ(xlsx::cut_sheet(c.xml, 1, chunks), c.cut);
    if (!c.cut) continue;
    EXPECT_EQ(std::vector<std::string>(chunks.rows.begin(), chunks.rows.end()), c.rows);
    EXPECT_EQ(chunks.head.substr(chunks.head.size() - 1), ">");
    EXPECT_NE(chunks.head.find("sheetData"), std::string::npos);
    EXPECT_EQ(chunks.tail.substr(0, 2), "</");
    std::string whole = std::string(chunks.head);
    for (auto r : chunks.rows) whole += r;
    EXPECT_EQ(whole + std::string(chunks.tail), c.xml);
  }
}

}  // namespace
}  // namespace lorvane::host::testing
