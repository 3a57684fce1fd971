// Recomposition onto another map, conversions between references and CVs, array utilities.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

TEST(Recompose, SwappingTheAxesTransposesAndKeepsEveryValue) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"a", u"p"}), Variant(1));
  set(*r, cv({u"b", u"q"}), Variant(2));
  Variant h(u"title");
  r->SetHeading(h);
  // Position 1 of the CV moves to Y and position 2 to X. Positions within a CV do not change, so
  // the values are still found under a, p and b, q.
  Variant m = cv({u"y1", u"x1"});
  Variant none = Variant::missing();
  r->RecomposeData(m, true, true, none);
  EXPECT_EQ(value_at(*r, cv({u"a", u"p"})).long_value(), 1);
  EXPECT_EQ(value_at(*r, cv({u"b", u"q"})).long_value(), 2);
  EXPECT_EQ(r->DimCountX(), 1);
  EXPECT_EQ(r->DimCountY(), 1);
  // A name belongs to its coordinate and not to the axis: the first coordinate, named X by
  // default, now lies on Y and takes its name along.
  EXPECT_EQ(r->coord_names(false)[1], u"X");
  EXPECT_EQ(r->coord_names(true)[1], u"Y");
  // The columns are now the former rows p and q. The empty root key comes first because the second
  // argument asks for the root at the beginning.
  EXPECT_EQ(key_list(*r, true), (std::vector<std::string>{"", "<", "p", "q", ">"}));
  EXPECT_EQ(r->Heading().array()(1).string(), u"title");
  expect_consistent(*r);
}

TEST(Recompose, MapOfAnotherSizeOrInvalidIsRefusedAndChangesNothing) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"a", u"p"}), Variant(1));
  // A valid map with three coordinates cannot fit a report with two. RecomposeData notices this
  // itself, so the chain does not name xCheckCoordMap, as it does for the repeated x1 below.
  Variant three = cv({u"x1", u"y1", u"x2"});
  Variant none = Variant::missing();
  EXPECT_AUTOMATION_ERROR_TEXT(r->RecomposeData(three, true, true, none), kBase + 6,
                               u"md_report.RecomposeData: (6) Incorrect coordinate map.");
  Variant bad = cv({u"x1", u"x1"});
  EXPECT_AUTOMATION_ERROR_TEXT(
      r->RecomposeData(bad, true, true, none), kBase + 6,
      u"md_report.RecomposeData: md_report.xCheckCoordMap: (6) Incorrect coordinate map.");
  EXPECT_TRUE(r->IsActual());
  EXPECT_EQ(value_at(*r, cv({u"a", u"p"})).long_value(), 1);
}

TEST(Recompose, CoordValueOrderSortsListedValuesFirst) {
  for (bool rtb : {true, false}) {
    Ref<md_report> r = report_with_map({u"x1", u"y1"});
    // The keys arrive as c, a, d, b, so neither the order of arrival nor plain sorting gives the
    // order expected below.
    for (const char16_t* k : {u"c", u"a", u"d", u"b"}) set(*r, cv({k, u"p"}), Variant(1));
    Variant m = cv({u"x1", u"y1"});
    // The outer array, numbered from 1, has one list per coordinate. The list for x1 contains an
    // empty text and a second b, neither of which may disturb the result; the unallocated array
    // for y1 asks for no special order.
    Variant order(Array::of({Variant(Array::of({Variant(u"b"), Variant(u"a"), Variant(u""), Variant(u"b")})),
                             Variant(Array(VarType::Variant))},
                            1));
    r->RecomposeData(m, rtb, true, order);
    std::vector<std::string> leaves;
    for (const std::string& k : key_list(*r, true))
      if (k != "<" && k != ">" && !k.empty()) leaves.push_back(k);
    // Listed values come first in the order of the list, b then a; the unlisted c and d follow in
    // ascending order. The place of the root does not affect this.
    EXPECT_EQ(leaves, (std::vector<std::string>{"b", "a", "c", "d"})) << rtb;
    EXPECT_EQ(r->RootToBegX(), rtb);
    expect_consistent(*r);
  }
}

