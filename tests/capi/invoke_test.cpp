/*
 * Exercises calls on objects through the C interface: a member name becomes an id, the id is
 * invoked with an array of variants, and the outcome comes back as a status, a result variant and
 * an error record. The tests cover named, missing and by-reference arguments, arrays, property
 * access, type information and reference counts. Many of them use a fixture that holds a prepared
 * report; others use the configuration, the host application or a small local class that fails on
 * purpose. Variants that hold strings, arrays or objects have an owner that must clear them, while
 * by-reference slots only point at a caller's variable.
 */
#include <gtest/gtest.h>

#include "capi/handles.h"
#include "capi_support.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"

namespace lorvane::capi::testing {
namespace {

// A report with two X coordinates and one Y coordinate.
struct ReportFixture : ::testing::Test {
  Handle report;
  void SetUp() override {
    ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &report), LORVANE_OK);
    // The report needs its coordinate map before values can be addressed: with x1, x2 and y1 set,
    // a value is found by an array of three entries such as a, b, c.
    lorvane_variant map = array_value(text_array({"x1", "x2", "y1"}));
    ASSERT_EQ(call("SetCoordMap", &map, 1), LORVANE_OK) << last_error().description;
    // The call does not take over its arguments, so the array still belongs to the test and is
    // cleared here.
    lorvane_variant_clear(&map);
  }
  // Looks the member up and invokes it with positional arguments only. An unknown name still gets
  // an id, so such a call fails in the invoke step and not in the lookup. The lookup is checked
  // with EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns a status.
  lorvane_status call(const char* member, lorvane_variant* args, uint32_t n,
                      lorvane_variant* result = nullptr, int kind = LORVANE_INVOKE_METHOD) {
    lorvane_member_id id = 0;
    EXPECT_EQ(lorvane_object_member_id(report, member, &id), LORVANE_OK);
    return lorvane_object_invoke(report, id, kind, args, n, nullptr, nullptr, 0, result);
  }
};

TEST_F(ReportFixture, SetsAndReadsValuesByMemberId) {
  lorvane_variant args[2] = {array_value(text_array({"a", "b", "c"})), long_value(42)};
  ASSERT_EQ(call("SetValue", args, 2), LORVANE_OK) << last_error().description;
  CVariant result;
  // The same array serves both calls: a count of 1 passes just the coordinates and leaves the 42
  // in args[1] out.
  ASSERT_EQ(call("GetValue", args, 1, &result), LORVANE_OK) << last_error().description;
  EXPECT_EQ(result.v.vt, LORVANE_VT_LONG);
  EXPECT_EQ(result.v.value.long_value, 42);
  // By name, in any case, gives the same.
  CVariant again;
  ASSERT_EQ(lorvane_object_invoke_name(report, "getvalue", LORVANE_INVOKE_METHOD, args, 1, &again),
            LORVANE_OK);
  EXPECT_EQ(again.v.value.long_value, 42);
  for (auto& a : args) lorvane_variant_clear(&a);
}

