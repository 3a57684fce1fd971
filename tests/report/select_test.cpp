// Patterns, the four selection kinds and formats.
#include <gtest/gtest.h>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

// Stores a few values in a fresh report, runs a selection or format call on it and compares the
// outcome with literal lists, so the expected order matters as much as the content. Value
// references are read back through GetValue, while selected keys are flattened into plain text
// vectors, a result that is not an array giving an empty list. Patterns are held in named
// variables because the calls rewrite them in place, padding short ones and turning elements into
// text. No test depends on the report of another one.
std::vector<std::vector<String>> cvs_of(const Variant& keys) {
  std::vector<std::vector<String>> out;
  if (!keys.is_array()) return out;
  for (size_t i = 0; i < keys.array().size(); ++i) {
    const Array& c = keys.array().linear(i).array();
    std::vector<String> v;
    for (size_t k = 0; k < c.size(); ++k) v.push_back(c.linear(k).string());
    out.push_back(v);
  }
  return out;
}

// Insertion order differs from axis order on purpose: 4 is stored last but comes third. For X key
// b the walk meets q, then p, giving 1 and 3; for a it meets the root Y key, then q, giving 4 and
// 2.
TEST(Select, ValueRefsAreXMajorInAxisOrder) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"b", u"q"}), Variant(1));
  set(*r, cv({u"a", u"q"}), Variant(2));
  set(*r, cv({u"b", u"p"}), Variant(3));
  set(*r, cv({u"a", u""}), Variant(4));
  Variant p = pattern({any(), any()});
  Variant refs;
  r->Select_(p, mdr_skValueRefs, refs);
  ASSERT_TRUE(refs.is_array());
  EXPECT_EQ(refs.type(), VarType::String);
  EXPECT_EQ(refs.array().lbound(), 1);
  std::vector<int32_t> got;
  for (size_t i = 0; i < refs.array().size(); ++i) {
    Variant ref = refs.array().linear(i);
    // References carry no readable content, so each is resolved to its value, and the values then
    // show the order of the references.
    got.push_back(r->GetValue(ref).long_value());
  }
  // X order b, a; Y order: root "", q, p.
  EXPECT_EQ(got, (std::vector<int32_t>{1, 3, 4, 2}));
  // One element is given for two positions. The added second element is the empty text, not "any",
  // so only ("a", "") matches and ("a", "q") with value 2 stays out.
  Variant one = pattern({Variant(u"a")});
  Variant only;
  r->Select_(one, mdr_skValueRefs, only);
  EXPECT_EQ(one.array().size(), 2u);  // padded in place with CrdEmpty
  ASSERT_EQ(only.array().size(), 1u);
  Variant ref = only.array()(1);
  EXPECT_EQ(r->GetValue(ref).long_value(), 4);
  Variant none_p = pattern({Variant(u"zzz"), any()});
  Variant none(u"");
  none.clear();
  // When nothing matches, the output variable stays empty instead of receiving an array without
  // elements, so a caller has to test it before using array().
  r->Select_(none_p, mdr_skValueRefs, none);
  EXPECT_TRUE(none.is_empty());
}

TEST(Select, PatternsAreValidatedAndNormalised) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"1.5", u"p"}), Variant(1));
  // A typed String array is good enough as a CV for GetValue, but a pattern must be able to hold
  // marks and sets beside texts, and a String array is refused with error 5.
  Variant texts(Array::vector(VarType::String, 1, 2));
  Variant out;
  EXPECT_AUTOMATION_ERROR_TEXT(r->Select_(texts, mdr_skValueRefs, out), kBase + 5,
                               u"md_report.Select_: md_report.xCorrectPattern: (5) Incorrect CV pattern.");
  // Integers are not turned into key text in a pattern: a Long 0 means "any", while the Long 1 and
  // the 16-bit 3 below raise error 5. A Double such as 1.5 does become text.
  Variant one = pattern({Variant(1), any()});
  EXPECT_AUTOMATION_ERROR(r->Select_(one, mdr_skValueRefs, out), kBase + 5);
  Variant small = pattern({Variant(int16_t(3)), any()});
  EXPECT_AUTOMATION_ERROR(r->Select_(small, mdr_skValueRefs, out), kBase + 5);
  // Objects are accepted as sets of keys, but an object reference that holds Nothing has no keys
  // to offer and is refused like a wrong number.
  Variant nothing = pattern({Variant::nothing(), any()});
  EXPECT_AUTOMATION_ERROR(r->Select_(nothing, mdr_skValueRefs, out), kBase + 5);
  // The pattern itself is valid here; only the selection kind 4 is out of range, so the error is
  // the general 2 and not the pattern error 5.
  Variant kind = pattern({any(), any()});
  EXPECT_AUTOMATION_ERROR_TEXT(r->Select_(kind, 4, out), kBase + 2,
                               u"md_report.Select_: (2) Execution error.\r\n// Incorrect selection type.");
  // A variable declared String cannot take the array; a Variant variable holding a text can (below).
  Variant wrong_out(u"text");
  Variant all = pattern({any(), any()});
  // The wrapper gives the variable a declared type, and that type decides, not the text it holds.
  // The 8 closing the message is the automation type code of String.
  EXPECT_AUTOMATION_ERROR_TEXT(
      r->Select_(all, mdr_skValueRefs, typed_variable(wrong_out, uint16_t(VarType::String))), kBase + 13,
      u"md_report.Select_: md_report.xInitOutParam: (13) Incorrect initial type of "
      u"given output parameter: 8.");
  EXPECT_TRUE(r->IsActual());
}

