// Visualize end to end on the in-memory host: destination, parameters, host modes, layout and values,
// heading lines and the message of an empty report.
#include "frame/companion_api.h"
#include "frame/conf_lorvane.h"
#include "frame/providers.h"
#include "render_fixture.h"
#include "report_render/param_table.h"
#include "support/failing_host.h"

namespace lorvane::report_render::testing {
namespace {

// Only three of the four X and Y pairs are set, so the run also shows what a gap in the data looks
// like. X members a and b take columns 2 and 3, and Y members p and q take rows 3 and 4.
TEST_F(RenderTest, TwoDimensionalReportLandsInItsPlaces) {
  set(cv({u"a", u"p"}), Variant(1.5));
  set(cv({u"b", u"q"}), Variant(u"12"));
  set(cv({u"b", u"p"}), Variant(int32_t(7)));
  render();
  // DX = DY = 1, no heading lines: X headings in row 1 merged with the corner row 2, values from row 3.
  EXPECT_EQ(text(1, 2), "a");
  EXPECT_EQ(text(1, 3), "b");
  EXPECT_EQ(merge_area(1, 2), "$B$1:$B$2");
  EXPECT_EQ(runtime::to_long(get(cell(1, 2), u"Orientation")), 90);
  EXPECT_EQ(text(3, 1), "p");
  EXPECT_EQ(text(4, 1), "q");
  EXPECT_EQ(value(3, 2).double_value(), 1.5);
  // The pair (a, q) was never set, and its cell stays empty rather than showing zero.
  EXPECT_TRUE(value(4, 2).is_empty());
  EXPECT_EQ(runtime::to_long(value(3, 3)), 7);
  // A text that looks like a number stays a text.
  EXPECT_TRUE(value(4, 3).is_string());
  // The apostrophe that keeps the value a text sits in the cell's prefix, so the text itself reads
  // 12 without it.
  EXPECT_EQ(text(4, 3), "12");
  EXPECT_EQ(prefix(4, 3), "'");
  // Names: X in the name column, Y in the corner cell.
  EXPECT_EQ(text(1, 1), "X");
  EXPECT_EQ(text(2, 1), "Y");
  // Every heading block white, value block in the default format.
  for (int32_t c : {1, 2, 3}) EXPECT_EQ(fill(1, c), 2) << c;
  EXPECT_EQ(fill(3, 1), 2);
  EXPECT_EQ(utf8(runtime::to_text(font(3, 2, u"Name"))), "Arial");
  EXPECT_EQ(runtime::to_double(font(3, 2, u"Size")), 8);
  EXPECT_EQ(runtime::to_long(font(3, 2, u"ColorIndex")), 1);
  EXPECT_EQ(runtime::to_long(border(4, 2, 8, u"Weight")), 1);  // hairline grid between value rows
  EXPECT_EQ(runtime::to_long(border(1, 1, 7, u"Weight")), 2);  // thin outer frame
  // One column of Y headings plus the two value columns a and b.
  EXPECT_EQ(report->VisColCount(), 3);
}

TEST_F(RenderTest, DestinationMustBeAnEmptyWorksheet) {
  set(cv({u"a", u"p"}), Variant(1));
  // Read before the refused calls, to show below that they left the calculation mode as it was.
  Variant calc = get(app, u"Calculation");
  Variant a_range = cell(1, 1);
  EXPECT_AUTOMATION_ERROR_TEXT(visualize(*report, a_range, Variant::missing()), kBase + 9,
                               u"md_report.Visualize: (9) Incorrect visualization destination.");
  Variant number(int32_t(3));
  EXPECT_AUTOMATION_ERROR(visualize(*report, number, Variant::missing()), kBase + 9);
  EXPECT_TRUE(same(get(app, u"Calculation"), calc));
  EXPECT_EQ(utf8(runtime::to_text(get(get(sheet, u"UsedRange"), u"Address"))), "$A$1");

  // One value well away from the top left corner is enough for the sheet to count as filled.
  put(cell(5, 3), u"Value", Variant(u"x"));
  EXPECT_AUTOMATION_ERROR_TEXT(render(), kBase + 9,
                               u"md_report.Visualize: (9) Destination worksheet is not empty.");
  EXPECT_TRUE(value(1, 1).is_string() == false);
}

TEST_F(RenderTest, ReportThatIsNotActualRendersNothing) {
  set(cv({u"a", u"p"}), Variant(1));
  // Restoring from an empty line fails half-way and leaves the report not actual.
  Variant line(frame::create_companion(frame::companion::kLineClass).get());
  EXPECT_THROW(report->ikline_rst(line), AutomationError);
  // An assertion, because the refusal below proves nothing if the report is still actual.
  ASSERT_FALSE(report->IsActual());
  EXPECT_AUTOMATION_ERROR_TEXT(render(), kBase + 11,
                               u"md_report.Visualize: (11) Object is not actual, must initialize.");
  // A normal run puts the first X heading in this cell, so an empty one shows that rendering
  // stopped before the layout was written.
  EXPECT_TRUE(value(1, 2).is_empty());
}

// Russian messages for the scope of a test, English again afterwards whatever happens.
struct RussianMessages {
  RussianMessages() { use(frame::conf_lorvaneLangID_Russian); }
  ~RussianMessages() { use(frame::conf_lorvaneLangID_EnglishUnitedStates); }
  static void use(int32_t lang) {
    // Both settings belong to the shared configuration object, so they outlive the test that made
    // them. The destructor therefore has to switch the language back, and it leaves the mode at
    // fixed.
    frame::conf_lorvane::shared_instance().LMFixed_LangID_set(lang).LangMode_set(frame::conf_lorvaneLMFixed);
  }
};

TEST_F(RenderTest, MessagesFollowTheMessageLanguage) {
  // It must exist before the first failing call, since the language has to be in force when the
  // error text is made.
  RussianMessages russian;
  Variant a_range = cell(1, 1);
  EXPECT_AUTOMATION_ERROR_TEXT(visualize(*report, a_range, Variant::missing()), kBase + 9,
                               u"md_report.Visualize: (9) Некорректный целевой объект визуализации.");
  // The refused call wrote nothing, so the sheet still counts as empty. The report holds no data,
  // so the first cell gets the message, this time in Russian.
  render();
  EXPECT_EQ(text(1, 1), "Отчёт не содержит данных!");
}

TEST_F(RenderTest, SecondRunOnTheSameSheetFindsItFilled) {
  set(cv({u"a", u"p"}), Variant(1));
  // The first run's own output is what makes the second one fail: a sheet is never overwritten,
  // even by the same report.
  render();
  EXPECT_AUTOMATION_ERROR_TEXT(render(), kBase + 9,
                               u"md_report.Visualize: (9) Destination worksheet is not empty.");
}

TEST_F(RenderTest, MalformedParameterStringIsRefusedBeforeAnythingIsWritten) {
  set(cv({u"a", u"p"}), Variant(1));
  // An empty key, a second equals sign, an unclosed quote and a key given twice. One bad entry
  // refuses the whole string, whereas a well-formed entry with an unusable value only falls back
  // to its default, as the next test shows.
  for (const char16_t* bad : {u"=1", u"crdval_mode=1=2", u"warn_if_empty=\"open", u"a;a"}) {
    EXPECT_AUTOMATION_ERROR_TEXT(render(Variant(bad)), kBase + 14,
                                 u"md_report.Visualize: (14) Cannot decode visualization parameter string.");
  }
  EXPECT_TRUE(value(1, 2).is_empty());
}

TEST(VisualizationParameters, KeysTypesAndDefaults) {
  // Out-of-range values are treated differently by key. A precision is clamped to 0 through 1, so
  // 3 becomes 1 and -1 becomes 0, while a mode such as 5, -1 or 1.5 falls back to 0. A missing or
  // non-numeric precision gives 0.975.
  struct Case {
    const char16_t* text;
    double wrap_precision;
    int32_t mode;
  } cases[] = {
      {u"", 0.975, 0},
      {u"wrap_precision=3", 1, 0},
      {u"wrap_precision=-1", 0, 0},
      {u"wrap_precision=0.5; crdval_mode=2", 0.5, 2},
      {u"wrap_precision=abc", 0.975, 0},
      {u"wrap_precision", 0.975, 0},
      {u"crdval_mode=5", 0.975, 0},
      {u"crdval_mode=1.5", 0.975, 0},
      {u"crdval_mode=-1", 0.975, 0},
      {u" crdval_mode = 1 ;", 0.975, 1},
      {u"crdval_mode=True", 0.975, 0},
      {u"number_format=0.00; text_formatting=b", 0.975, 0},  // format keys mean nothing here
  };
  for (const Case& c : cases) {
    VisualizationParameters p = read_visualization_parameters(ParamTable::parse(c.text));
    EXPECT_EQ(p.wrap_precision, c.wrap_precision) << utf8(c.text);
    EXPECT_EQ(p.crdval_mode, c.mode) << utf8(c.text);
    EXPECT_TRUE(p.warn && !p.warn_custom) << utf8(c.text);
  }
  // A plain text both replaces the standard message and sets warn_custom, while false switches the
  // message off.
  VisualizationParameters t = read_visualization_parameters(ParamTable::parse(u"warn_if_empty=Nothing here"));
  EXPECT_TRUE(t.warn_custom);
  EXPECT_EQ(t.warn_text, u"Nothing here");
  EXPECT_FALSE(read_visualization_parameters(ParamTable::parse(u"warn_if_empty=false")).warn);
  // True, a number and a bare key all keep the standard message: 12 is not taken as a message
  // text.
  for (const char16_t* keep : {u"warn_if_empty=true", u"warn_if_empty=12", u"warn_if_empty"}) {
    VisualizationParameters k = read_visualization_parameters(ParamTable::parse(keep));
    EXPECT_TRUE(k.warn && !k.warn_custom) << utf8(keep);
  }
}

// The two heading lines take rows 1 and 2, row 3 is a low spacer, and the message follows in row
// 4. The first line is set larger than the second, hence the different row heights.
TEST_F(RenderTest, EmptyReportGetsItsHeadingLinesAndTheMessage) {
  Variant h(Array::of({Variant(u"Sales"), Variant(u"2026, by region")}, 1));
  report->SetHeading(h);
  render();
  EXPECT_EQ(text(1, 1), "Sales");
  EXPECT_EQ(text(2, 1), "2026, by region");
  EXPECT_EQ(text(4, 1), "No data in the report!");
  EXPECT_EQ(row_height(1), 12.75);
  EXPECT_TRUE(font(1, 1, u"Bold").boolean());
  EXPECT_EQ(runtime::to_double(font(1, 1, u"Size")), 10);
  EXPECT_EQ(utf8(runtime::to_text(font(2, 1, u"Name"))), "Tahoma");
  EXPECT_EQ(row_height(2), 11.25);
  EXPECT_EQ(row_height(3), 6);
  EXPECT_TRUE(font(4, 1, u"Italic").boolean());
  EXPECT_TRUE(font(4, 1, u"Bold").boolean());
  EXPECT_EQ(row_height(4), 11.25);
  // Without a table there is no value cell to freeze the pane at.
  EXPECT_FALSE(get(window(), u"FreezePanes").boolean());
}

TEST_F(RenderTest, EmptyReportMessageFollowsWarnIfEmpty) {
  render(Variant(u"warn_if_empty=Nothing to show"));
  EXPECT_EQ(text(1, 1), "Nothing to show");

  // A second sheet is needed because the first one now holds the message and would be refused as
  // filled.
  Variant other = call(get(book, u"Worksheets"), u"Add");
  visualize(*report, other, Variant(u"warn_if_empty=False"));
  EXPECT_TRUE(get(call(get(other, u"Cells"), u"Item", {1, 1}), u"Value").is_empty());
}

TEST_F(RenderTest, HeadingLinesPushTheTableDown) {
  Variant h(Array::of({Variant(u"Title"), Variant(u"123")}, 1));
  report->SetHeading(h);
  set(cv({u"a", u"p"}), Variant(1));
  render();
  // hw = 2, ge = 3: X headings in row 4 (merged with the corner row 5), values from row 6.
  EXPECT_EQ(text(1, 1), "Title");
  EXPECT_EQ(text(2, 1), "123");
  // Heading lines that look like numbers are kept as texts in the same way as values are.
  EXPECT_EQ(prefix(2, 1), "'");
  EXPECT_EQ(row_height(3), 6);
  EXPECT_EQ(text(4, 2), "a");
  EXPECT_EQ(merge_area(4, 2), "$B$4:$B$5");
  EXPECT_EQ(text(6, 1), "p");
  EXPECT_EQ(runtime::to_long(value(6, 2)), 1);
  // The count covers the whole sheet area: two heading lines, the spacer, two rows of X headings
  // and one value row.
  EXPECT_EQ(report->VisRowCount(), 6);
}

TEST_F(RenderTest, HostFailureEndsTheRunWithModesPutBack) {
  // A known starting mode, so that the check after the failure has something definite to compare
  // with.
  put(app, u"Calculation", Variant(int32_t(-4105)));
  set(cv({u"a", u"p"}), Variant(1));
  // A merge of the heading cells fails late in the run, after the values were written.
  auto control = std::make_shared<lorvane::testing::FailureControl>();
  Variant wrapped = lorvane::testing::wrap(sheet, control);
  control->fail(u"Merge");
  try {
    visualize(*report, wrapped, Variant::missing());
    // ADD_FAILURE does not leave the test, so the checks of the restored modes still run.
    ADD_FAILURE() << "the failing merge was not reported";
  } catch (const AutomationError& e) {
    // The host's own error is reported under the report's number, with the host's text appended on
    // a second line.
    EXPECT_EQ(e.number(), kBase + 2);
    EXPECT_EQ(utf8(e.description()),
              "md_report.Visualize: (2) Execution error.\r\n// Application-defined or object-defined error");
  }
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), -4105);
  EXPECT_TRUE(get(app, u"ScreenUpdating").boolean());
  EXPECT_TRUE(get(app, u"EnableEvents").boolean());
  EXPECT_TRUE(get(app, u"DisplayAlerts").boolean());
  // What was written before the failure stays.
  EXPECT_EQ(runtime::to_long(value(3, 2)), 1);
}

