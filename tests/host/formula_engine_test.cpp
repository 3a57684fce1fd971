#include "host/displacement.h"
#include "host/formula/parser.h"
#include "host/formula/writer.h"
#include "host/number_format/number_format.h"
#include "host/sheet_engine.h"
#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

class FormulaEngine : public HostTest {
 protected:
  // The cast is unchecked, so it relies on `book` holding a Workbook, as SetUp leaves it.
  WorkbookModel& model() { return *static_cast<Workbook*>(book.object())->model(); }
  // Reading and writing use the same base cell, given as 1-based row and column, so relative
  // references change their spelling but not their target.
  String convert(StringView text, bool from_r1c1, bool to_r1c1, int32_t row, int32_t col) {
    NodePtr tree = parse_formula(text, parse_options(model(), from_r1c1, row, col));
    return format_formula(*tree, format_options(model(), to_r1c1, row, col));
  }
};

TEST_F(FormulaEngine, A1AndR1C1DescribeTheSameReferences) {
  struct Case {
    const char16_t* a1;
    const char16_t* r1c1;
  } cases[] = {
      {u"A1+1", u"RC[-1]+1"},
      {u"$A$1", u"R1C1"},
      {u"SUM(A1:A10)", u"SUM(RC[-1]:R[9]C[-1])"},
      {u"$A1", u"RC1"},
      {u"A$1", u"R1C[-1]"},
      {u"$2:$4", u"R2:R4"},
      {u"$B:$D", u"C2:C4"},
      {u"Sheet1!$C$3*2", u"Sheet1!R3C3*2"},
      {u"(A1+B1)*-2^2&\"x\"\"y\"", u"(RC[-1]+RC)*-2^2&\"x\"\"y\""},
  };
  // The formula lives in B1.
  for (const auto& c : cases) {
    // Both directions compare exact text, so a pair must be spelled just as the writer spells it.
    // From B1, A10 is nine rows down and one column left, hence R[9]C[-1].
    EXPECT_EQ(convert(c.a1, false, true, 1, 2), c.r1c1) << utf8(c.a1);
    EXPECT_EQ(convert(c.r1c1, true, false, 1, 2), c.a1) << utf8(c.r1c1);
  }
  // The sheet must carry this name before the parse. The doubled apostrophe stands for one, and
  // the writer has to double it again.
  put(sheet, u"Name", Variant(u"Bob's data"));
  EXPECT_EQ(convert(u"'Bob''s data'!A1", false, false, 1, 1), u"'Bob''s data'!A1");
}

TEST_F(FormulaEngine, UnreadableFormulasAreSyntaxErrors) {
  for (const char16_t* bad : {u"SUM(", u"1+", u"'open", u"\"open", u"#BAD!", u"A1:", u")", u"Nope!A1",
                              u"R[1048576]C", u"2A", u"A1,"}) {
    // A bracket in the text selects R1C1 reading, so R[1048576]C fails for its offset, which
    // equals the full row count, and not for its style.
    EXPECT_THROW(parse_formula(bad, parse_options(model(), String(bad).find(u'[') != String::npos)),
                 FormulaSyntaxError)
        << utf8(bad);
  }
  // The parentheses balance, so nesting depth alone is the reason for the error.
  String deep(500, u'(');
  EXPECT_THROW(parse_formula(deep + u"1" + String(500, u')'), parse_options(model(), false)),
               FormulaSyntaxError);
}

TEST(Displacement, RowsMoveShrinkAndVanish) {
  struct Case {
    int32_t at, count, r1, r2;
    Moved moved;
    int32_t out1, out2;
  } cases[] = {
      {5, 2, 3, 4, Moved::Unchanged, 3, 4}, {5, 2, 5, 6, Moved::Moved, 7, 8},
      {5, 2, 4, 6, Moved::Moved, 4, 8},     {5, -2, 7, 8, Moved::Moved, 5, 6},
      {5, -2, 5, 6, Moved::Deleted, 5, 6},  {5, -2, 4, 7, Moved::Moved, 4, 5},
      {5, -2, 6, 9, Moved::Moved, 5, 7},    {1, 3, 1048575, 1048576, Moved::Deleted, 1048575, 1048576},
  };
  for (const auto& c : cases) {
    // A negative count deletes lines from `at` on. With at 5 and count -2, rows 4 to 7 lose 5 and
    // 6 and become 4 to 5. A Deleted result leaves the rectangle's numbers as they were.
    Displacement d;
    d.along_rows = true;
    d.at = c.at;
    d.count = c.count;
    d.band_lo = 1;
    d.band_hi = kGridXlsx.cols;
    Rect r{c.r1, 2, c.r2, 3};
    EXPECT_EQ(displace(r, d), c.moved) << c.at << " " << c.count << " " << c.r1;
    EXPECT_EQ(r.r1, c.out1);
    EXPECT_EQ(r.r2, c.out2);
  }
  // A cell shift moves only blocks inside its band; whole columns never move with rows.
  Displacement band;
  band.at = 1;
  band.count = 1;
  band.band_lo = 2;
  band.band_hi = 2;
  // Corners are r1, c1, r2, c2. B1:C1 reaches past the band's only column, 2, so it stays whole
  // instead of being split.
  Rect inside{1, 2, 1, 2}, across{1, 2, 1, 3}, column{1, 2, kGridXlsx.rows, 2};
  EXPECT_EQ(displace(inside, band), Moved::Moved);
  EXPECT_EQ(displace(across, band), Moved::Unchanged);
  EXPECT_EQ(displace(column, band), Moved::Unchanged);
}

