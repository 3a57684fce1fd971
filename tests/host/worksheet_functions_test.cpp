// Formula results as the application computes them: coercions, errors outside a function's domain,
// the rules each function applies to ranges and written arguments.
#include <cstdio>

#include "host/workbook_model.h"
#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

class WorksheetFunctions : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // A1:A6 numbers, B1:B6 a mix (3, "x", TRUE, blank, 2.5, text "7"), C1:C6 texts, D1:E4 a table.
    for (int i = 1; i <= 6; ++i) put(cell(i, 1), u"Value", Variant(double(i)));
    set(u"B1", Variant(3.0));
    set(u"B2", Variant(u"x"));
    set(u"B3", Variant(true));
    set(u"B5", Variant(2.5));
    set(u"B6", Variant(u"'7"));
    const char16_t* texts[] = {u"apple", u"Banana", u"cherry", u"apple pie", u"Äpfel", u"a*b"};
    for (int i = 0; i < 6; ++i) put(cell(i + 1, 3), u"Value", Variant(String(texts[i])));
    const char16_t* keys[] = {u"key", u"k1", u"k2", u"k3"};
    for (int i = 0; i < 4; ++i) {
      put(cell(i + 1, 4), u"Value", Variant(String(keys[i])));
      put(cell(i + 1, 5), u"Value", i == 0 ? Variant(u"val") : Variant(10.0 * i));
    }
  }

 public:
  Variant result(StringView formula) {
    Variant r = range(u"H1");
    put(r, u"Formula", Variant(String(formula)));
    return get(r, u"Value");
  }
};

struct Case {
  const char16_t* formula;
  Variant want;
};

Variant err(int32_t code) {
  return Variant(ErrorValue{code});
}

// The result as "number 2", "text abc", "logical TRUE", "error 2015" for readable failures.
std::string shown(const Variant& v) {
  if (v.is(VarType::Double)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "number %.17g", v.double_value());
    return buf;
  }
  if (v.is_string()) return "text " + utf8(v.string());
  if (v.is(VarType::Boolean)) return v.boolean() ? "logical TRUE" : "logical FALSE";
  if (v.is_error()) return "error " + std::to_string(v.error().scode);
  return "vartype " + std::to_string(int(v.type()));
}

void check(WorksheetFunctions& t, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    Variant got = t.result(c.formula);
    // A date result comes back as a Date (its cell shows a date format); its serial is the number.
    if (got.is(VarType::Date)) got = Variant(got.date().serial);
    if (c.want.is(VarType::Double) && got.is(VarType::Double)) {
      EXPECT_DOUBLE_EQ(got.double_value(), c.want.double_value()) << utf8(c.formula);
    } else {
      EXPECT_EQ(shown(got), shown(c.want)) << utf8(c.formula);
    }
  }
}

TEST_F(WorksheetFunctions, LogicalsAreOneAndNumericTextsAreNumbersInArithmetic) {
  check(*this, {
                   {u"=TRUE+TRUE", Variant(2.0)},
                   {u"=-TRUE", Variant(-1.0)},
                   {u"=B3+1", Variant(2.0)},
                   {u"=\"50%\"+0", Variant(0.5)},
                   {u"=\"1/2/2024\"+0", Variant(45293.0)},
                   {u"=\"3:30\"+0", Variant(3.5 / 24)},
                   {u"=\" 12 \"+1", Variant(13.0)},
                   {u"=\"TRUE\"+0", err(2015)},
                   {u"=\"abc\"+1", err(2015)},
                   {u"=0.1+0.2=0.3", Variant(true)},
                   {u"=1<>TRUE", Variant(true)},
                   {u"=\"ä\"<\"b\"", Variant(true)},
                   {u"=\"a\"<\"ä\"", Variant(true)},
                   {u"=\"a\"=\"A\"", Variant(true)},
                   {u"=TRUE&\"\"", Variant(u"TRUE")},
                   {u"=(-8)^(1/3)", err(2036)},
                   {u"=0^-1", err(2007)},
               });
}

TEST_F(WorksheetFunctions, NumbersBecomeTextsWithFifteenDigits) {
  check(*this, {
                   {u"=1/3&\"\"", Variant(u"0.333333333333333")},
                   {u"=0.1+0.2&\"\"", Variant(u"0.3")},
                   {u"=0.000001&\"\"", Variant(u"0.000001")},
                   {u"=1E-15&\"\"", Variant(u"1E-15")},
                   {u"=1E+15*1.5&\"\"", Variant(u"1500000000000000")},
                   {u"=1E+20&\"\"", Variant(u"1E+20")},
                   {u"=-123456789012345678&\"\"", Variant(u"-1.23456789012346E+17")},
                   {u"=LEN(1/3)", Variant(17.0)},
                   {u"=D9^0", err(2036)},
                   {u"=POWER(0,-2.5)", err(2007)},
               });
}

