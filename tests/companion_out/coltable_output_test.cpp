/*
 * Runs the column table output against a host double and reads the resulting worksheet back cell
 * by cell. A test builds a table with make_coltable, hands it to kexColtableW, or to
 * kexColtableW_DLL together with an application object, and then creates an ActiveSheet. That
 * reader takes the active sheet when it is constructed, so it must come after the output call. The
 * failure tests wrap the application with a FailureControl, which makes chosen host calls fail and
 * logs the calls, so both the error raised and the order of steps can be checked.
 */
#include <gtest/gtest.h>

#include <memory>

#include "companion_out/companion_out_fixture.h"
#include "companion_out/korvo_utils_excel.h"
#include "ranges/message_language_scope.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"

namespace lorvane::companion_out {
namespace {

using testing::FailureControl;

// A new fixture is built for each test, so the HostModes constructor puts calculation, screen
// updating and the cancel key into known states before the test body runs. expect_restored relies
// on that starting point.
class ColtableTest : public ::testing::Test {
 protected:
  KorvoUtilsExcel kex;
  HostModes modes;

  // "Sales": 3 columns, 12 rows.
  Variant sales() {
    // The three columns hold a number, a text and a fraction in each row. Row 12 reads 12, "m12"
    // and 18 (12 x 1.5), the values the tests look for at the end of the block.
    std::vector<Variant> months, texts, amounts;
    for (int32_t i = 1; i <= 12; ++i) {
      months.emplace_back(i);
      texts.emplace_back(String(u"m") + utf16(std::to_string(i)));
      amounts.emplace_back(i * 1.5);
    }
    return as_variant(make_coltable(Variant(String(u"Sales")), {{Variant(String(u"Month")), months},
                                                                {Variant(String(u"Label")), texts},
                                                                {Variant(String(u"Amount")), amounts}}));
  }
};

// Each decimal digit of the design picks a part: hundreds 1 is the title, tens 1 or 2 the header
// without or with a gap row, ones 1 or 2 the data without or with row numbers. A digit of 3 picks
// nothing, and neither does a negative design.
TEST_F(ColtableTest, DesignWithNothingOnCreatesNoWorkbook) {
  for (int32_t design : {0, 333, 300, -1}) {
    Variant before = workbooks_count();
    kex.kexColtableW(sales(), design);
    EXPECT_EQ(runtime::to_long(workbooks_count()), runtime::to_long(before)) << design;
  }
}

// The title counts all four columns, named or not, and gives 12 rows although the last two columns
// are empty. Design 100 writes nothing below it, so one row is used.
TEST_F(ColtableTest, TitleOnly) {
  Variant table =
      as_variant(make_coltable(Variant(String(u"Sales")), {{Variant(String(u"a")), numbers(1, 12)},
                                                           {Variant(), numbers(1, 12)},
                                                           {Variant(), {}},
                                                           {Variant(), {}}}));
  Variant before = workbooks_count();
  kex.kexColtableW(table, 100);
  EXPECT_EQ(runtime::to_long(workbooks_count()), runtime::to_long(before) + 1);
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "Name=Sales; R=1..12; F=1..4");
  EXPECT_EQ(s.used_rows(), 1);
  EXPECT_TRUE(s.saved());
  modes.expect_restored();
}

// Design 11 starts the data in row 2, so the twelfth element is in row 13. Design 21 leaves row 2
// blank and starts in row 3, which moves the last element to row 14.
TEST_F(ColtableTest, HeaderThenDataWithOrWithoutAGap) {
  kex.kexColtableW(sales(), 11);
  ActiveSheet s11;
  EXPECT_EQ(s11.row_texts(1, 1, 3), (std::vector<std::string>{"Month", "Label", "Amount"}));
  EXPECT_TRUE(s11.bold(1, 1));
  EXPECT_FALSE(s11.bold(2, 1));
  EXPECT_EQ(s11.row_texts(2, 1, 3), (std::vector<std::string>{"1", "m1", "1.5"}));
  EXPECT_EQ(s11.text(13, 2), "m12");
  EXPECT_EQ(utf8(runtime::to_text(s11.page(u"PrintTitleRows"))), "$1:$1");

  kex.kexColtableW(sales(), 21);
  // The second output has its own sheet, so a second reader is needed; s11 still holds the first
  // one.
  ActiveSheet s21;
  EXPECT_EQ(s21.text(1, 1), "Month");
  EXPECT_EQ(s21.row_texts(2, 1, 3), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(s21.row_texts(3, 1, 3), (std::vector<std::string>{"1", "m1", "1.5"}));
  EXPECT_EQ(s21.text(14, 3), "18");
}

// Design 122 puts the title in row 1, the header in row 2, a blank row 3 and the data in rows 4 to
// 15. The row numbers take column 1 and push the table's own columns one to the right.
TEST_F(ColtableTest, FullDesignWithRowNumbers) {
  kex.kexColtableW(sales(), 122);
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "Name=Sales; R=1..12; F=1..3");
  EXPECT_EQ(s.row_texts(2, 1, 4), (std::vector<std::string>{"[R]", "Month", "Label", "Amount"}));
  EXPECT_TRUE(s.bold(2, 4));
  EXPECT_FALSE(s.bold(1, 1));
  EXPECT_EQ(s.row_texts(3, 1, 4), (std::vector<std::string>{"", "", "", ""}));
  // Row number and month are equal by construction, so element r appears twice in sheet row r + 3.
  for (int32_t r = 1; r <= 12; ++r) {
    EXPECT_EQ(runtime::to_long(s.value(r + 3, 1)), r);
    EXPECT_EQ(runtime::to_long(s.value(r + 3, 2)), r);
  }
  EXPECT_EQ(s.row_texts(15, 1, 4), (std::vector<std::string>{"12", "12", "m12", "18"}));
  EXPECT_EQ(s.used_rows(), 15);
  // Row numbers need 2, their header "[R]" needs 4; "Month" and "Amount" ask for 6 and 7 (1.15 x length + 1).
  EXPECT_EQ(s.width(1), 4);
  // The header widths drop their fraction: 5 letters give 6.75 and so 6, 6 letters give 7.9 and so
  // 7, and the 3 of "[R]" give 4.45 and so 4. The contents of these columns are narrower, so the
  // header decides.
  EXPECT_EQ(s.width(2), 6);
  EXPECT_EQ(s.width(3), 6);
  EXPECT_EQ(s.width(4), 7);
  // Sheet formatting: wrapped, top-aligned 10-point text; the title does not wrap.
  EXPECT_TRUE(runtime::to_boolean(get(s.cell(5, 3), u"WrapText")));
  EXPECT_FALSE(runtime::to_boolean(get(s.cell(1, 1), u"WrapText")));
  EXPECT_EQ(runtime::to_long(get(s.cell(9, 2), u"VerticalAlignment")), -4160);
  EXPECT_EQ(runtime::to_double(get(get(s.cell(9, 2), u"Font"), u"Size")), 10);
  // Print setup.
  EXPECT_EQ(utf8(runtime::to_text(s.page(u"PrintTitleRows"))), "$2:$2");
  for (StringView m : {u"LeftMargin", u"RightMargin", u"TopMargin", u"BottomMargin"})
    EXPECT_EQ(runtime::to_double(s.page(m)), 24) << utf8(m);
  EXPECT_EQ(runtime::to_long(s.page(u"Orientation")), 1);
  // Excel applies the fit-to-pages settings only while Zoom is False. False for FitToPagesTall
  // leaves the number of pages down open, so a long table is squeezed to one page in width only.
  EXPECT_EQ(runtime::to_long(s.page(u"FitToPagesWide")), 1);
  EXPECT_TRUE(same(s.page(u"FitToPagesTall"), Variant(false)));
  EXPECT_TRUE(same(s.page(u"Zoom"), Variant(false)));
  EXPECT_TRUE(s.saved());
  modes.expect_restored();
}

// Without title and header the data begins in row 1, and the row number column has no "[R]" to
// widen it to 4.
TEST_F(ColtableTest, RowNumbersWithoutAHeader) {
  kex.kexColtableW(sales(), 2);
  ActiveSheet s;
  EXPECT_EQ(s.row_texts(1, 1, 4), (std::vector<std::string>{"1", "1", "m1", "1.5"}));
  EXPECT_EQ(s.row_texts(12, 1, 2), (std::vector<std::string>{"12", "12"}));
  EXPECT_EQ(s.width(1), 2);  // the digits of the last row number
  EXPECT_EQ(s.width(3), 3);
  EXPECT_FALSE(s.bold(1, 1));
}

// A table name of 50 characters is cut to its first 30 plus three dots. A column without a name is
// headed by its position, here "[F2]", and a numeric name stays a number in its cell.
TEST_F(ColtableTest, UnnamedColumnsAndLongTableNames) {
  String long_name(50, u'n');
  Variant table = as_variant(make_coltable(Variant(long_name), {{Variant(String(u"A")), numbers(1, 2)},
                                                                {Variant(), numbers(1, 2)},
                                                                {Variant(int32_t(7)), numbers(1, 2)}}));
  kex.kexColtableW(table, 111);
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "Name=" + std::string(30, 'n') + "...; R=1..2; F=1..3");
  EXPECT_EQ(s.row_texts(2, 1, 3), (std::vector<std::string>{"A", "[F2]", "7"}));
  EXPECT_TRUE(s.value(2, 3).is_number());
}

