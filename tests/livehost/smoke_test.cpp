#include "live_office.h"
#include "runtime/convert.h"

namespace lorvane::livehost::testing {
namespace {

TEST(LiveSmoke, ValuesRoundTrip) {
  LIVE_APPLICATION(app);
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  Variant a1 = get(sheet, u"Range", {Variant(u"A1:B2")});
  Array arr = Array::matrix(VarType::Variant, 1, 2, 1, 2);
  arr.put({1, 1}, Variant(1.5));
  arr.put({1, 2}, Variant(u"x"));
  arr.put({2, 1}, Variant(u"12"));
  put(a1, u"Value", Variant(arr));
  Variant back = get(a1, u"Value");
  ASSERT_TRUE(back.is_array());
  EXPECT_EQ(runtime::to_double(back.array()(1, 1)), 1.5);
  EXPECT_EQ(runtime::to_text(back.array()(1, 2)), u"x");
  EXPECT_TRUE(back.array()(2, 1).is(VarType::Double));
  EXPECT_TRUE(back.array()(2, 2).is_empty());
  call(book, u"Close");
}

}  // namespace
}  // namespace lorvane::livehost::testing