TEST_F(WorksheetFunctions, AggregatesSkipLogicalsAndTextsInRangesButReadWrittenArguments) {
  check(*this, {
                   {u"=SUM(TRUE,2)", Variant(3.0)},
                   {u"=MAX(TRUE,0)", Variant(1.0)},
                   {u"=SUM(\"3\",4)", Variant(7.0)},
                   {u"=SUM(B1:B6)", Variant(5.5)},
                   {u"=SUM(1,B3)", Variant(1.0)},
                   {u"=COUNT(B1:B6)", Variant(2.0)},
                   {u"=COUNT(1,\"2\",TRUE,\"x\")", Variant(3.0)},
                   {u"=COUNTA(B1:B6)", Variant(5.0)},
                   {u"=AVERAGE(C1:C6)", err(2007)},
                   {u"=MIN(C1:C6)", Variant(0.0)},
                   {u"=SUM(1,\"x\")", err(2015)},
                   {u"=AND(B1:B3)", Variant(true)},
                   {u"=OR(C1:C3)", err(2015)},
                   {u"=AND(\"3\",1)", err(2015)},
                   {u"=IF(\"TRUE\",1,2)", Variant(1.0)},
                   {u"=IF(\"false\",1,2)", Variant(2.0)},
                   {u"=NOT(\"TRUE\")", Variant(false)},
                   {u"=IF(\"x\",1,2)", err(2015)},
                   {u"=IFERROR(1/0,\"bad\")", Variant(u"bad")},
                   {u"=IFERROR(NA(),0)", Variant(0.0)},
               });
}

TEST_F(WorksheetFunctions, MathRoundsDecimalsAndRefusesArgumentsOutsideItsDomain) {
  check(*this, {
                   {u"=ROUND(1.005,2)", Variant(1.01)},
                   {u"=ROUND(0.285,2)", Variant(0.29)},
                   {u"=ROUND(-2.5,0)", Variant(-3.0)},
                   {u"=ROUND(1234.5678,-2)", Variant(1200.0)},
                   {u"=ROUND(1,1000)", Variant(1.0)},
                   {u"=ROUNDUP(-1.001,2)", Variant(-1.01)},
                   {u"=ROUNDUP(0.001,0)", Variant(1.0)},
                   {u"=ROUNDDOWN(1.999,2)", Variant(1.99)},
                   {u"=ROUNDDOWN(-1.999,0)", Variant(-1.0)},
                   {u"=PI()", Variant(3.141592653589793)},
                   {u"=SQRT(-1)", err(2036)},
                   {u"=SQRT(\"16\")", Variant(4.0)},
                   {u"=LN(0)", err(2036)},
                   {u"=MOD(-5,3)", Variant(1.0)},
                   {u"=MOD(5,-3)", Variant(-1.0)},
                   {u"=MOD(5,0)", err(2007)},
                   {u"=POWER(0,0)", err(2036)},
                   {u"=INT(-2.5)", Variant(-3.0)},
                   {u"=ABS(\"x\")", err(2015)},
               });
}

TEST_F(WorksheetFunctions, TextFunctionsCheckTheirCountsAndPositions) {
  check(*this, {
                   {u"=LEFT(\"abc\")", Variant(u"a")},
                   {u"=LEFT(\"abc\",-1)", err(2015)},
                   {u"=RIGHT(\"ab\",5)", Variant(u"ab")},
                   {u"=MID(\"abcdef\",2,3)", Variant(u"bcd")},
                   {u"=MID(\"abc\",5,1)", Variant(u"")},
                   {u"=MID(\"abc\",0,1)", err(2015)},
                   {u"=LEN(TRUE)", Variant(4.0)},
                   {u"=TRIM(\"  a   b  \")", Variant(u"a b")},
                   {u"=SUBSTITUTE(\"aaa\",\"a\",\"b\",2)", Variant(u"aba")},
                   {u"=SUBSTITUTE(\"aaa\",\"a\",\"b\")", Variant(u"bbb")},
                   {u"=SUBSTITUTE(\"a\",\"a\",\"b\",0)", err(2015)},
                   {u"=CONCATENATE(\"a\",1,TRUE)", Variant(u"a1TRUE")},
                   {u"=TEXT(1234.5,\"#,##0.00\")", Variant(u"1,234.50")},
                   {u"=TEXT(\"0.25\",\"0%\")", Variant(u"25%")},
                   {u"=TEXT(45293,\"yyyy-mm-dd\")", Variant(u"2024-01-02")},
                   {u"=TEXT(1234.5678,\"h:mm:ss\")", Variant(u"13:37:38")},
               });
}

