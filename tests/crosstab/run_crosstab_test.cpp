/*
 * Runs the crosstab from CSV text in memory to an .xlsx file on disk, and checks the pieces around
 * it: the visualization parameter string, the splitting of workbook paths and the error text of a
 * failed save. The run tests share one option set and vary the source, the parameters or the
 * target path. Each test that writes a file works in its own ScratchDir, so what the folder holds
 * afterwards shows whether anything was left behind. Failures are caught by hand because the kind
 * and the description of the error are checked along with the throw.
 */
#include <fstream>

#include "crosstab/workbook_io.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"

namespace lorvane::crosstab::testing {
namespace {

// The three names must match the header line of the CSV texts below. The readable_headings option
// keeps its default, which the first test relies on being true.
CrosstabOptions options() {
  CrosstabOptions o;
  o.x = {"region"};
  o.y = {"month"};
  o.value = "amount";
  return o;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(VisualizeParameters, ReadableHeadingsKeyJoinsTheCallersParameters) {
  CrosstabOptions o = options();
  EXPECT_EQ(visualize_parameters(o), "readable_headings");
  o.visualize_params = "crdval_mode=1";
  EXPECT_EQ(visualize_parameters(o), "crdval_mode=1;readable_headings");
  o.subtotals = Subtotals::X;
  o.total_label = "All \"of\" it";
  // Subtotals with a total label give the key a value: the label is put in quotes and each quote
  // inside it is doubled, so "of" becomes ""of"".
  EXPECT_EQ(visualize_parameters(o), "crdval_mode=1;readable_headings=\"All \"\"of\"\" it\"");
  // The caller's own setting is kept (a second key would be rejected by the parser).
  o.visualize_params = "readable_headings=False";
  EXPECT_EQ(visualize_parameters(o), "readable_headings=False");
  o.readable_headings = false;
  o.visualize_params = "wrap_precision=1";
  // The subtotals and the label are still set here, yet the switched-off option keeps the key out
  // altogether.
  EXPECT_EQ(visualize_parameters(o), "wrap_precision=1");
}

TEST(RunCrosstab, SavesTheRenderedReportAndReplacesAFileOnlyOnSuccess) {
  ScratchDir dir;
  const std::string out = dir.file("out.xlsx");
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the run starts.
  std::ofstream(out) << "old";
  auto src = CsvSource::from_text("region,month,amount\nNorth,Jan,1\nSouth,Jan,2\n", "s.csv");
  CrosstabOptions o = options();
  o.sheet_name = "Sales";
  o.subtotals = Subtotals::Both;
  std::vector<Phase> phases;
  CrosstabResult res = run_crosstab(*src, o, out, [&](const ProgressEvent& e) {
    // A phase may be reported many times in a row. Keeping only the changes makes the comparison
    // below test the order of phases and not the number of events.
    if (phases.empty() || phases.back() != e.phase) phases.push_back(e.phase);
  });
  EXPECT_EQ(res.rows, 2);
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::Loading, Phase::Rendering, Phase::Saving}));
  const std::string saved = slurp(out);
  ASSERT_GE(saved.size(), 4u);
  // An .xlsx file is a ZIP archive, and those begin with the letters PK.
  EXPECT_EQ(saved.substr(0, 2), "PK");
  // Only the workbook is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);

  // A failing run (bad parameters) leaves the file as it was.
  auto again = CsvSource::from_text("region,month,amount\nNorth,Jan,1\n", "s.csv");
  // This entry has no key before its equals sign, so the parameters are refused as bad input.
  o.visualize_params = "=1";
  try {
    run_crosstab(*again, o, out);
    ADD_FAILURE() << "no error";
  } catch (const CrosstabError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Input);
    EXPECT_NE(utf8(e.description()).find("visualization parameters"), std::string::npos) << e.what();
  }
  EXPECT_EQ(slurp(out), saved);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(RunCrosstab, ATableWiderThanASheetIsAnInputError) {
  ScratchDir dir;
  std::string csv = "region,month,amount\n";
  // Every row has its own region and regions run across the sheet, so the report needs 16400
  // columns where an .xlsx sheet has 16384.
  for (int i = 0; i < 16400; ++i) csv += "r" + std::to_string(i) + ",m,1\n";
  auto src = CsvSource::from_text(csv, "wide.csv");
  try {
    run_crosstab(*src, options(), dir.file("out.xlsx"));
    ADD_FAILURE() << "no error";
  } catch (const CrosstabError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Input);
    EXPECT_NE(utf8(e.description()).find("does not fit on a sheet"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.xlsx")));
}

TEST(RunCrosstab, AMissingFolderIsAWorkFailure) {
  ScratchDir dir;
  auto src = CsvSource::from_text("region,month,amount\nNorth,Jan,1\n", "s.csv");
  try {
    // Source and options are good here, so the missing folder alone causes the failure, which is
    // why the kind is Work and not Input.
    run_crosstab(*src, options(), dir.file("no/such/out.xlsx"));
    ADD_FAILURE() << "no error";
  } catch (const CrosstabError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Work);
    EXPECT_NE(utf8(e.description()).find("does not exist"), std::string::npos) << e.what();
  }
}

TEST(WorkbookPath, SheetSuffixAfterAWorkbookName) {
  EXPECT_EQ(WorkbookPath::parse("book.xlsx").sheet, "");
  WorkbookPath p = WorkbookPath::parse("dir/book.xlsx:Sheet 1");
  EXPECT_EQ(p.file, "dir/book.xlsx");
  EXPECT_EQ(p.sheet, "Sheet 1");
  // The extension is matched whatever its case, and the split comes at the first colon after it:
  // later colons stay in the sheet name, giving "a:b".
  p = WorkbookPath::parse("book.XLSX:a:b");
  EXPECT_EQ(p.file, "book.XLSX");
  EXPECT_EQ(p.sheet, "a:b");
  EXPECT_TRUE(is_workbook_path("x.xlsm:S"));
  EXPECT_FALSE(is_workbook_path("x.csv"));
  EXPECT_FALSE(is_workbook_path("x.csv:S"));
}

}  // namespace
}  // namespace lorvane::crosstab::testing

namespace lorvane::crosstab::testing {
namespace {

TEST(SaveDiagnostics, TheWriterLibrarysLinesJoinTheHostErrorInsteadOfStandardError) {
  ScratchDir dir;
  Variant book = new_workbook();
  ::testing::internal::CaptureStderr();
  // Stays empty if SaveAs raises nothing, and then both find checks at the end fail.
  std::string description;
  try {
    call(book, u"SaveAs", {byval(Variant(utf16(dir.file("missing/out.xlsx"))))});
  } catch (const AutomationError& e) {
    description = utf8(e.description());
  }
  // Reading the captured text also ends the capture, so it is done before the expectations report
  // anything.
  const std::string leaked = ::testing::internal::GetCapturedStderr();
  close_workbook(book);
  EXPECT_EQ(leaked, "");
  EXPECT_NE(description.find("cannot access the file"), std::string::npos) << description;
  EXPECT_NE(description.find("[ERROR]"), std::string::npos) << description;
}

}  // namespace
}  // namespace lorvane::crosstab::testing
