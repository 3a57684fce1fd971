/*
 * Checks the parser that turns "key=value; key" text into a KorvoKvt table with typed values. The
 * tests go from a full format string to single values, empty items and malformed text, and finish
 * with a late-bound call that checks the whole error message. Direct calls read their results
 * through value_of, so a lost key shows up as an exception naming it.
 */
#include "companion/korvo_params.h"

#include <gtest/gtest.h>

#include "companion_test_support.h"

namespace lorvane::companion {
namespace {

using testing::korvo_number;
using testing::make;

// The cast is there because kvt_find is called on a non-const table. Throwing on a missing key
// keeps a position that was not found from reaching kvt_value.
const Variant& value_of(const KorvoKvt& t, StringView key) {
  KorvoKvt::Found f = const_cast<KorvoKvt&>(t).kvt_find(Variant(key), false);
  if (!f.found) throw std::runtime_error("key missing: " + utf8(key));
  return t.kvt_value(f.position);
}

TEST(KorvoParamsTest, TheDefaultFormatStringGivesItsSixValues) {
  KorvoParams p;
  // Blanks around an item are dropped, as in "outline=4 ", which still gives a number, but the
  // blank inside "s8 aV0" belongs to the value.
  Ref<KorvoKvt> t = p.pp_parse(
      u"number_format=General; font_name=Arial; text_formatting=s8 aV0; outline=4 ;fill_color_index; "
      u"text_color_index=1");
  ASSERT_EQ(t->kvt_count(), 6);
  EXPECT_EQ(value_of(*t, u"number_format").string(), u"General");
  EXPECT_EQ(value_of(*t, u"font_name").string(), u"Arial");
  EXPECT_EQ(value_of(*t, u"text_formatting").string(), u"s8 aV0");
  EXPECT_TRUE(value_of(*t, u"outline").is(VarType::Long));
  EXPECT_EQ(value_of(*t, u"outline").long_value(), 4);
  EXPECT_TRUE(value_of(*t, u"fill_color_index").is_empty()) << "a bare key has no value at all";
  EXPECT_EQ(value_of(*t, u"text_color_index").long_value(), 1);
}

struct Typed {
  const char16_t* text;
  VarType type;
  const char16_t* as_text;  // expected string, or the expected number's text
};

TEST(KorvoParamsTest, ValuesComeBackTyped) {
  // An integer stays Long only while it fits: 2147483648 is one above the int32 maximum and
  // becomes Double. Text that is only partly numeric, such as "1e", stays String. Quotes force
  // String, keep inner blanks and separators, and turn a doubled quote into one. "v=" gives an
  // empty String, unlike a bare key, whose value is Empty.
  const Typed cases[] = {
      {u"v=12", VarType::Long, u"12"},
      {u"v=-3", VarType::Long, u"-3"},
      {u"v=+7", VarType::Long, u"7"},
      {u"v=2147483648", VarType::Double, u"2147483648"},
      {u"v=0.975", VarType::Double, u"0.975"},
      {u"v=.5", VarType::Double, u"0.5"},
      {u"v=-1.5e3", VarType::Double, u"-1500"},
      {u"v=1.5.2", VarType::String, u"1.5.2"},
      {u"v=1e", VarType::String, u"1e"},
      {u"v=TRUE", VarType::Boolean, u"True"},
      {u"v= false ", VarType::Boolean, u"False"},
      {u"v=truth", VarType::String, u"truth"},
      {u"v=", VarType::String, u""},
      {u"v=\"12\"", VarType::String, u"12"},
      {u"v=\" a;b=c \"\"q\"\" \"", VarType::String, u" a;b=c \"q\" "},
      {u"  v  =  two words  ;", VarType::String, u"two words"},
  };
  KorvoParams p;
  for (const Typed& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    Ref<KorvoKvt> t = p.pp_parse(c.text);
    const Variant& v = value_of(*t, u"v");
    EXPECT_EQ(v.type(), c.type);
    // Strings are compared as they are and other types through to_text, which is why TRUE is
    // expected back as "True".
    EXPECT_EQ(utf8(v.is_string() ? v.string() : runtime::to_text(v)), utf8(c.as_text));
  }
}

TEST(KorvoParamsTest, EmptyItemsAndKeysAreExact) {
  KorvoParams p;
  EXPECT_EQ(p.pp_parse(u"").get()->kvt_count(), 0);
  EXPECT_EQ(p.pp_parse(u" ; ;").get()->kvt_count(), 0);
  Ref<KorvoKvt> t = p.pp_parse(u"Key=1;key=2");
  EXPECT_EQ(t->kvt_count(), 2) << "keys are case-sensitive";
}

TEST(KorvoParamsTest, MalformedTextRaises) {
  // In order: two empty keys, a blank in a key, an open quote, text after a closing quote, a
  // second equals sign, a quote inside plain text, a repeated key and a quoted key.
  const char16_t* bad[] = {
      u"=1", u"a=1;=2", u"a b=1", u"a=\"open", u"a=\"x\" y", u"a=b=c", u"a=x\"y", u"a=1;a=2", u"\"k\"=1",
  };
  KorvoParams p;
  for (const char16_t* text : bad) {
    SCOPED_TRACE(utf8(text));
    EXPECT_AUTOMATION_ERROR(p.pp_parse(text), korvo_number(KorvoErrc::ParseError));
  }
}

TEST(KorvoParamsTest, LateBoundParseGivesAKeyValueTable) {
  Variant p = make(u"korvo_params");
  Variant t = call(p, u"pp_parse", {Variant(u"crdval_mode=2; warn_if_empty=False")});
  EXPECT_EQ(runtime::type_name(t), u"korvo_kvt");
  Variant found;
  // found is an output argument that the call fills in, and the returned position goes straight
  // into kvt_value.
  Variant pos = call(t, u"kvt_find", {Variant(u"warn_if_empty"), Variant(false), found});
  EXPECT_TRUE(found.boolean());
  EXPECT_FALSE(get(t, u"kvt_value", {pos}).boolean());
  // Characters count from 1, so in x=" the opening quote is character 3.
  EXPECT_AUTOMATION_ERROR_TEXT(call(p, u"pp_parse", {Variant(u"x=\"")}), korvo_number(KorvoErrc::ParseError),
                               u"korvo_params.pp_parse: an unterminated quote at character 3 of \"x=\"\"");
}

}  // namespace
}  // namespace lorvane::companion