TEST_F(WorksheetFunctions, DatesCountTheApplicationsDays) {
  check(*this, {
                   {u"=DATE(2024,1,31)", Variant(45322.0)},
                   {u"=DATE(2024,13,1)", Variant(45658.0)},
                   {u"=DATE(2024,0,0)", Variant(45260.0)},
                   {u"=DATE(1900,1,1)", Variant(1.0)},
                   {u"=DATE(1900,3,1)", Variant(61.0)},
                   {u"=DATE(99,1,1)", Variant(36161.0)},
                   {u"=DATE(-1,1,1)", err(2036)},
                   {u"=DATE(9999,12,31)", Variant(2958465.0)},
                   {u"=DATE(9999,14,13)", err(2036)},
                   {u"=YEAR(45293)", Variant(2024.0)},
                   {u"=DAY(60)", Variant(29.0)},
                   {u"=DAY(0)", Variant(0.0)},
                   {u"=MONTH(61)", Variant(3.0)},
                   {u"=YEAR(-1)", err(2036)},
                   {u"=YEAR(\"2024-03-05\")", Variant(2024.0)},
                   {u"=TODAY()-INT(NOW())", Variant(0.0)},
               });
}

TEST_F(WorksheetFunctions, AFormulaGivingADateShowsItInAGeneralCell) {
  struct Case {
    const char16_t* formula;
    const char16_t* format;
  } cases[] = {
      {u"=DATE(2024,1,2)", u"m/d/yyyy"}, {u"=TODAY()+1", u"m/d/yyyy"},
      {u"=NOW()", u"m/d/yyyy h:mm"},     {u"=7+DATE(2024,1,2)", u"m/d/yyyy"},
      {u"=YEAR(TODAY())", u"General"},   {u"=DATE(2024,1,2)*2", u"General"},
  };
  int row = 10;
  for (const auto& c : cases) {
    Variant r = cell(++row, 8);
    put(r, u"Formula", Variant(String(c.formula)));
    EXPECT_EQ(get(r, u"NumberFormat").string(), c.format) << utf8(c.formula);
  }
  // A cell with a format of its own keeps it.
  Variant r = range(u"H1");
  put(r, u"NumberFormat", Variant(u"0.00"));
  put(r, u"Formula", Variant(u"=DATE(2024,1,2)"));
  EXPECT_EQ(get(r, u"Text").string(), u"45293.00");
}

TEST_F(WorksheetFunctions, LookupsFindExactAndSortedMatchesWithTheirErrors) {
  check(*this, {
                   {u"=VLOOKUP(\"K2\",D1:E4,2,FALSE)", Variant(20.0)},
                   {u"=VLOOKUP(\"k?\",D1:E4,2,FALSE)", Variant(10.0)},
                   {u"=VLOOKUP(\"zz\",D1:E4,2,FALSE)", err(2042)},
                   {u"=VLOOKUP(\"k1\",D1:E4,3,FALSE)", err(2023)},
                   {u"=VLOOKUP(\"k1\",D1:E4,0,FALSE)", err(2015)},
                   {u"=VLOOKUP(3.5,A1:A6,1)", Variant(3.0)},
                   {u"=VLOOKUP(0,A1:A6,1)", err(2042)},
                   {u"=HLOOKUP(\"val\",D1:E4,3,FALSE)", Variant(20.0)},
                   {u"=INDEX(D1:E4,3,2)", Variant(20.0)},
                   {u"=INDEX(A1:A6,9)", err(2023)},
                   {u"=SUM(INDEX(D1:E4,0,2))", Variant(60.0)},
                   {u"=INDEX((A1:A6,D1:E4),2,2,2)", Variant(10.0)},
                   {u"=INDEX((A1:A6,D1:E4),1,1,3)", err(2023)},
                   {u"=MATCH(\"b*\",C1:C6,0)", Variant(2.0)},
                   {u"=MATCH(3.5,A1:A6)", Variant(3.0)},
                   {u"=MATCH(\"none\",C1:C6,0)", err(2042)},
               });
}

