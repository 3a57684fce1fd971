// Visualize end to end on the in-memory host: destination, parameters, layout, values and the frozen pane.
#include "render_fixture.h"

namespace lorvane::report_render::testing {
namespace {

TEST_F(RenderTest, TwoDimensionalReportLandsInItsPlaces) {
  set(cv({u"a", u"p"}), Variant(1.5));
  set(cv({u"b", u"q"}), Variant(u"12"));
  set(cv({u"b", u"p"}), Variant(int32_t(7)));
  render();
  // DX = DY = 1, no heading lines: X headings in row 1 merged with the corner row 2, values from row 3.
  EXPECT_EQ(text(1, 2), "a");
  EXPECT_EQ(text(1, 3), "b");
  EXPECT_EQ(merge_area(1, 2), "$B$1:$B$2");
  EXPECT_EQ(text(3, 1), "p");
  EXPECT_EQ(text(4, 1), "q");
  EXPECT_EQ(value(3, 2).double_value(), 1.5);
  EXPECT_TRUE(value(4, 2).is_empty());
  EXPECT_EQ(runtime::to_long(value(3, 3)), 7);
  EXPECT_EQ(text(4, 3), "12");
  EXPECT_EQ(prefix(4, 3), "'");
  EXPECT_EQ(text(1, 1), "X");
  EXPECT_EQ(text(2, 1), "Y");
}

}  // namespace
}  // namespace lorvane::report_render::testing