TEST_F(ReportFixture, MemberIdsIgnoreCaseAndStayFixed) {
  lorvane_member_id a = 0, b = 0, c = 0;
  ASSERT_EQ(lorvane_object_member_id(report, "SetValue", &a), LORVANE_OK);
  ASSERT_EQ(lorvane_object_member_id(report, "SETVALUE", &b), LORVANE_OK);
  // The UTF-16 lookup takes an explicit length, so these eight units need no terminator.
  const lorvane_char name[] = {'s', 'e', 't', 'v', 'a', 'l', 'u', 'e'};
  ASSERT_EQ(lorvane_object_member_id_utf16(report, name, 8, &c), LORVANE_OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  lorvane_member_id other = 0;
  ASSERT_EQ(lorvane_object_member_id(report, "GetValue", &other), LORVANE_OK);
  EXPECT_NE(a, other);
}

TEST_F(ReportFixture, NamedAndMissingArguments) {
  lorvane_variant cv = array_value(text_array({"a", "b", "c"}));
  lorvane_variant value = long_value(5);
  // The entries of args, and absent inside positional below, are plain bitwise copies that share
  // the arrays of cv and absent. Only the originals are cleared at the end; clearing the copies as
  // well would free each array twice.
  lorvane_variant args[] = {cv, value};
  ASSERT_EQ(call("SetValue", args, 2), LORVANE_OK);
  // GetValue(cv, default_value:=7) of an absent value gives the default; except_no_value passed as missing.
  lorvane_variant absent = array_value(text_array({"z", "b", "c"}));
  CVariant missing;
  lorvane_variant_set_missing(&missing);
  lorvane_variant positional[] = {absent, missing.v};
  const char* names[] = {"default_value"};
  lorvane_variant named[] = {long_value(7)};
  lorvane_member_id id = 0;
  ASSERT_EQ(lorvane_object_member_id(report, "GetValue", &id), LORVANE_OK);
  CVariant result;
  // One positional and one named argument: the coordinates go first and default_value is matched
  // by its name, so no placeholder is needed for it. Nothing was stored under z, b, c, which makes
  // the answer the default of 7.
  ASSERT_EQ(lorvane_object_invoke(report, id, LORVANE_INVOKE_METHOD, positional, 1, names, named, 1, &result),
            LORVANE_OK)
      << last_error().description;
  EXPECT_EQ(result.v.value.long_value, 7);
  // An unknown named argument is the runtime's 448.
  const char* wrong[] = {"no_such_parameter"};
  EXPECT_EQ(lorvane_object_invoke(report, id, LORVANE_INVOKE_METHOD, positional, 1, wrong, named, 1, &result),
            LORVANE_E_EXCEPTION);
  EXPECT_EQ(last_error().number, 448);
  lorvane_variant_clear(&cv);
  lorvane_variant_clear(&absent);
}

// The error record holds exactly what the C++ interface raises for the same call.
TEST_F(ReportFixture, ReportErrorsArriveWithNumberSourceAndDescription) {
  // GetValue(cv, , True) of a value never set is a report error.
  lorvane_variant args[3] = {array_value(text_array({"a", "b", "c"})), {}, {}};
  // Positional arguments cannot leave a gap, so the skipped second one is a variant marked as
  // missing. The third then lands on the parameter that turns an absent value into an error.
  lorvane_variant_set_missing(&args[1]);
  lorvane_variant_set_bool(&args[2], 1);
  ASSERT_EQ(call("GetValue", args, 3), LORVANE_E_EXCEPTION);
  // Taken into a local at once, so that the comparison below is with the record of exactly this
  // call.
  ErrorRecord got = last_error();

  // A second, separate report is called through the C++ interface. It does not share the fixture's
  // coordinate map and has to be given the same one, or the two calls would fail for different
  // reasons.
  Variant direct = Variant(create_object(u"lorvane_1_1.md_report").get());
  Array map = Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1")}, 1);
  Variant vmap(map);
  lorvane::call(direct, u"SetCoordMap", {vmap});
  Variant cv(Array::of({Variant(u"a"), Variant(u"b"), Variant(u"c")}, 1));
  try {
    lorvane::call(direct, u"GetValue", {cv, Variant::missing(), Variant(true)});
    // Without this line a C++ call that succeeds would skip the catch block and leave the
    // comparisons unmade.
    FAIL() << "the C++ call raised nothing";
  } catch (const AutomationError& e) {
    EXPECT_EQ(got.number, e.number());
    EXPECT_EQ(got.source, utf8(e.source()));
    EXPECT_EQ(got.description, utf8(e.description()));
  }
  EXPECT_EQ(got.source, "md_report");
  EXPECT_LT(got.number, 0);  // an object-defined error number
  for (auto& a : args) lorvane_variant_clear(&a);
}

TEST_F(ReportFixture, UnknownMembersAndBadCallsFailWithoutThrowing) {
  EXPECT_EQ(call("NoSuchMember", nullptr, 0), LORVANE_E_EXCEPTION);
  EXPECT_EQ(last_error().number, 438);
  // No arguments at all is a valid call: a null array with a count of 0 passes the pointer check,
  // and it is the member that then complains about the argument it lacks.
  EXPECT_EQ(call("GetValue", nullptr, 0, nullptr), LORVANE_E_EXCEPTION);
  EXPECT_EQ(last_error().number, 449);  // cv is not optional
  // The invoke kind is checked before the member runs: the same call without arguments gave 449
  // above, but with a kind of 3 it ends as an invalid argument.
  EXPECT_EQ(call("GetValue", nullptr, 0, nullptr, 3), LORVANE_E_INVALIDARG);
  // Here the count promises two variants while the array pointer is null, which is refused before
  // anything is read from it.
  EXPECT_EQ(call("GetValue", nullptr, 2), LORVANE_E_POINTER);
  ErrorRecord e = last_error();
  // For errors found by the interface itself the record carries the status as its number and
  // lorvane as its source, unlike errors raised by a member, which bring their own.
  EXPECT_EQ(e.number, LORVANE_E_POINTER);
  EXPECT_EQ(e.source, "lorvane");
  lorvane_variant bad;
  lorvane_variant_init(&bad);
  // A type code that the interface does not know is refused while the arguments are converted.
  bad.vt = 0x0FFF;
  EXPECT_EQ(call("GetValue", &bad, 1), LORVANE_E_BADVARTYPE);
  lorvane_variant null_ref;
  lorvane_variant_init(&null_ref);
  // The type says reference to a Variant, but no target has been set.
  null_ref.vt = LORVANE_VT_BYREF | LORVANE_VT_VARIANT;
  EXPECT_EQ(call("GetValue", &null_ref, 1), LORVANE_E_POINTER);
  // A reference to a reference (here to itself) is refused instead of followed.
  lorvane_variant loop;
  lorvane_variant_init(&loop);
  // Makes the variant refer to itself. Following references until a plain value turned up would
  // never end here.
  lorvane_variant_set_byref(&loop, &loop);
  EXPECT_EQ(call("GetValue", &loop, 1), LORVANE_E_BADVARTYPE);
}

TEST_F(ReportFixture, ArraysCrossBothWays) {
  lorvane_variant args[] = {array_value(text_array({"a", "b", "c"})), long_value(3)};
  ASSERT_EQ(call("SetValue", args, 2), LORVANE_OK);
  // The coordinate map comes back into the caller's Variant variable as an array.
  CVariant map;
  lorvane_variant slot;
  lorvane_variant_init(&slot);
  // The slot owns nothing and only leads to map, which receives the array and has to free it. That
  // is why the loop at the end clears args but not slot.
  lorvane_variant_set_byref(&slot, &map.v);
  ASSERT_EQ(call("GetCoordMap", &slot, 1), LORVANE_OK) << last_error().description;
  // Tests just the array bit, since the type code also contains the element type.
  ASSERT_TRUE(map.v.vt & LORVANE_VT_ARRAY);
  lorvane_array_bound b;
  ASSERT_EQ(lorvane_safearray_bound(map.v.value.array, 1, &b), LORVANE_OK);
  // Counting from both bounds gives the three coordinates whatever the lower bound is.
  EXPECT_EQ(b.upper - b.lower + 1, 3);
  for (auto& a : args) lorvane_variant_clear(&a);
}

// A typed array slot (a String array variable) receives the coordinate map as an array of its type.
TEST_F(ReportFixture, TypedArraySlotsKeepTheirElementType) {
  lorvane_safearray* variable = nullptr;  // an unallocated String array
  lorvane_variant slot;
  lorvane_variant_init(&slot);
  slot.vt = LORVANE_VT_BYREF | LORVANE_VT_ARRAY | LORVANE_VT_STRING;
  // The slot holds the address of the array pointer, not the pointer itself. Only so can the call
  // put a newly allocated array into a variable that starts out null.
  slot.value.parray = &variable;
  ASSERT_EQ(call("GetCoordMap", &slot, 1), LORVANE_OK) << last_error().description;
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(lorvane_safearray_element_type(variable), LORVANE_VT_STRING);
  lorvane_array_bound b;
  ASSERT_EQ(lorvane_safearray_bound(variable, 1, &b), LORVANE_OK);
  ASSERT_EQ(b.upper - b.lower + 1, 3);
  lorvane_string first = nullptr;
  // Uses the lower bound just read as the subscript, so the test does not depend on where the
  // array starts.
  ASSERT_EQ(lorvane_safearray_get_element(variable, &b.lower, &first), LORVANE_OK);
  EXPECT_EQ(text(first), "x1");
  lorvane_string_free(first);
  // The array now belongs to the variable. The string read from it was a separate copy and is
  // freed on its own.
  lorvane_safearray_destroy(variable);
}

TEST(CapiInvoke, ByReferenceSlotsUntypedAndTyped) {
  Handle conf;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.conf_lorvane", &conf), LORVANE_OK);
  lorvane_member_id set = 0;
  ASSERT_EQ(lorvane_object_member_id(conf, "LangMode_set", &set), LORVANE_OK);

  // An untyped Variant variable takes the Long the member assigns.
  CVariant variable;
  lorvane_variant_set_long(&variable, 0);
  // The first argument is the mode to set; the second, filled in on the next line, is the
  // by-reference parameter that the member assigns.
  lorvane_variant args[2] = {long_value(1), {}};
  lorvane_variant_set_byref(&args[1], &variable.v);
  ASSERT_EQ(lorvane_object_invoke(conf, set, LORVANE_INVOKE_METHOD, args, 2, nullptr, nullptr, 0, nullptr),
            LORVANE_OK)
      << last_error().description;
  EXPECT_EQ(variable.v.vt, LORVANE_VT_LONG);
  // Kept as the expected value for the typed variables below, because all three calls pass the
  // same mode.
  int32_t assigned = variable.v.value.long_value;

  // A typed Long variable gets it as a Long; a typed String variable keeps its type and gets the text.
  int32_t as_long = -99;
  args[1].vt = LORVANE_VT_BYREF | LORVANE_VT_LONG;
  args[1].value.plong = &as_long;
  ASSERT_EQ(lorvane_object_invoke(conf, set, LORVANE_INVOKE_METHOD, args, 2, nullptr, nullptr, 0, nullptr),
            LORVANE_OK);
  EXPECT_EQ(as_long, assigned);
  // The variable starts with a string of its own. The call can put another one in its place, so
  // the free at the end is given whatever as_text holds by then.
  lorvane_string as_text = lorvane_string_from_utf8("0");
  args[1].vt = LORVANE_VT_BYREF | LORVANE_VT_STRING;
  args[1].value.pstring = &as_text;
  ASSERT_EQ(lorvane_object_invoke(conf, set, LORVANE_INVOKE_METHOD, args, 2, nullptr, nullptr, 0, nullptr),
            LORVANE_OK);
  EXPECT_EQ(text(as_text), std::to_string(assigned));
  lorvane_string_free(as_text);
}

// A member that assigns its by-reference argument and then fails.
class AssignThenFail final : public Object {
 public:
  String type_name() const override { return u"AssignThenFail"; }
  // Hands every call to a table that maps member names to handlers. The table is static and filled
  // by a lambda that runs on the first call, so later calls and other instances reuse it.
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<AssignThenFail> table = [] {
      DispatchTable<AssignThenFail> t;
      t.method(u"Run", {{u"out"}}, [](AssignThenFail&, CallFrame& f) {
        // The assignment must come before the throw: the test is about a value that was already
        // assigned when the call fails.
        f.param(0).assign(Variant(int32_t{7}));
        throw AutomationError(kObjectErrorBase + 1, u"AssignThenFail", u"failed after assigning");
      });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }
};

TEST(CapiInvoke, AssignmentsBeforeAFailureReachTheCaller) {
  // hand_out turns the new object into a reference of the client, which the release at the end
  // gives back.
  lorvane_object* object = hand_out(new AssignThenFail);
  CVariant variable;
  lorvane_variant slot;
  lorvane_variant_init(&slot);
  lorvane_variant_set_byref(&slot, &variable.v);
  // The failure is expected, yet the value has to arrive: the 7 is written back to the caller's
  // variable although the status reports an exception.
  EXPECT_EQ(lorvane_object_invoke_name(object, "Run", LORVANE_INVOKE_METHOD, &slot, 1, nullptr),
            LORVANE_E_EXCEPTION);
  ErrorRecord e = last_error();
  EXPECT_EQ(e.number, kObjectErrorBase + 1);
  EXPECT_EQ(e.source, "AssignThenFail");
  EXPECT_EQ(e.description, "failed after assigning");
  EXPECT_EQ(variable.v.vt, LORVANE_VT_LONG);
  EXPECT_EQ(variable.v.value.long_value, 7);
  // The same into a typed String variable: it gets the value as its own type.
  lorvane_string typed = nullptr;
  slot.vt = LORVANE_VT_BYREF | LORVANE_VT_STRING;
  // A null string pointer is a valid starting value, namely the empty text. The Long 7 then
  // arrives converted to the text 7, and the test frees it.
  slot.value.pstring = &typed;
  EXPECT_EQ(lorvane_object_invoke_name(object, "Run", LORVANE_INVOKE_METHOD, &slot, 1, nullptr),
            LORVANE_E_EXCEPTION);
  EXPECT_EQ(text(typed), "7");
  lorvane_string_free(typed);
  lorvane_object_release(object);
}

// Property get with arguments, property put (the value last) and objects handed back as results.
TEST(CapiInvoke, PropertyPutAndGetOnTheHost) {
  Handle app;
  ASSERT_EQ(lorvane_host_application(&app), LORVANE_OK);
  // Each step of the chain is called on the object held in the variant before it, so these stay in
  // scope until the last call.
  CVariant books, book, range, value;
  ASSERT_EQ(lorvane_object_invoke_name(app, "Workbooks", LORVANE_INVOKE_GET, nullptr, 0, &books), LORVANE_OK);
  ASSERT_EQ(lorvane_object_invoke_name(books.v.value.object, "Add", LORVANE_INVOKE_METHOD, nullptr, 0, &book),
            LORVANE_OK);
  CVariant sheet;
  lorvane_variant one = long_value(1);
  ASSERT_EQ(
      lorvane_object_invoke_name(book.v.value.object, "Worksheets", LORVANE_INVOKE_GET, &one, 1, &sheet),
      LORVANE_OK);
  CVariant address;
  lorvane_variant_set_utf8(&address, "B2");
  ASSERT_EQ(
      lorvane_object_invoke_name(sheet.v.value.object, "Range", LORVANE_INVOKE_GET, &address.v, 1, &range),
      LORVANE_OK);
  // Without an index the value is the only argument of the put. A Long owns no memory, so neither
  // this variant nor one needs to be cleared.
  lorvane_variant assigned = long_value(5);
  ASSERT_EQ(
      lorvane_object_invoke_name(range.v.value.object, "Value", LORVANE_INVOKE_PUT, &assigned, 1, nullptr),
      LORVANE_OK)
      << last_error().description;
  ASSERT_EQ(lorvane_object_invoke_name(range.v.value.object, "Value", LORVANE_INVOKE_GET, nullptr, 0, &value),
            LORVANE_OK);
  EXPECT_EQ(value.v.vt, LORVANE_VT_DOUBLE);  // the host stores numbers as Double
  EXPECT_EQ(value.v.value.double_value, 5.0);
  CVariant text_address;
  ASSERT_EQ(lorvane_object_invoke_name(range.v.value.object, "Address", LORVANE_INVOKE_GET, nullptr, 0,
                                       &text_address),
            LORVANE_OK);
  // B2 was asked for in relative form; Address called without arguments answers in absolute form.
  EXPECT_EQ(text(text_address.v.value.string), "$B$2");
}

TEST(CapiObjects, GlobalsHostAndCreationFailures) {
  Handle a, b, app;
  // The same global is asked for by its bare name and with the library prefix, and both spellings
  // must lead to one object.
  ASSERT_EQ(lorvane_global_object("emm_utils", &a), LORVANE_OK);
  ASSERT_EQ(lorvane_global_object("lorvane_1_1.emm_utils", &b), LORVANE_OK);
  EXPECT_EQ(a.p, b.p);  // the thread's one instance
  ASSERT_EQ(lorvane_host_application(&app), LORVANE_OK);
  lorvane_string name = nullptr;
  ASSERT_EQ(lorvane_object_type_name(app, &name), LORVANE_OK);
  EXPECT_EQ(text(name), "Application");
  lorvane_string_free(name);

  Handle versioned;
  // The program name may end in a version number.
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report.1", &versioned), LORVANE_OK);
  Handle none;
  EXPECT_EQ(lorvane_create_object("lorvane_1_1.no_such_class", &none), LORVANE_E_EXCEPTION);
  // A failed creation leaves the caller's pointer null, so there is nothing to release.
  EXPECT_EQ(none.p, nullptr);
  EXPECT_EQ(last_error().number, 429);
  // This class exists, as the global lookup above shows, but cannot be created by name.
  EXPECT_EQ(lorvane_create_object("lorvane_1_1.emm_utils", &none), LORVANE_E_EXCEPTION);
  EXPECT_EQ(lorvane_create_object(nullptr, &none), LORVANE_E_POINTER);
}

TEST(CapiObjects, EveryHandedOutReferenceIsCounted) {
  // Compared as a difference, because other references may already be held when the test starts.
  int64_t before = client_holdings();
  lorvane_object* o = nullptr;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &o), LORVANE_OK);
  EXPECT_EQ(client_holdings(), before + 1);
  lorvane_object_add_ref(o);
  EXPECT_EQ(client_holdings(), before + 2);
  // An object returned in a result is a reference of the client too.
  lorvane_member_id id = 0;
  Handle app;
  ASSERT_EQ(lorvane_host_application(&app), LORVANE_OK);
  ASSERT_EQ(lorvane_object_member_id(app, "Workbooks", &id), LORVANE_OK);
  CVariant books;
  ASSERT_EQ(lorvane_object_invoke(app, id, LORVANE_INVOKE_GET, nullptr, 0, nullptr, nullptr, 0, &books),
            LORVANE_OK);
  EXPECT_EQ(books.v.vt, LORVANE_VT_OBJECT);
  // One reference from the creation, one from add_ref, one for app and one for the object inside
  // books make four.
  EXPECT_EQ(client_holdings(), before + 4);
  lorvane_variant_clear(&books);
  lorvane_object_release(o);
  lorvane_object_release(o);
  // Clearing books and releasing o twice takes away three of the four. The one left belongs to
  // app.
  EXPECT_EQ(client_holdings(), before + 1);
}

}  // namespace
}  // namespace lorvane::capi::testing

