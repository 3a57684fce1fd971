// The C interface under hostile input: NULL pointers, invalid type codes, bad call kinds and member ids,
// arrays in the wrong shape, locked arrays where the library would replace them. Every such call fails
// with a documented status and the error record, or succeeds sensibly; none crashes or loses a value.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "capi/handles.h"
#include "capi_support.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"

namespace lorvane::capi::testing {
namespace {

struct BadCall {
  const char* name;
  std::function<lorvane_status()> call;
  lorvane_status status;
};

// Runs each call, expecting its status and, for a failure of the interface itself, the record that
// carries the status as the number and "lorvane" as the source.
void expect_all(const std::vector<BadCall>& calls) {
  for (const BadCall& c : calls) {
    SCOPED_TRACE(c.name);
    lorvane_status s = c.call();
    EXPECT_EQ(s, c.status);
    if (c.status < 0) {
      ErrorRecord e = last_error();
      if (c.status == LORVANE_E_EXCEPTION || c.status == LORVANE_E_TYPEMISMATCH) {
        // An automation error: the record has its number (13 for a conversion) and its source.
        EXPECT_NE(e.number, 0);
      } else {
        EXPECT_EQ(e.number, c.status);
        EXPECT_EQ(e.source, "lorvane");
      }
      EXPECT_FALSE(e.description.empty());
    }
  }
}

lorvane_variant of_type(lorvane_vartype vt) {
  lorvane_variant v;
  lorvane_variant_init(&v);
  v.vt = vt;
  return v;
}

TEST(CapiRobustness, NullPointersAreRefused) {
  Handle report;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &report), LORVANE_OK);
  lorvane_member_id id = 0;
  ASSERT_EQ(lorvane_object_member_id(report, "GetValue", &id), LORVANE_OK);
  lorvane_variant arg = long_value(1);
  const char* names[] = {"cv"};
  const char* null_name[] = {nullptr};
  lorvane_array_bound bound{0, 1};
  lorvane_safearray* array = nullptr;
  ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_LONG, 1, &bound, &array), LORVANE_OK);
  int32_t sub = 0, value = 0;
  lorvane_array_bound got;
  void* data = nullptr;
  lorvane_variant v;
  lorvane_variant_init(&v);
  uint32_t kinds = 0;
  lorvane_string str = nullptr;
  lorvane_object* out = nullptr;
  uint64_t cookie = 0;
  lorvane_guid guid{};
  void* factory = nullptr;
  auto callback = [](void*, const char*, lorvane_variant*, uint32_t) {};
  const std::vector<BadCall> calls = {
      {"invoke on NULL",
       [&] { return lorvane_object_invoke(nullptr, id, 1, nullptr, 0, nullptr, nullptr, 0, nullptr); },
       LORVANE_E_POINTER},
      {"invoke_name on NULL",
       [&] { return lorvane_object_invoke_name(nullptr, "GetValue", 1, nullptr, 0, nullptr); },
       LORVANE_E_POINTER},
      {"invoke_name without a name",
       [&] { return lorvane_object_invoke_name(report, nullptr, 1, nullptr, 0, nullptr); },
       LORVANE_E_POINTER},
      {"named arguments without names",
       [&] { return lorvane_object_invoke(report, id, 1, nullptr, 0, nullptr, &arg, 1, nullptr); },
       LORVANE_E_POINTER},
      {"named names without values",
       [&] { return lorvane_object_invoke(report, id, 1, nullptr, 0, names, nullptr, 1, nullptr); },
       LORVANE_E_POINTER},
      {"a NULL name among the named",
       [&] { return lorvane_object_invoke(report, id, 1, nullptr, 0, null_name, &arg, 1, nullptr); },
       LORVANE_E_POINTER},
      {"member_id on NULL", [&] { return lorvane_object_member_id(nullptr, "x", &id); }, LORVANE_E_POINTER},
      {"member_id without a name", [&] { return lorvane_object_member_id(report, nullptr, &id); },
       LORVANE_E_POINTER},
      {"member_id without out", [&] { return lorvane_object_member_id(report, "x", nullptr); },
       LORVANE_E_POINTER},
      {"member_id_utf16 with a length and no text",
       [&] { return lorvane_object_member_id_utf16(report, nullptr, 3, &id); }, LORVANE_E_POINTER},
      {"member_kinds without out",
       [&] { return lorvane_object_member_kinds(report, id, nullptr, nullptr, nullptr); }, LORVANE_E_POINTER},
      {"member_kinds on NULL",
       [&] { return lorvane_object_member_kinds(nullptr, id, &kinds, nullptr, nullptr); }, LORVANE_E_POINTER},
      {"type_name on NULL", [&] { return lorvane_object_type_name(nullptr, &str); }, LORVANE_E_POINTER},
      {"type_name without out", [&] { return lorvane_object_type_name(report, nullptr); }, LORVANE_E_POINTER},
      {"create without out", [&] { return lorvane_create_object("lorvane_1_1.md_report", nullptr); },
       LORVANE_E_POINTER},
      {"global without a name", [&] { return lorvane_global_object(nullptr, &out); }, LORVANE_E_POINTER},
      {"global without out", [&] { return lorvane_global_object("emm_utils", nullptr); }, LORVANE_E_POINTER},
      {"host without out", [&] { return lorvane_host_application(nullptr); }, LORVANE_E_POINTER},
      {"array create without out",
       [&] { return lorvane_safearray_create(LORVANE_VT_LONG, 1, &bound, nullptr); }, LORVANE_E_POINTER},
      {"array create without bounds",
       [&] {
         lorvane_safearray* none = nullptr;
         return lorvane_safearray_create(LORVANE_VT_LONG, 1, nullptr, &none);
       },
       LORVANE_E_POINTER},
      {"array copy of NULL",
       [&] {
         lorvane_safearray* c = nullptr;
         return lorvane_safearray_copy(nullptr, &c);
       },
       LORVANE_E_POINTER},
      {"array copy without out", [&] { return lorvane_safearray_copy(array, nullptr); }, LORVANE_E_POINTER},
      {"bound of NULL", [&] { return lorvane_safearray_bound(nullptr, 1, &got); }, LORVANE_E_POINTER},
      {"bound without out", [&] { return lorvane_safearray_bound(array, 1, nullptr); }, LORVANE_E_POINTER},
      {"get without subscripts", [&] { return lorvane_safearray_get_element(array, nullptr, &value); },
       LORVANE_E_POINTER},
      {"get without out", [&] { return lorvane_safearray_get_element(array, &sub, nullptr); },
       LORVANE_E_POINTER},
      {"get from NULL", [&] { return lorvane_safearray_get_element(nullptr, &sub, &value); },
       LORVANE_E_POINTER},
      {"put without subscripts", [&] { return lorvane_safearray_put_element(array, nullptr, &value); },
       LORVANE_E_POINTER},
      {"put without a value", [&] { return lorvane_safearray_put_element(array, &sub, nullptr); },
       LORVANE_E_POINTER},
      {"lock NULL", [&] { return lorvane_safearray_lock(nullptr); }, LORVANE_E_POINTER},
      {"unlock NULL", [&] { return lorvane_safearray_unlock(nullptr); }, LORVANE_E_POINTER},
      {"access NULL", [&] { return lorvane_safearray_access_data(nullptr, &data); }, LORVANE_E_POINTER},
      {"access without out", [&] { return lorvane_safearray_access_data(array, nullptr); },
       LORVANE_E_POINTER},
      {"unaccess NULL", [&] { return lorvane_safearray_unaccess_data(nullptr); }, LORVANE_E_POINTER},
      {"unlock without a lock", [&] { return lorvane_safearray_unlock(array); }, LORVANE_E_UNEXPECTED},
      {"clear NULL", [&] { return lorvane_variant_clear(nullptr); }, LORVANE_E_POINTER},
      {"copy to NULL", [&] { return lorvane_variant_copy(nullptr, &v); }, LORVANE_E_POINTER},
      {"copy from NULL", [&] { return lorvane_variant_copy(&v, nullptr); }, LORVANE_E_POINTER},
      {"change type to NULL", [&] { return lorvane_variant_change_type(nullptr, &v, LORVANE_VT_LONG); },
       LORVANE_E_POINTER},
      {"change type from NULL", [&] { return lorvane_variant_change_type(&v, nullptr, LORVANE_VT_LONG); },
       LORVANE_E_POINTER},
      {"set text NULL", [&] { return lorvane_variant_set_utf8(&v, nullptr); }, LORVANE_E_POINTER},
      {"last error to NULL", [&] { return lorvane_last_error(nullptr); }, LORVANE_E_POINTER},
      {"connect NULL", [&] { return lorvane_object_connect(nullptr, callback, nullptr, &cookie); },
       LORVANE_E_POINTER},
      {"connect without cookie", [&] { return lorvane_object_connect(report, callback, nullptr, nullptr); },
       LORVANE_E_POINTER},
      {"disconnect NULL", [&] { return lorvane_object_disconnect(nullptr, 1); }, LORVANE_E_POINTER},
      {"disconnect from an object without events", [&] { return lorvane_object_disconnect(report, 1); },
       LORVANE_E_NOINTERFACE},
      {"guid_parse NULL text", [&] { return lorvane_guid_parse(nullptr, &guid); }, LORVANE_E_INVALIDARG},
      {"guid_parse without out",
       [&] { return lorvane_guid_parse("{00000000-0000-0000-0000-000000000000}", nullptr); },
       LORVANE_E_POINTER},
      {"class object for NULL", [&] { return DllGetClassObject(nullptr, nullptr, &factory); },
       LORVANE_E_POINTER},
      {"class object without out", [&] { return DllGetClassObject(&guid, nullptr, nullptr); },
       LORVANE_E_POINTER},
      {"instance of NULL factory", [&] { return lorvane_factory_create_instance(nullptr, &out); },
       LORVANE_E_POINTER},
      {"lock NULL factory", [&] { return lorvane_factory_lock_server(nullptr, 1); }, LORVANE_E_POINTER},
  };
  expect_all(calls);
  EXPECT_EQ(out, nullptr);
  // The functions without a status accept NULL.
  lorvane_variant_init(nullptr);
  lorvane_variant_set_long(nullptr, 1);
  lorvane_variant_set_double(nullptr, 1);
  lorvane_variant_set_bool(nullptr, 1);
  lorvane_variant_set_missing(nullptr);
  lorvane_variant_set_byref(nullptr, &v);
  lorvane_error_clear(nullptr);
  lorvane_string_free(nullptr);
  EXPECT_EQ(lorvane_object_add_ref(nullptr), 0u);
  EXPECT_EQ(lorvane_object_release(nullptr), 0u);
  EXPECT_EQ(lorvane_factory_add_ref(nullptr), 0u);
  EXPECT_EQ(lorvane_factory_release(nullptr), 0u);
  EXPECT_EQ(lorvane_safearray_dims(nullptr), 0u);
  EXPECT_EQ(lorvane_safearray_element_size(nullptr), 0u);
  EXPECT_EQ(lorvane_safearray_destroy(nullptr), LORVANE_OK);
  EXPECT_EQ(lorvane_string_from_utf8(nullptr), nullptr);
  EXPECT_EQ(lorvane_safearray_destroy(array), LORVANE_OK);
}

