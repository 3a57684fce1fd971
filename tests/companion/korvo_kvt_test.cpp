/*
 * Checks the key-value table that keeps its entries in ascending key order and addresses them by a
 * position counted from 1. Finding a key can also insert it, and the position returned is then
 * used to read or set the value. Two tests with fixed random seeds compare the table with a
 * standard map, one for numbers and one for texts, and the others cover mixed key types, refused
 * keys and the late-bound calls.
 */
#include "companion/korvo_kvt.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

// Many random keys, so the tree splits leaves and inner nodes; positions must match a sorted model.
TEST(KorvoKvtTest, PositionsFollowAscendingKeysUnderRandomInsertion) {
  KorvoKvt t;
  std::map<int32_t, int32_t> model;
  std::mt19937 rng(3);
  for (int i = 0; i < 50000; ++i) {
    // Keys run from -100000 to 99999, so the lookup of 500000 at the end is sure to miss and gives
    // position 0.
    int32_t k = static_cast<int32_t>(rng() % 200000) - 100000;
    KorvoKvt::Found f = t.kvt_find(Variant(k), true);
    bool was = model.count(k) != 0;
    EXPECT_EQ(f.found, was);
    if (!was) {
      model[k] = i;
      // The value is set at once, because inserting a smaller key later moves this entry to a
      // higher position.
      t.kvt_set_value(f.position, Variant(int32_t(i)));
    }
    // std::distance walks the map node by node, so the position is compared only at every 251st
    // step to keep the test quick.
    if (i % 251 == 0) {
      ASSERT_EQ(f.position, std::distance(model.begin(), model.find(k)) + 1);
    }
  }
  ASSERT_EQ(static_cast<size_t>(t.kvt_count()), model.size());
  int32_t p = 1;
  for (const auto& [k, v] : model) {
    ASSERT_EQ(t.kvt_key(p).long_value(), k);
    ASSERT_EQ(t.kvt_value(p).long_value(), v);
    ++p;
  }
  EXPECT_EQ(t.kvt_find(Variant(int32_t{500000}), false).position, 0);
}

// Texts that share long prefixes, differ only in length or hold NUL units order by code units.
TEST(KorvoKvtTest, TextKeysOrderByCodeUnits) {
  KorvoKvt t;
  std::map<String, int> model;
  std::mt19937 rng(9);
  const char16_t alphabet[] = {u'\0', u'a', u'b', u'\xFFFF'};
  for (int i = 0; i < 5000; ++i) {
    // Half the keys share a stem as long as the units a slot keeps, so keys that agree in all of them,
    // and keys that are the start of others, are compared too.
    String key = i % 2 ? String(u"stem\0\xFFFF" u"ab", 8) : String();
    for (size_t n = rng() % 7; n > 0; --n) key += alphabet[rng() % 4];
    KorvoKvt::Found f = t.kvt_find(Variant(key), true);
    EXPECT_EQ(f.found, model.count(key) != 0);
    model[key] = 0;
  }
  ASSERT_EQ(static_cast<size_t>(t.kvt_count()), model.size());
  int32_t p = 1;
  // The map's own order is the reference here: it compares whole strings unit by unit, so a NUL
  // sorts first and does not end the text.
  for (const auto& [k, v] : model) ASSERT_EQ(t.kvt_key(p++).string(), k);
}

TEST(KorvoKvtTest, NumbersCompareByValueAndSortBeforeTexts) {
  KorvoKvt t;
  t.kvt_find(Variant(u"b"), true);
  t.kvt_find(Variant(2.5), true);
  t.kvt_find(Variant(u"a"), true);
  t.kvt_find(Variant(int16_t{1}), true);
  KorvoKvt::Found two = t.kvt_find(Variant(int32_t{2}), true);
  EXPECT_FALSE(two.found);
  EXPECT_TRUE(t.kvt_find(Variant(2.0), false).found) << "2 and 2.0 are one key";
  ASSERT_EQ(t.kvt_count(), 5);
  // The keys went in as b, 2.5, a, 1, 2 and come out as 1, 2, 2.5, a, b. The first is still read
  // as an Integer, so a key keeps the type it was inserted with.
  EXPECT_EQ(t.kvt_key(1).integer(), 1);
  EXPECT_EQ(t.kvt_key(2).long_value(), 2);
  EXPECT_EQ(t.kvt_key(3).double_value(), 2.5);
  EXPECT_EQ(t.kvt_key(4).string(), u"a");
  EXPECT_EQ(t.kvt_key(5).string(), u"b");
}

TEST(KorvoKvtTest, RejectsKeysThatCannotBeOrderedAndPositionsOutOfRange) {
  KorvoKvt t;
  for (const Variant& bad : {Variant(), Variant::null(), Variant(true), Variant(std::nan("")),
                             Variant(Array::vector(VarType::Variant, 1, 1)), Variant::nothing()}) {
    EXPECT_AUTOMATION_ERROR(t.kvt_find(bad, true), korvo_number(KorvoErrc::InvalidArgument));
  }
  // A refused key must not leave a half-made entry behind.
  EXPECT_EQ(t.kvt_count(), 0);
  EXPECT_AUTOMATION_ERROR(t.kvt_value(1), korvo_number(KorvoErrc::OutOfRange));
}

TEST(KorvoKvtTest, LateBoundFindReportsTheFoundFlag) {
  Variant t = make(u"korvo_kvt");
  // Starts as true, so the first call has to write false into it for the next check to pass.
  Variant found(true);
  EXPECT_EQ(call(t, u"kvt_find", {Variant(int32_t{7}), Variant(false), found}).long_value(), 0);
  EXPECT_FALSE(found.boolean());
  EXPECT_EQ(call(t, u"kvt_find", {Variant(int32_t{7}), Variant(true), found}).long_value(), 1);
  EXPECT_FALSE(found.boolean()) << "inserted, so it was not found";
  // 3 sorts before 7 and takes position 1, which moves 7 to position 2 for the next call.
  EXPECT_EQ(call(t, u"kvt_find", {Variant(int32_t{3}), Variant(true), found}).long_value(), 1);
  EXPECT_EQ(call(t, u"kvt_find", {Variant(int32_t{7}), Variant(true), found}).long_value(), 2);
  EXPECT_TRUE(found.boolean());
  call(t, u"kvt_set_value", {Variant(int32_t{2}), Variant(u"seven")});
  EXPECT_EQ(get(t, u"kvt_value", {Variant(int32_t{2})}).string(), u"seven");
  EXPECT_EQ(get(t, u"kvt_key", {Variant(int32_t{1})}).long_value(), 3);
  EXPECT_EQ(get(t, u"kvt_count").long_value(), 2);
  call(t, u"kvt_clear");
  EXPECT_EQ(get(t, u"kvt_count").long_value(), 0);
}

}  // namespace
}  // namespace lorvane::companion
