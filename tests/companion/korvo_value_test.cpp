/*
 * Checks the korvo value, which holds either a scalar or a list with positions from 1, and can
 * also carry named items. The tests cover resizing, switching between the two kinds, and reading a
 * list of lists as a column table. The last one builds a very deep ownership chain and checks that
 * dropping its top frees the bottom.
 */
#include "companion/korvo_value.h"

#include <gtest/gtest.h>

#include "companion/korvo_hash.h"
#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

TEST(KorvoValueTest, ANewValueIsAnEmptyListThatGrowsAndShrinks) {
  Variant k = make(u"korvo");
  EXPECT_EQ(runtime::type_name(k), u"korvo");
  EXPECT_TRUE(get(k, u"kisAr").boolean());
  EXPECT_FALSE(get(k, u"kisSc").boolean());
  EXPECT_EQ(get(k, u"arS").long_value(), 0);
  call(k, u"ar_append", {Variant(u"a")});
  // Growing from 1 to 3 keeps "a" and adds two Empty elements, so positions 1 to 3 exist while 0
  // and 4 do not.
  put(k, u"arS_", Variant(int32_t{3}));
  EXPECT_EQ(get(k, u"arS").long_value(), 3);
  EXPECT_TRUE(get(k, u"ar_has", {Variant(int32_t{3})}).boolean());
  EXPECT_FALSE(get(k, u"ar_has", {Variant(int32_t{4})}).boolean());
  EXPECT_FALSE(get(k, u"ar_has", {Variant(int32_t{0})}).boolean());
  put(k, u"ar_", Variant(2.5), {Variant(int32_t{2})});
  Variant out;
  call(k, u"ar_get_variant", {Variant(int32_t{2}), out});
  EXPECT_EQ(out.double_value(), 2.5);
  EXPECT_TRUE(get(k, u"ar_", {Variant(int32_t{3})}).is_empty());
  // The size can be set by a method call as well as by the property put above. Shrinking to 1
  // drops the 2.5 at position 2, so reading it afterwards is out of range.
  call(k, u"arS_", {Variant(int32_t{1})});
  EXPECT_EQ(get(k, u"ar_", {Variant(int32_t{1})}).string(), u"a");
  EXPECT_AUTOMATION_ERROR(get(k, u"ar_", {Variant(int32_t{2})}), korvo_number(KorvoErrc::OutOfRange));
  EXPECT_AUTOMATION_ERROR(put(k, u"arS_", Variant(int32_t{-1})), korvo_number(KorvoErrc::InvalidArgument));
}

TEST(KorvoValueTest, ScalarAndListKindsSwitchWithOrWithoutReset) {
  Variant k = make(u"korvo");
  call(k, u"sc_set", {Variant(int32_t{5})});
  EXPECT_TRUE(get(k, u"kisSc").boolean());
  Variant out;
  call(k, u"sc_get", {out});
  EXPECT_EQ(out.long_value(), 5);
  // List members refuse a scalar instead of converting it silently; only utype changes the kind.
  EXPECT_AUTOMATION_ERROR(get(k, u"arS"), korvo_number(KorvoErrc::WrongKind));
  EXPECT_AUTOMATION_ERROR(call(k, u"ar_append", {Variant(1)}), korvo_number(KorvoErrc::WrongKind));
  call(k, u"utype", {Variant(int32_t{1}), Variant(false)});
  EXPECT_EQ(get(k, u"arS").long_value(), 1) << "the scalar becomes the only element";
  EXPECT_AUTOMATION_ERROR(call(k, u"sc_get"), korvo_number(KorvoErrc::WrongKind));
  call(k, u"ar_append", {Variant(int32_t{6})});
  // The list now holds 5 and 6, and without a reset two elements cannot become one scalar.
  EXPECT_AUTOMATION_ERROR(call(k, u"utype", {Variant(int32_t{2}), Variant(false)}),
                          korvo_number(KorvoErrc::WrongKind));
  call(k, u"utype", {Variant(int32_t{1}), Variant(true)});
  EXPECT_TRUE(get(k, u"kisAr").boolean());
  EXPECT_EQ(get(k, u"arS").long_value(), 0) << "utype(1, True) leaves an empty list";
  EXPECT_AUTOMATION_ERROR(call(k, u"utype", {Variant(int32_t{3})}), korvo_number(KorvoErrc::InvalidArgument));
}

