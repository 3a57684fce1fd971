// riuColumn and riuKey: the list shape shared by both.
#include <gtest/gtest.h>

#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"
#include "support/host_double_workbook.h"
#include "tables/riu_column.h"
#include "tables/riu_key.h"

namespace lorvane::tables {
namespace {

Variant text(StringView s) {
  return Variant(String(s));
}
int32_t size_of(const Variant& list) {
  return runtime::to_long(get(list, u"size"));
}

Variant utils() {
  return Variant(global_object(u"RangeIteratorUtils").get());
}

// A list starts with one element, which is the head object itself. Asking for el without an index,
// for el(0) or for last therefore gives back the same object, compared by identity, and parent is
// Nothing because a fresh head belongs to no list.
TEST(DeclarationListTest, NewColumnIsItsOwnFirstElement) {
  Variant c = call(utils(), u"riuNewColumn");
  EXPECT_EQ(runtime::type_name(c), u"riuColumn");
  EXPECT_EQ(size_of(c), 1);
  EXPECT_EQ(get(c, u"el").object(), c.object());
  EXPECT_EQ(get(c, u"el", {0}).object(), c.object());
  EXPECT_EQ(call(c, u"last").object(), c.object());
  for (const char16_t* field : {u"xName", u"xFormat", u"xTitle"}) EXPECT_TRUE(get(c, field).is_empty());
  EXPECT_TRUE(get(c, u"parent").is_nothing());
}

TEST(DeclarationListTest, ChainedSetxAndAddxBuildTheList) {
  Variant c = call(utils(), u"riuNewColumn");
  // addx returns the head rather than the element it appended, so the calls chain and the result
  // is the object the chain began with. The missing second argument leaves the format unset while
  // the third still reaches the title.
  Variant head = call(call(call(c, u"setx", {text(u"a")}), u"addx", {text(u"b"), text(u"0.00")}), u"addx",
                      {text(u"c"), Variant::missing(), text(u"Title C")});
  EXPECT_EQ(head.object(), c.object());
  EXPECT_EQ(size_of(c), 3);
  EXPECT_EQ(runtime::to_text(get(c, u"xName")), u"a");
  EXPECT_EQ(runtime::to_text(get(get(c, u"el", {2}), u"xName")), u"b");
  EXPECT_EQ(runtime::to_text(get(get(c, u"el", {2}), u"xFormat")), u"0.00");
  EXPECT_TRUE(get(get(c, u"el", {2}), u"xTitle").is_empty());
  EXPECT_EQ(runtime::to_text(get(call(c, u"last"), u"xName")), u"c");
  EXPECT_EQ(runtime::to_text(get(call(c, u"last"), u"xTitle")), u"Title C");
  EXPECT_EQ(get(get(c, u"el", {3}), u"parent").object(), c.object());
  // setx leaves fields whose arguments are omitted.
  call(get(c, u"el", {2}), u"setx", {Variant::missing(), text(u"@")});
  EXPECT_EQ(runtime::to_text(get(get(c, u"el", {2}), u"xName")), u"b");
  EXPECT_EQ(runtime::to_text(get(get(c, u"el", {2}), u"xFormat")), u"@");
}

TEST(DeclarationListTest, ElementAccessGrowsTheListAndFillsSlotsLazily) {
  // On the heap: parent() hands out a counted reference to the head.
  Ref<riuKey> head = make_object<riuKey>();
  riuKey& k = *head;
  k.addx(1, text(u"x")).addx(2, text(u"y"));
  // Two addx calls made the size 3, so el(5) grows the list to 5. Element 4, skipped by the
  // growth, must still come back as a usable empty element, and y must remain element 3.
  Ref<riuKey> fifth = k.el(5);
  EXPECT_EQ(k.size(), 5);
  EXPECT_NE(fifth.get(), &k);
  EXPECT_EQ(fifth->parent().object(), &k);
  EXPECT_TRUE(fifth->xColumn().is_empty());
  // The same element again, not a new one.
  EXPECT_EQ(k.el(5).get(), fifth.get());
  EXPECT_TRUE(k.el(4)->xValue().is_empty());
  EXPECT_EQ(runtime::to_text(k.el(3)->xValue()), u"y");
}

TEST(DeclarationListTest, ResizeKeepsOrDropsAndClearEmptiesTheHead) {
  riuColumn c;
  c.setx(text(u"a")).addx(text(u"b")).addx(text(u"c"));
  c.resize(2);
  EXPECT_EQ(c.size(), 2);
  EXPECT_EQ(runtime::to_text(c.el(2)->xName()), u"b");
  c.resize(4);
  EXPECT_TRUE(c.el(3)->xName().is_empty());  // slots beyond the old size come back empty
  c.resize(1);
  EXPECT_EQ(c.size(), 1);
  EXPECT_EQ(runtime::to_text(c.xName()), u"a");
  c.addx(text(u"z"));
  c.clear();
  EXPECT_EQ(c.size(), 1);
  EXPECT_TRUE(c.xName().is_empty());
  c.setx(text(u"q"));
  // A size below one cannot drop the head, which is the list itself, so the head's fields are
  // emptied instead; resize(1) above left them alone.
  c.resize(-3);
  EXPECT_TRUE(c.xName().is_empty());
}

TEST(DeclarationListTest, StoringElements) {
  Variant k = call(utils(), u"riuNewKey");
  Variant x = call(utils(), u"riuNewKey");
  call(x, u"setx", {text(u"qty"), Variant(5.0)});
  // Position 1 is the head itself and cannot be replaced by another object.
  put_ref(k, u"el", x, {1});  // ignored
  EXPECT_EQ(size_of(k), 1);
  EXPECT_TRUE(get(k, u"xColumn").is_empty());
  // Storing at 3 in a list of one grows it to 3, keeps x itself rather than a copy, and makes k
  // its parent.
  put_ref(k, u"el", x, {3});
  EXPECT_EQ(size_of(k), 3);
  EXPECT_EQ(get(k, u"el", {3}).object(), x.object());
  EXPECT_EQ(get(x, u"parent").object(), k.object());
  // Only elements of the same class.
  EXPECT_AUTOMATION_ERROR(put_ref(k, u"el", call(utils(), u"riuNewColumn"), {2}), 13);
}

TEST(DeclarationListTest, ParentDoesNotKeepTheHeadAlive) {
  Ref<riuColumn> element;
  {
    Ref<riuColumn> head = make_object<riuColumn>();
    // The head owns element 2 while the element refers back without owning; a counted reference
    // back would form a cycle and neither would be freed. After the block the test holds the sole
    // reference, and parent reads as Nothing instead of a dangling pointer.
    element = head->el(2);
    EXPECT_EQ(element->parent().object(), head.get());
  }
  EXPECT_EQ(element->ref_count(), 1u);
  EXPECT_TRUE(element->parent().is_nothing());
  // Set by reference and cleared with Nothing.
  Ref<riuColumn> other = make_object<riuColumn>();
  Variant e(static_cast<Object*>(element.get()));
  put_ref(e, u"parent", Variant(static_cast<Object*>(other.get())));
  EXPECT_EQ(element->parent().object(), other.get());
  put_ref(e, u"parent", Variant::nothing());
  EXPECT_TRUE(element->parent().is_nothing());
}

TEST(DeclarationListTest, FieldsStoreValuesOrReferences) {
  Variant sheet = testing::new_sheet();
  Variant cell = testing::range(sheet, u"B2");
  put(cell, u"Value", text(u"qty"));
  Variant k = call(utils(), u"riuNewKey");
  // setx and a plain put store an object's default value; a put by reference stores the object.
  call(k, u"setx", {cell, Variant(int32_t(4))});
  EXPECT_EQ(runtime::to_text(get(k, u"xColumn")), u"qty");
  EXPECT_EQ(get(k, u"xValue").var_type_code(), uint16_t(VarType::Long));
  put(k, u"xValue", cell);
  EXPECT_TRUE(get(k, u"xValue").is_string());
  put_ref(k, u"xValue", cell);
  EXPECT_EQ(get(k, u"xValue").object(), cell.object());
}

// Releasing a chain must not nest one release per link: 300,000 nested destructors overflow the stack.
TEST(DeclarationListTest, LongChainsAreReleasedOneLinkAfterAnother) {
  constexpr int kDepth = 300000;
  {  // each list element 2 of the one before
    Ref<riuKey> head = make_object<riuKey>();
    Ref<riuKey> link = head;
    for (int i = 0; i < kDepth; ++i) link = link->el(2);
    link->setx(Variant(int32_t(7)));
    // The second walk goes over the elements the first one created and must arrive at the 7 stored
    // in the last; creating new elements on the way would lose it.
    link = head;
    for (int i = 0; i < kDepth; ++i) link = link->el(2);
    EXPECT_EQ(runtime::to_long(link->xColumn()), 7);
    // Drops the extra hold on the deepest element, so leaving the block releases the whole chain
    // from the head.
    link.reset();
  }
  {  // each list held by reference in a field of the one before, through late-bound calls
    Variant head(static_cast<Object*>(make_object<riuColumn>().get()));
    Variant link = head;
    for (int i = 0; i < kDepth; ++i) {
      Variant next(static_cast<Object*>(make_object<riuColumn>().get()));
      put_ref(link, i % 2 ? u"xTitle" : u"xFormat", next);
      link = next;
    }
  }
  {  // the two kinds mixed, across both classes
    Ref<riuKey> head = make_object<riuKey>();
    Ref<riuKey> link = head;
    // Each pass adds three hops: element 2 of the key, the column in its value, and the next key
    // in the column's name. With 150,000 passes the chain is 450,000 hops long.
    for (int i = 0; i < kDepth / 2; ++i) {
      Ref<riuColumn> column = make_object<riuColumn>();
      Ref<riuKey> next = make_object<riuKey>();
      column->set_field_ref(riuColumn::kName, Variant(static_cast<Object*>(next.get())));
      link->el(2)->set_field_ref(riuKey::kValue, Variant(static_cast<Object*>(column.get())));
      link = next;
    }
  }
}

TEST(DeclarationListTest, ReleasingAHeadKeepsWhatOthersStillHold) {
  Ref<riuKey> kept;
  Ref<riuKey> kept_value;
  {
    Ref<riuKey> head = make_object<riuKey>();
    Ref<riuKey> second = head->el(2);
    // Both the list and the test hold this element, so freeing the head and second must take away
    // only their reference. Its own element with 5 must survive, as must the list under
    // kept_value, which second holds through a field: the release may take apart only objects
    // nobody else holds.
    kept = second->el(3);
    kept->el(2)->setx(Variant(int32_t(5)));
    kept_value = make_object<riuKey>();
    kept_value->el(2)->setx(Variant(int32_t(6)));
    second->set_field_ref(riuKey::kValue, Variant(static_cast<Object*>(kept_value.get())));
  }
  EXPECT_EQ(kept->ref_count(), 1u);
  EXPECT_TRUE(kept->parent().is_nothing());
  EXPECT_EQ(kept->size(), 2);
  EXPECT_EQ(runtime::to_long(kept->el(2)->xColumn()), 5);
  EXPECT_EQ(runtime::to_long(kept_value->el(2)->xColumn()), 6);
}

}  // namespace
}  // namespace lorvane::tables
