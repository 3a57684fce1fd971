// Values land in their crossings when the value block is written in several bands of columns: a
// report wide and tall enough for more than one band, with gaps, texts and numbers, read back cell by
// cell with the rows and columns that hold no value left empty.
#include <string>

#include "render_fixture.h"

namespace lorvane::report_render::testing {
namespace {

String padded(const char* prefix, int i) {
  std::string digits = std::to_string(i);
  return utf16(prefix + std::string(4 - digits.size(), '0') + digits);
}

Variant expected_at(int x, int y) {
  // No value at some crossings (axis keys appear in the order first set: item 0 and row 0 are whole).
  if (x > 0 && y > 0 && (x * 7 + y) % 13 == 4) return Variant();
  if ((x + y) % 17 == 2) return Variant(utf16("t" + std::to_string(x * y)));
  return Variant(double(x * 1000 + y) / 7);
}

TEST_F(RenderTest, ValuesOfSeveralColumnBandsLandInTheirCrossings) {
  // 1,200 rows by 130 columns: more values than one band of columns holds.
  constexpr int kX = 130, kY = 1200;
  for (int x = 0; x < kX; ++x)
    for (int y = 0; y < kY; ++y) {
      Variant v = expected_at(x, y);
      if (v.is_empty()) continue;
      Array key = Array::vector(VarType::Variant, 1, 2);
      key.mutable_data()[0] = Variant(padded("i", x));
      key.mutable_data()[1] = Variant(padded("r", y));
      set(Variant(std::move(key)), v);
    }
  render();
  // One level on each axis: X headings in row 1, values from row 3 and column 2.
  EXPECT_EQ(text(1, 2), "i0000");
  EXPECT_EQ(text(1, 1 + kX), "i0129");
  EXPECT_EQ(text(3, 1), "r0000");
  Variant block = get(range(3, 2, 2 + kY, 1 + kX), u"Value");
  const Array& got = block.array();
  int wrong = 0;
  for (int x = 0; x < kX; ++x)
    for (int y = 0; y < kY; ++y) {
      const Variant& v = got.data()[size_t(y) + size_t(x) * kY];
      const Variant want = expected_at(x, y);
      const bool same = want.is_empty()    ? v.is_empty()
                        : want.is_string() ? v.is_string() && v.string() == want.string()
                                           : runtime::to_double(v) == want.double_value();
      if (!same && ++wrong <= 10)
        ADD_FAILURE() << "item " << x << ", row " << y << ": " << utf8(runtime::to_text(v)) << " for "
                      << utf8(runtime::to_text(want));
    }
  EXPECT_EQ(wrong, 0);
  // Nothing beyond the block.
  EXPECT_TRUE(value(3 + kY, 2).is_empty());
  EXPECT_TRUE(value(3, 2 + kX).is_empty());
}

}  // namespace
}  // namespace lorvane::report_render::testing