TEST(KorvoValueTest, ColumnTableMembersReadTheLayout) {
  // A column table is a list of columns, each itself a korvo list of cells. Names sit in the
  // "name" item, and "#n2i" on the table holds a hash from column name to position.
  auto table = make_object<Korvo>();
  table->kitem_set(u"name", Variant(u"Sales"));
  for (int c = 1; c <= 2; ++c) {
    auto col = make_object<Korvo>();
    if (c == 1) col->kitem_set(u"name", Variant(u"Region"));
    // Each cell holds column * 10 + row, so 22 is column 2, row 2. Column 2 is one row shorter
    // than column 1, so that reading past its end can be tested.
    for (int r = 1; r <= (c == 1 ? 3 : 2); ++r) col->ar_append(Variant(int32_t(c * 10 + r)));
    table->ar_append(Variant(col.get()));
  }
  auto n2i = make_object<KorvoHash>();
  n2i->hash_put(u"Region", Variant(int32_t{1}));
  table->kitem_set(u"#n2i", Variant(n2i.get()));
  Variant t(table.get());
  EXPECT_EQ(get(t, u"kct_name").string(), u"Sales");
  EXPECT_EQ(get(t, u"kct_f1").long_value(), 1);
  EXPECT_EQ(get(t, u"kct_f2").long_value(), 2);
  EXPECT_EQ(get(t, u"kct_r2").long_value(), 3);
  EXPECT_EQ(get(t, u"kct_col_name", {Variant(int32_t{1})}).string(), u"Region");
  EXPECT_TRUE(get(t, u"kct_col_name", {Variant(int32_t{2})}).is_empty());
  EXPECT_EQ(get(t, u"kct_el", {Variant(int32_t{2}), Variant(int32_t{2})}).long_value(), 22);
  EXPECT_TRUE(get(t, u"kct_el", {Variant(int32_t{2}), Variant(int32_t{3})}).is_empty())
      << "past a short column";
  EXPECT_EQ(get(t, u"kct_index", {Variant(u"Region")}).long_value(), 1);
  EXPECT_EQ(get(t, u"kct_index", {Variant(u"Other")}).long_value(), 0);
  // The third entry is a plain number, so it counts as a list element but cannot be returned as a
  // column.
  table->ar_append(Variant(int32_t{1}));
  EXPECT_AUTOMATION_ERROR(get(t, u"kct_col", {Variant(int32_t{3})}),
                          korvo_number(KorvoErrc::InvalidArgument));
  EXPECT_EQ(make_object<Korvo>()->kct_r2(), 0) << "a table without columns has no rows";
}

// A chain far deeper than the stack could unwind recursively is released without overflowing it.
class ReleaseFlag final : public Object {
 public:
  // The destructor writes through this reference, so the flag must outlive the object.
  explicit ReleaseFlag(bool& released) : released_(released) {}
  ~ReleaseFlag() override { released_ = true; }
  String type_name() const override { return u"ReleaseFlag"; }
  void invoke(StringView, InvokeKind, Arguments&, Variant&) override {}

 private:
  bool& released_;
};

TEST(KorvoValueTest, ReleasingAVeryDeepChainDoesNotRecursePerLevel) {
  bool released = false;
  Ref<Korvo> top = make_object<Korvo>();
  // A plain pointer is enough, because each new level is owned by the hash stored in the level
  // above.
  Korvo* at = top.get();
  // Every pass adds a korvo and a hash, 600000 nested objects in all, so release has to stay flat
  // across both types and not just within one.
  for (int i = 0; i < 300000; ++i) {
    auto next = make_object<Korvo>();
    auto hash = make_object<KorvoHash>();
    hash->hash_put(u"next", Variant(next.get()));
    at->ar_append(Variant(hash.get()));
    at = next.get();
  }
  // The flag hangs from the deepest level and its temporary reference ends with this statement, so
  // only the chain keeps it alive.
  at->ar_append(Variant(make_object<ReleaseFlag>(released).get()));
  // This drops the only outside reference to the chain; from here on the pointer at no longer
  // refers to a live object.
  top.reset();
  EXPECT_TRUE(released) << "the whole chain was freed";
}

}  // namespace
}  // namespace lorvane::companion
