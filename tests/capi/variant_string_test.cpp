/*
 * Tests the variant and string types of the C interface: their memory layout, conversion between
 * types, copying and clearing. Conversions run from a table in which each case builds its source,
 * names the target type and checks either the result or the error record. The remaining tests
 * follow ownership: a copied string is separate, a copied object is one more reference, and a
 * locked array cannot be cleared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "capi/handles.h"
#include "capi_support.h"
#include "lorvane/factory.h"

namespace lorvane::capi::testing {
namespace {

TEST(CapiVariant, HasTheAutomationVariantLayout) {
  // Checked by the compiler, since callers that rely on this layout read the fields at fixed
  // offsets.
  static_assert(sizeof(lorvane_variant) == 16);
  EXPECT_EQ(offsetof(lorvane_variant, value), 8u);
  // A Decimal fills the whole variant: scale at 2, sign at 3, high bits at 4, low bits at 8.
  EXPECT_EQ(offsetof(lorvane_variant, decimal_scale), 2u);
  EXPECT_EQ(offsetof(lorvane_variant, decimal_sign), 3u);
  EXPECT_EQ(offsetof(lorvane_variant, decimal_hi), 4u);
  EXPECT_EQ(offsetof(lorvane_decimal, lo64), 8u);
}

// One conversion. The source is made by a function and not stored in the table, so its string is
// allocated only when the case runs. The check is null for cases that fail, which are judged by
// status and error number instead.
struct ChangeCase {
  const char* name;
  lorvane_variant (*make)();
  lorvane_vartype to;
  lorvane_status status;
  int32_t error_number;  // for failures
  void (*check)(const lorvane_variant&);
};

// The returned variant owns its string, and the caller has to clear it.
lorvane_variant text_of(const char* s) {
  lorvane_variant v;
  lorvane_variant_init(&v);
  lorvane_variant_set_utf8(&v, s);
  return v;
}
lorvane_variant dbl(double d) {
  lorvane_variant v;
  lorvane_variant_init(&v);
  lorvane_variant_set_double(&v, d);
  return v;
}

TEST(CapiVariant, ChangeTypeConvertsAsTheRuntime) {
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The date text is read month
  // first: day 36526 is 1 January 2000, so 36527 is 2 January. Failed conversions carry the
  // runtime's numbers 13 and 6, whereas an unsupported target type has the status itself as its
  // number.
  const ChangeCase cases[] = {
      {"text to Double", [] { return text_of("12.5"); }, LORVANE_VT_DOUBLE, LORVANE_OK, 0,
       [](const lorvane_variant& v) { EXPECT_EQ(v.value.double_value, 12.5); }},
      {"2.5 to Long rounds to even", [] { return dbl(2.5); }, LORVANE_VT_LONG, LORVANE_OK, 0,
       [](const lorvane_variant& v) { EXPECT_EQ(v.value.long_value, 2); }},
      {"3.5 to Long rounds to even", [] { return dbl(3.5); }, LORVANE_VT_LONG, LORVANE_OK, 0,
       [](const lorvane_variant& v) { EXPECT_EQ(v.value.long_value, 4); }},
      {"Long to text", [] { return long_value(-1234); }, LORVANE_VT_STRING, LORVANE_OK, 0,
       [](const lorvane_variant& v) { EXPECT_EQ(text(v.value.string), "-1234"); }},
      {"Double to text", [] { return dbl(0.1); }, LORVANE_VT_STRING, LORVANE_OK, 0,
       [](const lorvane_variant& v) { EXPECT_EQ(text(v.value.string), "0.1"); }},
      {"True text to Boolean", [] { return text_of("true"); }, LORVANE_VT_BOOLEAN, LORVANE_OK, 0,
       [](const lorvane_variant& v) { EXPECT_EQ(v.value.boolean, -1); }},
      {"date text to Date", [] { return text_of("1/2/2000"); }, LORVANE_VT_DATE, LORVANE_OK, 0,
       [](const lorvane_variant& v) { EXPECT_EQ(v.value.date, 36527.0); }},
      {"Long to Decimal", [] { return long_value(-7); }, LORVANE_VT_DECIMAL, LORVANE_OK, 0,
       [](const lorvane_variant& v) {
         // A Decimal keeps its sign apart from its digits: -7 is the magnitude 7 with 0x80 in the
         // sign byte.
         EXPECT_EQ(v.decimal_sign, 0x80);
         EXPECT_EQ(v.value.decimal_lo, 7u);
       }},
      {"words to Long", [] { return text_of("abc"); }, LORVANE_VT_LONG, LORVANE_E_TYPEMISMATCH, 13, nullptr},
      {"too large for Long", [] { return dbl(1e10); }, LORVANE_VT_LONG, LORVANE_E_OVERFLOW, 6, nullptr},
      {"to an array type", [] { return long_value(1); }, LORVANE_VT_ARRAY | LORVANE_VT_LONG,
       LORVANE_E_BADVARTYPE, int32_t(LORVANE_E_BADVARTYPE), nullptr},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    lorvane_variant src = c.make();
    CVariant dest;
    // Gives the destination a known value, which must be replaced on success and still be there
    // after a failure.
    lorvane_variant_set_long(&dest, 99);
    ASSERT_EQ(lorvane_variant_change_type(&dest, &src, c.to), c.status);
    if (c.status == LORVANE_OK) {
      EXPECT_EQ(dest.v.vt, c.to);
      c.check(dest.v);
    } else {
      EXPECT_EQ(last_error().number, c.error_number);
      // A failed conversion leaves the destination as it was.
      EXPECT_EQ(dest.v.vt, LORVANE_VT_LONG);
      EXPECT_EQ(dest.v.value.long_value, 99);
    }
    lorvane_variant_clear(&src);
  }
}

TEST(CapiVariant, ChangeTypeInPlaceAndThroughAReference) {
  CVariant v;
  lorvane_variant_set_utf8(&v, "42");
  // Source and destination are the same variant, so the text has to be read before the result
  // takes its place.
  ASSERT_EQ(lorvane_variant_change_type(&v, &v, LORVANE_VT_INTEGER), LORVANE_OK);
  EXPECT_EQ(v.v.vt, LORVANE_VT_INTEGER);
  EXPECT_EQ(v.v.value.integer, 42);

  double d = 7.25;
  lorvane_variant ref;
  lorvane_variant_init(&ref);
  ref.vt = LORVANE_VT_BYREF | LORVANE_VT_DOUBLE;
  // The variant only points at d, which must outlive it; the conversion follows the pointer and
  // reads 7.25.
  ref.value.pdouble = &d;
  CVariant out;
  ASSERT_EQ(lorvane_variant_change_type(&out, &ref, LORVANE_VT_STRING), LORVANE_OK);
  EXPECT_EQ(text(out.v.value.string), "7.25");
}

TEST(CapiVariant, CopyIsIndependentAndCountsObjectReferences) {
  CVariant a, b;
  lorvane_variant_set_utf8(&a, "text");
  ASSERT_EQ(lorvane_variant_copy(&b, &a), LORVANE_OK);
  // Different addresses show that the text was duplicated, so clearing a cannot harm b.
  ASSERT_NE(a.v.value.string, b.v.value.string);
  lorvane_variant_clear(&a);
  EXPECT_EQ(text(b.v.value.string), "text");

  int64_t before = client_holdings();
  CVariant obj, copy;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &obj.v.value.object), LORVANE_OK);
  // The type is set only after the creation has succeeded, so the variant never claims an object
  // it does not have.
  obj.v.vt = LORVANE_VT_OBJECT;
  ASSERT_EQ(lorvane_variant_copy(&copy, &obj), LORVANE_OK);
  EXPECT_EQ(copy.v.value.object, obj.v.value.object);
  // Both variants hold the same object, and each of them counts as one reference to it.
  EXPECT_EQ(client_holdings(), before + 2);
  lorvane_variant_clear(&obj);
  lorvane_variant_clear(&copy);
  EXPECT_EQ(client_holdings(), before);
}

TEST(CapiVariant, ClearingALockedArrayIsRefusedAndLosesNothing) {
  CVariant v;
  // The variant takes over the new array, and with it the duty to free it.
  v.v = array_value(text_array({"a", "b"}));
  ASSERT_EQ(lorvane_safearray_lock(v.v.value.array), LORVANE_OK);
  EXPECT_EQ(lorvane_variant_clear(&v), LORVANE_E_ARRAYISLOCKED);
  EXPECT_EQ(v.v.vt, LORVANE_VT_ARRAY | LORVANE_VT_VARIANT);
  // The refused clear left the array in place. It must be unlocked again before a later clear can
  // free it.
  ASSERT_EQ(lorvane_safearray_unlock(v.v.value.array), LORVANE_OK);
}

TEST(CapiString, LengthPrefixedUtf16) {
  const lorvane_char units[] = {u'a', 0x0416, 0xD83D, 0xDE00};  // a, Cyrillic Zhe, an emoji as a pair
  lorvane_string s = lorvane_string_alloc(units, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(lorvane_string_length(s), 4u);
  uint32_t bytes;
  // The byte count sits in the four bytes before the first character: 4 units of 2 bytes make 8.
  std::memcpy(&bytes, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(bytes, 8u);
  // A zero unit follows the text but is not part of the length.
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(text(s), "a\xD0\x96\xF0\x9F\x98\x80");
  // A short buffer is cut at a character boundary and terminated; the full length is returned.
  char small[4];
  // The full text takes 1 + 2 + 4 = 7 bytes. With room for 4, the first two characters and the
  // terminator fit exactly, and the emoji is dropped whole.
  EXPECT_EQ(lorvane_string_to_utf8(s, small, sizeof small), 7u);
  EXPECT_STREQ(small, "a\xD0\x96");
  lorvane_string back = lorvane_string_from_utf8("a\xD0\x96\xF0\x9F\x98\x80");
  ASSERT_EQ(lorvane_string_length(back), 4u);
  EXPECT_EQ(std::memcmp(back, units, sizeof units), 0);
  lorvane_string_free(back);
  lorvane_string_free(s);
  // NULL is the empty text.
  EXPECT_EQ(lorvane_string_length(nullptr), 0u);
  EXPECT_EQ(text(nullptr), "");
  // A length whose byte count does not fit the 32-bit prefix is refused.
  EXPECT_EQ(lorvane_string_alloc(nullptr, UINT32_MAX), nullptr);
  // Without source characters the string is still allocated at the requested length.
  lorvane_string zeros = lorvane_string_alloc(nullptr, 3);
  EXPECT_EQ(lorvane_string_length(zeros), 3u);
  EXPECT_EQ(zeros[0], 0);
  lorvane_string_free(zeros);
}

}  // namespace
}  // namespace lorvane::capi::testing
