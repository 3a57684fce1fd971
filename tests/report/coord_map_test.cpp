/*
 * Checks how a coordinate map gives a report its shape, and how names and heading lines are
 * attached to it. Maps, good and bad, are installed over a report that already holds a value,
 * which shows that a rejected map changes nothing and an accepted one starts afresh. Names are
 * passed in CV order but read back by axis position as well, so those tests depend on the map set
 * before them. SetCoordNames and GetCoordNames also resize the caller's array, and the tests
 * inspect that array after the call.
 */
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

TEST(ReportConstruction, NewReportIsActualTwoDimensionalAndEmpty) {
  Ref<md_report> r = make_object<md_report>();
  EXPECT_TRUE(r->IsActual());
  EXPECT_EQ(r->DimCountCV(), 2);
  EXPECT_EQ(r->DimCountX(), 1);
  EXPECT_EQ(r->DimCountY(), 1);
  EXPECT_EQ(r->ErrorCodeBase(), 10000);
  EXPECT_TRUE(r->Heading().is_empty());
  EXPECT_EQ(r->ValueCountX(), 0);
  Variant names;
  r->GetCoordNames(names);
  ASSERT_TRUE(names.is_array());
  EXPECT_EQ(names.array().lbound(), 1);
  EXPECT_EQ(names.array()(1).string(), u"X");
  EXPECT_EQ(names.array()(2).string(), u"Y");
  EXPECT_TRUE(r->RootToBegX());
  EXPECT_TRUE(r->RootToBegY());
}

struct MapCase {
  std::vector<Variant> map;
  bool valid;
};

class CoordMapValidity : public ::testing::TestWithParam<MapCase> {};

TEST_P(CoordMapValidity, IsCheckedAndAnInvalidMapLeavesTheReportUnchanged) {
  Ref<md_report> r = make_object<md_report>();
  Variant c = cv({u"a", u"b"});
  r->SetValue(c, Variant(1));
  Array a = Array::vector(VarType::Variant, 1, int32_t(GetParam().map.size()));
  // The array is indexed from 1, but mutable_data is raw storage counted from 0.
  for (size_t i = 0; i < GetParam().map.size(); ++i) a.mutable_data()[i] = GetParam().map[i];
  Variant m(std::move(a));
  if (GetParam().valid) {
    r->SetCoordMap(m);
    EXPECT_EQ(r->DimCountCV(), int32_t(GetParam().map.size()));
    EXPECT_EQ(r->ValueCountX(), 0);
  } else {
    EXPECT_AUTOMATION_ERROR_TEXT(
        r->SetCoordMap(m), kBase + 6,
        u"md_report.SetCoordMap: md_report.xCheckCoordMap: (6) Incorrect coordinate map.");
    EXPECT_TRUE(r->IsActual());
    // The old value is still readable through the old CV, so the check must fail before anything
    // is cleared.
    EXPECT_EQ(r->GetValue(c).long_value(), 1);
  }
}

std::vector<Variant> texts(std::initializer_list<const char16_t*> l) {
  std::vector<Variant> v;
  for (auto* s : l) v.emplace_back(s);
  return v;
}

// Builds y1 followed by x1 to xn. The cases below use it on both sides of the limit: 24 X
// positions are accepted, 25 are refused.
std::vector<Variant> x_positions(int n) {
  std::vector<Variant> v{Variant(u"y1")};
  for (int i = 1; i <= n; ++i) v.emplace_back(utf16("x" + std::to_string(i)));
  return v;
}

// Each axis needs at least one position, numbered from 1 without gaps or repeats, in lower case
// and without leading zeros; the order within the map is free. The last case fails because an
// element is a number, not text.
INSTANTIATE_TEST_SUITE_P(
    Maps, CoordMapValidity,
    ::testing::Values(MapCase{texts({u"x1", u"y1"}), true}, MapCase{texts({u"y1", u"x1"}), true},
                      MapCase{texts({u"x1", u"y1", u"x2", u"y2"}), true}, MapCase{x_positions(24), true},
                      MapCase{texts({u"x1", u"x1"}), false}, MapCase{texts({u"x1", u"x3", u"y1"}), false},
                      MapCase{texts({u"x01", u"y1"}), false}, MapCase{texts({u"X1", u"y1"}), false},
                      MapCase{texts({u"x1"}), false}, MapCase{x_positions(25), false},
                      MapCase{texts({u"x1", u"x2"}), false}, MapCase{texts({u"x1", u"y1x"}), false},
                      MapCase{texts({u"x", u"y1"}), false}, MapCase{{Variant(u"x1"), Variant(1)}, false}));

TEST(CoordMap, NonArrayMapIsIncorrect) {
  Ref<md_report> r = make_object<md_report>();
  Variant m(u"x1");
  EXPECT_AUTOMATION_ERROR(r->SetCoordMap(m), kBase + 6);
}

TEST(CoordMap, StrKeyPutsTheHighestAxisPositionFirst) {
  Ref<md_report> r = report_with_map({u"x1", u"y1", u"x2"});
  Variant c = cv({u"a", u"b", u"c"});
  r->SetValue(c, Variant(1));
  std::vector<std::string> x = key_list(*r, true);
  EXPECT_NE(std::find(x.begin(), x.end(), "c|a"), x.end());
  Variant map, cvx, cvy, kx, ky;
  r->GetCoordMap(&map, &cvx, &cvy, &kx, &ky);
  EXPECT_EQ(map.array()(3).string(), u"x2");
  // The two pairs of arrays are inverse to each other: CV position 3 is X position 2, so cvx(3) =
  // 2 and kx(2) = 3. In the same way cvy(2) = 1 and ky(1) = 2.
  EXPECT_EQ(cvx.array()(3).long_value(), 2);
  EXPECT_EQ(cvy.array()(2).long_value(), 1);
  EXPECT_EQ(kx.array()(2).long_value(), 3);
  EXPECT_EQ(ky.array()(1).long_value(), 2);
  EXPECT_EQ(cvx.type(), VarType::Long);
}

