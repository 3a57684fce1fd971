/*
 * Checks an ordered list of objects with positions counted from 1, from which an item can be taken
 * out and put back elsewhere. The late-bound test follows object identity through such moves, and
 * the direct one covers refused arguments.
 */
#include "companion/korvo_rlist.h"

#include <gtest/gtest.h>

#include "companion/korvo_value.h"
#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

TEST(KorvoRangeListTest, AddTakeOutAndPutBackKeepTheOrder) {
  Variant l = make(u"korvo_rlist");
  Variant a = make(u"korvo"), b = make(u"korvo"), c = make(u"korvo");
  EXPECT_TRUE(get(l, u"rl_first").is_nothing());
  EXPECT_EQ(call(l, u"rl_add", {a}).long_value(), 1);
  EXPECT_EQ(call(l, u"rl_add", {b}).long_value(), 2);
  EXPECT_EQ(call(l, u"rl_add", {c}).long_value(), 3);
  Variant taken = call(l, u"rl_take", {Variant(int32_t{2})});
  EXPECT_EQ(taken.object(), b.object());
  EXPECT_EQ(get(l, u"rl_count").long_value(), 2);
  EXPECT_EQ(get(l, u"rl_item", {Variant(int32_t{2})}).object(), c.object());
  call(l, u"rl_put_back", {taken});
  EXPECT_EQ(get(l, u"rl_first").object(), b.object()) << "put back at the front by default";
  // The list is b, a, c here. Taking item 1 leaves a, c, so position 3 is one past the end and
  // appends b.
  call(l, u"rl_put_back", {call(l, u"rl_take", {Variant(int32_t{1})}), Variant(int32_t{3})});
  EXPECT_EQ(get(l, u"rl_item", {Variant(int32_t{3})}).object(), b.object());
}

TEST(KorvoRangeListTest, RefusesNonObjectsAndBadPositions) {
  KorvoRangeList l;
  EXPECT_AUTOMATION_ERROR(l.rl_add(Variant(int32_t{1})), korvo_number(KorvoErrc::InvalidArgument));
  EXPECT_AUTOMATION_ERROR(l.rl_add(Variant::nothing()), korvo_number(KorvoErrc::InvalidArgument));
  EXPECT_AUTOMATION_ERROR(l.rl_take(1), korvo_number(KorvoErrc::OutOfRange));
  Variant k(make_object<Korvo>().get());
  // An empty list accepts only position 1, one past its end; 2 would leave a gap.
  EXPECT_AUTOMATION_ERROR(l.rl_put_back(k, 2), korvo_number(KorvoErrc::OutOfRange));
  l.rl_put_back(k, 1);
  EXPECT_EQ(l.rl_count(), 1);
}

}  // namespace
}  // namespace lorvane::companion