TEST(CapiRobustness, InvalidCodesKindsAndIdsAreRefused) {
  Handle report;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &report), LORVANE_OK);
  lorvane_member_id id = 0;
  ASSERT_EQ(lorvane_object_member_id(report, "XKeysCount", &id), LORVANE_OK);
  auto call_with = [&](lorvane_variant arg) {
    lorvane_status s =
        lorvane_object_invoke(report, id, LORVANE_INVOKE_METHOD, &arg, 1, nullptr, nullptr, 0, nullptr);
    lorvane_variant_clear(&arg);
    return s;
  };
  auto call_kind = [&](int kind) {
    return lorvane_object_invoke(report, id, kind, nullptr, 0, nullptr, nullptr, 0, nullptr);
  };
  auto call_id = [&](lorvane_member_id member) {
    return lorvane_object_invoke(report, member, LORVANE_INVOKE_METHOD, nullptr, 0, nullptr, nullptr, 0,
                                 nullptr);
  };
  lorvane_variant decimal = of_type(LORVANE_VT_DECIMAL);
  decimal.decimal_scale = 29;
  lorvane_decimal ref_decimal{};
  ref_decimal.scale = 200;
  lorvane_variant decimal_ref = of_type(LORVANE_VT_BYREF | LORVANE_VT_DECIMAL);
  decimal_ref.value.pdecimal = &ref_decimal;
  lorvane_variant inner = long_value(1);
  lorvane_variant variant_ref = of_type(LORVANE_VT_BYREF | LORVANE_VT_VARIANT);
  variant_ref.value.pvariant = &inner;
  lorvane_array_bound bound{1, 2};
  lorvane_safearray* longs = nullptr;
  ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_LONG, 1, &bound, &longs), LORVANE_OK);
  lorvane_safearray* created = nullptr;
  const std::vector<BadCall> calls = {
      {"type code 0x0FFF", [&] { return call_with(of_type(0x0FFF)); }, LORVANE_E_BADVARTYPE},
      {"type code 13", [&] { return call_with(of_type(13)); }, LORVANE_E_BADVARTYPE},
      {"type code 15", [&] { return call_with(of_type(15)); }, LORVANE_E_BADVARTYPE},
      {"type code 16", [&] { return call_with(of_type(16)); }, LORVANE_E_BADVARTYPE},
      {"type code 0x8000", [&] { return call_with(of_type(0x8000)); }, LORVANE_E_BADVARTYPE},
      {"a Long with the reserved bit", [&] { return call_with(of_type(0x8000 | LORVANE_VT_LONG)); },
       LORVANE_E_BADVARTYPE},
      {"Variant by value", [&] { return call_with(of_type(LORVANE_VT_VARIANT)); }, LORVANE_E_BADVARTYPE},
      {"an array of Empty", [&] { return call_with(of_type(LORVANE_VT_ARRAY)); }, LORVANE_E_BADVARTYPE},
      {"an array of Null", [&] { return call_with(of_type(LORVANE_VT_ARRAY | LORVANE_VT_NULL)); },
       LORVANE_E_BADVARTYPE},
      {"an array of type 13", [&] { return call_with(of_type(LORVANE_VT_ARRAY | 13)); },
       LORVANE_E_BADVARTYPE},
      {"an array typed otherwise than its elements",
       [&] {
         lorvane_variant a = of_type(LORVANE_VT_ARRAY | LORVANE_VT_STRING);
         a.value.array = longs;
         return lorvane_object_invoke(report, id, 1, &a, 1, nullptr, nullptr, 0, nullptr);
       },
       LORVANE_E_BADVARTYPE},
      {"a by-reference Empty", [&] { return call_with(of_type(LORVANE_VT_BYREF | LORVANE_VT_EMPTY)); },
       LORVANE_E_POINTER},
      {"a by-reference Long without its variable",
       [&] { return call_with(of_type(LORVANE_VT_BYREF | LORVANE_VT_LONG)); }, LORVANE_E_POINTER},
      {"a reference to an array of Empty",
       [&] {
         lorvane_safearray* none = nullptr;
         lorvane_variant a = of_type(LORVANE_VT_BYREF | LORVANE_VT_ARRAY);
         a.value.parray = &none;
         return lorvane_object_invoke(report, id, 1, &a, 1, nullptr, nullptr, 0, nullptr);
       },
       LORVANE_E_BADVARTYPE},
      {"a reference to an array of Null",
       [&] {
         lorvane_safearray* none = nullptr;
         lorvane_variant a = of_type(LORVANE_VT_BYREF | LORVANE_VT_ARRAY | LORVANE_VT_NULL);
         a.value.parray = &none;
         return lorvane_object_invoke(report, id, 1, &a, 1, nullptr, nullptr, 0, nullptr);
       },
       LORVANE_E_BADVARTYPE},
      {"a reference to a reference",
       [&] {
         lorvane_variant a = of_type(LORVANE_VT_BYREF | LORVANE_VT_VARIANT);
         a.value.pvariant = &variant_ref;
         return lorvane_object_invoke(report, id, 1, &a, 1, nullptr, nullptr, 0, nullptr);
       },
       LORVANE_E_BADVARTYPE},
      {"Decimal scale 29", [&] { return call_with(decimal); }, LORVANE_E_BADVARTYPE},
      {"Decimal scale 200 by reference",
       [&] { return lorvane_object_invoke(report, id, 1, &decimal_ref, 1, nullptr, nullptr, 0, nullptr); },
       LORVANE_E_BADVARTYPE},
      {"call kind 0", [&] { return call_kind(0); }, LORVANE_E_INVALIDARG},
      {"call kind 3", [&] { return call_kind(3); }, LORVANE_E_INVALIDARG},
      {"call kind 16", [&] { return call_kind(16); }, LORVANE_E_INVALIDARG},
      {"call kind -1", [&] { return call_kind(-1); }, LORVANE_E_INVALIDARG},
      {"member id 0", [&] { return call_id(0); }, LORVANE_E_EXCEPTION},
      {"member id -1", [&] { return call_id(-1); }, LORVANE_E_EXCEPTION},
      {"member id INT32_MIN", [&] { return call_id(INT32_MIN); }, LORVANE_E_EXCEPTION},
      {"member id INT32_MAX", [&] { return call_id(INT32_MAX); }, LORVANE_E_EXCEPTION},
      {"array of type 13", [&] { return lorvane_safearray_create(13, 1, &bound, &created); },
       LORVANE_E_BADVARTYPE},
      {"array of type 15", [&] { return lorvane_safearray_create(15, 1, &bound, &created); },
       LORVANE_E_BADVARTYPE},
      {"array of Null", [&] { return lorvane_safearray_create(LORVANE_VT_NULL, 1, &bound, &created); },
       LORVANE_E_BADVARTYPE},
      {"array of arrays",
       [&] { return lorvane_safearray_create(LORVANE_VT_ARRAY | 12, 1, &bound, &created); },
       LORVANE_E_BADVARTYPE},
      {"array of references",
       [&] { return lorvane_safearray_create(LORVANE_VT_BYREF | 3, 1, &bound, &created); },
       LORVANE_E_BADVARTYPE},
      {"61 dimensions", [&] { return lorvane_safearray_create(LORVANE_VT_LONG, 61, &bound, &created); },
       LORVANE_E_INVALIDARG},
      {"UINT32_MAX dimensions",
       [&] { return lorvane_safearray_create(LORVANE_VT_LONG, UINT32_MAX, &bound, &created); },
       LORVANE_E_INVALIDARG},
      {"two dimensions of 2^32 elements",
       [&] {
         lorvane_array_bound whole[] = {{INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX}};
         return lorvane_safearray_create(LORVANE_VT_BYTE, 2, whole, &created);
       },
       LORVANE_E_OUTOFMEMORY},
      {"bound of dimension UINT32_MAX",
       [&] {
         lorvane_array_bound b;
         return lorvane_safearray_bound(longs, UINT32_MAX, &b);
       },
       LORVANE_E_BADINDEX},
      {"subscript INT32_MIN",
       [&] {
         int32_t s = INT32_MIN, x = 0;
         return lorvane_safearray_get_element(longs, &s, &x);
       },
       LORVANE_E_BADINDEX},
      {"change type to 13", [&] { return lorvane_variant_change_type(&inner, &inner, 13); },
       LORVANE_E_BADVARTYPE},
      {"change type to 0x0FFF", [&] { return lorvane_variant_change_type(&inner, &inner, 0x0FFF); },
       LORVANE_E_BADVARTYPE},
      {"change type to Variant",
       [&] { return lorvane_variant_change_type(&inner, &inner, LORVANE_VT_VARIANT); }, LORVANE_E_BADVARTYPE},
      {"change type to a reference",
       [&] { return lorvane_variant_change_type(&inner, &inner, LORVANE_VT_BYREF | LORVANE_VT_LONG); },
       LORVANE_E_BADVARTYPE},
      {"change type of code 15",
       [&] {
         lorvane_variant bad = of_type(15);
         return lorvane_variant_change_type(&inner, &bad, LORVANE_VT_LONG);
       },
       LORVANE_E_BADVARTYPE},
      {"change type of a Decimal of scale 29",
       [&] { return lorvane_variant_change_type(&inner, &decimal, LORVANE_VT_STRING); },
       LORVANE_E_BADVARTYPE},
      {"change type of an array",
       [&] {
         lorvane_variant a = of_type(LORVANE_VT_ARRAY | LORVANE_VT_LONG);
         a.value.array = longs;
         return lorvane_variant_change_type(&inner, &a, LORVANE_VT_LONG);
       },
       LORVANE_E_TYPEMISMATCH},
      {"change type of Empty to Object",
       [&] {
         lorvane_variant empty = of_type(LORVANE_VT_EMPTY);
         return lorvane_variant_change_type(&inner, &empty, LORVANE_VT_OBJECT);
       },
       LORVANE_E_TYPEMISMATCH},
      {"a by-reference Variant is read through",
       [&] { return lorvane_variant_change_type(&inner, &variant_ref, LORVANE_VT_STRING); }, LORVANE_OK},
  };
  expect_all(calls);
  EXPECT_EQ(created, nullptr);
  lorvane_variant_clear(&inner);
  lorvane_safearray_destroy(longs);
}

