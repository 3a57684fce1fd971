/*
 * Exercises the Array container with its own bounds per dimension, and the release of objects held
 * by variants and arrays. Copies of an array share their elements until one of them is written, so
 * several tests change one holder and then read another. Elements are read by subscripts or by
 * linear position and written through put or ref, which convert to the element type. Failures are
 * told apart by number: 9 for wrong subscripts or shapes, 10 for resizing a fixed array and 7 for
 * a size that is too large.
 */
#include <gtest/gtest.h>

#include "lorvane/array.h"
#include "lorvane/object.h"
#include "support/automation_matchers.h"

namespace lorvane {
namespace {

TEST(ArrayShapeTest, BoundsCountsAndStorageOrder) {
  // The bounds come in pairs, 0 to 1 and 5 to 7, which makes 2 * 3 = 6 elements.
  Array a = Array::matrix(VarType::Variant, 0, 1, 5, 7);
  EXPECT_EQ(a.dims(), 2);
  EXPECT_EQ(a.lbound(2), 5);
  EXPECT_EQ(a.ubound(2), 7);
  EXPECT_EQ(a.size(), 6u);
  // The linear position is (i - 0) + 2 * (j - 5), so {1, 5} lands at 1 and {0, 6} at 2.
  a.put({1, 5}, Variant(15));
  a.put({0, 6}, Variant(6));
  EXPECT_EQ(a.linear(1).long_value(), 15);  // the first subscript varies fastest
  EXPECT_EQ(a.linear(2).long_value(), 6);
  // Dimensions are numbered from 1, so both 3 and 0 are out of range here.
  EXPECT_AUTOMATION_ERROR_TEXT(a.lbound(3), 9, u"Subscript out of range");
  EXPECT_AUTOMATION_ERROR(a.lbound(0), 9);
  EXPECT_AUTOMATION_ERROR(a.at({2, 5}), 9);
  EXPECT_AUTOMATION_ERROR(a.at({0, 4}), 9);
  EXPECT_AUTOMATION_ERROR(a.at({0}), 9);
  EXPECT_AUTOMATION_ERROR(a.put({0, 5, 1}, Variant(1)), 9);
  Array unallocated;
  EXPECT_EQ(unallocated.dims(), 0);
  EXPECT_AUTOMATION_ERROR(unallocated.ubound(), 9);
  EXPECT_AUTOMATION_ERROR(unallocated.at({0}), 9);
  EXPECT_AUTOMATION_ERROR(unallocated.ref({0}), 9);
}

TEST(ArrayShapeTest, EmptyAndInvalidDimensions) {
  Array empty = Array::of({});
  // An empty list still has bounds, 0 to -1, unlike the unallocated array above, where asking for
  // a bound raises 9.
  EXPECT_EQ(empty.lbound(), 0);
  EXPECT_EQ(empty.ubound(), -1);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_AUTOMATION_ERROR(Array::vector(VarType::Variant, 5, 3), 9);
  // More than 2^40 elements: the size is refused with 7.
  EXPECT_AUTOMATION_ERROR(Array::matrix(VarType::Variant, 0, 1 << 20, 0, 1 << 20), 7);
  Array a;
  EXPECT_AUTOMATION_ERROR(a.redim({}), 9);
}

TEST(ArrayElementTest, TypedArraysStartNeutralAndConvert) {
  Array s = Array::vector(VarType::String, 1, 2);
  EXPECT_TRUE(s(1).is_string());
  // The number is converted on the way in, because the element type is String.
  s.put({1}, Variant(1.5));
  EXPECT_EQ(s(1).string(), u"1.5");
  Array o = Array::vector(VarType::Object, 0, 0);
  EXPECT_TRUE(o(0).is_nothing());
  Array b = Array::vector(VarType::Boolean, 0, 0);
  b.put({0}, Variant(u"true"));
  EXPECT_TRUE(b(0).boolean());
}

TEST(ArrayCopyTest, CopiesShareUntilOneIsWritten) {
  Array a = Array::vector(VarType::Variant, 1, 2);
  a.put({1}, Variant(u"x"));
  Array b = a;
  b.put({1}, Variant(u"y"));
  EXPECT_EQ(a(1).string(), u"x");
  EXPECT_EQ(b(1).string(), u"y");
  Array c = a;
  c.redim({{0, 0}});
  EXPECT_EQ(a.size(), 2u);
  Array d = a;
  // Resizing counts as a write: d gets its own elements, and a keeps its upper bound of 2.
  d.redim_preserve({{1, 5}});
  EXPECT_EQ(a.ubound(), 2);
  EXPECT_EQ(d(1).string(), u"x");
  Array e = a;
  e.erase();
  EXPECT_EQ(a(1).string(), u"x");
  EXPECT_TRUE(same(a, a.clone()));
}

TEST(ArrayCopyTest, CloneCopiesNestedArraysDeeply) {
  Array inner = Array::of({Variant(1)});
  Array outer = Array::of({Variant(inner)});
  Array copy = outer.clone();
  // ref and array_mut reach the nested array in place. Had clone copied only the outer level, this
  // write would show in outer as well.
  copy.ref({0}).array_mut().put({0}, Variant(2));
  EXPECT_EQ(outer(0).array()(0).long_value(), 1);
  EXPECT_EQ(copy(0).array()(0).long_value(), 2);
}

// Counts its own destruction, to see that releasing a chain reaches its innermost element.
class DestructionProbe final : public Object {
 public:
  explicit DestructionProbe(int& destroyed) : destroyed_(destroyed) {}
  ~DestructionProbe() override { ++destroyed_; }
  String type_name() const override { return u"Probe"; }
  void invoke(StringView, InvokeKind, Arguments&, Variant&) override {}

