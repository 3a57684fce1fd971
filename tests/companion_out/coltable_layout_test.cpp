#include "companion_out/coltable_layout.h"

#include <gtest/gtest.h>

#include "lorvane/string.h"

namespace lorvane::companion_out {
namespace {

TEST(ColtableDesign, DigitsChooseTheParts) {
  struct Case {
    int32_t design;
    bool title, header, gap, data, row_numbers;
    int32_t header_row, data_row;
  };
  const Case cases[] = {
      {122, true, true, true, true, true, 2, 4},       {100, true, false, false, false, false, 2, 2},
      {11, false, true, false, true, false, 1, 2},     {21, false, true, true, true, false, 1, 3},
      {1, false, false, false, true, false, 1, 1},     {112, true, true, false, true, true, 2, 3},
      {333, false, false, false, false, false, 1, 1},  {0, false, false, false, false, false, 1, 1},
      {-122, false, false, false, false, false, 1, 1}, {1122, true, true, true, true, true, 2, 4},
  };
  for (const auto& c : cases) {
    ColtableDesign d = ColtableDesign::decode(c.design);
    SCOPED_TRACE(c.design);
    EXPECT_EQ(d.title, c.title);
    EXPECT_EQ(d.header, c.header);
    EXPECT_EQ(d.header_gap, c.gap);
    EXPECT_EQ(d.data, c.data);
    EXPECT_EQ(d.row_numbers, c.row_numbers);
    EXPECT_EQ(d.anything(), c.title || c.header || c.data);
    EXPECT_EQ(d.header_row(), c.header_row);
    EXPECT_EQ(d.data_row(), c.data_row);
  }
}

TEST(WidthLimits, ClampedToTheColumnRange) {
  struct Case {
    int32_t norm_in, max_in, norm, max;
  };
  const Case cases[] = {{10, 30, 10, 30}, {0, 500, 1, 100}, {50, 20, 20, 20}, {-5, -5, 1, 1}, {7, 0, 1, 1}};
  for (const auto& c : cases) {
    WidthLimits w = WidthLimits::from(c.norm_in, c.max_in);
    EXPECT_EQ(w.norm, c.norm) << c.norm_in << "," << c.max_in;
    EXPECT_EQ(w.max, c.max) << c.norm_in << "," << c.max_in;
  }
}

TEST(ExplicitWidth, NumbersAboveZeroRoundHalvesToEven) {
  struct Case {
    Variant element;
    int32_t width;
  };
  Decimal two_and_half{1, false, 0, 25};
  const Case cases[] = {
      {Variant(7.5), 8},
      {Variant(6.5), 6},
      {Variant(0.3), 1},
      {Variant(int32_t(250)), 100},
      {Variant(1e300), 100},
      {Variant(int16_t(12)), 12},
      {Variant(uint8_t(3)), 3},
      {Variant(2.5f), 2},
      {Variant(two_and_half), 2},
      {Variant(-1.0), 0},
      {Variant(0.0), 0},
      {Variant(Currency{50000}), 0},
      {Variant(String(u"9")), 0},
      {Variant(true), 0},
      {Variant(), 0},
      {Variant(Date{5}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(explicit_width(c.element), c.width) << c.element.var_type_code();
}

TEST(HeaderWidth, WidensANarrowColumnUpToNormW) {
  WidthLimits limits = WidthLimits::from(10, 30);
  EXPECT_EQ(header_text_width(3), 4);  // "[R]"
  EXPECT_EQ(header_text_width(0), 1);
  EXPECT_EQ(widen_for_header(2, 3, limits), 4);
  EXPECT_EQ(widen_for_header(5, 3, limits), 5);    // wide enough already
  EXPECT_EQ(widen_for_header(3, 40, limits), 10);  // never beyond normW
  // A content width above normW that the header still outgrows comes down to normW: the header wraps.
  EXPECT_EQ(widen_for_header(25, 30, limits), 10);
}

int32_t width_of(std::vector<std::pair<int, int64_t>> runs, int32_t start = 0, int32_t norm = 10,
                 int32_t max = 30) {
  LengthHistogram h;
  int64_t rows = 0;
  for (auto [count, length] : runs) {
    for (int i = 0; i < count; ++i) h.add(length);
    rows += count;
  }
  return h.content_width(start, rows, WidthLimits::from(norm, max));
}

TEST(ContentWidth, NineTenthsOfTheCellsFit) {
  // 90 short texts and 10 long ones: the long tenth wraps, the column keeps normW.
  EXPECT_EQ(width_of({{90, 5}, {10, 40}}), 10);
  // 15 long ones among 100: nine tenths need 40, capped at maxW.
  EXPECT_EQ(width_of({{85, 5}, {15, 40}}), 30);
  // 91 texts of 12 and 9 of 50: width 12, above normW, below maxW.
  EXPECT_EQ(width_of({{91, 12}, {9, 50}}), 12);
  // Nothing longer than normW: the longest text.
  EXPECT_EQ(width_of({{3, 2}, {1, 7}}), 7);
  EXPECT_EQ(width_of({{4, 1}}), 1);
}

TEST(ContentWidth, EmptyColumnsKeepTheirWidth) {
  EXPECT_EQ(width_of({{10, 0}}), 0);
  EXPECT_EQ(width_of({{10, 0}}, 6), 6);
  // Nine tenths empty and one long text: k is 0, so the width stays.
  EXPECT_EQ(width_of({{9, 0}, {1, 40}}, 3), 3);
  // A width already set is never lowered by the contents.
  EXPECT_EQ(width_of({{5, 4}}, 9), 9);
}

TEST(ContentWidth, HugeTextsBehaveLikeTheWidest) {
  EXPECT_EQ(width_of({{10, 1000000}}), 30);
  EXPECT_EQ(width_of({{10, 1000000}}, 0, 10, 100), 100);
  EXPECT_EQ(width_of({{95, 100}, {5, 5000}}, 0, 10, 100), 100);
  EXPECT_EQ(width_of({{95, 99}, {5, 5000}}, 0, 10, 100), 99);
}

}  // namespace
}  // namespace lorvane::companion_out
