/*
 * Checks the free index list, a last-in, first-out store of numbers kept as one chosen element
 * type. The first test drives it late-bound, the second mostly through its C++ methods, where each
 * refused call must leave the contents and the type as they were.
 */
#include "companion/korvo_filist.h"

#include <gtest/gtest.h>

#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

TEST(KorvoFreeIndexListTest, PushPopCountAndItemsAsTheElementType) {
  Variant l = make(u"korvo_filist");
  call(l, u"fi_set_type", {Variant(int32_t{3})});
  EXPECT_TRUE(get(l, u"fi_isEmpty").boolean());
  for (int32_t i : {1, 2, 3, 4}) call(l, u"fi_push", {Variant(i)});
  EXPECT_EQ(get(l, u"fi_count").long_value(), 4);
  EXPECT_EQ(get(l, u"fi_item", {Variant(int32_t{1})}).long_value(), 1);
  Variant popped = call(l, u"fi_pop");
  // Type code 3 makes the elements Long, and the popped value carries that type.
  EXPECT_TRUE(popped.is(VarType::Long));
  EXPECT_EQ(popped.long_value(), 4);
  EXPECT_EQ(get(l, u"fi_count").long_value(), 3);
  EXPECT_FALSE(get(l, u"fi_isEmpty").boolean());
}

TEST(KorvoFreeIndexListTest, RefusesWhatItCannotHold) {
  Ref<KorvoFreeIndexList> held = make_object<KorvoFreeIndexList>();
  KorvoFreeIndexList& l = *held;
  EXPECT_AUTOMATION_ERROR(l.fi_pop(), korvo_number(KorvoErrc::EmptyContainer));
  EXPECT_AUTOMATION_ERROR(l.fi_set_type(5), korvo_number(KorvoErrc::InvalidArgument));
  l.fi_set_type(2);
  // 40000 is beyond the 32767 that an Integer can hold.
  EXPECT_AUTOMATION_ERROR(l.fi_push(40000), korvo_number(KorvoErrc::InvalidArgument));
  l.fi_push(300);
  EXPECT_AUTOMATION_ERROR(l.fi_set_type(17), korvo_number(KorvoErrc::InvalidArgument));  // 300 is not a Byte
  EXPECT_EQ(l.element_type(), VarType::Integer);
  Variant f(held.get());
  EXPECT_AUTOMATION_ERROR(call(f, u"fi_push", {Variant(2.5)}), korvo_number(KorvoErrc::InvalidArgument));
  EXPECT_AUTOMATION_ERROR(get(f, u"fi_item", {Variant(int32_t{2})}), korvo_number(KorvoErrc::OutOfRange));
  // Only the push of 300 was accepted.
  EXPECT_EQ(l.fi_count(), 1);
}

}  // namespace
}  // namespace lorvane::companion