TEST_F(RenderTest, FrozenPaneAtTheFirstValueCell) {
  set(cv({u"a", u"p"}), Variant(1));
  render();
  Variant w = window();
  EXPECT_TRUE(get(w, u"FreezePanes").boolean());
  // The first value cell is row 3, column 2, so two rows and one column stay in view.
  EXPECT_EQ(runtime::to_long(get(w, u"SplitRow")), 2);
  EXPECT_EQ(runtime::to_long(get(w, u"SplitColumn")), 1);
}

TEST_F(RenderTest, NarrowWindowIsMaximizedForTheTestAndRestored) {
  put(app, u"WindowState", Variant(int32_t(-4143)));
  put(window(), u"WindowState", Variant(int32_t(-4143)));
  // Too narrow for the pane as it stands. The window state and this width are both set to known
  // values so that the checks below can tell a restored window from one left maximized.
  put(window(), u"Width", Variant(40.0));
  set(cv({u"a", u"p"}), Variant(1));
  render();
  Variant w = window();
  EXPECT_TRUE(get(w, u"FreezePanes").boolean());
  EXPECT_EQ(runtime::to_long(get(w, u"WindowState")), -4143);
  EXPECT_EQ(runtime::to_long(get(app, u"WindowState")), -4143);
  EXPECT_EQ(runtime::to_double(get(w, u"Width")), 40);
}

}  // namespace
}  // namespace lorvane::report_render::testing
