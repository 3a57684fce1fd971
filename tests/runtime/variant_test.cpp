/*
 * Checks that copies of a Variant stay independent, how the missing marker is classified, and
 * which array bounds may change while elements are kept.
 */
#include <gtest/gtest.h>

#include "lorvane/array.h"
#include "lorvane/variant.h"
#include "support/automation_matchers.h"

namespace lorvane {
namespace {

TEST(VariantTest, CopiesShareStringsAndArraysUntilWritten) {
  Variant a(Array::vector(VarType::Variant, 1, 3));
  Variant b = a;
  // Writing through array_mut must affect b alone, so element 2 of a stays Empty.
  b.array_mut().put({2}, Variant(int32_t{7}));
  EXPECT_TRUE(a.array()(2).is_empty());
  EXPECT_EQ(b.array()(2).long_value(), 7);
}

TEST(VariantTest, MissingMarkerIsAnErrorValue) {
  Variant m = Variant::missing();
  EXPECT_TRUE(m.is_missing());
  EXPECT_TRUE(m.is_error());
  EXPECT_EQ(m.var_type_code(), 10);
}

TEST(ArrayTest, PreserveKeepsElementsAndRejectsOtherDimensions) {
  Array a = Array::matrix(VarType::Variant, 1, 2, 1, 2);
  a.put({2, 2}, Variant(u"x"));
  a.redim_preserve({{1, 2}, {1, 5}});
  EXPECT_EQ(a(2, 2).string(), u"x");
  // The last dimension may grow, as above, but not the first.
  EXPECT_AUTOMATION_ERROR(a.redim_preserve({{1, 3}, {1, 5}}), 9);
  EXPECT_AUTOMATION_ERROR(a.at({3, 1}), 9);
}

}  // namespace
}  // namespace lorvane