TEST(Select, NonTextElementsBecomeTheirText) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"1.5", u"p"}), Variant(1));
  Variant p = pattern({Variant(1.5), any()});
  Variant out;
  r->Select_(p, mdr_skValueRefs, out);
  // The element is replaced in the caller's pattern: the Double 1.5 is the text "1.5" afterwards,
  // which is also the key that it matched.
  EXPECT_EQ(p.array()(1).string(), u"1.5");
  ASSERT_TRUE(out.is_array());
  EXPECT_EQ(out.array().size(), 1u);
}

TEST(Select, AxisKeysRealAndAll) {
  Ref<md_report> r = report_with_map({u"x1", u"x2", u"y1"});
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  set(*r, cv({u"a", u"", u"p"}), Variant(2));
  Variant p = pattern({any(), any(), any()});
  Variant all;
  // Storing ("1", "A") also creates its parent key ("", "A"), which the all-keys kind lists before
  // the leaf, after the root and the group with the empty outer value. The third element belongs
  // to the Y axis and stays empty in X keys.
  r->Select_(p, mdr_skAllAxisKeys, all);
  EXPECT_EQ(cvs_of(all), (std::vector<std::vector<String>>{
                             {u"", u"", u""}, {u"a", u"", u""}, {u"", u"A", u""}, {u"1", u"A", u""}}));
  Variant real;
  // The root and the parent ("", "A") drop out because no value is stored under them, leaving two
  // of the four keys.
  r->Select_(p, mdr_skRealAxisKeys, real);
  EXPECT_EQ(cvs_of(real), (std::vector<std::vector<String>>{{u"a", u"", u""}, {u"1", u"A", u""}}));
  // ("a", "", any): the leaf inside the group of empty outer values only.
  Variant q = pattern({Variant(u"a"), Variant(u""), any()});
  Variant sel;
  r->Select_(q, mdr_skAllAxisKeys, sel);
  EXPECT_EQ(cvs_of(sel), (std::vector<std::vector<String>>{{u"a", u"", u""}}));
  Variant y;
  // The last argument false switches to the Y axis, so now the two X positions are the ones left
  // empty.
  r->Select_(p, mdr_skAllAxisKeys, y, false);
  EXPECT_EQ(cvs_of(y), (std::vector<std::vector<String>>{{u"", u"", u""}, {u"", u"", u"p"}}));
  // The root key is returned by the all-keys kind, and by the real-keys kind once it holds a value.
  set(*r, cv({u"", u"", u"p"}), Variant(3));
  r->Select_(p, mdr_skRealAxisKeys, real);
  EXPECT_EQ(cvs_of(real).front(), (std::vector<String>{u"", u"", u""}));
}

TEST(Select, ParentKeysMatchOnlyWhenDeeperElementsAcceptEmpty) {
  Ref<md_report> r = report_with_map({u"x1", u"x2", u"y1"});
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  set(*r, cv({u"2", u"B", u"p"}), Variant(2));
  // The empty text at the inner position accepts only the parent ("", "A"); the leaf ("1", "A")
  // fails on its "1".
  Variant outer = pattern({Variant(u""), Variant(u"A"), any()});
  Variant sel;
  r->Select_(outer, mdr_skAllAxisKeys, sel);
  EXPECT_EQ(cvs_of(sel), (std::vector<std::vector<String>>{{u"", u"A", u""}}));
  // With "any" at the inner position both the empty text and "2" are accepted, so the parent is
  // returned together with its leaf.
  Variant inner = pattern({any(), Variant(u"B"), any()});
  r->Select_(inner, mdr_skAllAxisKeys, sel);
  EXPECT_EQ(cvs_of(sel), (std::vector<std::vector<String>>{{u"", u"B", u""}, {u"2", u"B", u""}}));
}

