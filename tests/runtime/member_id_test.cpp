// Calls by member id: the same contract as calls by name, for classes built on DispatchTable and for
// objects that only answer calls by name.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane {
namespace {

class Counter : public Object {
 public:
  String type_name() const override { return u"Counter"; }

  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<Counter> table = [] {
      DispatchTable<Counter> t;
      t.method(u"Step", {{u"by"}, {u"times", true}}, [](Counter& self, CallFrame& f) {
        const int32_t times = f.given(1) ? runtime::to_long(f.arg(1)) : 1;
        self.value_ += runtime::to_long(f.arg(0)) * times;
        f.result() = Variant(self.value_);
      });
      t.get(u"Value", [](Counter& self, CallFrame& f) { f.result() = Variant(self.value_); });
      t.put(u"Value", [](Counter& self, CallFrame& f) { self.value_ = runtime::to_long(f.value()); });
      // Ten parameters, more than a frame holds inline: each given one as text, "_" for the omitted.
      std::vector<Param> ten;
      for (char16_t c = u'a'; c < u'a' + 10; ++c) ten.push_back(Param{String(1, c), c > u'b'});
      t.method(u"Join", std::move(ten), [](Counter&, CallFrame& f) {
        String out;
        for (size_t i = 0; i < f.count(); ++i) out += f.given(i) ? runtime::to_text(f.arg(i)) : String(u"_");
        f.result() = Variant(out);
      });
      // Hands its own arguments on to the partner under another name.
      t.method(u"Relay", {{u"x"}}, [](Counter&, CallFrame&) {});
      return t;
    }();
    if (relay_ && DispatchBinder::equal_folded(member, u"Relay")) {
      relay_->invoke(u"Step", kind, args, result);
      return;
    }
    table.invoke(*this, member, kind, args, result);
  }

  ObjectRef relay_;

 private:
  int32_t value_ = 0;
};

// An object that answers calls by name only, as the host's objects and test doubles do.
class NameOnly : public Object {
 public:
  String type_name() const override { return u"NameOnly"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    seen.emplace_back(member);
    if (!DispatchBinder::equal_folded(member, u"Echo")) raise_member_not_found();
    result = args.positional_count() ? args.positional(0) : Variant(u"none");
    (void)kind;
  }
  std::vector<String> seen;
};

// An object whose member table is a copy of one built elsewhere.
class Copied : public Object {
 public:
  explicit Copied(const DispatchTable<Copied>& table) : table_(table) {}
  String type_name() const override { return u"Copied"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    table_.invoke(*this, member, kind, args, result);
  }
  DispatchTable<Copied> table_;
};

DispatchTable<Copied> copied_table(int32_t factor) {
  DispatchTable<Copied> t;
  t.get(u"Factor", [factor](Copied&, CallFrame& f) { f.result() = Variant(factor); });
  t.method(u"Twice", {{u"x"}},
           [](Copied&, CallFrame& f) { f.result() = Variant(runtime::to_long(f.arg(0)) * 2); });
  return t;
}

// Writes a text into its first argument, and fails afterwards for "Fail": no member table, so the call
// by id itself brings typed variables back to their types.
class Writer : public Object {
 public:
  String type_name() const override { return u"Writer"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    args.positional(0) = Variant(text);
    if (DispatchBinder::equal_folded(member, u"Fail")) throw AutomationError(1004, u"Writer", u"failed");
  }
  String text = u"41";
};

TEST(MemberIdTest, OneIdPerNameWhateverTheCase) {
  const DispId a = member_id(u"MemberIdTestName");
  EXPECT_GT(a, 0);
  EXPECT_EQ(member_id(u"memberidtestname"), a);
  EXPECT_EQ(member_id(u"MEMBERIDTESTNAME"), a);
  EXPECT_NE(member_id(u"MemberIdTestName2"), a);
  EXPECT_EQ(member_name(a), u"MemberIdTestName");  // as first spelled
  EXPECT_TRUE(member_name(0).empty());
  EXPECT_TRUE(member_name(-3).empty());
  EXPECT_TRUE(member_name(1 << 30).empty());
  auto c = make_object<Counter>();
  EXPECT_EQ(c->member_id(u"sTeP"), member_id(u"Step"));
}