TEST(Recompose, MovesCoordinatesBetweenAxesAndDropsPureStructure) {
  Ref<md_report> r = report_with_map({u"x1", u"x2", u"y1"});
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  set(*r, cv({u"2", u"B", u"q"}), Variant(2));
  set(*r, cv({u"", u"A", u"p"}), Variant(3));
  set(*r, cv({u"1", u"C", u"p"}), Variant(4));
  // Deleting the value leaves the key C on the X axis as structure without content, which the
  // recomposition is expected to drop.
  Variant c = cv({u"1", u"C", u"p"});
  r->DeleteValue(c);
  Variant names = cv({u"inner", u"outer", u"row"});
  r->SetCoordNames(names);
  Variant m = cv({u"y1", u"x1", u"y2"});  // inner to rows, outer to columns, row to outer rows
  Variant none = Variant::missing();
  r->RecomposeData(m, false, true, none);
  EXPECT_EQ(value_at(*r, cv({u"1", u"A", u"p"})).long_value(), 1);
  EXPECT_EQ(value_at(*r, cv({u"2", u"B", u"q"})).long_value(), 2);
  EXPECT_EQ(value_at(*r, cv({u"", u"A", u"p"})).long_value(), 3);
  EXPECT_EQ(r->DimCountX(), 1);
  EXPECT_EQ(r->DimCountY(), 2);
  // The columns that hold values are A and B. The rows are 1 with p, 2 with q, and the empty inner
  // value with p, which makes three.
  EXPECT_EQ(r->ValueCountX(), 2);
  EXPECT_EQ(r->ValueCountY(), 3);
  EXPECT_EQ(r->coord_names(true)[1], u"outer");
  EXPECT_EQ(r->coord_names(false)[1], u"inner");
  EXPECT_EQ(r->coord_names(false)[2], u"row");
  for (const std::string& k : key_list(*r, true)) EXPECT_EQ(k.find('C'), std::string::npos);
  expect_consistent(*r);
}

TEST(Conversions, RefToCVGivesStringsWithTheOtherAxisFilledIn) {
  Ref<md_report> r = report_with_map({u"x1", u"y1", u"x2"});
  set(*r, cv({u"a", u"b", u"c"}), Variant(1));
  Variant p = pattern({any(), any(), any()});
  Variant refs;
  r->Select_(p, mdr_skValueRefs, refs);
  Variant ref = refs.array()(1);
  // The variable starts as a string array with bounds 0 to 0, so the lower bound of 1 checked
  // below shows that the array was replaced and not filled in place.
  Variant back(Array::vector(VarType::String, 0, 0));
  r->ConvertRefToCV(ref, back);
  ASSERT_EQ(back.type(), VarType::String);
  EXPECT_EQ(back.array().lbound(), 1);
  EXPECT_EQ(back.array()(1).string(), u"a");
  EXPECT_EQ(back.array()(2).string(), u"b");
  EXPECT_EQ(back.array()(3).string(), u"c");
  Variant number(int32_t(5));
  EXPECT_AUTOMATION_ERROR_TEXT(r->ConvertRefToCV(number, back), kBase + 3,
                               u"md_report.ConvertRefToCV: (3) Incorrect reference.");
  // The same variable is passed twice: declared as Double it refuses the array and keeps 3.0,
  // while as a plain Variant it gives up the number.
  Variant wrong(3.0);
  EXPECT_AUTOMATION_ERROR(r->ConvertRefToCV(ref, typed_variable(wrong, uint16_t(VarType::Double))),
                          kBase + 13);
  EXPECT_TRUE(same(wrong, Variant(3.0)));
  r->ConvertRefToCV(ref, wrong);  // a Variant variable holding a number takes the CV
  EXPECT_EQ(wrong.var_type_code(), kVarTypeArrayFlag | uint16_t(VarType::String));
  // No key zz exists, and without the second argument a missing cell gives an empty reference
  // instead of an error.
  Variant c = cv({u"a", u"zz", u"c"});
  EXPECT_EQ(r->ConvertCVToRef(c), u"");
}