// The header names are the value of the header range: the host reads them as it reads any value put
// through Value. Only the data block is written in cell form.
TEST_F(ColtableTest, HeaderNamesAreEnteredAsValuesAndDataKeepsItsCellForm) {
  const char16_t* names[] = {u"007", u"=1+2", u"1/2", u"plain"};
  std::vector<ColumnSpec> columns;
  // Each name is also the single data element of its column, so the same text goes through the
  // header path and the data path.
  for (const char16_t* n : names) columns.push_back({Variant(String(n)), {Variant(String(n))}});
  kex.kexColtableW(as_variant(make_coltable(Variant(), columns)), 11);
  ActiveSheet s;
  // A cell well away from the written block shows what the host makes of a text put through Value;
  // the header cell must end up with the same type and text.
  Variant scratch = s.cell(20, 20);
  for (int32_t c = 1; c <= 4; ++c) {
    put(scratch, u"Value", Variant(String(names[c - 1])));
    Variant entered = get(scratch, u"Value");
    Variant header = s.value(1, c);
    EXPECT_EQ(header.var_type_code(), entered.var_type_code()) << c;
    EXPECT_EQ(runtime::to_text(header), runtime::to_text(entered)) << c;
    // The data cell shows the same text as it is.
    EXPECT_TRUE(s.value(2, c).is_string()) << c;
    EXPECT_EQ(runtime::to_text(s.value(2, c)), String(names[c - 1])) << c;
  }
  EXPECT_TRUE(s.value(1, 1).is_number());  // "007" is the number 7
  EXPECT_EQ(s.text(1, 1), "7");
}
TEST_F(ColtableTest, ANameThatIsEmptyTextLeavesThePrefixOut) {
  Variant table = as_variant(make_coltable(Variant(String()), {{Variant(), numbers(1, 3)}}));
  kex.kexColtableW(table, 100);
  EXPECT_EQ(ActiveSheet().text(1, 1), "R=1..3; F=1..1");
}

