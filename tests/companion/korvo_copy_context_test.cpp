/*
 * Checks deep copies of object graphs, made either through ku_copy or by calling a copy context
 * directly. Within one context an original maps to one copy, so references that were shared stay
 * shared among the copies and cycles close on the copy rather than on the original. Objects that
 * follow the instance protocol take part by copying their own values through the context, while an
 * object without it is passed on by reference. Nesting beyond a fixed depth is refused with an
 * error.
 */
#include "companion/korvo_copy_context.h"

#include <gtest/gtest.h>

#include "companion/korvo_hash.h"
#include "companion/korvo_kvt.h"
#include "companion/korvo_nlist.h"
#include "companion/korvo_utils.h"
#include "companion/korvo_value.h"
#include "companion_test_support.h"
#include "instance_double.h"

namespace lorvane::companion {
namespace {

using testing::InstanceDouble;
using testing::korvo_number;
using testing::make;

TEST(KorvoCopyContextTest, DeepCopiesKeepSharedReferencesSharedAndCyclesClosed) {
  auto shared = make_object<Korvo>();
  shared->ar_append(Variant(u"s"));
  auto hash = make_object<KorvoHash>();
  hash->hash_put(u"one", Variant(shared.get()));
  hash->hash_put(u"two", Variant(shared.get()));
  Array arr = Array::vector(VarType::Variant, 1, 1);
  arr.put({1}, Variant(shared.get()));
  hash->hash_put(u"array", Variant(arr));
  hash->hash_put(u"self", Variant(hash.get()));

  Variant copy = KorvoUtils().ku_copy(Variant(hash.get()));
  auto* h = dynamic_cast<KorvoHash*>(copy.object());
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, hash.get());
  Object* one = h->hash_get(u"one").object();
  EXPECT_NE(one, shared.get());
  EXPECT_EQ(h->hash_get(u"two").object(), one);
  EXPECT_EQ(h->hash_get(u"array").array()(1).object(), one);
  EXPECT_EQ(h->hash_get(u"self").object(), h);
  // Changing the copy and then counting the original's items shows that the two share no storage.
  dynamic_cast<Korvo*>(one)->ar_append(Variant(u"only in the copy"));
  EXPECT_EQ(shared->arS(), 1);
  // Each hash contains itself, so both are emptied to break the cycle that would otherwise keep
  // them alive.
  h->hash_clear();
  hash->hash_clear();
}

TEST(KorvoCopyContextTest, ShowLinkGivesTheSameCopyForTheSameOriginal) {
  Variant context = make(u"korvo_copy_context");
  auto list = make_object<KorvoNodeList>();
  int32_t a = list->nl_insertAfter(0);
  list->nl_insertAfter(a);
  Variant x(list.get()), y(list.get());
  // The call replaces its argument in place: x goes in holding the original list and comes out
  // holding the copy. The second call finds the list already copied and gives y the same object.
  call(context, u"ikcopy_show_link", {x});
  call(context, u"ikcopy_show_link", {y});
  EXPECT_NE(x.object(), list.get());
  EXPECT_EQ(x.object(), y.object());
  auto* copy = dynamic_cast<KorvoNodeList*>(x.object());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->nl_count(), 2);
  copy->nl_remove(a);
  EXPECT_EQ(list->nl_count(), 2);
  Variant nothing = Variant::nothing();
  call(context, u"ikcopy_show_link", {nothing});
  EXPECT_TRUE(nothing.is_nothing());
}

TEST(KorvoCopyContextTest, InstancesCopyThroughTheirProtocolOthersStayShared) {
  auto inner = make_object<KorvoKvt>();
  auto a = make_object<InstanceDouble>();
  a->number = 4;
  auto plain = make_object<KorvoCopyContext>();  // an object without the instance protocol
  auto list = make_object<Korvo>();
  list->ar_append(Variant(inner.get()));
  list->ar_append(Variant(plain.get()));
  a->payload = Variant(list.get());
  auto holder = make_object<Korvo>();
  holder->ar_append(Variant(a.get()));
  holder->ar_append(Variant(inner.get()));

  Variant copy = KorvoUtils().ku_copy(Variant(holder.get()));
  auto& h = dynamic_cast<Korvo&>(*copy.object());
  auto& b = dynamic_cast<InstanceDouble&>(*h.ar_get_variant(1).object());
  EXPECT_NE(&b, a.get());
  EXPECT_EQ(b.number, 4);
  auto& payload = dynamic_cast<Korvo&>(*b.payload.object());
  // The inner table is reached twice, once through the instance's payload and once from the
  // holder, and both paths must end at one copy.
  EXPECT_EQ(payload.ar_get_variant(1).object(), h.ar_get_variant(2).object())
      << "shared through the instance";
  EXPECT_NE(payload.ar_get_variant(1).object(), inner.get());
  EXPECT_EQ(payload.ar_get_variant(2).object(), plain.get());
}

TEST(KorvoCopyContextTest, RefusesNestingDeeperThanItsLimit) {
  auto top = make_object<Korvo>();
  Korvo* at = top.get();
  // Builds a chain of objects, each holding the next, five levels longer than the limit.
  for (int i = 0; i < KorvoCopyContext::kMaxDepth + 5; ++i) {
    auto next = make_object<Korvo>();
    at->ar_append(Variant(next.get()));
    at = next.get();
  }
  EXPECT_AUTOMATION_ERROR(KorvoUtils().ku_copy(Variant(top.get())), korvo_number(KorvoErrc::NotStorable));
}

}  // namespace
}  // namespace lorvane::companion
