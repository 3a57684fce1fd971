// An array put into Value enters its elements as the same values put one cell at a time would: the block
// walks each row with a cursor of its own, and has to agree with the single entry for every kind of value,
// around cells that already exist, carry a format, or hold a formula.
#include "host_fixture.h"

namespace lorvane::host::testing {
namespace {

std::vector<Variant> mixed_values() {
  return {Variant(1.5),
          Variant(true),
          Variant(ErrorValue{2007}),
          Variant(),
          Variant::null(),
          Variant(u"plain text"),
          Variant(u"'kept 12"),
          Variant(u"123"),
          Variant(u"1,234.50"),
          Variant(u"$5"),
          Variant(u"10%"),
          Variant(u"1e3"),
          Variant(u"=1+2"),
          Variant(u"1/2/2020"),
          Variant(u"12:30"),
          Variant(u"2020-01-02 3:04:05"),
          Variant(u"TRUE"),
          Variant(Date{40000.25}),
          Variant(Currency{12345}),
          Variant(int16_t(7)),
          Variant(42),
          Variant(u""),
          Variant(u"="),
          Variant(u"item 7")};
}

class BlockValuePutTest : public HostTest {
 protected:
  // What the cells hold before the put, the same at both places.
  void prepare(int32_t top, int32_t cols) {
    for (int32_t c = 1; c <= cols; c += 3) put(cell(top, c), u"NumberFormat", Variant(u"@"));
    for (int32_t c = 2; c <= cols; c += 4) put(cell(top + 1, c), u"Value", Variant(u"old"));
    for (int32_t c = 3; c <= cols; c += 5) put(cell(top + 1, c), u"NumberFormat", Variant(u"0.00"));
    for (int32_t c = 4; c <= cols; c += 6) put(cell(top + 2, c), u"Formula", Variant(u"=2*3"));
  }

  void expect_same_cells(int32_t rows, int32_t cols, int32_t top_a, int32_t top_b) {
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 1; c <= cols; ++c) {
        Variant a = cell(top_a + r, c), b = cell(top_b + r, c);
        const std::string where = "row " + std::to_string(r + 1) + ", column " + std::to_string(c);
        EXPECT_TRUE(same(get(a, u"Value"), get(b, u"Value"))) << where;
        EXPECT_TRUE(same(get(a, u"Formula"), get(b, u"Formula"))) << where;
        EXPECT_TRUE(same(get(a, u"NumberFormat"), get(b, u"NumberFormat"))) << where;
        EXPECT_TRUE(same(get(a, u"PrefixCharacter"), get(b, u"PrefixCharacter"))) << where;
      }
    }
  }
};

TEST_F(BlockValuePutTest, ABlockEntersEveryKindAsSingleCellsDo) {
  const std::vector<Variant> values = mixed_values();
  const int32_t rows = 3, cols = static_cast<int32_t>(values.size());
  prepare(1, cols);
  prepare(11, cols);
  // Each row holds the kinds shifted by one, so every kind meets every prepared cell.
  Array block = Array::matrix(VarType::Variant, 1, rows, 1, cols);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) block.put({r, c}, values[size_t(c - 1 + r) % values.size()]);
  put(get(sheet, u"Range", {cell(1, 1), cell(rows, cols)}), u"Value", Variant(block));
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) put(cell(10 + r, c), u"Value", block(r, c));
  expect_same_cells(rows, cols, 1, 11);
  // The put did enter typed texts: a date text reads back as a date under its format.
  EXPECT_EQ(get(cell(2, 12), u"NumberFormat").string(), u"m/d/yyyy");
  EXPECT_TRUE(get(cell(2, 12), u"Value").is(VarType::Date));
}

TEST_F(BlockValuePutTest, ARowArrayAndCellsBeyondTheArrayAgreeWithSingleCells) {
  const std::vector<Variant> values = mixed_values();
  const int32_t cols = static_cast<int32_t>(values.size());
  prepare(1, cols + 2);
  prepare(11, cols + 2);
  Array line = Array::vector(VarType::Variant, 0, cols - 1);
  for (int32_t c = 0; c < cols; ++c) line.put({c}, values[size_t(c)]);
  // A one-dimensional array repeats down the block; columns past it get #N/A.
  put(get(sheet, u"Range", {cell(1, 1), cell(3, cols + 2)}), u"Value", Variant(line));
  for (int32_t r = 11; r <= 13; ++r) {
    for (int32_t c = 1; c <= cols + 2; ++c)
      put(cell(r, c), u"Value", c <= cols ? values[size_t(c - 1)] : Variant(ErrorValue{2042}));
  }
  expect_same_cells(3, cols + 2, 1, 11);
  EXPECT_TRUE(same(get(cell(3, cols + 1), u"Value"), Variant(ErrorValue{2042})));
}

}  // namespace
}  // namespace lorvane::host::testing