TEST_F(ColtableTest, ContentWidthsFollowNineTenthsOfTheCells) {
  // Design 1 writes no header, so the column names play no part in these widths. In the first
  // column 90 of 100 texts fit easily and the longer tenth only brings it to the norm of 10. In
  // the second 15 texts are long, so nine tenths would need 40 and the maximum of 30 caps it.
  Variant table = as_variant(
      make_coltable(Variant(), {{Variant(String(u"few long")), texts_of_length({{90, 5}, {10, 40}})},
                                {Variant(String(u"many long")), texts_of_length({{85, 5}, {15, 40}})},
                                {Variant(String(u"c")), texts_of_length({{100, 3}})},
                                {Variant(String(u"empty")), std::vector<Variant>(100)}}));
  kex.kexColtableW(table, 1, 10, 30);
  ActiveSheet s;
  EXPECT_EQ(s.width(1), 10);
  EXPECT_EQ(s.width(2), 30);
  EXPECT_EQ(s.width(3), 3);
  EXPECT_EQ(s.width(4), 1);  // nothing to measure: the smallest width
}

TEST_F(ColtableTest, WidthLimitsOutsideTheirRangeAreClamped) {
  Variant table = as_variant(make_coltable(
      Variant(), {{Variant(), texts_of_length({{10, 150}})}, {Variant(), texts_of_length({{10, 1}})}}));
  // The norm of 0 acts as 1, just as 500 acts as 100.
  kex.kexColtableW(table, 1, 0, 500);
  ActiveSheet s;
  EXPECT_EQ(s.width(1), 100);  // max_col_w 500 acts as 100
  EXPECT_EQ(s.width(2), 1);
}

