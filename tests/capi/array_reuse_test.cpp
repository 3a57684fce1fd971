// A safe array passed to call after call is converted once and used again while it is unchanged: every
// way the client can change it in between must be seen by the next call, and an array the member left
// alone stays the client's very array.
#include <gtest/gtest.h>

#include <string>

#include "capi/handles.h"
#include "capi_support.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

namespace lorvane::capi::testing {
namespace {

struct Report {
  Handle report;
  lorvane_member_id set_id = 0, get_id = 0;
  Report() {
    EXPECT_EQ(lorvane_create_object("lorvane_1_1.md_report", &report), LORVANE_OK);
    lorvane_variant map = array_value(text_array({"x1", "y1"}));
    EXPECT_EQ(lorvane_object_invoke_name(report, "SetCoordMap", LORVANE_INVOKE_METHOD, &map, 1, nullptr),
              LORVANE_OK);
    lorvane_variant_clear(&map);
    lorvane_object_member_id(report, "SetValue", &set_id);
    lorvane_object_member_id(report, "GetValue", &get_id);
  }
  // SetValue(cv, value) with cv in a Variant variable passed by reference, as an automation client does.
  lorvane_status set(lorvane_variant& cv, int32_t value) {
    lorvane_variant args[2];
    lorvane_variant_init(&args[0]);
    lorvane_variant_set_byref(&args[0], &cv);
    args[1] = long_value(value);
    return lorvane_object_invoke(report, set_id, LORVANE_INVOKE_METHOD, args, 2, nullptr, nullptr, 0,
                                 nullptr);
  }
  // GetValue of a fresh vector: what the report holds at those keys (-1 for nothing).
  int32_t get(const std::string& x, const std::string& y) {
    lorvane_variant cv = array_value(text_array({x, y}));
    lorvane_variant arg;
    lorvane_variant_init(&arg);
    lorvane_variant_set_byref(&arg, &cv);
    CVariant result;
    lorvane_status s =
        lorvane_object_invoke(report, get_id, LORVANE_INVOKE_METHOD, &arg, 1, nullptr, nullptr, 0, &result);
    lorvane_variant_clear(&cv);
    if (s != LORVANE_OK || result.v.vt != LORVANE_VT_LONG) return -1;
    return result.v.value.long_value;
  }
};

void put_text(lorvane_safearray* a, int32_t i, const char* text) {
  CVariant s;
  lorvane_variant_set_utf8(&s, text);
  ASSERT_EQ(lorvane_safearray_put_element(a, &i, &s.v), LORVANE_OK);
}

TEST(CapiArrayReuse, EachChangeBetweenCallsReachesTheNextCall) {
  Report r;
  lorvane_variant cv = array_value(text_array({"a", "b"}));
  lorvane_safearray* const mine = cv.value.array;
  ASSERT_EQ(r.set(cv, 1), LORVANE_OK) << last_error().description;
  ASSERT_EQ(r.set(cv, 1), LORVANE_OK);  // the second call reuses the conversion
  EXPECT_EQ(cv.value.array, mine) << "an array the member left alone stays the client's own";

  // A put.
  put_text(cv.value.array, 1, "c");
  ASSERT_EQ(r.set(cv, 2), LORVANE_OK);
  // A write through direct access to the storage.
  void* data = nullptr;
  ASSERT_EQ(lorvane_safearray_access_data(cv.value.array, &data), LORVANE_OK);
  auto* elements = static_cast<lorvane_variant*>(data);
  lorvane_variant_clear(&elements[1]);
  lorvane_variant_set_utf8(&elements[1], "d");
  ASSERT_EQ(lorvane_safearray_unaccess_data(cv.value.array), LORVANE_OK);
  ASSERT_EQ(r.set(cv, 3), LORVANE_OK);
  // Another array in the same variable, made where the freed one was (or anywhere).
  lorvane_variant_clear(&cv);
  cv = array_value(text_array({"e", "f"}));
  ASSERT_EQ(r.set(cv, 4), LORVANE_OK);
  lorvane_variant_clear(&cv);

  EXPECT_EQ(r.get("a", "b"), 1);
  EXPECT_EQ(r.get("c", "b"), 2);
  EXPECT_EQ(r.get("c", "d"), 3);
  EXPECT_EQ(r.get("e", "f"), 4);
}

TEST(CapiArrayReuse, AMemberThatChangesTheArrayWritesItBackAndKeepsNoAlias) {
  Report r;
  // Three elements for a two-coordinate map: SetValue cuts the vector to two and the caller sees it.
  lorvane_variant cv = array_value(text_array({"a", "b", "extra"}));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(r.set(cv, 7), LORVANE_OK) << last_error().description;
    lorvane_array_bound b{};
    ASSERT_EQ(lorvane_safearray_bound(cv.value.array, 1, &b), LORVANE_OK);
    EXPECT_EQ(b.upper - b.lower + 1, 2) << "round " << round;
  }
  // SetCoordMap keeps its argument: a later change of the client's array must not reach the report.
  lorvane_variant map = array_value(text_array({"y1", "x1"}));
  lorvane_variant arg;
  lorvane_variant_init(&arg);
  lorvane_variant_set_byref(&arg, &map);
  for (int round = 0; round < 2; ++round)
    ASSERT_EQ(lorvane_object_invoke_name(r.report, "SetCoordMap", LORVANE_INVOKE_METHOD, &arg, 1, nullptr),
              LORVANE_OK)
        << last_error().description;
  put_text(map.value.array, 1, "x1");
  CVariant got;
  lorvane_variant out;
  lorvane_variant_init(&out);
  lorvane_variant_set_byref(&out, &got.v);
  ASSERT_EQ(lorvane_object_invoke_name(r.report, "GetCoordMap", LORVANE_INVOKE_METHOD, &out, 1, nullptr),
            LORVANE_OK);
  ASSERT_EQ(got.v.vt & LORVANE_VT_ARRAY, LORVANE_VT_ARRAY);
  lorvane_array_bound b{};
  ASSERT_EQ(lorvane_safearray_bound(got.v.value.array, 1, &b), LORVANE_OK);
  std::string first;
  if (lorvane_safearray_element_type(got.v.value.array) == LORVANE_VT_STRING) {
    lorvane_string t = nullptr;
    ASSERT_EQ(lorvane_safearray_get_element(got.v.value.array, &b.lower, &t), LORVANE_OK);
    first = text(t);
    lorvane_string_free(t);
  } else {
    CVariant e;
    ASSERT_EQ(lorvane_safearray_get_element(got.v.value.array, &b.lower, &e.v), LORVANE_OK);
    first = text(e.v.value.string);
  }
  EXPECT_EQ(first, "y1");
  lorvane_variant_clear(&map);
  lorvane_variant_clear(&cv);
}

// The kept array is lent to the call as the variable itself: a member that assigns the variable must
// reach the caller, and the next calls must see the new array, not the kept one.
TEST(CapiArrayReuse, AMemberAssigningALentVariableIsSeen) {
  Report r;
  lorvane_variant v = array_value(text_array({"a", "b"}));
  ASSERT_EQ(r.set(v, 1), LORVANE_OK);
  ASSERT_EQ(r.set(v, 1), LORVANE_OK);
  lorvane_variant out;
  lorvane_variant_init(&out);
  lorvane_variant_set_byref(&out, &v);
  ASSERT_EQ(lorvane_object_invoke_name(r.report, "GetCoordMap", LORVANE_INVOKE_METHOD, &out, 1, nullptr),
            LORVANE_OK)
      << last_error().description;
  ASSERT_EQ(v.vt & LORVANE_VT_ARRAY, LORVANE_VT_ARRAY);
  ASSERT_EQ(r.set(v, 2), LORVANE_OK) << last_error().description;
  ASSERT_EQ(r.set(v, 3), LORVANE_OK);
  EXPECT_EQ(r.get("x1", "y1"), 3);
  EXPECT_EQ(r.get("a", "b"), 1);
  lorvane_variant_clear(&v);
}

// Touch(a, index, value): sets one element of the caller's array, or with no index leaves it alone.
class Toucher : public Object {
 public:
  String type_name() const override { return u"Toucher"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<Toucher> table = [] {
      DispatchTable<Toucher> t;
      t.method(u"Touch", {{u"a"}, {u"index", true}, {u"value", true}}, [](Toucher&, CallFrame& f) {
        if (!f.given(1)) return;
        f.arg(0).array_mut().ref({f.in(1).long_value()}) = f.in(2);
      });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }
};

std::string element_text(lorvane_safearray* a, int32_t i) {
  CVariant e;
  EXPECT_EQ(lorvane_safearray_get_element(a, &i, &e.v), LORVANE_OK);
  return e.v.vt == LORVANE_VT_STRING ? text(e.v.value.string) : "?";
}

// A member that changes one element of a lent array: that element alone goes back, into the caller's very
// array, and the next call sees it.
TEST(CapiArrayReuse, OnlyTheChangedElementsGoBack) {
  Handle toucher;
  toucher.p = hand_out(new Toucher);
  lorvane_variant v = array_value(text_array({"a", "b", "c"}));
  lorvane_safearray* const mine = v.value.array;
  auto touch = [&](int32_t index, const char* value) {
    lorvane_variant args[3];
    for (auto& a : args) lorvane_variant_init(&a);
    lorvane_variant_set_byref(&args[0], &v);
    uint32_t n = 1;
    if (index) {
      lorvane_variant_set_long(&args[1], index);
      lorvane_variant_set_utf8(&args[2], value);
      n = 3;
    }
    lorvane_status s = lorvane_object_invoke_name(toucher, "Touch", LORVANE_INVOKE_METHOD, args, n, nullptr);
    lorvane_variant_clear(&args[2]);
    return s;
  };
  ASSERT_EQ(touch(0, nullptr), LORVANE_OK) << last_error().description;
  ASSERT_EQ(touch(0, nullptr), LORVANE_OK);
  ASSERT_EQ(touch(2, "B"), LORVANE_OK) << last_error().description;
  EXPECT_EQ(v.value.array, mine);
  EXPECT_EQ(element_text(v.value.array, 1), "a");
  EXPECT_EQ(element_text(v.value.array, 2), "B");
  EXPECT_EQ(element_text(v.value.array, 3), "c");
  ASSERT_EQ(touch(3, "C"), LORVANE_OK);
  EXPECT_EQ(v.value.array, mine);
  EXPECT_EQ(element_text(v.value.array, 2), "B") << "the earlier change is kept";
  EXPECT_EQ(element_text(v.value.array, 3), "C");
  // The client's own change in between still reaches the member's next view of the array.
  put_text(v.value.array, 1, "z");
  ASSERT_EQ(touch(2, "y"), LORVANE_OK);
  EXPECT_EQ(element_text(v.value.array, 1), "z");
  EXPECT_EQ(element_text(v.value.array, 2), "y");
  lorvane_variant_clear(&v);
}

}  // namespace
}  // namespace lorvane::capi::testing