TEST(CapiRobustness, StringsFromBadTextAndIntoSmallBuffers) {
  // Invalid UTF-8 (a lone continuation byte, a cut sequence, an overlong form) becomes U+FFFD.
  lorvane_string s = lorvane_string_from_utf8(
      "a\x80"
      "b\xE2\x82"
      "c\xC0\xAF");
  ASSERT_NE(s, nullptr);
  for (uint32_t i = 0; i < lorvane_string_length(s); ++i)
    EXPECT_TRUE(s[i] == u'a' || s[i] == u'b' || s[i] == u'c' || s[i] == 0xFFFD) << i;
  EXPECT_EQ(s[0], u'a');
  EXPECT_EQ(s[1], 0xFFFD);
  // Size 0 or no buffer: only the length is told.
  char untouched[4] = {'x', 'x', 'x', 0};
  size_t full = lorvane_string_to_utf8(s, untouched, 0);
  EXPECT_GT(full, 0u);
  EXPECT_STREQ(untouched, "xxx");
  EXPECT_EQ(lorvane_string_to_utf8(s, nullptr, 100), full);
  // A buffer of one byte holds only the terminator.
  char one = 'x';
  EXPECT_EQ(lorvane_string_to_utf8(s, &one, 1), full);
  EXPECT_EQ(one, 0);
  lorvane_string_free(s);
  // A lone surrogate converts (as U+FFFD) rather than failing.
  const lorvane_char lone[] = {0xD800, u'x'};
  lorvane_string l = lorvane_string_alloc(lone, 2);
  char buffer[16];
  EXPECT_GT(lorvane_string_to_utf8(l, buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[std::strlen(buffer) - 1], 'x');
  lorvane_string_free(l);
  // Junk class ids.
  lorvane_guid g;
  for (const char* junk :
       {"", "{}", "{00000000-0000-0000-0000-00000000000}", "00000000-0000-0000-0000-0000000000000",
        "{00000000-0000-0000-0000-000000000000", "g0000000-0000-0000-0000-000000000000",
        "00000000+0000-0000-0000-000000000000", "{00000000-0000-0000-0000-000000000000}x"}) {
    SCOPED_TRACE(junk);
    EXPECT_EQ(lorvane_guid_parse(junk, &g), LORVANE_E_INVALIDARG);
  }
}

}  // namespace
}  // namespace lorvane::capi::testing

