/*
 * Exercises a linked list that hands out int32 node numbers, where 0 stands for the list itself:
 * the start for nl_next, the end for nl_prev and the front for nl_insertAfter. A hand-traced case
 * fixes the basic links, and a long random run against a std::list checks order and number reuse
 * together. The last test repeats the basics through late-bound calls.
 */
#include "companion/korvo_nlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>

#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

std::vector<int32_t> forward(const KorvoNodeList& l) {
  std::vector<int32_t> out;
  for (int32_t n = l.nl_next(0); n != 0; n = l.nl_next(n)) out.push_back(n);
  return out;
}

TEST(KorvoNodeListTest, InsertsAfterANodeOrAtTheFrontAndWalksBothWays) {
  KorvoNodeList l;
  int32_t a = l.nl_insertAfter(0);
  int32_t c = l.nl_insertAfter(a);
  int32_t b = l.nl_insertAfter(a);
  int32_t z = l.nl_insertAfter(0);
  // c and then b both go directly after a, giving a, b, c, and z goes in at the front.
  EXPECT_EQ(forward(l), (std::vector<int32_t>{z, a, b, c}));
  EXPECT_EQ(l.nl_prev(0), c);
  EXPECT_EQ(l.nl_prev(z), 0);
  EXPECT_EQ(l.nl_next(c), 0);
  EXPECT_EQ(l.nl_remove(a), b);
  EXPECT_EQ(l.nl_remove(c), 0);
  EXPECT_EQ(forward(l), (std::vector<int32_t>{z, b}));
  EXPECT_EQ(l.nl_count(), 2);
}

TEST(KorvoNodeListTest, RejectsNumbersThatAreNotNodes) {
  KorvoNodeList l;
  int32_t a = l.nl_insertAfter(0);
  l.nl_remove(a);
  // One number already freed, one negative and one never handed out must all be refused alike.
  for (int32_t n : {a, -1, 99}) {
    EXPECT_AUTOMATION_ERROR(l.nl_next(n), korvo_number(KorvoErrc::OutOfRange));
    EXPECT_AUTOMATION_ERROR(l.nl_prev(n), korvo_number(KorvoErrc::OutOfRange));
    EXPECT_AUTOMATION_ERROR(l.nl_insertAfter(n), korvo_number(KorvoErrc::OutOfRange));
  }
  // Zero is a valid argument for the other members but names no node, so it cannot be removed.
  EXPECT_AUTOMATION_ERROR(l.nl_remove(0), korvo_number(KorvoErrc::OutOfRange));
}

// The order stays that of a model list, and every number handed out is at most the count, also when
// removals free high numbers first (a plain stack of free numbers would break this).
TEST(KorvoNodeListTest, ReusesNumbersSoNoneExceedsTheCount) {
  KorvoNodeList l;
  std::list<int32_t> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 30000; ++step) {
    // Two steps in five remove and three insert, so the list keeps growing while freed numbers are
    // constantly reused.
    if (!model.empty() && rng() % 5 < 2) {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      auto next = std::next(it);
      EXPECT_EQ(l.nl_remove(*it), next == model.end() ? 0 : *next);
      model.erase(it);
    } else {
      auto it = model.begin();
      // The insert position runs from 0 to the size, so front, middle and end all occur. The list
      // is given the node before it, and the model inserts before the iterator, which is the same
      // spot.
      size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
      std::advance(it, at);
      int32_t after = at == 0 ? 0 : *std::prev(it);
      int32_t n = l.nl_insertAfter(after);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, l.nl_count());
      model.insert(it, n);
    }
  }
  EXPECT_EQ(forward(l), std::vector<int32_t>(model.begin(), model.end()));
  // Freeing the highest numbers first, then inserting, still gives small numbers.
  KorvoNodeList m;
  for (int i = 0; i < 10; ++i) m.nl_insertAfter(0);
  for (int32_t n = 10; n >= 4; --n) m.nl_remove(n);
  // Nodes 1 to 3 are still live, so this insert makes the count 4, and 4 is the only free number
  // not above it.
  EXPECT_EQ(m.nl_insertAfter(0), 4);
}

TEST(KorvoNodeListTest, LateBoundMembers) {
  Variant l = make(u"korvo_nlist");
  Variant a = call(l, u"nl_insertAfter", {Variant(int32_t{0})});
  Variant b = call(l, u"nl_insertAfter", {a});
  EXPECT_EQ(get(l, u"nl_count").long_value(), 2);
  EXPECT_EQ(call(l, u"nl_next", {Variant(int32_t{0})}).long_value(), a.long_value());
  EXPECT_EQ(call(l, u"nl_prev", {Variant(int32_t{0})}).long_value(), b.long_value());
  EXPECT_EQ(call(l, u"nl_remove", {a}).long_value(), b.long_value());
  EXPECT_AUTOMATION_ERROR(call(l, u"nl_next", {a}), korvo_number(KorvoErrc::OutOfRange));
}

}  // namespace
}  // namespace lorvane::companion