 private:
  int& destroyed_;
};

TEST(ArrayReleaseTest, ChainNestedFarDeeperThanTheStackIsReleasedCompletely) {
  int destroyed = 0;
  {
    Variant chain(Array::of({Variant(static_cast<Object*>(new DestructionProbe(destroyed)))}));
    // Each turn wraps the chain in another one-element array. A release that called itself once
    // per level would need a million nested calls, so it has to work without recursion.
    for (int i = 0; i < 1'000'000; ++i) chain = Variant(Array::of({chain}));
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(ArrayRedimTest, PreserveChangesOnlyTheLastDimension) {
  Array a = Array::matrix(VarType::Long, 1, 2, 1, 2);
  a.put({2, 2}, Variant(22));
  a.put({1, 1}, Variant(11));
  // The first subscript varies fastest, so growing the last dimension moves nothing: {2, 2} is at
  // position 1 + 2 * 1 = 3 before and after.
  a.redim_preserve({{1, 2}, {1, 4}});
  EXPECT_EQ(a(2, 2).long_value(), 22);
  EXPECT_EQ(a(1, 4).long_value(), 0);  // new elements are neutral for the type
  EXPECT_TRUE(a(1, 4).is(VarType::Long));
  a.redim_preserve({{1, 2}, {1, 1}});
  EXPECT_EQ(a(1, 1).long_value(), 11);
  EXPECT_AUTOMATION_ERROR(a.at({2, 2}), 9);
  // Refused in turn are a longer first dimension, one of equal length with shifted bounds, one
  // dimension too few and one too many.
  EXPECT_AUTOMATION_ERROR(a.redim_preserve({{1, 3}, {1, 1}}), 9);
  EXPECT_AUTOMATION_ERROR(a.redim_preserve({{0, 1}, {1, 1}}), 9);
  EXPECT_AUTOMATION_ERROR(a.redim_preserve({{1, 2}}), 9);
  EXPECT_AUTOMATION_ERROR(a.redim_preserve({{1, 2}, {1, 1}, {1, 1}}), 9);
  EXPECT_EQ(a(1, 1).long_value(), 11);  // the refused resizes changed nothing
}

TEST(ArrayRedimTest, PreserveMayMoveTheLowerBoundOfTheLastDimension) {
  Array a = Array::of({Variant(u"a"), Variant(u"b"), Variant(u"c")});  // 0 To 2
  a.redim_preserve({{1, 4}});
  EXPECT_EQ(a(1).string(), u"a");  // the elements keep their places; their subscripts move
  EXPECT_EQ(a(3).string(), u"c");
  EXPECT_TRUE(a(4).is_empty());
  Array m = Array::matrix(VarType::Variant, 1, 2, 0, 1);
  m.put({2, 1}, Variant(21));
  m.redim_preserve({{1, 2}, {1, 2}});
  EXPECT_EQ(m(2, 2).long_value(), 21);
}

TEST(ArrayRedimTest, UnallocatedArraysTakeTheBounds) {
  Array a(VarType::Double);
  // With no elements to keep there is no shape to match, so the bounds are accepted as given and
  // the type comes from the constructor.
  a.redim_preserve({{1, 3}});
  EXPECT_EQ(a.size(), 3u);
  EXPECT_TRUE(a(3).is(VarType::Double));
}

TEST(ArrayFixedTest, FixedArraysRefuseResizingAndEraseToNeutral) {
  Array a = Array::vector(VarType::Integer, 0, 1);
  a.put({1}, Variant(int16_t{5}));
  a.set_fixed(true);
  EXPECT_AUTOMATION_ERROR_TEXT(a.redim({{0, 3}}), 10, u"This array is fixed or temporarily locked");
  EXPECT_AUTOMATION_ERROR(a.redim_preserve({{0, 3}}), 10);
  // Erasing a fixed array keeps its two elements and resets them to zero, while the resizable one
  // below loses its elements and keeps only its type.
  a.erase();
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a(1).integer(), 0);
  EXPECT_TRUE(a(1).is(VarType::Integer));
  Array d = Array::vector(VarType::Integer, 0, 1);
  d.erase();
  EXPECT_FALSE(d.allocated());
  EXPECT_EQ(d.element_type(), VarType::Integer);
}

TEST(VariantOwnershipTest, ObjectsAreReleasedWithTheirLastHolder) {
  struct Probe : Object {
    explicit Probe(bool& gone) : gone(gone) {}
    ~Probe() override { gone = true; }
    String type_name() const override { return u"Probe"; }
    void invoke(StringView, InvokeKind, Arguments&, Variant&) override {}
    bool& gone;
  };
  bool gone = false;
  {
    // The temporary handle is gone after this statement, which leaves v as the only holder.
    Variant v(make_object<Probe>(gone).get());
    Variant copy = v;
    Array holder = Array::of({copy});
    v.clear();
    copy = Variant();
    // The array element still holds the probe after both variants let go. It is released when
    // holder leaves the block.
    EXPECT_FALSE(gone);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace lorvane