TEST_F(ColtableTest, ExplicitWidthsFixAColumn) {
  auto columns = std::vector<ColumnSpec>{{Variant(String(u"a")), texts_of_length({{4, 20}})},
                                         {Variant(String(u"b")), texts_of_length({{4, 20}})},
                                         {Variant(String(u"c")), texts_of_length({{4, 20}})}};
  struct Case {
    Variant third;
    double expected;
  };
  // A number above zero fixes the width: 7.5 rounds to 8 and 1000 is cut to 100. A negative
  // number, a text and a Currency value do not count as widths, so the column is measured instead
  // and gets 20, the length of its texts, which lies between the norm of 10 and the maximum of 30.
  const Case cases[] = {{Variant(7.5), 8},
                        {Variant(int32_t(1000)), 100},
                        {Variant(-1.0), 20},
                        {Variant(String(u"7")), 20},
                        {Variant(Currency{70000}), 20}};
  for (const auto& c : cases) {
    auto widths = make_object<companion::Korvo>();
    // An empty element leaves its column to be measured, which keeps the later widths in step with
    // their columns.
    widths->ar_append(Variant());
    widths->ar_append(Variant(int32_t(3)));
    widths->ar_append(c.third);
    kex.kexColtableW(as_variant(make_coltable(Variant(), columns)), 111, 10, 30, as_variant(widths));
    ActiveSheet s;
    EXPECT_EQ(s.width(1), 20);
    EXPECT_EQ(s.width(2), 3);  // fixed: neither contents nor header change it
    EXPECT_EQ(s.width(3), c.expected) << c.third.var_type_code();
  }
}

// Here the widths argument is a korvo holding a single value instead of a list. It is accepted but
// has no effect: the column gets 4 from its texts, not 50.
TEST_F(ColtableTest, ExplicitWidthsFromAScalarAreIgnored) {
  auto widths = make_object<companion::Korvo>();
  widths->sc_set(Variant(int32_t(50)));
  kex.kexColtableW(as_variant(make_coltable(Variant(), {{Variant(), texts_of_length({{2, 4}})}})), 1, 10, 30,
                   as_variant(widths));
  EXPECT_EQ(ActiveSheet().width(1), 4);
}

TEST_F(ColtableTest, EmptyTable) {
  Variant table = as_variant(
      make_coltable(Variant(String(u"T")), {{Variant(String(u"a")), {}}, {Variant(String(u"b")), {}}}));
  // With no rows the message takes the place of "[R]" in the header row, the names follow from
  // column 2, and neither gap nor data is written, so two rows are used.
  kex.kexColtableW(table, 122);
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "Name=T; R=1..0; F=1..2");
  EXPECT_EQ(s.row_texts(2, 1, 3), (std::vector<std::string>{"[table is empty]", "a", "b"}));
  EXPECT_EQ(s.used_rows(), 2);
  EXPECT_TRUE(s.saved());

  // Without a header the message goes where the data would have started.
  kex.kexColtableW(table, 1);
  EXPECT_EQ(ActiveSheet().text(1, 1), "[table is empty]");
}

