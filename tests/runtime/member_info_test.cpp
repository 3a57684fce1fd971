// Type information: what an object declares for a member, asked without calling it.
#include <gtest/gtest.h>

#include <vector>

#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane {
namespace {

class Declared : public Object {
 public:
  String type_name() const override { return u"Declared"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<Declared> table = [] {
      DispatchTable<Declared> t;
      t.method(u"Run", {{u"a"}, {u"b"}, {u"c", true}}, [](Declared& s, CallFrame&) { ++s.runs; });
      // Put declared first: the get still describes the property.
      t.put(u"Size", {{u"index", true}}, [](Declared& s, CallFrame&) { ++s.runs; });
      t.get(u"Size", {{u"index", true}}, [](Declared& s, CallFrame&) { ++s.runs; });
      t.get(u"Item", {{u"index"}}, [](Declared& s, CallFrame&) { ++s.runs; });
      t.put(u"Sink", [](Declared& s, CallFrame&) { ++s.runs; });
      t.put(u"Link", [](Declared& s, CallFrame&) { ++s.runs; });
      t.put_ref(u"Link", {}, [](Declared& s, CallFrame&) { ++s.runs; });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }
  int runs = 0;
};

// Answers calls by name only and keeps the rule for a call without kind bits: not its business.
class Undeclared : public Object {
 public:
  String type_name() const override { return u"Undeclared"; }
  void invoke(StringView, InvokeKind kind, Arguments&, Variant& result) override {
    if (kind == InvokeKind{}) return;
    ++runs;
    result = Variant(1);
  }
  int runs = 0;
};

// Refuses every call it does not know, a call without kind bits included.
class Refusing : public Object {
 public:
  String type_name() const override { return u"Refusing"; }
  void invoke(StringView, InvokeKind, Arguments&, Variant&) override { raise_member_not_found(); }
};

// Fails before its table, as an object over closed state does.
class Closed : public Declared {
 public:
  void invoke(StringView, InvokeKind, Arguments&, Variant&) override {
    throw AutomationError(kObjectErrorBase + 5, u"Closed", u"closed");
  }
};

constexpr uint8_t M = uint8_t(InvokeKind::Method), G = uint8_t(InvokeKind::PropertyGet),
                  P = uint8_t(InvokeKind::PropertyPut), R = uint8_t(InvokeKind::PropertyPutRef);

TEST(MemberInfoTest, TableDeclaresKindsAndParametersWithoutRunning) {
  auto d = make_object<Declared>();
  struct Case {
    const char16_t* name;
    uint8_t kinds;
    uint16_t params, required;
  } const cases[] = {
      {u"Run", M, 3, 2},
      {u"run", M, 3, 2},
      {u"SIZE", G | P, 1, 0},
      {u"Item", G, 1, 1},
      {u"Sink", P, 0, 0},
      {u"Link", P | R, 0, 0},
      {u"MemberInfoTestNoSuchMember", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.name));
    const MemberInfo info = d->member_info(member_id(c.name));
    EXPECT_EQ(info.kinds, c.kinds);
    EXPECT_EQ(info.params, c.params);
    EXPECT_EQ(info.required, c.required);
    EXPECT_EQ(d->member_kinds(member_id(c.name)), c.kinds);
  }
  EXPECT_EQ(d->runs, 0);
  // Ids never handed out describe no member.
  EXPECT_EQ(d->member_kinds(0), 0);
  EXPECT_EQ(d->member_kinds(-1), 0);
  EXPECT_EQ(d->member_kinds(1 << 30), 0);
  // The query leaves calls as they were.
  invoke(*d, u"Run", InvokeKind::Method, {1, 2});
  EXPECT_EQ(d->runs, 1);
}

TEST(MemberInfoTest, ObjectsWithoutTableAreUnknownAndNothingRuns) {
  auto u = make_object<Undeclared>();
  EXPECT_EQ(u->member_kinds(member_id(u"Anything")), kMemberKindsUnknown);
  EXPECT_EQ(u->runs, 0);
  auto r = make_object<Refusing>();
  const MemberInfo info = r->member_info(member_id(u"Anything"));
  EXPECT_EQ(info.kinds, kMemberKindsUnknown);
  EXPECT_EQ(info.params, 0);
  // Unknown never collides with a real mask.
  EXPECT_EQ(kMemberKindsUnknown & (M | G | P | R), 0);
}

TEST(MemberInfoTest, ErrorsBeforeTheTableReachTheCaller) {
  auto c = make_object<Closed>();
  EXPECT_AUTOMATION_ERROR(c->member_info(member_id(u"Run")), kObjectErrorBase + 5);
}

}  // namespace
}  // namespace lorvane
