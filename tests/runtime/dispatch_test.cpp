#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lorvane/dispatch.h"
#include "lorvane/object.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane {
namespace {

// A small class used both directly from C++ and late-bound by member name.
class Ledger : public Object {
 public:
  String type_name() const override { return u"Ledger"; }

  // Adds an amount and returns the new total; the optional note is recorded as "-" when omitted.
  double Add(double amount, const String& note = u"-") {
    total_ += amount;
    last_note_ = note;
    return total_;
  }
  // Exchanges two variables of the caller.
  void Swap(Variant& a, Variant& b) { a.swap(b); }
  const String& Name() const { return name_; }
  void SetName(String name) { name_ = std::move(name); }
  const String& last_note() const { return last_note_; }

  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<Ledger> table = [] {
      DispatchTable<Ledger> t;
      t.method(u"Add", {{u"amount"}, {u"note", true}}, [](Ledger& self, CallFrame& f) {
        double amount = runtime::to_double(f.arg(0));
        f.result() = f.given(1) ? self.Add(amount, runtime::to_text(f.arg(1))) : self.Add(amount);
      });
      t.method(u"Swap", {{u"a"}, {u"b"}}, [](Ledger& self, CallFrame& f) { self.Swap(f.arg(0), f.arg(1)); });
      t.get(u"Name", [](Ledger& self, CallFrame& f) { f.result() = Variant(self.Name()); });
      t.put(u"Name", [](Ledger& self, CallFrame& f) { self.SetName(runtime::to_text(f.value())); });
      t.get(u"Entry", {{u"index"}}, [](Ledger& self, CallFrame& f) {
        f.result() = Variant(self.entries_[size_t(runtime::to_long(f.arg(0)))]);
      });
      t.put(u"Entry", {{u"index"}}, [](Ledger& self, CallFrame& f) {
        self.entries_[size_t(runtime::to_long(f.arg(0)))] = runtime::to_text(f.value());
      });
      t.method(u"Describe", {{u"first"}, {u"second", true}, {u"third", true}}, [](Ledger&, CallFrame& f) {
        String out;
        for (size_t i = 0; i < f.count(); ++i) out += f.given(i) ? runtime::to_text(f.arg(i)) : String(u"_");
        f.result() = Variant(out);
      });
      t.method(u"Echo", {{u"first"}, {u"the_text_of_a_parameter_name_longer_than_most", true}},
               [](Ledger&, CallFrame& f) {
                 f.result() = Variant(runtime::to_text(f.arg(0)) +
                                      (f.given(1) ? runtime::to_text(f.arg(1)) : String(u"_")));
               });
      // Writes its optional parameter: how given() and in() see it before and after (y/n, n, y, value).
      t.method(u"Fill", {{u"first"}, {u"second", true}}, [](Ledger&, CallFrame& f) {
        String out = f.given(1) ? u"y" : u"n";
        out += f.given(5) ? u"y" : u"n";  // past the declared parameters
        f.arg(1) = Variant(int32_t(7));
        out += f.given(1) ? u"y" : u"n";
        out += runtime::to_text(f.in(1));
        f.result() = Variant(out);
      });
      t.put_ref(u"Partner", {}, [](Ledger& self, CallFrame& f) { self.partner_ = f.value(); });
      t.get(u"Partner", [](Ledger& self, CallFrame& f) { f.result() = self.partner_; });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }

