#include <cerrno>
#include <cstring>

#include "crosstab/format_matches.h"
#include "crosstab/page_fit.h"
#include "crosstab/workbook_io.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::crosstab::testing {
namespace {

TEST(QuoteText, CharactersThatShowAsNothingAreEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xEF\xBB\xBFregion", "\"\\uFEFFregion\""},  // a byte-order mark
      {"a\xE2\x80\x8B"
       "b",
       "\"a\\u200Bb\""},  // zero-width space
      {"a\xE2\x80\x8D"
       "b\xE2\x81\xA0",
       "\"a\\u200Db\\u2060\""},             // zero-width joiner, word joiner
      {"x\xE2\x80\xA8y", "\"x\\u2028y\""},  // line separator
      {"\xC2\x85", "\"\\u0085\""},          // a C1 control
      {"soft\xC2\xADhyphen", "\"soft\\u00ADhyphen\""},
      {"\xF3\xA0\x80\x81", "\"\\U000E0001\""},                                         // a language tag
      {"caf\xC3\xA9 \xE2\x82\xAC \xD0\x96", "\"caf\xC3\xA9 \xE2\x82\xAC \xD0\x96\""},  // visible letters stay
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_text(text), quoted) << text;
}

TEST(SaveFailureMessage, AFullDiskComesFirstAndTheTemporaryNameIsNotShown) {
  const std::string full = std::strerror(ENOSPC);
  const std::string temp = "/data/.lorvane-12-1.xlsx";
  EXPECT_EQ(
      save_failure_message("/data/out.xlsx", temp,
                           "cannot access the file '" + temp + "'. (zip error. System error = " + full + ")"),
      full + ": /data/out.xlsx: cannot save the workbook in /data");
  EXPECT_EQ(
      save_failure_message("/data/out.xlsx", temp, "cannot access the file '" + temp + "' or '" + temp + "'"),
      "/data/out.xlsx: cannot save: cannot access the file '/data/out.xlsx' or '/data/out.xlsx'");
}

TEST(RunCrosstab, TooManyKeysNameTheirAxis) {
  ScratchDir dir;
  std::string csv = "region,month,amount\n";
  for (int i = 0; i < 16400; ++i) csv += "r" + std::to_string(i) + ",m,1\n";
  auto src = CsvSource::from_text(csv, "wide.csv");
  CrosstabOptions o;
  o.x = {"region"};
  o.y = {"month"};
  o.value = "amount";
  const std::string message = error_text([&] { run_crosstab(*src, o, dir.file("out.xlsx")); });
  EXPECT_NE(
      message.find("the X axis has 16400 keys and a sheet has 16,384 columns; put the columns with many "
                   "values on the Y axis"),
      std::string::npos)
      << message;
}

TEST(RunCrosstab, TheSaveReportsTheCellsWritten) {
  ScratchDir dir;
  auto src = CsvSource::from_text("region,month,amount\nNorth,Jan,1\nSouth,Feb,2\n", "s.csv");
  CrosstabOptions o;
  o.x = {"region"};
  o.y = {"month"};
  o.value = "amount";
  std::vector<ProgressEvent> saving;
  run_crosstab(*src, o, dir.file("out.xlsx"), [&](const ProgressEvent& e) {
    if (e.phase == Phase::Saving && e.total > 0) saving.push_back(e);
  });
  ASSERT_FALSE(saving.empty());
  EXPECT_EQ(saving.back().done, saving.back().total);
  EXPECT_GE(saving.back().total, 6);  // names, keys and values at least
}

TEST(FormatMatches, APatternSelectingNoCellIsReported) {
  const std::string csv = "region,product,month,amount\nNorth,tea,Jan,1\nSouth,milk,Feb,2\n";
  struct Case {
    std::string pattern;
    Subtotals subtotals;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"North,*,*", Subtotals::None, false},
      {"*,milk,Feb", Subtotals::None, false},
      {"Nort,*,*", Subtotals::None, true},
      {"*,*,North", Subtotals::None, true},
      {"North,*,Feb", Subtotals::None, false},  // a cell without a value is still a cell of the table
      {"North,milk,*", Subtotals::None, true},  // no such X key
      {",,*", Subtotals::None, true},
      {",,*", Subtotals::X, false},
      {"*,*,", Subtotals::X, true},
      {"*,*,", Subtotals::Both, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    CrosstabOptions o;
    o.x = {"region", "product"};
    o.y = {"month"};
    o.value = "amount";
    o.subtotals = c.subtotals;
    o.formats = {FormatRule{c.pattern, "font_bold=1"}};
    Ref<report::md_report> r = load_text(csv, o);
    const std::vector<std::string> got = unmatched_format_rules(*r, o);
    ASSERT_EQ(got.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(got[0].rfind("--format \"" + c.pattern + "=font_bold=1\": the pattern selects no cell", 0),
                0u)
          << got[0];
    }
  }
}

TEST(PageFit, OnlyATableALittleWiderThanThePageIsScaledToItsWidth) {
  // Letter paper less the default margins of 0.7 inch leaves 511.2 points; columns are 48 points wide.
  struct Case {
    int columns;
    int orientation;
    bool fitted;
  };
  const std::vector<Case> cases = {{10, 1, false}, {11, 1, true}, {13, 1, true}, {14, 1, false},
                                   {14, 2, false}, {15, 2, true}, {19, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    Variant book = new_workbook();
    Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
    Variant page = get(sheet, u"PageSetup");
    put(page, u"Orientation", Variant(int32_t(c.orientation)));
    Variant cell = get(sheet, u"Cells", {byval(Variant(int32_t{1})), byval(Variant(int32_t(c.columns)))});
    put(cell, u"Value", Variant(int32_t{1}));
    put(get(sheet, u"Cells"), u"ColumnWidth", Variant(8.43));
    const double width = runtime::to_double(get(get(sheet, u"UsedRange"), u"Width"));
    EXPECT_EQ(fit_slightly_wider_table(sheet), c.fitted) << width;
    const Variant zoom = get(page, u"Zoom");
    if (c.fitted) {
      EXPECT_TRUE(zoom.is(VarType::Boolean) && !zoom.boolean());
      EXPECT_EQ(runtime::to_long(get(page, u"FitToPagesWide")), 1);
      EXPECT_TRUE(get(page, u"FitToPagesTall").is(VarType::Boolean));
    } else {
      EXPECT_EQ(runtime::to_long(zoom), 100);
    }
    close_workbook(book);
  }
}

}  // namespace
}  // namespace lorvane::crosstab::testing
