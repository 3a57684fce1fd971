/*
 * Tests the arrays of the C interface: creation with bounds per dimension, access by subscripts or
 * through the raw data, locking, copying and destruction. Elements go in and out as copies, so a
 * string that was read belongs to the reader. An array cannot be destroyed while its data is being
 * accessed, which fixes the order of the calls at the end of the first test.
 */
#include <gtest/gtest.h>

#include "capi_support.h"

namespace lorvane::capi::testing {
namespace {

TEST(CapiSafeArray, BoundsElementsAndStorageOrder) {
  // Each pair is an inclusive lower and upper bound, so this is an array of 3 by 2 elements.
  lorvane_array_bound bounds[] = {{-1, 1}, {5, 6}};
  lorvane_safearray* a = nullptr;
  ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_LONG, 2, bounds, &a), LORVANE_OK);
  EXPECT_EQ(lorvane_safearray_dims(a), 2u);
  EXPECT_EQ(lorvane_safearray_element_type(a), LORVANE_VT_LONG);
  EXPECT_EQ(lorvane_safearray_element_size(a), 4u);
  lorvane_array_bound b;
  ASSERT_EQ(lorvane_safearray_bound(a, 2, &b), LORVANE_OK);
  EXPECT_EQ(b.lower, 5);
  EXPECT_EQ(b.upper, 6);
  // Dimensions are numbered from 1, so both 3 and 0 are out of range here.
  EXPECT_EQ(lorvane_safearray_bound(a, 3, &b), LORVANE_E_BADINDEX);
  EXPECT_EQ(lorvane_safearray_bound(a, 0, &b), LORVANE_E_BADINDEX);
  for (int32_t i = -1; i <= 1; ++i)
    for (int32_t j = 5; j <= 6; ++j) {
      // Gives each cell a different value, for example -5 at (-1, 5) and 6 at (0, 6), so a wrong
      // position shows up as a wrong number.
      int32_t sub[] = {i, j}, value = i * 10 + j;
      ASSERT_EQ(lorvane_safearray_put_element(a, sub, &value), LORVANE_OK);
    }
  int32_t sub[] = {0, 6}, got = 0;
  ASSERT_EQ(lorvane_safearray_get_element(a, sub, &got), LORVANE_OK);
  EXPECT_EQ(got, 6);
  int32_t outside[] = {2, 5};
  EXPECT_EQ(lorvane_safearray_get_element(a, outside, &got), LORVANE_E_BADINDEX);
  EXPECT_EQ(lorvane_safearray_put_element(a, outside, &got), LORVANE_E_BADINDEX);
  // The first subscript varies fastest.
  void* data = nullptr;
  ASSERT_EQ(lorvane_safearray_access_data(a, &data), LORVANE_OK);
  const int32_t* e = static_cast<const int32_t*>(data);
  // The position is (i + 1) + 3 * (j - 5), which puts (-1, 6) at index 3.
  EXPECT_EQ(e[0], -5);  // (-1, 5)
  EXPECT_EQ(e[1], 5);   // (0, 5)
  EXPECT_EQ(e[3], -4);  // (-1, 6)
  // Locked by the data access: destroying is refused until it ends.
  EXPECT_EQ(lorvane_safearray_destroy(a), LORVANE_E_ARRAYISLOCKED);
  ASSERT_EQ(lorvane_safearray_unaccess_data(a), LORVANE_OK);
  // Ending the data access has already released its lock, so there is none left to undo.
  EXPECT_EQ(lorvane_safearray_unlock(a), LORVANE_E_UNEXPECTED);
  EXPECT_EQ(lorvane_safearray_destroy(a), LORVANE_OK);
}

TEST(CapiSafeArray, RefusesBadShapesAndTypes) {
  lorvane_array_bound b{0, 1};
  lorvane_safearray* a = nullptr;
  EXPECT_EQ(lorvane_safearray_create(LORVANE_VT_EMPTY, 1, &b, &a), LORVANE_E_BADVARTYPE);
  EXPECT_EQ(lorvane_safearray_create(LORVANE_VT_LONG, 0, &b, &a), LORVANE_E_INVALIDARG);
  // About 2e9 elements in each of three dimensions give some 8e27, more than 64 bits can count.
  // The size must be refused instead of wrapping to a small one.
  lorvane_array_bound huge[] = {{0, 2000000000}, {0, 2000000000}, {0, 2000000000}};
  EXPECT_EQ(lorvane_safearray_create(LORVANE_VT_VARIANT, 3, huge, &a), LORVANE_E_OUTOFMEMORY);
  EXPECT_EQ(a, nullptr);
  // An empty dimension gives an array without elements.
  lorvane_array_bound empty{1, 0};
  ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_STRING, 1, &empty, &a), LORVANE_OK);
  lorvane_array_bound got;
  ASSERT_EQ(lorvane_safearray_bound(a, 1, &got), LORVANE_OK);
  EXPECT_EQ(got.upper, 0);
  lorvane_safearray_destroy(a);
}

TEST(CapiSafeArray, StringAndVariantElementsAreCopiedInAndOut) {
  lorvane_safearray* a = text_array({"one", "two"}, LORVANE_VT_STRING);
  // The arrays from text_array start at 1, so 2 is the second and last element.
  int32_t i = 2;
  lorvane_string s = nullptr;
  ASSERT_EQ(lorvane_safearray_get_element(a, &i, &s), LORVANE_OK);
  EXPECT_EQ(text(s), "two");
  lorvane_string_free(s);  // the array keeps its own

  lorvane_safearray* copy = nullptr;
  ASSERT_EQ(lorvane_safearray_copy(a, &copy), LORVANE_OK);
  // The source goes first, to show that the copy has strings of its own.
  lorvane_safearray_destroy(a);
  ASSERT_EQ(lorvane_safearray_get_element(copy, &i, &s), LORVANE_OK);
  EXPECT_EQ(text(s), "two");
  lorvane_string_free(s);
  lorvane_safearray_destroy(copy);

  lorvane_safearray* v = text_array({"x"});
  int32_t one = 1;
  CVariant out;
  lorvane_variant_set_long(&out, 5);  // replaced by the element
  ASSERT_EQ(lorvane_safearray_get_element(v, &one, &out), LORVANE_OK);
  EXPECT_EQ(out.v.vt, LORVANE_VT_STRING);
  EXPECT_EQ(text(out.v.value.string), "x");
  lorvane_safearray_destroy(v);
}

}  // namespace
}  // namespace lorvane::capi::testing