TEST(CoordMap, SetCoordMapDiscardsEverythingButTheErrorBase) {
  Ref<md_report> r = make_object<md_report>();
  Variant c = cv({u"a", u"b"});
  r->SetValue(c, Variant(1));
  Variant p = pattern({any(), any()});
  r->SetFormat(p, u"b");
  Variant h(u"title");
  r->SetHeading(h);
  r->set_ErrorCodeBase(500);
  Variant m = cv({u"y1", u"x1", u"y2"});
  r->SetCoordMap(m, false, true);
  EXPECT_EQ(r->ErrorCodeBase(), 500);
  // The old two-part CV now meets a three-position map; the read gives Empty and does not fail.
  EXPECT_TRUE(r->GetValue(c).is_empty());
  Variant pats, fmts;
  r->GetFormats(pats, fmts);
  EXPECT_TRUE(pats.is_empty());
  EXPECT_TRUE(r->Heading().is_empty());
  EXPECT_FALSE(r->RootToBegX());
  Variant names;
  r->GetCoordNames(names);
  EXPECT_EQ(names.array().size(), 3u);
  EXPECT_EQ(names.array()(1).string(), u"");
}

TEST(CoordNames, ShortArrayIsPaddedInPlaceAndNamesFollowAxisPositions) {
  Ref<md_report> r = report_with_map({u"y1", u"x1", u"x2"});
  // One name for three positions, in an array starting at 0. The call extends the caller's array
  // to indexes 0 to 2 and keeps its lower bound.
  Variant names = cv({u"rows"}, 0);
  r->SetCoordNames(names);
  ASSERT_EQ(names.array().size(), 3u);
  EXPECT_EQ(names.array().lbound(), 0);
  EXPECT_EQ(names.array()(2).string(), u"");
  Variant full = cv({u"R", u"C1", u"C2", u"extra"});
  r->SetCoordNames(full);
  EXPECT_EQ(full.array().size(), 3u);  // a longer array is cut
  // Names follow the map y1, x1, x2: the first belongs to Y position 1, the other two to X
  // positions 1 and 2.
  EXPECT_EQ(r->coord_names(true)[1], u"C1");
  EXPECT_EQ(r->coord_names(true)[2], u"C2");
  EXPECT_EQ(r->coord_names(false)[1], u"R");
  // A one-element array starting at 5 shows that reading names, unlike setting them, moves the
  // lower bound to 1.
  Variant back(Array::vector(VarType::String, 5, 5));
  r->GetCoordNames(back);
  EXPECT_EQ(back.type(), VarType::String);  // resized, keeping its element type
  EXPECT_EQ(back.array().lbound(), 1);
  EXPECT_EQ(back.array()(3).string(), u"C2");
}

TEST(CoordNames, NonArrayAndFixedArraysFailAndKeepTheNames) {
  Ref<md_report> r = report_with_map({u"x1", u"y1", u"y2"});
  Variant s(u"name");
  AutomationError e = error_of([&] { r->SetCoordNames(s); });
  EXPECT_EQ(e.number(), kBase + 2);
  EXPECT_EQ(utf8(e.description()), "md_report.SetCoordNames: (2) Execution error.\r\n// Type mismatch");
  // One element is too few for three positions, so the array would have to grow, and a fixed array
  // cannot. The flag is set before the Variant is built from the array.
  Array fixed = Array::vector(VarType::Variant, 1, 1);
  fixed.mutable_data()[0] = Variant(u"A");
  fixed.set_fixed(true);
  Variant f(fixed);
  EXPECT_AUTOMATION_ERROR(r->SetCoordNames(f), kBase + 2);
  EXPECT_EQ(r->coord_names(true)[1], u"");
  EXPECT_TRUE(r->IsActual());
}

TEST(Heading, EmptyClearsSingleValueGivesOneLineArrayGivesLinesInOrder) {
  Ref<md_report> r = make_object<md_report>();
  Variant lines = cv({u"one", u"two", u"three"}, 0);
  r->SetHeading(lines);
  Variant h = r->Heading();
  ASSERT_TRUE(h.is_array());
  EXPECT_EQ(h.type(), VarType::Variant);
  EXPECT_EQ(h.array().lbound(), 1);
  EXPECT_EQ(h.array().ubound(), 3);
  EXPECT_EQ(h.array()(3).string(), u"three");
  // The 3 is the number of heading lines and the 0 the number of data rows, as no value has been
  // set.
  EXPECT_EQ(r->VisRowCount(), 1 + 3 + 0 + 2);
  Variant one(u"single");
  r->SetHeading(one);
  EXPECT_EQ(r->Heading().array().size(), 1u);
  EXPECT_EQ(r->Heading().array()(1).string(), u"single");
  Variant empty;
  r->SetHeading(empty);
  EXPECT_TRUE(r->Heading().is_empty());
}

}  // namespace
}  // namespace lorvane::report::testing