// The message stands in row 2, the header row of design 111, although there are no names to write
// beside it.
TEST_F(ColtableTest, TableWithoutColumns) {
  Variant table = as_variant(make_coltable(Variant(String(u"T")), {}));
  kex.kexColtableW(table, 111);
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "Name=T; R=1..0; F=1..0");
  EXPECT_EQ(s.text(2, 1), "[table is empty]");
}

TEST_F(ColtableTest, ValuesGoInAsTheirCellForm) {
  Variant inner = as_variant(make_coltable(Variant(), {}));
  // One column holds six kinds of value, so sheet row r shows the cell form of element r.
  Variant table =
      as_variant(make_coltable(Variant(), {{Variant(String(u"v")),
                                            {Variant(String(u"0012")), Variant(String(u"=1+1")),
                                             Variant(Date{39610}), Variant::null(), inner, Variant(true)}}}));
  kex.kexColtableW(table, 1);
  ActiveSheet s;
  EXPECT_TRUE(s.value(1, 1).is_string());
  EXPECT_EQ(s.text(1, 1), "0012");
  EXPECT_EQ(s.text(2, 1), "=1+1");  // a text, not a formula
  EXPECT_TRUE(s.value(3, 1).is(VarType::Date));
  EXPECT_EQ(s.text(4, 1), "null");
  EXPECT_EQ(s.text(5, 1), "?object korvo");
  EXPECT_TRUE(s.value(6, 1).is(VarType::Boolean));
  // The width counts the cell form's text, apostrophe included: "'?object korvo" is 14 long.
  EXPECT_EQ(s.width(1), 14);
}

TEST_F(ColtableTest, RussianMessages) {
  // 1049 is the Windows locale id for Russian. The scope object has to stay alive during the
  // output call, since the title prefix and the empty-table message are chosen then.
  ranges::MessageLanguageScope russian(1049);
  Variant table = as_variant(make_coltable(Variant(String(u"Продажи")), {{Variant(), {}}}));
  kex.kexColtableW(table, 111);
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "Имя=Продажи; R=1..0; F=1..1");
  EXPECT_EQ(s.text(2, 1), "[таблица пуста]");
}

// Error 13 is a type mismatch and 91 an object variable that is not set. A number, a text and a
// widths argument that is not an object give 13, while Nothing as the table gives 91.
TEST_F(ColtableTest, ArgumentsOfTheWrongKindAreRefused) {
  Variant before = workbooks_count();
  EXPECT_AUTOMATION_ERROR(kex.kexColtableW(Variant(int32_t(5))), 13);
  Variant not_korvo = call(get(testing::application(), u"Workbooks"), u"Add");
  EXPECT_AUTOMATION_ERROR(kex.kexColtableW(get(not_korvo, u"Name")), 13);
  EXPECT_AUTOMATION_ERROR(kex.kexColtableW(sales(), 122, 10, 30, Variant(int32_t(3))), 13);
  EXPECT_AUTOMATION_ERROR(kex.kexColtableW_DLL(Variant(int32_t(1)), sales()), 13);
  EXPECT_AUTOMATION_ERROR(kex.kexColtableW(Variant::nothing()), 91);
  // The single extra workbook comes from the Add above, so the refused calls stopped before
  // creating one of their own.
  EXPECT_EQ(runtime::to_long(workbooks_count()), runtime::to_long(before) + 1);  // only the one made here
}