TEST_F(WorksheetFunctions, CriteriaTakeOperatorsWildcardsAndBlanks) {
  check(*this, {
                   {u"=COUNTIF(A1:A6,\">=3\")", Variant(4.0)},
                   {u"=COUNTIF(C1:C6,\"a*\")", Variant(3.0)},
                   {u"=COUNTIF(C1:C6,\"?pple\")", Variant(1.0)},
                   {u"=COUNTIF(C1:C6,\"a~*b\")", Variant(1.0)},
                   {u"=COUNTIF(C1:C6,\"APPLE\")", Variant(1.0)},
                   {u"=COUNTIF(B1:B6,\"\")", Variant(1.0)},
                   {u"=COUNTIF(B1:B6,\"<>x\")", Variant(5.0)},
                   {u"=COUNTIF(B:B,\"\")", Variant(1048576.0 - 5)},
                   {u"=COUNTIF(B1:B6,TRUE)", Variant(1.0)},
                   {u"=COUNTIF(B1:B6,\"7\")", Variant(1.0)},
                   {u"=COUNTIF(B1:B6,\">=3\")", Variant(1.0)},
                   {u"=COUNTIF(C1:C6,\"*\")", Variant(6.0)},
                   {u"=COUNTBLANK(B1:B6)", Variant(1.0)},
                   {u"=COUNTBLANK(A1:A8)", Variant(2.0)},
                   {u"=SUMIF(A1:A6,\">3\")", Variant(15.0)},
                   {u"=SUMIF(C1:C6,\"apple*\",A1:A6)", Variant(5.0)},
                   {u"=SUMIF(A1:A6,\"<>2\")", Variant(19.0)},
                   {u"=SUMIFS(A1:A6,A1:A6,\">1\",A1:A6,\"<5\")", Variant(9.0)},
                   {u"=SUMIFS(A1:A6,A1:A5,\">1\")", err(2015)},
                   {u"=COUNTIFS(A1:A6,\">2\",E1:E6,\">15\")", Variant(2.0)},
                   {u"=AVERAGEIF(A1:A6,\">2\")", Variant(4.5)},
                   {u"=AVERAGEIF(A1:A6,\">100\")", err(2007)},
                   {u"=AVERAGEIFS(A1:A6,A1:A6,\"<4\")", Variant(2.0)},
               });
}

TEST_F(WorksheetFunctions, InformationFunctionsAndSumproduct) {
  check(*this, {
                   {u"=ISNUMBER(A1)", Variant(true)},
                   {u"=ISNUMBER(\"1\")", Variant(false)},
                   {u"=ISTEXT(B6)", Variant(true)},
                   {u"=ISBLANK(B4)", Variant(true)},
                   {u"=ISBLANK(\"\")", Variant(false)},
                   {u"=ISLOGICAL(B3)", Variant(true)},
                   {u"=ISERROR(1/0)", Variant(true)},
                   {u"=ISNA(1/0)", Variant(false)},
                   {u"=IFNA(NA(),1)", Variant(1.0)},
                   {u"=IFNA(1/0,1)", err(2007)},
                   {u"=SUMPRODUCT(A1:A4,E1:E4)", Variant(200.0)},
                   {u"=SUMPRODUCT(B1:B6,A1:A6)", Variant(15.5)},
                   {u"=SUMPRODUCT(A1:A3,A1:A4)", err(2015)},
                   {u"=SUMPRODUCT(A:A,A:A)", Variant(91.0)},
               });
}

TEST_F(WorksheetFunctions, AKnownFunctionWithTooFewOrTooManyArgumentsIsRefused) {
  Variant r = range(u"H1");
  for (const char16_t* bad :
       {u"=ROUND(1)", u"=MIN()", u"=LEFT(1,2,3)", u"=PI(1)", u"=IF(TRUE)", u"=DATE(1,2)"}) {
    EXPECT_THROW(put(r, u"Formula", Variant(String(bad))), AutomationError) << utf8(bad);
  }
  put(r, u"Formula", Variant(u"=ROUND(2.5,0)+LEFT(\"ab\")"));
  EXPECT_EQ(get(r, u"Formula").string(), u"=ROUND(2.5,0)+LEFT(\"ab\")");
}

// The file format writes IFNA as "_xlfn.IFNA": the book notes it when the formula is entered, and the
// writer puts the prefix back.
TEST_F(WorksheetFunctions, AFunctionNewerThanTheFileFormatIsNotedForItsPrefix) {
  WorkbookModel& m = *static_cast<Workbook*>(book.object())->model();
  EXPECT_EQ(m.future_functions.count(u"IFNA"), 0u);
  put(range(u"H2"), u"Formula", Variant(u"=IFERROR(IFNA(NA(),1),2)"));
  ASSERT_EQ(m.future_functions.count(u"IFNA"), 1u);
  EXPECT_EQ(m.future_functions.at(u"IFNA"), u"_xlfn.");
  EXPECT_EQ(m.future_functions.count(u"IFERROR"), 0u);
}

TEST_F(WorksheetFunctions, AnUnknownFunctionIsANameErrorAndKeepsItsText) {
  Variant r = range(u"H1");
  put(r, u"Formula", Variant(u"=NOSUCH(1,A1)"));
  EXPECT_EQ(shown(get(r, u"Value")), shown(err(2029)));
  EXPECT_EQ(get(r, u"Formula").string(), u"=NOSUCH(1,A1)");
}

}  // namespace
}  // namespace lorvane::host::testing