TEST(NumberFormat, ShownTextOfCommonFormats) {
  struct Case {
    double value;
    const char16_t* format;
    const char16_t* shown;
  } cases[] = {
      {1234.5, u"General", u"1234.5"},
      {1.0 / 3, u"General", u"0.333333333"},
      {123456789012.0, u"General", u"1.23457E+11"},
      {1234.567, u"#,##0.00", u"1,234.57"},
      {0.125, u"0.0%", u"12.5%"},
      {-5, u"0.00;(0.00)", u"(5.00)"},
      {43896, u"m/d/yyyy", u"3/6/2020"},
      {43896.5, u"dd.mm.yyyy hh:mm", u"06.03.2020 12:00"},
      {43896, u"d-mmm-yy", u"6-Mar-20"},
      {1234.5, u"\"$\"#,##0", u"$1,235"},
      {12345, u"0.00E+00", u"1.23E+04"},
  };
  // The same mm is the month after dd and the minutes after hh; a second section supplies its own
  // negative marking, so -5 shows as (5.00).
  for (const auto& c : cases) EXPECT_EQ(display_text(Variant(c.value), c.format), c.shown) << utf8(c.format);
  EXPECT_EQ(display_text(Variant(u"text"), u"0.00"), u"text");
  EXPECT_EQ(display_text(Variant(true), u"General"), u"TRUE");
}

// A small number shows in scientific form when eleven places would keep fewer of its digits; either form
// fits eleven characters besides a minus sign.
TEST(NumberFormat, GeneralKeepsTheDigitsOfSmallNumbers) {
  struct Case {
    double value;
    const char16_t* shown;
  } cases[] = {
      {0.0000000046, u"4.6E-09"},
      {-0.0000000046, u"-4.6E-09"},
      {0.00001234567, u"1.23457E-05"},
      {0.0001, u"0.0001"},
      {0.000012, u"0.000012"},
      {0.123456789123, u"0.123456789"},
      {12345678901.5, u"12345678902"},
      {-0.5, u"-0.5"},
      // Eleven characters at most besides a minus sign, also with a three-digit exponent.
      {-123456789012.0, u"-1.23457E+11"},
      {1.23456789e200, u"1.2346E+200"},
      {-1.23456789e-200, u"-1.2346E-200"},
      {-1.0 / 3, u"-0.333333333"},
      {-12345678901.5, u"-12345678902"},
  };
  // In eleven characters 0.00001234567 would be 0.000012346, five digits against six in
  // 1.23457E-05. For 0.000012 both forms keep two, and the plain one wins.
  for (const auto& c : cases) EXPECT_EQ(general_number_text(c.value), c.shown) << c.value;
}

// The application, not iterating, gives every formula of a circular reference 0 and computes the
// formulas that merely read the loop from that 0; a computation that read its own last value would give
// another result at each calculation (ISNUMBER of itself: TRUE, then FALSE), and after each reopening.
TEST_F(FormulaEngine, FormulasOfACircularReferenceAreZero) {
  set(u"B5", Variant(u"=ISNUMBER(B5)"));
  set(u"C1", Variant(u"=C2+1"));
  set(u"C2", Variant(u"=C1+1"));
  set(u"D1", Variant(u"=C1+5"));
  for (int pass = 0; pass < 2; ++pass) {
    for (const char16_t* a : {u"B5", u"C1", u"C2"}) {
      ASSERT_TRUE(value(a).is(VarType::Double)) << utf8(a);
      EXPECT_EQ(value(a).double_value(), 0) << utf8(a);
    }
    EXPECT_EQ(value(u"D1").double_value(), 5);
    call(sheet, u"Calculate");
  }
}

}  // namespace
}  // namespace lorvane::host::testing