TEST(MemberIdTest, CallsByIdBindLikeCallsByName) {
  auto c = make_object<Counter>();
  const DispId step = member_id(u"step"), value = member_id(u"VALUE"), join = member_id(u"Join");
  EXPECT_EQ(invoke_id(*c, step, InvokeKind::Method, {2}).long_value(), 2);
  EXPECT_EQ(invoke_id(*c, step, InvokeKind::Method, {Variant(u"3")}, {named(u"Times", 2)}).long_value(), 8);
  EXPECT_EQ(invoke_id(*c, value, InvokeKind::PropertyGet).long_value(), 8);
  {
    Arguments a;
    a.by_value(Variant(40));
    Variant r;
    c->invoke_id(value, InvokeKind::PropertyPut, a, r);
    EXPECT_EQ(invoke(*c, u"Value", InvokeKind::PropertyGet).long_value(), 40);
  }
  // Past the inline capacity of a frame: positional, named and omitted parameters still bind.
  EXPECT_EQ(
      invoke_id(*c, join, InvokeKind::Method, {1, 2, Variant::missing(), 4}, {named(u"j", 10)}).string(),
      u"12_4_____10");
  EXPECT_EQ(invoke_id(*c, join, InvokeKind::Method, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).string(),
            u"12345678910");

  struct Case {
    DispId id;
    std::vector<Variant> positional;
    bool named_unknown;
    int32_t error;
  };
  const Case cases[] = {
      {step, {}, false, 449},                               // required parameter missing
      {step, {Variant::missing()}, false, 449},             // the marker for a required one
      {step, {1, 2, 3}, false, 450},                        // too many
      {step, {1}, true, 448},                               // unknown named argument
      {member_id(u"NoSuchCounterMember"), {}, false, 438},  // an id, but not this class's
      {0, {}, false, 438},                                  // never handed out
      {1 << 30, {}, false, 438},
  };
  for (const Case& k : cases) {
    Arguments a;
    for (const Variant& v : k.positional) a.by_value(v);
    if (k.named_unknown) a.named_by_value(u"nope", Variant(1));
    Variant r;
    EXPECT_AUTOMATION_ERROR(c->invoke_id(k.id, InvokeKind::Method, a, r), k.error);
  }
}

TEST(MemberIdTest, AnObjectWithoutATableGetsTheNameOfTheId) {
  auto o = make_object<NameOnly>();
  const DispId echo = member_id(u"Echo");
  EXPECT_EQ(invoke_id(*o, echo, InvokeKind::Method, {Variant(u"hi")}).string(), u"hi");
  ASSERT_EQ(o->seen.size(), 1u);
  EXPECT_TRUE(DispatchBinder::equal_folded(o->seen[0], u"echo"));
  Variant r;
  Arguments a;
  EXPECT_AUTOMATION_ERROR(o->invoke_id(member_id(u"Other"), InvokeKind::Method, a, r), 438);
}

TEST(MemberIdTest, ArgumentsForwardedUnderAnotherNameAreBoundByThatName) {
  // The id of "Relay" travels with the arguments; the partner is called with "Step" and must not take
  // the Relay id for it.
  auto front = make_object<Counter>();
  auto back = make_object<Counter>();
  front->relay_ = ObjectRef(back.get());
  EXPECT_EQ(invoke_id(*front, member_id(u"Relay"), InvokeKind::Method, {5}).long_value(), 5);
  EXPECT_EQ(invoke(*back, u"Value", InvokeKind::PropertyGet).long_value(), 5);
}

TEST(MemberIdTest, ArgumentsReusedAfterACallByIdBindByTheNameOfTheNextCall) {
  auto c = make_object<Counter>();
  const DispId step = member_id(u"Step");
  Arguments a;
  a.by_value(Variant(3));
  Variant r;
  c->invoke_id(step, InvokeKind::Method, a, r);
  EXPECT_EQ(r.long_value(), 3);
  // The Step id is still on the arguments: a call by another name must not take it.
  c->invoke(u"Value", InvokeKind::PropertyPut, a, r);
  EXPECT_EQ(invoke(*c, u"Value", InvokeKind::PropertyGet).long_value(), 3);
  // The id's own name view is the same member; a shorter view of the same text is another name.
  c->invoke(member_name(step), InvokeKind::Method, a, r);
  EXPECT_EQ(r.long_value(), 6);
  EXPECT_AUTOMATION_ERROR(c->invoke(member_name(step).substr(0, 3), InvokeKind::Method, a, r), 438);
  c->invoke(u"STEP", InvokeKind::Method, a, r);
  EXPECT_EQ(r.long_value(), 9);
}

