/*
 * Checks the helpers that convert values: any value to text, an array of doubles to a sort
 * permutation, a key and value to a table, and an array or single value to a list. The first two
 * tests call KorvoUtils directly, while the last gets the object from frame::companion_utility and
 * uses it late-bound.
 */
#include "companion/korvo_utils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "companion/korvo_hash.h"
#include "companion_test_support.h"
#include "frame/providers.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;

TEST(KorvoUtilsTest, TextFormSpellsOutEveryKindOfValue) {
  KorvoUtils u;
  auto scalar = make_object<Korvo>();
  scalar->sc_set(Variant(u"inside"));
  // Element (2,1) is left unset on purpose and must show as nothing after the semicolon in
  // "{2.5;}". The column bounds start at 0 to show that the text does not depend on them.
  Array m = Array::matrix(VarType::Variant, 1, 2, 0, 1);
  m.put({1, 0}, Variant(int32_t{1}));
  m.put({1, 1}, Variant(u"b"));
  m.put({2, 0}, Variant(2.5));
  struct Case {
    Variant v;
    const char16_t* text;
  } cases[] = {
      {Variant(u"x\tz"), u"x\tz"},
      {Variant(), u""},
      {Variant::null(), u"Null"},
      {Variant(ErrorValue{2042}), u"Error 2042"},
      {Variant::nothing(), u"Nothing"},
      {Variant(make_object<KorvoHash>().get()), u"[korvo_hash]"},
      {Variant(scalar.get()), u"inside"},
      {Variant(m), u"{{1;b};{2.5;}}"},
      {Variant(Array(VarType::Variant)), u"{}"},
      {Variant(int32_t{-7}), u"-7"},
      {Variant(true), u"True"},
  };
  // An Empty value gives no text, but Null and Nothing are spelled out. A scalar korvo shows its
  // content, where a hash shows only its type name.
  for (const Case& c : cases) EXPECT_EQ(utf8(u.ku_text(c.v)), utf8(c.text));
}

TEST(KorvoUtilsTest, SortGivesTheStableAscendingPermutation) {
  KorvoUtils u;
  Array a = Array::vector(VarType::Double, 0, 5);
  double values[] = {3, 1, std::nan(""), 2, 1, -4};
  for (int i = 0; i < 6; ++i) a.put({i}, Variant(values[i]));
  Array p = u.ku_sort_doubles(Variant(a));
  ASSERT_EQ(p.lbound(), 1);
  ASSERT_EQ(p.ubound(), 6);
  EXPECT_EQ(p.element_type(), VarType::Long);
  // These are positions counted from 1, although the input starts at 0: -4 is the sixth value, the
  // equal 1s keep their order as 2 then 5, and NaN at 3 sorts last.
  int32_t expected[] = {6, 2, 5, 4, 1, 3};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(p(k + 1).long_value(), expected[k]) << k;
  EXPECT_EQ(u.ku_sort_doubles(Variant(Array::vector(VarType::Double, 1, 0))).size(), 0u);
  EXPECT_AUTOMATION_ERROR(u.ku_sort_doubles(Variant(1.0)), korvo_number(KorvoErrc::InvalidArgument));
  Array texts = Array::of({Variant(u"x")});
  // An array with the wrong content raises plain 13, whereas an argument that is no array raises
  // the korvo error above.
  EXPECT_AUTOMATION_ERROR(u.ku_sort_doubles(Variant(texts)), 13);
}

TEST(KorvoUtilsTest, PairAndListConversionsThroughTheThreadUtility) {
  Variant u(frame::companion_utility().get());
  EXPECT_EQ(runtime::type_name(u), u"korvo_utils");
  Variant t = call(u, u"ku_kvt_pair", {Variant(u"k"), Variant(int32_t{9})});
  EXPECT_EQ(get(t, u"kvt_count").long_value(), 1);
  EXPECT_EQ(get(t, u"kvt_value", {Variant(int32_t{1})}).long_value(), 9);
  Array m = Array::matrix(VarType::Long, 1, 2, 1, 2);
  m.put({1, 1}, Variant(int32_t{11}));
  m.put({2, 1}, Variant(int32_t{21}));
  m.put({1, 2}, Variant(int32_t{12}));
  Variant l = call(u, u"ku_list", {Variant(m)});
  ASSERT_EQ(get(l, u"arS").long_value(), 4);
  // The list begins 11, 21, 12; going along rows would put 12 here instead. The unset element
  // (2,2) still counts towards the four.
  EXPECT_EQ(get(l, u"ar_", {Variant(int32_t{2})}).long_value(), 21) << "storage order: first index fastest";
  EXPECT_EQ(get(call(u, u"ku_list", {Variant(u"one")}), u"arS").long_value(), 1);
  EXPECT_EQ(call(u, u"ku_text", {Variant(1.5)}).string(), u"1.5");
}

}  // namespace
}  // namespace lorvane::companion
