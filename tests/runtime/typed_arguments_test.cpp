// Typed and untyped by-reference arguments: what a member sees of them and how assignment treats them.
#include <gtest/gtest.h>

#include <functional>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane {
namespace {

// A declared array type is the array flag combined with the element type, the form that
// declared_type() reports and by_ref_typed accepts.
constexpr uint16_t kStringArray = kVarTypeArrayFlag | uint16_t(VarType::String);
constexpr uint16_t kLongArray = kVarTypeArrayFlag | uint16_t(VarType::Long);

// Builds a String array with bounds 1 to n, so the first item sits at index 1 and not 0.
Variant string_array(std::initializer_list<const char16_t*> items) {
  Array a = Array::vector(VarType::String, 1, int32_t(items.size()));
  int32_t i = 1;
  for (const char16_t* s : items) a.put({i++}, Variant(s));
  return Variant(std::move(a));
}

// A member whose body the test supplies; it sees parameter 0 as an ArgRef.
class Probe : public Object {
 public:
  String type_name() const override { return u"Probe"; }
  // Must be set before Run is called, since invoking an empty std::function throws
  // std::bad_function_call.
  std::function<void(CallFrame&)> body;
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    // Built once, on the first call, and shared by all Probe objects. It can be shared because the
    // handler captures nothing and reaches the test's code through self.body. The second
    // parameter, more, is optional.
    static const DispatchTable<Probe> table = [] {
      DispatchTable<Probe> t;
      t.method(u"Run", {{u"out"}, {u"more", true}}, [](Probe& self, CallFrame& f) { self.body(f); });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }
};

TEST(TypedArgumentsTest, AMemberSeesHowEachArgumentWasPassed) {
  auto p = make_object<Probe>();
  struct Seen {
    bool by_ref, typed;
    uint16_t declared;
  };
  // Run has two parameters, so each call adds two entries: 0 and 1 come from the first call, 2 and
  // 3 from the second, 4 and 5 from the third.
  std::vector<Seen> seen;
  p->body = [&](CallFrame& f) {
    // count() is expected to include the omitted optional parameter; otherwise the third call
    // would add one entry and the total would be 5.
    for (size_t i = 0; i < f.count(); ++i) {
      ArgRef a = f.param(i);
      seen.push_back({a.by_ref(), a.typed(), a.declared_type()});
    }
  };
  Variant v, s, arr;
  call(Variant(p.get()), u"Run", {v, byref_as(s, VarType::String)});
  call(Variant(p.get()), u"Run", {Variant(1), byref_as_array(arr, VarType::String)});
  call(Variant(p.get()), u"Run", {v});  // the omitted optional: not by reference, untyped
  // An ASSERT, because the lines below index up to seen[5] and would read past the end of a
  // shorter vector.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_TRUE(seen[0].by_ref && !seen[0].typed && seen[0].declared == kDeclaredVariant);
  EXPECT_TRUE(seen[1].by_ref && seen[1].typed && seen[1].declared == uint16_t(VarType::String));
  EXPECT_TRUE(!seen[2].by_ref && !seen[2].typed);
  EXPECT_TRUE(seen[3].by_ref && seen[3].typed && seen[3].declared == kStringArray);
  EXPECT_TRUE(!seen[5].by_ref && !seen[5].typed);
  // Passing brought the typed variables to their types.
  EXPECT_TRUE(s.is_string() && s.string().empty());
  ASSERT_TRUE(arr.is_array());
  EXPECT_EQ(arr.array().element_type(), VarType::String);
  // The array variable started out Empty; passing it gives it an element type but no bounds.
  EXPECT_FALSE(arr.array().allocated());
}

// Passing a variable to a typed parameter converts the variable itself, before any member runs.
// Scalars are converted where possible, arrays must already have the declared element type, and a
// declared type of Empty or Null is an invalid argument, 5.
TEST(TypedArgumentsTest, PassingConvertsOrRefuses) {
  struct Case {
    Variant initial;
    uint16_t declared;
    Variant expected;  // Empty: the call raises `error`
    int32_t error;
  };
  const Case cases[] = {
      {Variant(u"12"), uint16_t(VarType::Long), Variant(int32_t(12)), 0},
      {Variant(2.5), uint16_t(VarType::Long), Variant(int32_t(2)), 0},  // banker's rounding
      {Variant(), uint16_t(VarType::Double), Variant(0.0), 0},
      {Variant(int32_t(7)), uint16_t(VarType::String), Variant(u"7"), 0},
      {Variant(u"abc"), uint16_t(VarType::Long), Variant(), 13},
      {Variant(u"abc"), kStringArray, Variant(), 13},
      {string_array({u"a"}), uint16_t(VarType::String), Variant(), 13},
      {string_array({u"a"}), kLongArray, Variant(), 13},
      {Variant(), 0, Variant(), 5},                  // Empty is no declared type
      {Variant(), kVarTypeArrayFlag, Variant(), 5},  // nor an array of Empty
      {Variant(), uint16_t(VarType::Null), Variant(), 5},
  };
  for (const Case& k : cases) {
    // A copy, since by_ref_typed changes the variable in place and the case is needed unchanged
    // for the comparison.
    Variant v = k.initial;
    Arguments a;
    if (k.error) {
      EXPECT_AUTOMATION_ERROR(a.by_ref_typed(v, k.declared), k.error);
      // A refused conversion must leave the caller's variable as it was.
      EXPECT_TRUE(same(v, k.initial));
    } else {
      a.by_ref_typed(v, k.declared);
      EXPECT_TRUE(same(v, k.expected)) << utf8(runtime::type_name(v));
    }
  }
}

TEST(TypedArgumentsTest, AssignFollowsTheVariablesType) {
  struct Case {
    uint16_t declared;
    Variant assigned;
    Variant expected;  // the variable afterwards
    int32_t error;
  };
  const Variant arr = string_array({u"x", u"y"});
  // Halves round to the even neighbour, so 3.5 becomes 4 here while 2.5 becomes 2 in the test
  // above. A typed array takes an array of its own element type: a Variant array holding a string
  // is refused, and so is Empty.
  const Case cases[] = {
      {kDeclaredVariant, Variant(u"t"), Variant(u"t"), 0},
      {kDeclaredVariant, arr, arr, 0},
      {uint16_t(VarType::String), Variant(int32_t(5)), Variant(u"5"), 0},
      {uint16_t(VarType::Long), Variant(3.5), Variant(int32_t(4)), 0},
      {uint16_t(VarType::Long), Variant(u"x"), Variant(), 13},
      {uint16_t(VarType::Long), Variant(1e12), Variant(), 6},
      {uint16_t(VarType::Long), arr, Variant(), 13},
      {uint16_t(VarType::String), Variant::null(), Variant(), 94},
      {kStringArray, arr, arr, 0},
      {kStringArray, Variant(Array::of({Variant(u"x")})), Variant(), 13},  // a Variant array
      {kStringArray, Variant(), Variant(), 13},
  };
  for (const Case& k : cases) {
    Variant v;
    Arguments a;
    k.declared == kDeclaredVariant ? a.by_ref(v) : a.by_ref_typed(v, k.declared);
    // Taken after the argument is added, because by_ref_typed has already converted the Empty
    // variable to its declared type by then.
    const Variant before = v;
    ArgRef r = a.positional_ref(0);
    if (k.error) {
      EXPECT_AUTOMATION_ERROR(r.assign(k.assigned), k.error);
      EXPECT_TRUE(same(v, before));
      // The moving overload is tried as well, on a copy because the case is const; failing there
      // must leave the variable just as untouched.
      Variant moved = k.assigned;
      EXPECT_AUTOMATION_ERROR(r.assign(std::move(moved)), k.error);
      EXPECT_TRUE(same(v, before));
    } else {
      r.assign(k.assigned);
      EXPECT_TRUE(same(v, k.expected)) << k.declared;
    }
  }
}

// Clearing depends on the declaration: an untyped variable becomes Empty, a resizable typed array
// loses its bounds but keeps its element type, a Long becomes 0, and a fixed array keeps its
// bounds while its elements are reset.
TEST(TypedArgumentsTest, ClearLeavesEachKindEmptyInItsOwnWay) {
  Variant untyped = string_array({u"a", u"b"});
  Variant typed_array = string_array({u"a", u"b"});
  Variant typed_long(int32_t(9));
  Array fixed = Array::vector(VarType::Long, 0, 2);
  fixed.put({1}, Variant(int32_t(5)));
  fixed.set_fixed(true);
  Variant fixed_array{fixed};
  Arguments a;
  a.by_ref(untyped).by_ref_typed(typed_array, kStringArray).by_ref_typed(typed_long, uint16_t(VarType::Long));
  a.by_ref_typed(fixed_array, kLongArray);
  // Positions follow the order in which the arguments were added above.
  for (size_t i = 0; i < a.positional_count(); ++i) a.positional_ref(i).clear();
  EXPECT_TRUE(untyped.is_empty());
  ASSERT_TRUE(typed_array.is_array());
  EXPECT_EQ(typed_array.array().element_type(), VarType::String);
  EXPECT_FALSE(typed_array.array().allocated());
  EXPECT_TRUE(same(typed_long, Variant(int32_t(0))));
  ASSERT_TRUE(fixed_array.is_array());
  EXPECT_EQ(fixed_array.array().ubound(1), 2);
  // Element 1 held 5 before, so the 0 shows that the elements really were reset.
  EXPECT_EQ(fixed_array.array()(1).long_value(), 0);
}

TEST(TypedArgumentsTest, AMemberWritingDirectlyStillLeavesTypedVariablesTyped) {
  auto p = make_object<Probe>();
  Variant target(p.get());
  p->body = [](CallFrame& f) { f.arg(0) = Variant(u"41"); };
  Variant n;
  call(target, u"Run", {byref_as(n, VarType::Long)});
  EXPECT_TRUE(same(n, Variant(int32_t(41))));
  Variant untyped;
  call(target, u"Run", {untyped});
  EXPECT_TRUE(same(untyped, Variant(u"41")));

  // A value the variable cannot take is the call's Type mismatch, as the assignment's would be.
  p->body = [](CallFrame& f) { f.arg(0) = Variant(u"forty"); };
  EXPECT_AUTOMATION_ERROR(call(target, u"Run", {byref_as(n, VarType::Long)}), 13);
  EXPECT_TRUE(n.is(VarType::Long));
  {
    // Called on the object itself, with no helper around the call: the same.
    Arguments a;
    a.by_ref_typed(n, uint16_t(VarType::Long));
    Variant r;
    EXPECT_AUTOMATION_ERROR(p->invoke(u"Run", InvokeKind::Method, a, r), 13);
    EXPECT_TRUE(n.is(VarType::Long));
  }

  // A member that fails after writing: its error comes through, the variable keeps its type.
  p->body = [](CallFrame& f) {
    f.arg(0) = Variant(u"forty");
    throw AutomationError(1004, u"Probe", u"failed");
  };
  n = Variant(int32_t(3));
  EXPECT_AUTOMATION_ERROR(call(target, u"Run", {byref_as(n, VarType::Long)}), 1004);
  EXPECT_TRUE(same(n, Variant(int32_t(0))));

  // The same through a call by id, and for named arguments.
  p->body = [](CallFrame& f) { f.arg(1) = Variant(2.0); };
  Variant s;
  invoke_id(*p, member_id(u"Run"), InvokeKind::Method, {Variant()},
            {named(u"more", byref_as(s, VarType::String))});
  EXPECT_TRUE(same(s, Variant(u"2")));
}

}  // namespace
}  // namespace lorvane
