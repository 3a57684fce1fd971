#include <fstream>

#include "crosstab/output_csv.h"
#include "crosstab/output_html.h"
#include "crosstab/output_markdown.h"
#include "crosstab/output_terminal.h"
#include "crosstab/report_grid.h"
#include "crosstab/report_output.h"
#include "crosstab/workbook_io.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"

namespace lorvane::crosstab::testing {
namespace {

// Two X levels with a subtotal, one Y level, a heading line and a number format; a key with "|", one
// reading as a formula, one with a comma; one cell without rows.
const char* const kCsv =
    "region,product,month,amount\n"
    "North,tea,Jan,1.5\nNorth,a|b,Jan,2\nSouth,tea,Feb,1000\nSouth,\"x,y\",Jan,-3\n";

ReportGrid grid_of(CrosstabOptions o) {
  Ref<report::md_report> r = load_text(kCsv, o);
  Variant book = render_workbook(*r, o);
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  ReportGrid g = build_report_grid(*r, sheet);
  close_workbook(book);
  return g;
}

CrosstabOptions options() {
  CrosstabOptions o;
  o.x = {"region", "product"};
  o.y = {"month"};
  o.value = "amount";
  o.subtotals = Subtotals::X;
  o.titles = {"Sales"};
  o.number_format = "#,##0.00";
  return o;
}

TEST(ReportGrid, TheSheetsPlacesSpansAndTexts) {
  const ReportGrid g = grid_of(options());
  // Heading line, blank row, two X heading rows, the corner row, two months.
  ASSERT_EQ(g.rows, 7);
  ASSERT_EQ(g.columns, 1 + 7);  // month column; Total, North (Total, a|b, tea), South (Total, tea, x,y)
  EXPECT_EQ(g.title_rows, 2);
  EXPECT_EQ(g.heading_rows, 3);
  EXPECT_EQ(g.heading_columns, 1);
  EXPECT_EQ(g.at(0, 0).kind, GridKind::Title);
  EXPECT_EQ(g.at(0, 0).col_span, 8);
  EXPECT_EQ(g.at(2, 0).text, "region");
  EXPECT_EQ(g.at(3, 0).text, "product");
  EXPECT_EQ(g.at(4, 0).text, "month");
  // The outer key spans its products and its subtotal; the inner keys take the corner row below them.
  EXPECT_EQ(g.at(2, 2).text, "North");
  EXPECT_EQ(g.at(2, 2).col_span, 3);
  EXPECT_TRUE(g.at(2, 3).covered);
  EXPECT_EQ(g.at(3, 3).text, "a|b");
  EXPECT_EQ(g.at(3, 3).row_span, 2);
  EXPECT_TRUE(g.at(4, 3).covered);
  EXPECT_EQ(g.at(3, 1).text, "Total");
  // Keys in the report's order (sorted: Feb before Jan).
  EXPECT_EQ(g.at(5, 0).text, "Feb");
  EXPECT_EQ(g.at(5, 0).kind, GridKind::Heading);
  // Values as the number format shows them; a cell without rows stays empty.
  EXPECT_EQ(g.at(6, 1).text, "0.50");
  EXPECT_EQ(g.at(5, 1).text, "1,000.00");
  EXPECT_TRUE(g.at(5, 1).number);
  EXPECT_EQ(g.at(5, 3).kind, GridKind::Value);
  EXPECT_EQ(g.at(5, 3).text, "");
  EXPECT_EQ(g.at(6, 3).text, "2.00");
}

TEST(ReportOutputs, CsvMarkdownHtmlAndTerminal) {
  const ReportGrid g = grid_of(options());
  EXPECT_EQ(grid_to_csv(g),
            "Sales,,,,,,,\r\n"
            ",,,,,,,\r\n"
            "region,,North,,,South,,\r\n"
            "product,Total,Total,a|b,tea,Total,tea,\"x,y\"\r\n"
            "month,,,,,,,\r\n"
            "Feb,\"1,000.00\",,,,\"1,000.00\",\"1,000.00\",\r\n"
            "Jan,0.50,3.50,2.00,1.50,-3.00,,-3.00\r\n");
  EXPECT_EQ(
      grid_to_markdown(g),
      "Sales\n\n"
      "| region / product \\ month | Total | North / Total | North / a\\|b | North / tea | South / Total | "
      "South / tea | South / x,y |\n"
      "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n"
      "| Feb | 1,000.00 |  |  |  | 1,000.00 | 1,000.00 |  |\n"
      "| Jan | 0.50 | 3.50 | 2.00 | 1.50 | -3.00 |  | -3.00 |\n");
  const std::string html = grid_to_html(g, "Sales <2026>");
  for (const char* part : {"<title>Sales &lt;2026&gt;</title>", "<p class=\"title\">Sales</p>",
                           "<th colspan=\"3\">North</th>", "<th rowspan=\"2\">a|b</th>",
                           "<th class=\"name\">month</th>", "<td class=\"num\">1,000.00</td>", "</html>\n"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  // One row per sheet row of the table, each cell once: 5 rows of the table proper after the title.
  size_t rows = 0;
  for (size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) ++rows;
  EXPECT_EQ(rows, 5u);

  const std::string wide = grid_to_terminal(g, 0);
  EXPECT_EQ(wide,
            "Sales\n\n"
            "region             North              South\n"
            "product  Total     Total  a|b   tea   Total     tea       x,y\n"
            "month\n"
            "Feb      1,000.00                     1,000.00  1,000.00\n"
            "Jan          0.50   3.50  2.00  1.50     -3.00            -3.00\n");
  const std::string cut = grid_to_terminal(g, 30);
  EXPECT_NE(cut.find("(4 of 8 columns do not fit in 30 characters"), std::string::npos) << cut;
  for (size_t start = 0, end; (end = cut.find('\n', start)) != std::string::npos; start = end + 1)
    if (cut.compare(start, 1, "(") != 0) {
      EXPECT_LE(display_width(cut.substr(start, end - start)), 30);
    }
}

TEST(ReportGrid, AReportWithoutValuesShowsTheRenderersMessage) {
  CrosstabOptions o = options();
  Ref<report::md_report> r = load_text("region,product,month,amount\n", o);
  Variant book = render_workbook(*r, o);
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  const ReportGrid g = build_report_grid(*r, sheet);
  close_workbook(book);
  std::string lines;
  for (int32_t row = 0; row < g.rows; ++row) lines += g.at(row, 0).text + "|";
  EXPECT_NE(lines.find("Sales|"), std::string::npos) << lines;
  EXPECT_NE(lines.find("No data in the report!"), std::string::npos) << lines;
  EXPECT_NE(grid_to_terminal(g, 0).find("No data in the report!"), std::string::npos);
  EXPECT_NE(grid_to_csv(g).find("No data in the report!"), std::string::npos);
}

TEST(ReportOutputs, DisplayWidthOfWideAndCombiningCharacters) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"abc", 3}, {"\xE6\x9D\xB1\xE4\xBA\xAC", 4}, {"e\xCC\x81", 1}, {"\xD0\xA6\xD0\xB5", 2}, {"", 0}};
  for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

TEST(ReportOutputs, TheExtensionChoosesAndTheFileIsReplacedWhole) {
  const std::vector<std::pair<std::string, OutputKind>> kinds = {
      {"a.xlsx", OutputKind::Xlsx}, {"a.CSV", OutputKind::Csv},   {"a.md", OutputKind::Markdown},
      {"a.htm", OutputKind::Html},  {"a.html", OutputKind::Html}, {"-", OutputKind::Terminal}};
  for (const auto& [path, kind] : kinds) {
    OutputKind got;
    ASSERT_TRUE(output_kind_of(path, got)) << path;
    EXPECT_EQ(got, kind) << path;
  }
  OutputKind none;
  EXPECT_FALSE(output_kind_of("a.txt", none));
  EXPECT_EQ(
      error_text([] { check_output_path("a.txt", "in.csv", true); }),
      "a.txt: the output's extension says what it is: .xlsx, .csv, .md or .html (or - for the terminal)");

  ScratchDir dir;
  for (const char* name : {"t.csv", "t.md", "t.html"}) {
    SCOPED_TRACE(name);
    const std::string out = dir.file(name);
    std::ofstream(out) << "old";
    auto src = CsvSource::from_text(kCsv, "s.csv");
    run_crosstab(*src, options(), out);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("1,000.00"), std::string::npos);
    EXPECT_NE(text.find("Sales"), std::string::npos);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 3);
  auto src = CsvSource::from_text(kCsv, "s.csv");
  CrosstabResult r = run_crosstab(*src, options(), "-");
  ASSERT_TRUE(r.grid);
  EXPECT_EQ(r.grid->rows, 7);
}

}  // namespace
}  // namespace lorvane::crosstab::testing