TEST(ArrayUtilities, RedimArAndSizeofAr) {
  Ref<md_report> r = make_object<md_report>();
  Variant v;
  r->redim_ar(v, 3);
  ASSERT_TRUE(v.is_array());
  EXPECT_EQ(v.type(), VarType::Variant);
  EXPECT_EQ(v.array().lbound(), 1);
  EXPECT_EQ(v.array().ubound(), 3);
  EXPECT_EQ(r->sizeof_ar(v), 3);
  v.array_mut().put({2}, Variant(u"kept"));
  // Growing with the same element type keeps the contents; the change to type 8, strings, below
  // starts with blank elements.
  r->redim_ar(v, 4);
  EXPECT_EQ(v.array()(2).string(), u"kept");
  r->redim_ar(v, 5, 8);
  EXPECT_EQ(v.type(), VarType::String);
  EXPECT_EQ(v.array()(2).string(), u"");
  // Works on a copy, so v still holds its five strings when it is resized to 0 further down.
  Variant typed = v;
  r->redim_ar(typed_variable(typed, kVarTypeArrayFlag | uint16_t(VarType::String)), 0);
  ASSERT_TRUE(typed.is_array());  // a typed array is erased, not emptied
  EXPECT_EQ(typed.array().element_type(), VarType::String);
  EXPECT_EQ(r->sizeof_ar(typed), 0);
  r->redim_ar(v, 0);
  EXPECT_TRUE(v.is_empty());  // a Variant variable ends Empty whatever it held
  Variant w(Array::vector(VarType::Variant, 1, 2));
  r->redim_ar(w, 0);
  EXPECT_TRUE(w.is_empty());
  // sizeof_ar answers with the upper bound and not the number of elements: bounds 0 to 4 hold five
  // elements but give 4.
  Variant zero_based(Array::vector(VarType::Variant, 0, 4));
  EXPECT_EQ(r->sizeof_ar(zero_based), 4);
  EXPECT_EQ(r->sizeof_ar(Variant()), 0);
  Variant d;
  r->redim_ar(d, 2, 11);
  EXPECT_EQ(d.type(), VarType::Boolean);
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

// Random reports recomposed onto every arrangement of a four-coordinate map keep every value.
TEST(Recompose, EveryArrangementKeepsEveryValue) {
  // The first map is the one the report already has. Each later pass starts from the arrangement
  // the previous one left, so damage done in one step would show in the following ones.
  const std::vector<std::vector<const char16_t*>> maps = {{u"x1", u"y1", u"x2", u"y2"},
                                                          {u"y2", u"x1", u"y1", u"x2"},
                                                          {u"x3", u"x1", u"x2", u"y1"},
                                                          {u"y1", u"y2", u"y3", u"x1"},
                                                          {u"x2", u"y1", u"x1", u"y2"}};
  // The fixed seed makes each run build the same report, so a failure can be repeated.
  std::mt19937 rng(3);
  const char16_t* vals[] = {u"", u"a", u"b", u"c", u"d"};
  Ref<md_report> r = report_with_map({u"x1", u"y1", u"x2", u"y2"}, true, false);
  std::map<std::vector<std::u16string>, int> model;
  for (int i = 0; i < 400; ++i) {
    std::vector<std::u16string> k;
    // Five values in four positions allow 625 keys, so some of the 400 draws can repeat. The later
    // value then wins in the model as in the report.
    for (int p = 0; p < 4; ++p) k.push_back(vals[rng() % 5]);
    Variant c = cv({k[0].c_str(), k[1].c_str(), k[2].c_str(), k[3].c_str()});
    r->SetValue(c, Variant(i));
    model[k] = i;
  }
  for (size_t m = 0; m < maps.size(); ++m) {
    Variant map(Array::vector(VarType::Variant, 1, 4));
    for (int p = 0; p < 4; ++p) map.array_mut().mutable_data()[p] = Variant(maps[m][size_t(p)]);
    Variant none = Variant::missing();
    // Over the five passes the two flags take all four combinations: both true, both false, true
    // with false, and false with true.
    r->RecomposeData(map, m % 2 == 0, m % 3 == 0, none);
    expect_consistent(*r);
    // Equal counts rule out extra cells, which the lookups below would not notice.
    EXPECT_EQ(r->data().vm.stored(), model.size());
    for (const auto& [k, v] : model) {
      Variant c = cv({k[0].c_str(), k[1].c_str(), k[2].c_str(), k[3].c_str()});
      EXPECT_EQ(r->GetValue(c).long_value(), v);
    }
  }
}

}  // namespace
}  // namespace lorvane::report::testing
