/*
 * Checks the string-keyed hash, whose items can be reached by key or by a position counted from 1
 * in insertion order. Small cases fix the rules for inserting, replacing and removing, and a long
 * random run compares the hash with a standard map. The last test goes through late binding, where
 * arguments are converted and defaults filled in before the same operations run.
 */
#include "companion/korvo_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

#include "companion/korvo_kvt.h"
#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

TEST(KorvoHashTest, LocateInsertsOnlyWhenAskedAndAnswersWhetherTheKeyWasNew) {
  KorvoHash h;
  EXPECT_FALSE(h.hash_locate(u"a"));
  EXPECT_EQ(h.hash_count(), 0);
  // When inserting, the answer means "was new"; without inserting it means "is present". That is
  // why the same key gives true, then false, then true again.
  EXPECT_TRUE(h.hash_locate(u"a", true));
  EXPECT_FALSE(h.hash_locate(u"a", true));
  EXPECT_TRUE(h.hash_locate(u"a"));
  EXPECT_FALSE(h.hash_locate(u"A")) << "keys are case-sensitive";
  EXPECT_EQ(h.hash_count(), 1);
  EXPECT_TRUE(h.hash_get(u"a").is_empty());
}

TEST(KorvoHashTest, PositionsFollowInsertionOrderAndCloseUpAfterRemoval) {
  KorvoHash h;
  for (auto k : {u"c", u"a", u"b", u"d"}) h.hash_put(k, Variant(String(k) + u"!"));
  // Replacing a value keeps the key's place. The order c, a, b, d becomes c, a, d once b is
  // removed, so d moves from position 4 to 3.
  h.hash_put(u"a", Variant(u"replaced"));
  ASSERT_TRUE(h.hash_remove(u"b"));
  EXPECT_FALSE(h.hash_remove(u"b"));
  ASSERT_EQ(h.hash_count(), 3);
  EXPECT_EQ(h.hash_key(1), u"c");
  EXPECT_EQ(h.hash_key(2), u"a");
  EXPECT_EQ(h.hash_item(2).string(), u"replaced");
  EXPECT_EQ(h.hash_key(3), u"d");
  h.hash_put(u"b", Variant(int32_t{2}));
  EXPECT_EQ(h.hash_key(4), u"b") << "a key added again goes to the end";
  EXPECT_AUTOMATION_ERROR(h.hash_key(0), korvo_number(KorvoErrc::OutOfRange));
  EXPECT_AUTOMATION_ERROR(h.hash_item(5), korvo_number(KorvoErrc::OutOfRange));
}

// Against a model, with keys removed and re-added so tombstones, growth and compaction all happen.
TEST(KorvoHashTest, AgreesWithAModelUnderRandomInsertsAndRemovals) {
  KorvoHash h;
  std::unordered_map<std::u16string, int32_t> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; ++step) {
    // 20000 steps over 700 possible keys touch each about 28 times, with roughly one step in three
    // a removal. The fixed seed makes a failure repeatable.
    std::string k = "k" + std::to_string(rng() % 700);
    String key(k.begin(), k.end());
    if (rng() % 3 == 0) {
      // The model's erase returns 1 only for a key it held, so removals of absent keys are
      // compared as well.
      EXPECT_EQ(h.hash_remove(key), model.erase(key) == 1);
    } else {
      h.hash_put(key, Variant(int32_t(step)));
      model[key] = step;
    }
  }
  ASSERT_EQ(static_cast<size_t>(h.hash_count()), model.size());
  for (int32_t p = 1; p <= h.hash_count(); ++p) {
    auto it = model.find(String(h.hash_key(p)));
    ASSERT_NE(it, model.end());
    EXPECT_EQ(h.hash_item(p).long_value(), it->second);
  }
  for (const auto& [k, v] : model) EXPECT_EQ(h.hash_get(k).long_value(), v);
}

TEST(KorvoHashTest, ObjectForCreatesOneTableAndRefusesAnOccupiedItem) {
  KorvoHash h;
  Ref<KorvoKvt> t = h.objectFor(u"g");
  EXPECT_TRUE(h.hash_locate(u"g"));
  // Asking again for the same key gives the table made the first time, not a new one.
  EXPECT_EQ(h.objectFor(u"g").get(), t.get());
  h.hash_put(u"x", Variant(int32_t{1}));
  EXPECT_AUTOMATION_ERROR(h.objectFor(u"x"), korvo_number(KorvoErrc::InvalidArgument));
}

TEST(KorvoHashTest, LateBoundMembersUseTheContractNames) {
  Variant h = make(u"korvo_hash");
  EXPECT_EQ(runtime::type_name(h), u"korvo_hash");
  EXPECT_TRUE(call(h, u"hash_locate", {Variant(u"k"), Variant(true)}).boolean());
  EXPECT_TRUE(call(h, u"hash_locate", {Variant(u"k")}).boolean()) << "insert defaults to False";
  call(h, u"hash_put", {Variant(u"k"), Variant(int32_t{5})});
  call(h, u"hash_put", {Variant(int32_t{12}), Variant(u"twelve")});
  EXPECT_EQ(call(h, u"hash_get", {Variant(u"12")}).string(), u"twelve") << "numbers are keyed by their text";
  EXPECT_TRUE(call(h, u"hash_get", {Variant(u"none")}).is_empty());
  EXPECT_EQ(get(h, u"hash_count").long_value(), 2);
  EXPECT_EQ(get(h, u"hash_key", {Variant(int32_t{2})}).string(), u"12");
  EXPECT_EQ(get(h, u"hash_item", {Variant(int32_t{1})}).long_value(), 5);
  call(h, u"hash_enum_end");
  Variant t = call(h, u"objectFor", {Variant(u"t")});
  EXPECT_EQ(runtime::type_name(t), u"korvo_kvt");
  EXPECT_TRUE(call(h, u"hash_remove", {Variant(u"k")}).boolean());
  call(h, u"hash_clear");
  EXPECT_EQ(get(h, u"hash_count").long_value(), 0);
  // 438 is the automation error for a member the object does not support.
  EXPECT_AUTOMATION_ERROR(call(h, u"hash_nope"), 438);
}

}  // namespace
}  // namespace lorvane::companion
