// Output parameters called late-bound as an automation client calls them: a Variant variable takes what
// the member gives and ends Empty where nothing is given; a variable declared with a type keeps it, an
// array of its type erased where nothing is given, and a variable of another type is refused.
#include <gtest/gtest.h>

#include "lorvane/dispatch.h"
#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

constexpr uint16_t kStringArray = kVarTypeArrayFlag | uint16_t(VarType::String);
constexpr uint16_t kVariantArray = kVarTypeArrayFlag | uint16_t(VarType::Variant);

struct Late {
  Ref<md_report> r = make_object<md_report>();
  Variant obj{static_cast<Object*>(r.get())};
  Late() {
    Variant p = pattern({any(), Variant(u"tot")});
    call(obj, u"SetFormat", {p, Variant(u"b")});
    set(*r, cv({u"a", u"q"}), Variant(1));
  }
};

bool erased_array_of(const Variant& v, VarType element) {
  return v.is_array() && v.array().element_type() == element && !v.array().allocated();
}

TEST(OutParams, GetFormatsAfterClearFormatsLeavesVariantVariablesEmpty) {
  Late t;
  Variant p, f;
  call(t.obj, u"GetFormats", {p, f});
  ASSERT_TRUE(p.is_array() && f.is_array());
  call(t.obj, u"ClearFormats");
  call(t.obj, u"GetFormats", {p, f});
  EXPECT_TRUE(p.is_empty()) << p.var_type_code();
  EXPECT_TRUE(f.is_empty()) << f.var_type_code();
  // The same call by member id.
  call(t.obj, u"SetFormat", {pattern({any(), any()}), Variant(u"i")});
  invoke_id(*t.r, member_id(u"GetFormats"), InvokeKind::Method, {p, f});
  ASSERT_TRUE(p.is_array());
  call(t.obj, u"ClearFormats");
  invoke_id(*t.r, member_id(u"GetFormats"), InvokeKind::Method, {p, f});
  EXPECT_TRUE(p.is_empty() && f.is_empty());
}

TEST(OutParams, GetFormatsIntoTypedArraysKeepsThemTyped) {
  Late t;
  Variant p, f;
  call(t.obj, u"GetFormats", {byref_as_array(p, VarType::Variant), byref_as_array(f, VarType::String)});
  ASSERT_TRUE(f.is_array());
  EXPECT_EQ(f.array()(1).string(), u"b");
  EXPECT_EQ(p.array().element_type(), VarType::Variant);
  call(t.obj, u"ClearFormats");
  call(t.obj, u"GetFormats", {byref_as_array(p, VarType::Variant), byref_as_array(f, VarType::String)});
  EXPECT_TRUE(erased_array_of(p, VarType::Variant));
  EXPECT_TRUE(erased_array_of(f, VarType::String));
}

TEST(OutParams, OnlyAVariableDeclaredWithAnotherTypeIsRefused) {
  // Select_ value references (an array of strings) into each kind of variable.
  struct Case {
    Variant initial;
    uint16_t declared;     // kDeclaredVariant: a Variant variable
    int32_t refused_with;  // 0: accepted; else the type code in the message
  };
  const Case cases[] = {
      {Variant(u"text"), kDeclaredVariant, 0},  // a Variant that happens to hold a text
      {Variant(int32_t(4)), kDeclaredVariant, 0},
      {Variant(Array::of({Variant(1)})), kDeclaredVariant, 0},  // holding an array of Variants
      {Variant(), kStringArray, 0},
      {Variant(u"text"), uint16_t(VarType::String), 8},
      {Variant(), uint16_t(VarType::Long), 3},
      {Variant(), kVariantArray, 8204},
      {Variant::nothing(), uint16_t(VarType::Object), 9},
  };
  for (const Case& k : cases) {
    Late t;
    Variant out = k.initial;
    Arg arg = k.declared == kDeclaredVariant ? Arg(out) : Arg(TypedRef{&out, k.declared});
    if (k.refused_with == 0) {
      call(t.obj, u"Select_", {pattern({any(), any()}), Variant(int32_t(mdr_skValueRefs)), arg});
      ASSERT_TRUE(out.is_array()) << k.declared;
      EXPECT_EQ(out.var_type_code(), kStringArray);
      EXPECT_EQ(out.array().size(), 1u);
    } else {
      EXPECT_AUTOMATION_ERROR_TEXT(
          call(t.obj, u"Select_", {pattern({any(), any()}), Variant(int32_t(mdr_skValueRefs)), arg}),
          kBase + 13,
          u"md_report.Select_: md_report.xInitOutParam: (13) Incorrect initial type of given output "
          u"parameter: " +
              utf16(std::to_string(k.refused_with)) + u".");
      EXPECT_EQ(out.var_type_code(), k.declared) << "the variable keeps its type";
    }
  }
}