 private:
  double total_ = 0;
  String name_;
  String last_note_;
  String entries_[3];
  Variant partner_;
};

TEST(DispatchTest, TheSameClassWorksDirectlyAndLateBound) {
  auto ledger = make_object<Ledger>();
  EXPECT_EQ(ledger->Add(2.5), 2.5);
  EXPECT_EQ(ledger->last_note(), u"-");

  Variant obj(ledger.get());
  Variant total = call(obj, u"add", {Variant(u"1.5")});  // names are case-insensitive; arguments convert
  // The text 1.5 was converted and added to the 2.5 from the direct call.
  EXPECT_EQ(total.double_value(), 4.0);
  EXPECT_EQ(ledger->last_note(), u"-");
  call(obj, u"Add", {1, Variant::missing()});
  EXPECT_EQ(ledger->last_note(), u"-");
  call(obj, u"Add", {1}, {named(u"Note", Variant(u"rent"))});
  EXPECT_EQ(ledger->last_note(), u"rent");
  // Adding zero reads the total: 2.5 + 1.5 + 1 + 1 = 6.
  EXPECT_EQ(ledger->Add(0), 6.0);
}

TEST(DispatchTest, ByReferenceArgumentsAreWrittenBack) {
  auto ledger = make_object<Ledger>();
  Variant obj(ledger.get());
  Variant a(1);
  Variant b(u"two");
  // Plain variants in the list are bound by reference, so the handler swaps the caller's own a and
  // b.
  call(obj, u"Swap", {a, b});
  EXPECT_EQ(a.string(), u"two");
  EXPECT_EQ(b.long_value(), 1);
  // A by-value argument leaves the caller's variable alone.
  call(obj, u"Swap", {byval(a), b});
  // Before the call a held "two" and b held 1. The 1 went into the temporary copy of a and was
  // lost, while b received "two".
  EXPECT_EQ(a.string(), u"two");
  EXPECT_EQ(b.string(), u"two");
  // Named arguments are by reference too.
  Variant x(7);
  Variant y(8);
  // The names are given in reverse order to show that binding goes by name and not by position.
  call(obj, u"Swap", {}, {named(u"b", y), named(u"a", x)});
  EXPECT_EQ(x.long_value(), 8);
  EXPECT_EQ(y.long_value(), 7);
}

TEST(DispatchTest, NamedAndOptionalArgumentsBindToTheirParameters) {
  auto ledger = make_object<Ledger>();
  Variant obj(ledger.get());
  EXPECT_EQ(call(obj, u"Describe", {1}).string(), u"1__");
  EXPECT_EQ(call(obj, u"Describe", {1, 2, 3}).string(), u"123");
  // The named argument fills the third place and leaves a gap at the second, the same result as
  // passing missing there.
  EXPECT_EQ(call(obj, u"Describe", {1}, {named(u"THIRD", 3)}).string(), u"1_3");
  EXPECT_EQ(call(obj, u"Describe", {1, Variant::missing(), 3}).string(), u"1_3");
  EXPECT_EQ(call(obj, u"Describe", {}, {named(u"first", 1), named(u"second", 2)}).string(), u"12_");
}

// The caller's text of a name may be gone (a temporary) before the call: the arguments keep their own
// copy, short names and long ones alike.
TEST(DispatchTest, NamedArgumentsKeepTheirNamesAfterTheCallersTextIsGone) {
  auto ledger = make_object<Ledger>();
  const struct {
    const char16_t* member;
    const char16_t* param;
    const char16_t* expected;
  } cases[] = {
      {u"Describe", u"second", u"1x_"},
      {u"Echo", u"the_text_of_a_parameter_name_longer_than_most", u"1x"},
  };
  for (const auto& c : cases) {
    Arguments args;
    args.by_value(Variant(1));
    Variant by_ref_value(u"x");
    {
      std::u16string name = c.param;
      if (c.member[0] == u'D')
        args.named_by_value(name, Variant(u"x"));
      else
        args.named_by_ref(name, by_ref_value);
      std::fill(name.begin(), name.end(), u'?');
    }
    EXPECT_EQ(args.name_of(0), StringView(c.param));
    Variant result;
    ledger->invoke(c.member, InvokeKind::Method, args, result);
    EXPECT_EQ(result.string(), c.expected) << utf8(c.param);
  }
}

TEST(DispatchTest, AnOptionalParameterTheMemberWritesCountsAsGivenAfterwards) {
  auto ledger = make_object<Ledger>();
  Variant obj(ledger.get());
  EXPECT_EQ(call(obj, u"Fill", {1}).string(), u"nny7");                      // omitted
  EXPECT_EQ(call(obj, u"Fill", {1, Variant::missing()}).string(), u"nny7");  // the missing marker
  Variant second(u"x");
  EXPECT_EQ(call(obj, u"Fill", {1, second}).string(), u"yny7");
  EXPECT_EQ(second.long_value(), 7);  // by reference: the caller's variable took it
  Variant named_second;
  EXPECT_EQ(call(obj, u"Fill", {}, {named(u"first", 1), named(u"second", named_second)}).string(), u"yny7");
  EXPECT_EQ(named_second.long_value(), 7);
}

TEST(DispatchTest, PropertiesGetAndPutWithTheValueLast) {
  auto ledger = make_object<Ledger>();
  Variant obj(ledger.get());
  put(obj, u"Name", Variant(u"petty cash"));
  EXPECT_EQ(ledger->Name(), u"petty cash");
  EXPECT_EQ(get(obj, u"name").string(), u"petty cash");
  EXPECT_EQ(call(obj, u"Name").string(), u"petty cash");  // a property get answers a method call
  // The index goes in the argument list, apart from the value being assigned.
  put(obj, u"Entry", Variant(u"second"), {1});
  EXPECT_EQ(get(obj, u"Entry", {1}).string(), u"second");
  EXPECT_EQ(get(obj, u"Entry", {0}).string(), u"");
  // Set falls back to Let where there is no Set, and Set is used where it exists.
  put_ref(obj, u"Name", Variant(u"by ref"));
  EXPECT_EQ(ledger->Name(), u"by ref");
  auto other = make_object<Ledger>();
  put_ref(obj, u"Partner", Variant(other.get()));
  // Compares the pointers, so it must be the very same object and not a copy.
  EXPECT_EQ(get(obj, u"Partner").object(), other.get());
}

TEST(DispatchTest, RaisesTheRuntimeErrorsOfLateBinding) {
  auto ledger = make_object<Ledger>();
  Variant obj(ledger.get());
  EXPECT_AUTOMATION_ERROR_TEXT(call(obj, u"Remove"), 438, u"Object doesn't support this property or method");
  EXPECT_AUTOMATION_ERROR(put(obj, u"Swap", Variant(1)), 438);     // a method cannot be assigned
  EXPECT_AUTOMATION_ERROR(put(obj, u"Partner", Variant(1)), 438);  // only Set exists for it
  EXPECT_AUTOMATION_ERROR_TEXT(call(obj, u"Add"), 449, u"Argument not optional");
  EXPECT_AUTOMATION_ERROR(call(obj, u"Add", {Variant::missing()}), 449);
  // A named optional argument does not make up for the required amount.
  EXPECT_AUTOMATION_ERROR(call(obj, u"Add", {}, {named(u"note", Variant(u"x"))}), 449);
  EXPECT_AUTOMATION_ERROR_TEXT(call(obj, u"Add", {1, 2, 3}), 450,
                               u"Wrong number of arguments or invalid property assignment");
  EXPECT_AUTOMATION_ERROR_TEXT(call(obj, u"Add", {1}, {named(u"memo", 2)}), 448, u"Named argument not found");
  EXPECT_AUTOMATION_ERROR(call(obj, u"Add", {1}, {named(u"amount", 2)}), 450);  // bound twice
  EXPECT_AUTOMATION_ERROR(call(obj, u"Add", {Variant(u"x")}), 13);              // the member's own failure
  EXPECT_AUTOMATION_ERROR_TEXT(call(Variant(1), u"Add"), 424, u"Object required");
  // A variant that holds Nothing is of the object kind but refers to none, which raises 91,
  // whereas a number or an empty variant raises 424.
  EXPECT_AUTOMATION_ERROR(call(Variant::nothing(), u"Add"), 91);
  EXPECT_AUTOMATION_ERROR(object_of(Variant()), 424);
  Arguments none;
  Variant result;
  // Calling invoke directly gets past the put helper, so the assignment arrives without any value
  // to assign.
  EXPECT_AUTOMATION_ERROR(ledger->invoke(u"Name", InvokeKind::PropertyPut, none, result), 450);
  // Add returns the running total, so adding zero shows whether a failed call changed it.
  EXPECT_EQ(ledger->Add(0), 0.0);  // nothing was added by the failed calls
}

TEST(DispatchTest, TheCalledObjectStaysAliveWhileItRuns) {
  // The only reference is the variant passed as the target; the call holds its own.
  Variant obj(make_object<Ledger>().get());
  // The handle returned by make_object ended with the statement above, leaving the variant as sole
  // owner.
  EXPECT_EQ(obj.object()->ref_count(), 1u);
  call(obj, u"Add", {1});
  // The reference held during the call has been given back; a higher count here would mean a leak.
  EXPECT_EQ(obj.object()->ref_count(), 1u);
}

}  // namespace
}  // namespace lorvane
