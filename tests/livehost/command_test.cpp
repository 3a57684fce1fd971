// lorvane crosstab --libreoffice: the table lands in a new document of the running office, which stays
// open there, and -o still saves it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "live_office.h"
#include "runtime/convert.h"

namespace lorvane::livehost::testing {
namespace {

#ifdef LORVANE_CLI_PATH

int run(const std::string& command, std::string& out) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  return WEXITSTATUS(::pclose(p));
}

TEST(CommandLine, LibreOfficeRendersIntoAnOpenDocumentAndSaves) {
  LIVE_APPLICATION(app);
  const int32_t before = runtime::to_long(get(get(app, u"Workbooks"), u"Count"));
  const std::string saved = ::testing::TempDir() + "lorvane_cli_live.xlsx";
  std::remove(saved.c_str());
  std::string out;
  const int rc = run("LORVANE_OFFICE='" + live_office_->connection() +
                         "' " LORVANE_CLI_PATH " crosstab " LORVANE_SAMPLE_CSV
                         " --x region --y month --value amount --subtotals both -q --libreoffice -o " +
                         saved + " 2>&1",
                     out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("LibreOffice: "), std::string::npos) << out;
  EXPECT_EQ(out.find("office started"), std::string::npos) << out;
  struct stat st {};
  EXPECT_EQ(::stat(saved.c_str(), &st), 0) << "-o did not save " << saved;
  // The document is still open in the office, holding the table.
  Variant books = get(app, u"Workbooks");
  ASSERT_EQ(runtime::to_long(get(books, u"Count")), before + 1);
  Variant book = call(books, u"Item", {before + 1});
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  Variant used = get(sheet, u"UsedRange");
  EXPECT_GT(runtime::to_long(get(get(used, u"Rows"), u"Count")), 3);
  EXPECT_GT(runtime::to_long(get(get(used, u"Columns"), u"Count")), 3);
  call(book, u"Close", {Variant(false)});

  // Without an office to reach and none to start, the command says so and fails.
  out.clear();
  const int bad =
      run("LORVANE_OFFICE='pipe,name=none' LORVANE_OFFICE_PROGRAM=/nonexistent " LORVANE_CLI_PATH
          " crosstab " LORVANE_SAMPLE_CSV " --x region --y month --value amount -q --libreoffice 2>&1",
          out);
  EXPECT_EQ(bad, 1) << out;
  EXPECT_NE(out.find("LibreOffice is not installed"), std::string::npos) << out;
}

#endif

}  // namespace
}  // namespace lorvane::livehost::testing