TEST_F(ColtableTest, LateBoundThroughTheGlobalObject) {
  ObjectRef global = global_object(u"korvo_utils_excel");
  EXPECT_EQ(global->type_name(), u"korvo_utils_excel");
  Variant g(global.get());
  Variant src = sales();
  // Passing the design by name leaves the other optional arguments at their defaults.
  call(g, u"kexColtableW", {src}, {named(u"design", Variant(int32_t(11)))});
  EXPECT_EQ(ActiveSheet().text(1, 1), "Month");
  Variant app = testing::application();
  Variant design(int32_t(100));
  // The upper-case name shows that late-bound lookup ignores case.
  call(g, u"KEXCOLTABLEW_DLL", {app, src, design});
  EXPECT_EQ(ActiveSheet().text(1, 1), "Name=Sales; R=1..12; F=1..3");
  // Error 449 is a required argument left out, here the table.
  EXPECT_AUTOMATION_ERROR(call(g, u"kexColtableW"), 449);
}

// ---- failures

constexpr int32_t kHostError = 1004;

TEST_F(ColtableTest, FailureWhileFillingKeepsTheHostNumberAndRestoresTheModes) {
  auto control = std::make_shared<FailureControl>();
  // Column widths are put after the header and data blocks, so this failure finds all the cell
  // contents in place. The rule sets only a description, and the number remains 1004.
  control->fail_put(u"ColumnWidth", 2).description = u"column refused";
  Variant app = testing::wrap(testing::application(), control);
  try {
    kex.kexColtableW_DLL(app, sales(), 122);
    ADD_FAILURE() << "nothing raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kHostError);
    EXPECT_EQ(e.source(), u"korvo_utils_excel");
    // The raised text is the method's own sentence, then a line break, "// " and the host's
    // description. The host's number is kept, so callers can still branch on it.
    EXPECT_EQ(
        utf8(e.description()),
        "korvo_utils_excel.kexColtableW_DLL: (1) Error working with the worksheet.\r\n// column refused");
  }
  modes.expect_restored();
  // What was written before the failure stays, and the workbook stays open and unsaved.
  ActiveSheet s;
  EXPECT_EQ(s.text(2, 2), "Month");
  EXPECT_EQ(s.text(15, 4), "18");
  // Saved is put last, after the modes are back, so an output that failed earlier never reaches
  // it.
  EXPECT_FALSE(s.saved());
  // The modes came back before the error left: the restoring puts are the last calls made.
  EXPECT_EQ(mode_puts(control->log()), kSwitchAndRestore);
  EXPECT_EQ(control->log().back(), "Calculation=");
}

TEST_F(ColtableTest, ModesAreSwitchedAfterTheWorkbookAndBackBeforeItIsMarkedSaved) {
  auto control = std::make_shared<FailureControl>();
  kex.kexColtableW_DLL(testing::wrap(testing::application(), control), sales(), 122);
  EXPECT_EQ(mode_puts(control->log()), kSwitchAndRestore);
  std::vector<std::string> order;
  // Only these three entries matter for the order. The first "Calculation=" is the switch, the
  // second the restore.
  for (const auto& e : control->log())
    if (e == "Add" || e == "Calculation=" || e == "Saved=") order.push_back(e);
  EXPECT_EQ(order, (std::vector<std::string>{"Add", "Calculation=", "Calculation=", "Saved="}));
  // One host call each for the header and the data block.
  EXPECT_EQ(control->count(u"Value="), 3u);  // title, header, data
  modes.expect_restored();
}

TEST_F(ColtableTest, FailuresAtEachLaterStepAreComposed) {
  // Saved is put when the modes are already restored, yet its failure is reported in the same form
  // as those of the steps before it.
  for (StringView member : {u"Value", u"Bold", u"WrapText", u"AutoFit", u"PrintTitleRows", u"Saved"}) {
    SCOPED_TRACE(utf8(member));
    // A new control in each pass keeps the rule of one member from failing the next pass.
    auto control = std::make_shared<FailureControl>();
    auto& rule = control->fail(member);
    rule.number = 7000;
    rule.description = u"boom";
    try {
      kex.kexColtableW_DLL(testing::wrap(testing::application(), control), sales(), 122);
      ADD_FAILURE() << "nothing raised";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 7000);
      EXPECT_EQ(e.source(), u"korvo_utils_excel");
      EXPECT_EQ(utf8(e.description()),
                "korvo_utils_excel.kexColtableW_DLL: (1) Error working with the worksheet.\r\n// boom");
    }
    modes.expect_restored();
  }
}