TEST(MemberIdTest, ACopiedTableAnswersByIdAfterTheOriginalIsGone) {
  auto original = std::make_unique<DispatchTable<Copied>>(copied_table(5));
  auto first = make_object<Copied>(*original);
  auto second = make_object<Copied>(copied_table(9));
  second->table_ = *original;  // copy assignment over a table of its own
  original.reset();
  for (Copied* o : {first.get(), second.get()}) {
    EXPECT_EQ(invoke_id(*o, member_id(u"Twice"), InvokeKind::Method, {21}).long_value(), 42);
    EXPECT_EQ(invoke_id(*o, member_id(u"Factor"), InvokeKind::PropertyGet).long_value(), 5);
    EXPECT_EQ(invoke(*o, u"factor", InvokeKind::PropertyGet).long_value(), 5);
    EXPECT_EQ(o->member_info(member_id(u"Twice")).params, 1u);
  }
}

TEST(MemberIdTest, TypedVariablesKeepTheirTypesThroughACallByIdToAnObjectWithoutATable) {
  auto w = make_object<Writer>();
  Variant n;
  invoke_id(*w, member_id(u"Write"), InvokeKind::Method, {byref_as(n, VarType::Long)});
  EXPECT_TRUE(same(n, Variant(int32_t(41))));
  Variant untyped;
  invoke_id(*w, member_id(u"Write"), InvokeKind::Method, {untyped});
  EXPECT_TRUE(same(untyped, Variant(u"41")));
  // A failure after writing what the variable cannot hold: the error comes through, the type stays.
  w->text = u"forty";
  n = Variant(int32_t(3));
  EXPECT_AUTOMATION_ERROR(invoke_id(*w, member_id(u"Fail"), InvokeKind::Method, {byref_as(n, VarType::Long)}),
                          1004);
  EXPECT_TRUE(same(n, Variant(int32_t(0))));
  EXPECT_AUTOMATION_ERROR(
      invoke_id(*w, member_id(u"Write"), InvokeKind::Method, {byref_as(n, VarType::Long)}), 13);
  EXPECT_TRUE(n.is(VarType::Long));
  // The calls by name, a put among them, the same.
  const Variant target(w.get());
  EXPECT_AUTOMATION_ERROR(call(target, u"Write", {byref_as(n, VarType::Long)}), 13);
  EXPECT_TRUE(n.is(VarType::Long));
  EXPECT_AUTOMATION_ERROR(put(target, u"Fail", Variant(1), {byref_as(n, VarType::Long)}), 1004);
  EXPECT_TRUE(same(n, Variant(int32_t(0))));
  w->text = u"12";
  put(target, u"Write", Variant(1), {byref_as(n, VarType::Long)});
  EXPECT_TRUE(same(n, Variant(int32_t(12))));
}

TEST(MemberIdTest, ManyArgumentsAndTemporariesKeepTheirValues) {
  // Beyond the inline capacity: every by-value temporary keeps its address while more are added.
  NameOnly sink;
  Arguments a;
  std::vector<Variant> refs(6);
  for (int i = 0; i < 20; ++i) {
    if (i % 4 == 0) {
      a.by_ref(refs[size_t(i / 4)]);
    } else {
      a.by_value(Variant(String(size_t(i), u'x')));
    }
  }
  for (int i = 0; i < 6; ++i) a.named_by_value(u"n", Variant(i));
  ASSERT_EQ(a.positional_count(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    if (i % 4 == 0) {
      EXPECT_EQ(&a.positional(i), &refs[i / 4]);
      EXPECT_TRUE(a.positional_ref(i).by_ref());
    } else {
      EXPECT_EQ(a.positional(i).string(), String(i, u'x'));
      EXPECT_FALSE(a.positional_ref(i).by_ref());
    }
  }
  ASSERT_EQ(a.named_count(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(a.named(i).long_value(), int32_t(i));
}

}  // namespace
}  // namespace lorvane