TEST(OutParams, ConvertRefToCVAndSelectWithNothingFound) {
  Late t;
  // A Variant variable holding a number takes the CV; a Double variable is refused.
  Variant refs;
  call(t.obj, u"Select_", {pattern({any(), any()}), Variant(int32_t(mdr_skValueRefs)), refs});
  Variant ref = refs.array()(1);
  Variant number(2.5);
  call(t.obj, u"ConvertRefToCV", {ref, number});
  EXPECT_EQ(number.var_type_code(), kStringArray);
  Variant d(2.5);
  EXPECT_AUTOMATION_ERROR(call(t.obj, u"ConvertRefToCV", {ref, byref_as(d, VarType::Double)}), kBase + 13);
  EXPECT_TRUE(same(d, Variant(2.5)));
  // Nothing matches: a filled Variant variable ends Empty, a typed array is erased.
  Variant none_p = pattern({Variant(u"zzz"), any()});
  Variant v = refs, s = refs;
  call(t.obj, u"Select_", {none_p, Variant(int32_t(mdr_skValueRefs)), v});
  call(t.obj, u"Select_", {none_p, Variant(int32_t(mdr_skValueRefs)), byref_as_array(s, VarType::String)});
  EXPECT_TRUE(v.is_empty());
  EXPECT_TRUE(erased_array_of(s, VarType::String));
}

TEST(OutParams, RedimArFollowsTheVariablesKind) {
  Late t;
  // Size 0: a Variant variable holding any array ends Empty; a typed array is erased.
  Variant v(Array::vector(VarType::Long, 1, 3)), w(Array::vector(VarType::Long, 1, 3));
  call(t.obj, u"redim_ar", {v, Variant(int32_t(0))});
  call(t.obj, u"redim_ar", {byref_as_array(w, VarType::Long), Variant(int32_t(0))});
  EXPECT_TRUE(v.is_empty());
  EXPECT_TRUE(erased_array_of(w, VarType::Long));
  // Another element type: a Variant variable gets the new array; a typed one refuses it.
  call(t.obj, u"redim_ar", {v, Variant(int32_t(2)), Variant(int32_t(8))});
  EXPECT_EQ(v.var_type_code(), kStringArray);
  Variant typed(Array::vector(VarType::Long, 1, 3));
  EXPECT_AUTOMATION_ERROR(
      call(t.obj, u"redim_ar",
           {byref_as_array(typed, VarType::Long), Variant(int32_t(2)), Variant(int32_t(8))}),
      kBase + 2);  // the Type mismatch comes as the report's Execution error
  EXPECT_EQ(typed.var_type_code(), kVarTypeArrayFlag | uint16_t(VarType::Long));
  EXPECT_EQ(typed.array().ubound(1), 3);
  // The same element type resizes the typed array in place.
  call(t.obj, u"redim_ar", {byref_as_array(typed, VarType::Long), Variant(int32_t(5)), Variant(int32_t(3))});
  EXPECT_EQ(typed.array().ubound(1), 5);
}

}  // namespace
}  // namespace lorvane::report::testing