// Adding the workbook comes before the mode switch, so its failure carries the host's own text
// without the method's sentence, and there is nothing to restore.
TEST_F(ColtableTest, FailureBeforeTheModeSwitchIsRaisedAsItCame) {
  auto control = std::make_shared<FailureControl>();
  control->fail(u"Add").description = u"no room for a workbook";
  Variant before = workbooks_count();
  EXPECT_AUTOMATION_ERROR_TEXT(kex.kexColtableW_DLL(testing::wrap(testing::application(), control), sales()),
                               kHostError, u"no room for a workbook");
  EXPECT_EQ(control->count(u"Calculation="), 0u);
  EXPECT_EQ(runtime::to_long(workbooks_count()), runtime::to_long(before));

  // A companion failure while reading the table: a column that is not a list.
  auto broken = make_coltable(Variant(), {{Variant(), numbers(1, 2)}});
  broken->ar_set(1, Variant(int32_t(3)));
  try {
    kex.kexColtableW(as_variant(broken), 1);
    ADD_FAILURE() << "nothing raised";
  } catch (const AutomationError& e) {
    // A different source shows that this error was not rewritten as a worksheet failure.
    EXPECT_NE(e.source(), u"korvo_utils_excel");
  }
}

// ScreenUpdating is the third mode put, after Calculation and EnableCancelKey. When it fails, the
// steps already taken must be undone, or calculation would stay switched.
TEST_F(ColtableTest, AFailingModeSwitchIsRaisedAsItCameAndUndoesItsSteps) {
  auto control = std::make_shared<FailureControl>();
  control->fail_put(u"ScreenUpdating").description = u"screen stuck";
  EXPECT_AUTOMATION_ERROR_TEXT(kex.kexColtableW_DLL(testing::wrap(testing::application(), control), sales()),
                               kHostError, u"screen stuck");
  modes.expect_restored();
}

TEST_F(ColtableTest, ATableTallerThanTheSheetIsRefusedBeforeItsBlockIsBuilt) {
  // An Excel worksheet has 1,048,576 rows, so this column is one element too long even before the
  // header takes a row.
  std::vector<Variant> tall(1048577);
  Variant table = as_variant(make_coltable(Variant(), {{Variant(), std::move(tall)}}));
  try {
    kex.kexColtableW(table, 11);
    ADD_FAILURE() << "nothing raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.source(), u"korvo_utils_excel");
    // rfind with position 0 tests only the beginning of the description; what follows the sentence
    // is left open.
    EXPECT_EQ(e.description().rfind(
                  u"korvo_utils_excel.kexColtableW_DLL: (1) Error working with the worksheet.", 0),
              0u)
        << e.what();
  }
  modes.expect_restored();
  ActiveSheet s;
  EXPECT_EQ(s.text(1, 1), "[F1]");  // the header written before stays
  // One used row shows that no part of the data block reached the sheet.
  EXPECT_EQ(s.used_rows(), 1);
}

TEST_F(ColtableTest, RussianErrorDescription) {
  ranges::MessageLanguageScope russian(1049);
  auto control = std::make_shared<FailureControl>();
  control->fail(u"AutoFit").description = u"нет";
  // The sentence follows the message language, while the method name before it and the host's
  // description after it are passed on unchanged.
  EXPECT_AUTOMATION_ERROR_TEXT(
      kex.kexColtableW_DLL(testing::wrap(testing::application(), control), sales()), kHostError,
      u"korvo_utils_excel.kexColtableW_DLL: (1) Ошибка при работе с листом.\r\n// нет");
}

}  // namespace
}  // namespace lorvane::companion_out