namespace lorvane::capi::testing {
namespace {

// Reads its by-reference argument ("Read") or assigns it the value of the second one ("Assign").
class Probe final : public Object {
 public:
  String type_name() const override { return u"Probe"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<Probe> table = [] {
      DispatchTable<Probe> t;
      t.method(u"Read", {{u"x"}}, [](Probe&, CallFrame& f) { f.result() = Variant(f.arg(0).is_array()); });
      t.method(u"Assign", {{u"x"}, {u"value"}}, [](Probe&, CallFrame& f) { f.param(0).assign(f.arg(1)); });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }
};

struct LockedArray : ::testing::Test {
  lorvane_object* probe = hand_out(new Probe);
  lorvane_safearray* array = nullptr;
  int32_t* data = nullptr;
  void SetUp() override {
    lorvane_array_bound b{1, 3};
    ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_LONG, 1, &b, &array), LORVANE_OK);
    for (int32_t i = 1; i <= 3; ++i) ASSERT_EQ(lorvane_safearray_put_element(array, &i, &i), LORVANE_OK);
    void* p = nullptr;
    ASSERT_EQ(lorvane_safearray_access_data(array, &p), LORVANE_OK);
    data = static_cast<int32_t*>(p);
  }
  void TearDown() override {
    // The storage the client was given is still the array's (ASan reports a read of freed storage).
    EXPECT_EQ(data[0] + data[1] + data[2], 6);
    EXPECT_EQ(lorvane_safearray_unaccess_data(array), LORVANE_OK);
    EXPECT_EQ(lorvane_safearray_destroy(array), LORVANE_OK);
    lorvane_object_release(probe);
  }
  lorvane_status call(const char* member, lorvane_variant* args, uint32_t n,
                      lorvane_variant* result = nullptr) {
    return lorvane_object_invoke_name(probe, member, LORVANE_INVOKE_METHOD, args, n, result);
  }
};

// Each setter of a variant that holds a locked array leaves it holding the array (before, the setters
// overwrote it and the locked array was lost).
TEST_F(LockedArray, SettersLeaveAVariantThatHoldsIt) {
  CVariant other;
  const std::vector<std::pair<const char*, std::function<void(lorvane_variant*)>>> setters = {
      {"long", [](lorvane_variant* v) { lorvane_variant_set_long(v, 1); }},
      {"double", [](lorvane_variant* v) { lorvane_variant_set_double(v, 1); }},
      {"bool", [](lorvane_variant* v) { lorvane_variant_set_bool(v, 1); }},
      {"missing", [](lorvane_variant* v) { lorvane_variant_set_missing(v); }},
      {"byref", [&](lorvane_variant* v) { lorvane_variant_set_byref(v, &other.v); }},
      {"utf8",
       [](lorvane_variant* v) { EXPECT_EQ(lorvane_variant_set_utf8(v, "x"), LORVANE_E_ARRAYISLOCKED); }},
  };
  lorvane_variant v = array_value(array);
  for (const auto& [name, set] : setters) {
    SCOPED_TRACE(name);
    set(&v);
    EXPECT_EQ(v.vt, LORVANE_VT_ARRAY | LORVANE_VT_LONG);
    EXPECT_EQ(v.value.array, array);
  }
}

// A result variant that holds it is refused before the member runs (before, it was overwritten).
TEST_F(LockedArray, AResultThatHoldsItIsRefused) {
  lorvane_variant result = array_value(array);
  lorvane_variant arg = long_value(1);
  EXPECT_EQ(call("Read", &arg, 1, &result), LORVANE_E_ARRAYISLOCKED);
  EXPECT_EQ(last_error().number, LORVANE_E_ARRAYISLOCKED);
  EXPECT_EQ(result.value.array, array);
}

// A by-reference variable that holds it, typed or untyped, is read and keeps the very array; assigning
// it fails with error 10 and loses nothing (before, the call freed the locked array and stored a copy).
TEST_F(LockedArray, AByReferenceVariableThatHoldsItIsReadButNotReassigned) {
  lorvane_variant untyped_variable = array_value(array);
  lorvane_variant untyped;
  lorvane_variant_init(&untyped);
  lorvane_variant_set_byref(&untyped, &untyped_variable);
  lorvane_safearray* typed_variable = array;
  lorvane_variant typed;
  lorvane_variant_init(&typed);
  typed.vt = LORVANE_VT_BYREF | LORVANE_VT_ARRAY | LORVANE_VT_LONG;
  typed.value.parray = &typed_variable;
  for (lorvane_variant* slot : {&untyped, &typed}) {
    SCOPED_TRACE(slot == &typed ? "typed" : "untyped");
    CVariant read;
    ASSERT_EQ(call("Read", slot, 1, &read.v), LORVANE_OK) << last_error().description;
    EXPECT_EQ(read.v.value.boolean, -1);
    // Another Long array, and (for the untyped variable only, a typed one refuses it with 13) a Long.
    lorvane_array_bound b{0, 1};
    lorvane_safearray* other = nullptr;
    ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_LONG, 1, &b, &other), LORVANE_OK);
    lorvane_variant args[2] = {*slot, array_value(other)};
    EXPECT_EQ(call("Assign", args, 2), LORVANE_E_EXCEPTION);
    EXPECT_EQ(last_error().number, 10);
    lorvane_variant_clear(&args[1]);
    if (slot == &untyped) {
      lorvane_variant_set_long(&args[1], 5);
      EXPECT_EQ(call("Assign", args, 2), LORVANE_E_EXCEPTION);
      EXPECT_EQ(last_error().number, 10);
    }
  }
  EXPECT_EQ(untyped_variable.vt, LORVANE_VT_ARRAY | LORVANE_VT_LONG);
  EXPECT_EQ(untyped_variable.value.array, array);
  EXPECT_EQ(typed_variable, array);
}