TEST(Select, SetsMatchAnyOfTheirKeys) {
  Ref<md_report> r = make_object<md_report>();
  for (const char16_t* k : {u"a", u"b", u"c"}) set(*r, cv({k, u"p"}), Variant(1));
  ObjectRef h = frame::create_companion(frame::companion::kHashClass);
  Variant set_v(h.get());
  for (const char16_t* k : {u"c", u"a"})
    call(set_v, frame::companion::kHashLocate, {Variant(k), Variant(true)});
  Variant p = pattern({set_v, any()});
  Variant out;
  r->Select_(p, mdr_skRealAxisKeys, out);
  // The set was filled with c before a, yet the keys come back as a, c: the axis gives the order
  // and the set only decides membership.
  EXPECT_EQ(cvs_of(out), (std::vector<std::vector<String>>{{u"a", u""}, {u"c", u""}}));
  Variant f = pattern({set_v, any()});
  EXPECT_AUTOMATION_ERROR(r->SetFormat(f, u"b"), kBase + 5);  // sets are for selection only
}

TEST(Select, CoordValuesGivesSetsAtOpenPositions) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"b", u"p"}), Variant(1));
  set(*r, cv({u"a", u"q"}), Variant(2));
  set(*r, cv({u"b", u"q"}), Variant(3));
  // No Y key is called "zzz", but the X position is still filled, so a missing key on one axis
  // does not empty the set of the other.
  Variant p = pattern({any(), Variant(u"zzz")});
  Variant out;
  r->Select_(p, mdr_skСoordValues, out);  // the type library's name, spelled with a Cyrillic Es
  ASSERT_TRUE(out.is_array());
  // A position fixed by the pattern yields the empty text; only the open one receives a set
  // object.
  EXPECT_EQ(out.array()(2).string(), u"");
  Variant s = out.array()(1);
  ASSERT_TRUE(s.is_object());
  // b holds two values but counts once, and the numbered keys, starting at 1, follow the axis
  // order b, a.
  EXPECT_EQ(get(s, frame::companion::kHashCount).long_value(), 2);
  EXPECT_EQ(call(s, frame::companion::kHashKeyAt, {Variant(1)}).string(), u"b");
  EXPECT_EQ(call(s, frame::companion::kHashKeyAt, {Variant(2)}).string(), u"a");
}

TEST(Formats, StoredUnderEncodedPatternsAndListedBack) {
  Ref<md_report> r = make_object<md_report>();
  Variant p1 = pattern({any(), Variant(u"tot")});
  r->SetFormat(p1, u"b;nf=0.00");
  Variant p2 = pattern({Variant(u"a")});
  r->SetFormat(p2, u"i");
  // Positions are joined by Tab and "any" is written as a line feed. The short pattern ("a") is
  // padded first, hence the Tab at the end of its key.
  EXPECT_EQ(r->formats().entries()[0].first, u"\n\ttot");
  EXPECT_EQ(r->formats().entries()[1].first, u"a\t");
  Variant p3 = pattern({any(), Variant(u"tot")});
  r->SetFormat(p3, u"u");  // replaces
  Variant pats, fmts;
  r->GetFormats(pats, fmts);
  // Three calls leave two entries: the third pattern encodes to the same key as the first, so its
  // format takes over that entry and keeps its place.
  ASSERT_EQ(pats.array().size(), 2u);
  EXPECT_EQ(fmts.type(), VarType::String);
  EXPECT_EQ(fmts.array()(1).string(), u"u");
  const Array& first = pats.array()(1).array();
  EXPECT_TRUE(first(1).is(VarType::Long));
  EXPECT_EQ(first(2).string(), u"tot");
  // Written out in full, ("a", "") encodes to the same "a" plus Tab as the short pattern did, so
  // it finds that entry. The second deletion has nothing left to remove and returns false.
  Variant gone = pattern({Variant(u"a"), Variant(u"")});
  EXPECT_TRUE(r->DeleteFormat(gone));
  EXPECT_FALSE(r->DeleteFormat(gone));
  r->ClearFormats();
  Variant p_after, f_after;
  r->GetFormats(p_after, f_after);
  EXPECT_TRUE(p_after.is_empty());
  EXPECT_TRUE(f_after.is_empty());
}

