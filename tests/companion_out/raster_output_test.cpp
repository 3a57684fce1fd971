/*
 * Checks what kexRasterW and kexRasterW_DLL leave on a worksheet and how they behave when a step
 * fails. A test either lets them raster a value on their own or passes a server whose raster it
 * built itself, then reads the cells back through ActiveSheet. Runs that watch or break host calls
 * wrap the application, and the FailureControl logs the calls and raises the failures set on it.
 * Values and bold headings come first, then layout with the host modes switched. A failure in the
 * first stage leaves unchanged; one in the second gets a composed description once the modes are
 * restored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "companion/korvo_hash.h"
#include "companion_out/companion_out_fixture.h"
#include "companion_out/korvo_utils_excel.h"
#include "ranges/message_language_scope.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"

namespace lorvane::companion_out {
namespace {

using testing::FailureControl;

// A raster server that hands out a raster made by the test and remembers what it was asked for.
class CannedRasterServer final : public Object {
 public:
  explicit CannedRasterServer(Ref<companion::Korvo> raster) : raster_(std::move(raster)) {}
  String type_name() const override { return u"korvo_raster_server"; }
  // The ASSERT macros return from invoke on a mismatch, so a wrong member or argument count leaves
  // calls at 0 and hands out no raster.
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    ASSERT_EQ(member, u"kraster_create");
    ASSERT_EQ(args.positional_count(), 2u);
    ++calls;
    asked = args.positional(0);
    // The raster goes back through the second argument, which the caller passes to be filled;
    // result stays untouched.
    args.positional(1) = Variant(static_cast<Object*>(raster_.get()));
  }
  int calls = 0;
  Variant asked;

 private:
  Ref<companion::Korvo> raster_;
};

// A raster with the six fields in the given column order and the map from field names to indexes.
struct RasterRow {
  Variant level;
  String name;
};
// Builds one column per entry of order, so the position of a field in order is its column on the
// sheet. A field name outside the known ones gets the text "7", just as "Value" does, which lets a
// test add columns of its own.
Ref<companion::Korvo> make_raster(const std::vector<RasterRow>& rows, std::vector<String> order = {},
                                  bool name_the_fourth = true) {
  if (order.empty()) order = {u"N", u"L", u"NEqL", u"Name", u"Type", u"Value"};
  std::vector<ColumnSpec> columns;
  for (size_t c = 0; c < order.size(); ++c) {
    ColumnSpec layout{Variant(order[c]), {}};
    // Only the heading at the fourth position is blanked, whatever field stands there. The map
    // built below still lists the field, so it can be found although its heading is empty.
    if (c == 3 && !name_the_fourth) layout.name = Variant();
    for (size_t r = 0; r < rows.size(); ++r) {
      const String& f = order[c];
      if (f == u"N")
        layout.elements.emplace_back(int32_t(r + 1));
      else if (f == u"L")
        layout.elements.emplace_back(rows[r].level);
      else if (f == u"NEqL")
        layout.elements.emplace_back(int32_t(1));
      else if (f == u"Name")
        layout.elements.emplace_back(rows[r].name);
      else if (f == u"Type")
        layout.elements.emplace_back(String(u"Long"));
      else
        layout.elements.emplace_back(String(u"7"));
    }
    columns.push_back(std::move(layout));
  }
  auto raster = make_coltable(Variant(String(u"Variant()")), columns);
  auto n2i = make_object<companion::KorvoHash>();
  // Indexes in the map count from 1: in the default order "N" gets 1 and "Name", at c = 3, gets 4.
  for (size_t c = 0; c < order.size(); ++c) n2i->hash_put(order[c], Variant(int32_t(c + 1)));
  raster->kitem_set(u"#n2i", Variant(static_cast<Object*>(n2i.get())));
  return raster;
}

// gtest builds the fixture anew for each test, so modes is constructed before the test body
// touches the host.
class RasterTest : public ::testing::Test {
 protected:
  KorvoUtilsExcel kex;
  HostModes modes;
};

TEST_F(RasterTest, ANewServerRastersTheValue) {
  // Two elements from lower bound 1 give three raster rows: the array itself at level 0, then (1)
  // and (2) at level 1. With the headings in row 1 they land in sheet rows 2 to 4.
  Array a = Array::of({Variant(int32_t(10)), Variant(String(u"x"))}, 1);
  kex.kexRasterW(Variant(a));
  ActiveSheet s;
  EXPECT_EQ(s.row_texts(1, 1, 6), (std::vector<std::string>{"N", "L", "NEqL", "Name", "Type", "Value"}));
  for (int32_t c = 1; c <= 6; ++c) EXPECT_TRUE(s.bold(1, c)) << c;
  EXPECT_FALSE(s.bold(2, 1));
  EXPECT_EQ(s.row_texts(2, 1, 6),
            (std::vector<std::string>{"1", "0", "1", "value", "Variant()", "(1 to 2)"}));
  // Only five columns are compared here; the row of the second element is checked through its
  // value "x" below.
  EXPECT_EQ(s.row_texts(3, 1, 5), (std::vector<std::string>{"2", "1", "1", "(1)", "Long"}));
  EXPECT_EQ(s.text(4, 6), "x");
  EXPECT_EQ(s.indent(2, 4), 0);
  EXPECT_EQ(s.indent(3, 4), 1);
  EXPECT_EQ(s.indent(4, 4), 1);
  EXPECT_TRUE(runtime::to_boolean(get(s.cell(3, 6), u"WrapText")));
  EXPECT_EQ(utf8(runtime::to_text(s.page(u"PrintTitleRows"))), "$1:$1");
  EXPECT_EQ(runtime::to_double(s.page(u"TopMargin")), 24);
  EXPECT_EQ(runtime::to_long(s.page(u"FitToPagesWide")), 1);
  EXPECT_TRUE(s.saved());
  modes.expect_restored();
}

TEST_F(RasterTest, AGivenServerIsUsed) {
  // Raster row i, counted from 0, lands in sheet row i + 2. The levels thus cover a plain number,
  // one beyond 15, two halves, a number given as text and an empty value.
  auto server = make_object<CannedRasterServer>(make_raster({{0, u"value"},
                                                             {3, u"deep"},
                                                             {17, u"wrapped"},
                                                             {2.5, u"half down"},
                                                             {3.5, u"half up"},
                                                             {String(u"4"), u"text"},
                                                             {Variant(), u"none"}}));
  Variant src(int32_t(42));
  kex.kexRasterW(src, Variant(static_cast<Object*>(server.get())));
  EXPECT_EQ(server->calls, 1);
  // The source value must reach the server as it was given, and the line above makes sure it is
  // asked just once.
  EXPECT_TRUE(same(server->asked, Variant(int32_t(42))));
  ActiveSheet s;
  EXPECT_EQ(s.text(3, 4), "deep");
  EXPECT_EQ(s.indent(3, 4), 3);
  EXPECT_EQ(s.indent(4, 4), 1);  // 17 modulo 16
  EXPECT_EQ(s.indent(2, 4), 0);
  EXPECT_EQ(s.indent(5, 4), 2);  // levels are rounded halves to even
  EXPECT_EQ(s.indent(6, 4), 4);
  // The text "4" is converted to a number before it is used as an indent.
  EXPECT_EQ(s.indent(7, 4), 4);
  // An empty level counts as 0 and raises no error.
  EXPECT_EQ(s.indent(8, 4), 0);
}

TEST_F(RasterTest, WidthsAreFittedAndCapped) {
  // Sixty characters would need more than the cap of 40, so the fitted width has to be cut back.
  String long_name(60, u'n');
  auto server = make_object<CannedRasterServer>(make_raster({{0, long_name}, {1, u"b"}}));
  kex.kexRasterW(Variant(), Variant(static_cast<Object*>(server.get())));
  ActiveSheet s;
  EXPECT_EQ(s.width(4), 40);  // Name: capped, the text wraps
  EXPECT_LT(s.width(1), 5);   // N: "N", "1", "2" fit in less than its cap
  EXPECT_LE(s.width(2), 2);
  EXPECT_TRUE(runtime::to_boolean(get(s.cell(2, 4), u"WrapText")));
}

TEST_F(RasterTest, FieldsInAnotherOrderAreFoundByTheirNames) {
  // Name is now the third column and L the fourth. Code that used the default positions would
  // indent column 4, so the checks want the indent 2 in column 3 and none in column 4.
  auto server = make_object<CannedRasterServer>(
      make_raster({{0, u"top"}, {2, u"child"}}, {u"Value", u"Type", u"Name", u"L", u"NEqL", u"N"}));
  kex.kexRasterW(Variant(), Variant(static_cast<Object*>(server.get())));
  ActiveSheet s;
  EXPECT_EQ(s.text(3, 3), "child");
  EXPECT_EQ(s.indent(3, 3), 2);
  EXPECT_EQ(s.indent(3, 4), 0);
}

TEST_F(RasterTest, AColumnWithoutANameGetsItsIndex) {
  // The empty order selects the default columns, and false blanks the heading of the fourth, so
  // its one-based position shows up in "[F4]".
  auto server = make_object<CannedRasterServer>(make_raster({{0, u"v"}}, {}, false));
  kex.kexRasterW(Variant(), Variant(static_cast<Object*>(server.get())));
  EXPECT_EQ(ActiveSheet().text(1, 4), "[F4]");
}

TEST_F(RasterTest, HeaderNamesAreEnteredAsValuesAndDataKeepsItsCellForm) {
  // "007" is not a field make_raster knows, so its data cell holds the text "7". Heading and data
  // then both read "7" and differ only in the type of the stored value.
  auto server = make_object<CannedRasterServer>(
      make_raster({{0, u"v"}}, {u"N", u"L", u"NEqL", u"Name", u"Type", u"Value", u"007"}));
  kex.kexRasterW(Variant(), Variant(static_cast<Object*>(server.get())));
  ActiveSheet s;
  EXPECT_TRUE(s.value(1, 7).is_number());  // the name "007" entered as a value is the number 7
  EXPECT_EQ(s.text(1, 7), "7");
  EXPECT_TRUE(s.value(2, 7).is_string());  // the data text "7" stays a text
  EXPECT_EQ(s.text(1, 4), "Name");
}

TEST_F(RasterTest, ARasterWithoutRowsOnlySaysSo) {
  auto server = make_object<CannedRasterServer>(make_raster({}));
  // The wrapped application is used here for its log alone; no failure is set on it.
  auto control = std::make_shared<FailureControl>();
  kex.kexRasterW_DLL(testing::wrap(testing::application(), control), Variant(),
                     Variant(static_cast<Object*>(server.get())));
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "[table is empty]");
  // One used row and an empty cell beside the message show that no headings were written.
  EXPECT_EQ(s.used_rows(), 1);
  EXPECT_EQ(s.text(1, 2), "");
  EXPECT_TRUE(s.saved());
  // An empty raster ends the work before the mode switch, so there is nothing to restore either.
  EXPECT_TRUE(mode_puts(control->log()).empty());

  // The scope lasts to the end of the test, so the second run picks its message in this language.
  ranges::MessageLanguageScope russian(1049);
  kex.kexRasterW(Variant(), Variant(static_cast<Object*>(server.get())));
  EXPECT_EQ(ActiveSheet().text(1, 1), "[таблица пуста]");
}

TEST_F(RasterTest, ModesAreSwitchedAfterTheValuesAreWritten) {
  auto control = std::make_shared<FailureControl>();
  kex.kexRasterW_DLL(testing::wrap(testing::application(), control), Variant(int32_t(1)));
  EXPECT_EQ(mode_puts(control->log()), kSwitchAndRestore);
  // The log is cut down to five property puts, so other host calls can come and go without
  // breaking the test. What counts is the order: values and bold before the first Calculation put,
  // indents between the two, and Saved after the modes are back.
  std::vector<std::string> order;
  for (const auto& e : control->log())
    if (e == "Value=" || e == "Bold=" || e == "Calculation=" || e == "IndentLevel=" || e == "Saved=")
      order.push_back(e);
  EXPECT_EQ(order, (std::vector<std::string>{"Value=", "Value=", "Bold=", "Calculation=", "IndentLevel=",
                                             "IndentLevel=", "Calculation=", "Saved="}));
  modes.expect_restored();
}

// ---- failures

std::string composed(const std::string& extra) {
  // The composed text has the method's own line first and the host's description after the slashes
  // on the next one.
  return "korvo_utils_excel.kexRasterW_DLL: (1) Error working with the worksheet.\r\n// " + extra;
}

// Both cases get past writing the values and fail in the layout stage, so each must give the
// composed error, restored modes and a sheet not marked as saved.
TEST_F(RasterTest, UnusableLevelsOrFieldsFailAfterTheSwitch) {
  struct Case {
    const char* what;
    Ref<companion::Korvo> raster;
  };
  // Without "Type" in the map its column index is 0, outside the sheet.
  auto no_type = make_raster({{0, u"v"}});
  auto map = make_object<companion::KorvoHash>();
  // The five fields left in the map all point to column 1, which exists, so the missing "Type" is
  // the only index outside the sheet.
  for (const char16_t* f : {u"N", u"L", u"NEqL", u"Name", u"Value"}) map->hash_put(f, Variant(int32_t(1)));
  no_type->kitem_set(u"#n2i", Variant(static_cast<Object*>(map.get())));
  const Case cases[] = {{"negative level", make_raster({{0, u"v"}, {-3, u"w"}})}, {"unknown field", no_type}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = make_object<CannedRasterServer>(c.raster);
    try {
      kex.kexRasterW(Variant(), Variant(static_cast<Object*>(server.get())));
      // ADD_FAILURE records the failure without throwing, so the mode and saved checks below still
      // run.
      ADD_FAILURE() << "nothing raised";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 1004) << e.what();
      EXPECT_EQ(e.source(), u"korvo_utils_excel");
      // A match at position 0 compares the beginning only, because the text after the slashes
      // comes from the host.
      EXPECT_EQ(e.description().rfind(
                    u"korvo_utils_excel.kexRasterW_DLL: (1) Error working with the worksheet.\r\n// ", 0),
                0u)
          << e.what();
    }
    modes.expect_restored();
    EXPECT_FALSE(ActiveSheet().saved());
  }
}

TEST_F(RasterTest, AHostFailureKeepsItsNumberAndTheModesComeBackFirst) {
  auto control = std::make_shared<FailureControl>();
  // A reference is needed here: the number and description must be set on the rule that control
  // holds, not on a copy.
  auto& rule = control->fail(u"AutoFit", 3);
  rule.number = -2146827284;
  rule.description = u"fit failed";
  try {
    kex.kexRasterW_DLL(testing::wrap(testing::application(), control), Variant(int32_t(1)));
    ADD_FAILURE() << "nothing raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), -2146827284);
    EXPECT_EQ(e.source(), u"korvo_utils_excel");
    EXPECT_EQ(utf8(e.description()), composed("fit failed"));
  }
  EXPECT_EQ(mode_puts(control->log()), kSwitchAndRestore);
  // Restoring ends with the Calculation put, and nothing follows it. The Saved put of a successful
  // run must not appear after a failure.
  EXPECT_EQ(control->log().back(), "Calculation=");
  modes.expect_restored();
  // The values written before the switch stay.
  EXPECT_EQ(ActiveSheet().text(2, 4), "value");
}

// Errors raised before the switch get no composed prefix and touch no modes.
TEST_F(RasterTest, FailuresBeforeTheSwitchAreRaisedAsTheyCame) {
  auto control = std::make_shared<FailureControl>();
  // Only the description is set, so the 1004 expected below is the number a rule carries by
  // default.
  control->fail_put(u"Value").description = u"cells refused";
  EXPECT_AUTOMATION_ERROR_TEXT(kex.kexRasterW_DLL(testing::wrap(testing::application(), control), Variant()),
                               1004, u"cells refused");
  EXPECT_TRUE(mode_puts(control->log()).empty());

  // A server that is not one.
  Variant not_a_server = get(testing::application(), u"Workbooks");
  // The Workbooks collection is an object but has no kraster_create, which gives 438. The plain
  // number on the next line is no object at all and gives 13.
  EXPECT_AUTOMATION_ERROR(kex.kexRasterW(Variant(), not_a_server), 438);
  EXPECT_AUTOMATION_ERROR(kex.kexRasterW(Variant(), Variant(int32_t(2))), 13);
}

// A server that runs out of memory.
class ExhaustedServer final : public Object {
 public:
  String type_name() const override { return u"korvo_raster_server"; }
  // std::bad_alloc is not an AutomationError, so this tests the translation of a C++ exception
  // into error 7 at the method's border.
  void invoke(StringView, InvokeKind, Arguments&, Variant&) override { throw std::bad_alloc(); }
};

TEST_F(RasterTest, RunningOutOfMemoryLeavesAsAnAutomationError) {
  auto server = make_object<ExhaustedServer>();
  EXPECT_AUTOMATION_ERROR(kex.kexRasterW(Variant(), Variant(static_cast<Object*>(server.get()))), 7);
}

TEST_F(RasterTest, RussianErrorDescription) {
  ranges::MessageLanguageScope russian(1049);
  auto control = std::make_shared<FailureControl>();
  // PrintTitleRows is set after the switch, so this failure takes the path with the composed,
  // translated description; the host's own text is appended unchanged.
  control->fail(u"PrintTitleRows").description = u"нет";
  EXPECT_AUTOMATION_ERROR_TEXT(
      kex.kexRasterW_DLL(testing::wrap(testing::application(), control), Variant(int32_t(1))), 1004,
      u"korvo_utils_excel.kexRasterW_DLL: (1) Ошибка при работе с листом.\r\n// нет");
}

TEST_F(RasterTest, LateBound) {
  Variant g(global_object(u"lorvane_1_1.korvo_utils_excel").get());
  Variant src(String(u"hello"));
  call(g, u"kexRasterW", {src});
  EXPECT_EQ(ActiveSheet().text(2, 6), "hello");
  Variant app = testing::application();
  // Passing Nothing as the named server works like leaving it out: the method rasters the value on
  // its own.
  call(g, u"kexRasterW_DLL", {app, src}, {named(u"server", Variant::nothing())});
  EXPECT_EQ(ActiveSheet().text(2, 5), "String");
  // The source value is required, and leaving it out gives error 449.
  EXPECT_AUTOMATION_ERROR(call(g, u"kexRasterW_DLL", {app}), 449);
}

}  // namespace
}  // namespace lorvane::companion_out