// An array element that refers back to the variable holding the array: the value has no end, and is
// refused instead of read without end (before, the stack overflowed).
TEST(CapiRobustness, AReferenceBackIntoItsOwnArrayIsRefused) {
  Handle report;
  ASSERT_EQ(lorvane_create_object("lorvane_1_1.md_report", &report), LORVANE_OK);
  CVariant holder;
  lorvane_array_bound b{0, 0};
  lorvane_safearray* a = nullptr;
  ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_VARIANT, 1, &b, &a), LORVANE_OK);
  holder.v = array_value(a);
  lorvane_variant back;
  lorvane_variant_init(&back);
  lorvane_variant_set_byref(&back, &holder.v);
  int32_t zero = 0;
  ASSERT_EQ(lorvane_safearray_put_element(a, &zero, &back), LORVANE_OK);
  EXPECT_EQ(lorvane_object_invoke_name(report, "SetCoordMap", LORVANE_INVOKE_METHOD, &holder.v, 1, nullptr),
            LORVANE_E_BADVARTYPE);
  CVariant converted;
  EXPECT_EQ(lorvane_variant_change_type(&converted.v, &holder.v, LORVANE_VT_STRING), LORVANE_E_BADVARTYPE);
  // Deep nesting without a cycle is still read.
  CVariant nested;
  lorvane_variant_set_long(&nested, 1);
  for (int depth = 0; depth < 50; ++depth) {
    lorvane_safearray* level = nullptr;
    ASSERT_EQ(lorvane_safearray_create(LORVANE_VT_VARIANT, 1, &b, &level), LORVANE_OK);
    ASSERT_EQ(lorvane_safearray_put_element(level, &zero, &nested.v), LORVANE_OK);
    lorvane_variant_clear(&nested);
    nested.v = array_value(level);
  }
  EXPECT_NE(lorvane_object_invoke_name(report, "SetCoordMap", LORVANE_INVOKE_METHOD, &nested.v, 1, nullptr),
            LORVANE_E_BADVARTYPE);
}

}  // namespace
}  // namespace lorvane::capi::testing