TEST(Formats, KeysThatNoLongerFitTheMapAreSkipped) {
  Ref<md_report> r = make_object<md_report>();
  Variant p = pattern({Variant(u"a"), Variant(u"b")});
  r->SetFormat(p, u"b");
  // The text is split at the Tab into two parts, and a part that is just a line feed turns back
  // into the Long mark for "any".
  Array decoded = r->decode_pattern(u"a\t\n");
  EXPECT_TRUE(decoded(2).is(VarType::Long));
  // Without a Tab there is only one part for the two positions of the report, which raises an
  // error instead of being padded as a short pattern array would be.
  EXPECT_AUTOMATION_ERROR_TEXT(
      r->decode_pattern(u"a"), kBase + 2,
      u"md_report.xDecodePattern: (2) Execution error.\r\n// String pattern doesn't fit to "
      u"CVSize.");
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

// Sixty-four rows listed in the reverse of their index order, a full column and a sparse one placed before
// it: references and recomposition follow the axis order whether a column is walked row by row or (when
// it holds few values) sorted.
TEST(Select, SparseAndFullColumnsFollowTheAxisOrder) {
  Ref<md_report> r = make_object<md_report>();
  auto row = [](int i) { return utf16("r" + std::to_string(i)); };
  for (int i = 0; i < 64; ++i) {
    String y = row(i), prev = row(i - 1);
    Variant c = cv({u"full", y.c_str()});
    Variant anchor = cv({u"full", prev.c_str()});
    if (i == 0) {
      r->SetValue(c, Variant(i));
    } else {
      // False places the new key before its anchor. Putting each row before the previous one gives
      // the axis order r63 down to r0, while the rows were created from r0 up.
      r->SetValue(c, Variant(i), anchor, false);
    }
  }
  // The rows already exist, so only the new column is placed, before "full". Storing 5, 30, 17
  // matches neither the axis order nor its reverse, so a result in insertion order would be
  // noticed.
  for (int i : {5, 30, 17}) {
    String y = row(i);
    Variant c = cv({u"sparse", y.c_str()});
    Variant anchor = cv({u"full", y.c_str()});
    r->SetValue(c, Variant(100 + i), anchor, false);
  }
  // The sparse column stands first and its rows follow the axis, r30, r17, r5, hence 130, 117,
  // 105. The full column then gives 63 down to 0.
  std::vector<int> expected = {130, 117, 105};
  for (int i = 63; i >= 0; --i) expected.push_back(i);

  Variant p = pattern({any(), any()});
  Variant refs;
  r->Select_(p, mdr_skValueRefs, refs);
  ASSERT_TRUE(refs.is_array());
  std::vector<int> got;
  for (size_t i = 0; i < refs.array().size(); ++i) {
    Variant ref = refs.array().linear(i);
    got.push_back(r->GetValue(ref).long_value());
  }
  EXPECT_EQ(got, expected);

  // New X keys appear in the order the walk meets them: the sparse column's rows first.
  Variant swapped = cv({u"y1", u"x1"});
  Variant none = Variant::missing();
  // Swapping the map moves the second CV position to the X axis, so the 64 row names become X keys
  // and the two column names become Y keys.
  r->RecomposeData(swapped, true, true, none);
  Variant p2 = pattern({any(), any()});
  Variant keys;
  r->Select_(p2, mdr_skRealAxisKeys, keys);
  ASSERT_TRUE(keys.is_array());
  std::vector<std::string> order;
  // CVs keep their element order after the swap, so the row name is still element 2.
  for (size_t i = 0; i < keys.array().size(); ++i)
    order.push_back(utf8(keys.array().linear(i).array()(2).string()));
  // Three keys come from the sparse column and the other 61 from the full one, which adds no
  // second key for r30, r17 or r5.
  std::vector<std::string> want = {"r30", "r17", "r5"};
  for (int i = 63; i >= 0; --i)
    if (i != 30 && i != 17 && i != 5) want.push_back("r" + std::to_string(i));
  EXPECT_EQ(order, want);
  expect_consistent(*r);
}

}  // namespace
}  // namespace lorvane::report::testing