namespace lorvane::capi::testing {
namespace {

// Type information through the C interface: a report's methods, the host's properties (the host's
// objects check their state before their table and still answer), and bad pointers.
TEST_F(ReportFixture, MemberKindsWithoutCalling) {
  // The expected answer for one member: how it can be invoked, how many parameters it has and how
  // many of those are required. A name the report does not have gives zeros with a successful
  // status.
  struct Case {
    const char* member;
    uint32_t kinds, params, required;
  } const cases[] = {
      {"SetValue", LORVANE_INVOKE_METHOD, 5, 2},
      {"getvalue", LORVANE_INVOKE_METHOD, 4, 1},
      {"NoSuchReportMember", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    lorvane_member_id id = 0;
    ASSERT_EQ(lorvane_object_member_id(report, c.member, &id), LORVANE_OK);
    // Starting at 99 shows that all three outputs are really written, also when the answer is
    // zero.
    uint32_t kinds = 99, params = 99, required = 99;
    ASSERT_EQ(lorvane_object_member_kinds(report, id, &kinds, &params, &required), LORVANE_OK);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(params, c.params);
    EXPECT_EQ(required, c.required);
  }
  uint32_t kinds = 0;
  // The id 0 stands for no member and is answered with no kinds. The two counts may be null, but
  // the kinds output may not, as the next checks show.
  EXPECT_EQ(lorvane_object_member_kinds(report, 0, &kinds, nullptr, nullptr), LORVANE_OK);
  EXPECT_EQ(kinds, 0u);
  EXPECT_EQ(lorvane_object_member_kinds(report, 1, nullptr, nullptr, nullptr), LORVANE_E_POINTER);
  EXPECT_EQ(lorvane_object_member_kinds(nullptr, 1, &kinds, nullptr, nullptr), LORVANE_E_POINTER);
}

TEST(CapiInvoke, HostObjectsDeclareTheirMembers) {
  Handle app;
  ASSERT_EQ(lorvane_host_application(&app), LORVANE_OK);
  CVariant books, book, sheet, range;
  ASSERT_EQ(lorvane_object_invoke_name(app, "Workbooks", LORVANE_INVOKE_GET, nullptr, 0, &books), LORVANE_OK);
  ASSERT_EQ(lorvane_object_invoke_name(books.v.value.object, "Add", LORVANE_INVOKE_METHOD, nullptr, 0, &book),
            LORVANE_OK);
  lorvane_variant one = long_value(1);
  ASSERT_EQ(
      lorvane_object_invoke_name(book.v.value.object, "Worksheets", LORVANE_INVOKE_GET, &one, 1, &sheet),
      LORVANE_OK);
  CVariant address;
  lorvane_variant_set_utf8(&address, "B2");
  ASSERT_EQ(
      lorvane_object_invoke_name(sheet.v.value.object, "Range", LORVANE_INVOKE_GET, &address.v, 1, &range),
      LORVANE_OK);
  // Returns the kinds of a member as a set of flags and stores its parameter count in params. It
  // uses EXPECT because a lambda that returns a value cannot contain ASSERT macros.
  auto kinds_of = [](lorvane_object* o, const char* member, uint32_t* params) {
    lorvane_member_id id = 0;
    EXPECT_EQ(lorvane_object_member_id(o, member, &id), LORVANE_OK);
    uint32_t kinds = 99;
    EXPECT_EQ(lorvane_object_member_kinds(o, id, &kinds, params, nullptr), LORVANE_OK);
    return kinds;
  };
  uint32_t params = 99;
  // A property that can be read and written reports both flags combined in one number.
  EXPECT_EQ(kinds_of(range.v.value.object, "Value", &params),
            uint32_t(LORVANE_INVOKE_GET | LORVANE_INVOKE_PUT));
  EXPECT_EQ(params, 1u);  // RangeValueDataType
  EXPECT_EQ(kinds_of(app, "Workbooks", &params), uint32_t(LORVANE_INVOKE_GET));
  EXPECT_EQ(params, 1u);  // Workbooks(Index)
  EXPECT_EQ(kinds_of(app, "Calculate", &params), uint32_t(LORVANE_INVOKE_METHOD));
  EXPECT_EQ(params, 0u);
  EXPECT_EQ(kinds_of(books.v.value.object, "Add", &params), uint32_t(LORVANE_INVOKE_METHOD));
  EXPECT_EQ(kinds_of(sheet.v.value.object, "NoSuchSheetMember", &params), 0u);
}

}  // namespace
}  // namespace lorvane::capi::testing
