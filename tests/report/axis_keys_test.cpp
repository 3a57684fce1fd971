// Axis key lists: hierarchical order, insertion modes, deletion of emptied groups, value-index
// growth and shrink.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "report/key_store.h"
#include "report/report_view.h"
#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

using Keys = std::vector<std::string>;

// cmap x1, x2, y1: CV (inner, outer, row) gives StrKeyX "outer|inner".
Ref<md_report> two_level_x(bool rtb) {
  // Only the placement of X parent keys varies with rtb; Y is always created with its root key
  // first.
  return report_with_map({u"x1", u"x2", u"y1"}, rtb, true);
}

TEST(AxisKeys, FirstKeyBuildsRootParentAndGroupsInOrder) {
  Ref<md_report> r = two_level_x(true);
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  // One value creates seven X keys: the root "|" with its marker pair, the parent "A|" with its
  // pair, and the leaf "A|1". "<" and ">" stand for the begin and end markers. With rtb a parent
  // stands before its begin marker; without it, after its end marker, as in the next list.
  EXPECT_EQ(key_list(*r, true), (Keys{"|", "<", "A|", "A|<", "A|1", "A|>", ">"}));
  Ref<md_report> f = two_level_x(false);
  set(*f, cv({u"1", u"A", u"p"}), Variant(1));
  EXPECT_EQ(key_list(*f, true), (Keys{"<", "A|<", "A|1", "A|>", "A|", ">", "|"}));
  EXPECT_EQ(key_list(*f, false), (Keys{"", "<", "p", ">"}));  // Y keeps its own placement
  expect_consistent(*r);
  expect_consistent(*f);
}

TEST(AxisKeys, NewLeafGoesToItsGroupEndOrNextToAnAnchor) {
  Ref<md_report> r = two_level_x(true);
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  set(*r, cv({u"1", u"B", u"p"}), Variant(2));
  set(*r, cv({u"2", u"A", u"p"}), Variant(3));
  // Without an anchor, new keys go to the end of their own group: "B|" and its markers land before
  // the root's ">", while "A|2" lands before "A|>" although group B was created earlier.
  EXPECT_EQ(key_list(*r, true),
            (Keys{"|", "<", "A|", "A|<", "A|1", "A|2", "A|>", "B|", "B|<", "B|1", "B|>", ">"}));
  Variant c = cv({u"0", u"A", u"p"});
  Variant anchor = cv({u"2", u"A", u"p"});
  // The false flag means before the anchor, so 0 goes between 1 and 2, not to the group end.
  r->SetValue(c, Variant(4), anchor, false);
  EXPECT_EQ(key_list(*r, true),
            (Keys{"|", "<", "A|", "A|<", "A|1", "A|0", "A|2", "A|>", "B|", "B|<", "B|1", "B|>", ">"}));
  // An anchor given by reference works the same; here after the anchor.
  Variant near = cv({u"1", u"A", u"p"});
  Variant ref(r->ConvertCVToRef(near));
  Variant c2 = cv({u"9", u"A", u"p"});
  r->SetValue(c2, Variant(5), ref, true);
  // Slots 0 to 4 hold "|", "<", "A|", "A|<" and "A|1", so the key placed right after the anchor is
  // at 5.
  EXPECT_EQ(key_list(*r, true)[5], "A|9");
  expect_consistent(*r);
}

TEST(AxisKeys, AnchorAtTheSameLevelPlacesTheWholeUnit) {
  // Each expected list moves "C|", both its markers and its leaf as one block. Placed after A with
  // rtb, the block follows "A|>" and not the parent key "A|" itself, since otherwise it would
  // split group A.
  struct Case {
    bool rtb, after;
    Keys expected;
  };
  const Case cases[] = {
      {true,
       true,
       {"|", "<", "A|", "A|<", "A|1", "A|>", "C|", "C|<", "C|1", "C|>", "B|", "B|<", "B|1", "B|>", ">"}},
      {true,
       false,
       {"|", "<", "C|", "C|<", "C|1", "C|>", "A|", "A|<", "A|1", "A|>", "B|", "B|<", "B|1", "B|>", ">"}},
      {false,
       true,
       {"<", "A|<", "A|1", "A|>", "A|", "C|<", "C|1", "C|>", "C|", "B|<", "B|1", "B|>", "B|", ">", "|"}},
      {false,
       false,
       {"<", "C|<", "C|1", "C|>", "C|", "A|<", "A|1", "A|>", "A|", "B|<", "B|1", "B|>", "B|", ">", "|"}},
  };
  for (const Case& k : cases) {
    Ref<md_report> r = two_level_x(k.rtb);
    set(*r, cv({u"1", u"A", u"p"}), Variant(1));
    set(*r, cv({u"1", u"B", u"p"}), Variant(2));
    Variant c = cv({u"1", u"C", u"p"});
    Variant anchor = cv({u"", u"A", u"p"});  // the parent key of group A
    r->SetValue(c, Variant(3), anchor, k.after);
    EXPECT_EQ(key_list(*r, true), k.expected) << k.rtb << k.after;
    expect_consistent(*r);
  }
}

TEST(AxisKeys, AnchorInAnotherGroupIsTreatedAsMissing) {
  for (bool rtb : {true, false}) {
    Ref<md_report> r = report_with_map({u"x1", u"x2", u"x3", u"y1"}, rtb, true);
    set(*r, cv({u"1", u"A", u"P", u"p"}), Variant(1));
    set(*r, cv({u"1", u"B", u"Q", u"p"}), Variant(2));
    Variant c = cv({u"1", u"C", u"P", u"p"});
    // Both anchor and new key sit at the middle level, but C belongs under P. The insertion has to
    // fall back to the end of group P, behind "P|A|1" and before "P|>"; following the anchor would
    // put C outside its parent's markers.
    Variant anchor = cv({u"", u"B", u"Q", u"p"});  // same level as C, but inside group Q
    r->SetValue(c, Variant(3), anchor, true);
    expect_consistent(*r);
    Keys k = key_list(*r, true);
    auto pos = [&](const std::string& s) { return std::find(k.begin(), k.end(), s) - k.begin(); };
    EXPECT_LT(pos("P|C|1"), pos("P|>"));
    EXPECT_GT(pos("P|C|1"), pos("P|A|1"));
    Variant back = cv({u"1", u"C", u"P", u"p"});
    EXPECT_EQ(r->GetValue(back).long_value(), 3);
  }
}

// A group whose outer part is empty has the root key "|" as its parent key, so no separate parent
// line appears, only "|<", "|1" and "|>". It stays beside the root: first when the root leads,
// last when the root trails, whether it is inserted second, as in the first report, or first, as
// in the second.
TEST(AxisKeys, EmptyOuterPartGroupStaysFirstOrLast) {
  Ref<md_report> t = two_level_x(true);
  set(*t, cv({u"1", u"A", u"p"}), Variant(1));
  set(*t, cv({u"1", u"", u"p"}), Variant(2));
  set(*t, cv({u"1", u"B", u"p"}), Variant(3));
  EXPECT_EQ(key_list(*t, true),
            (Keys{"|", "<", "|<", "|1", "|>", "A|", "A|<", "A|1", "A|>", "B|", "B|<", "B|1", "B|>", ">"}));
  Ref<md_report> f = two_level_x(false);
  set(*f, cv({u"1", u"", u"p"}), Variant(2));
  set(*f, cv({u"1", u"A", u"p"}), Variant(1));
  set(*f, cv({u"1", u"B", u"p"}), Variant(3));
  EXPECT_EQ(key_list(*f, true),
            (Keys{"<", "A|<", "A|1", "A|>", "A|", "B|<", "B|1", "B|>", "B|", "|<", "|1", "|>", ">", "|"}));
  expect_consistent(*t);
  expect_consistent(*f);
}

TEST(AxisKeys, LoneCarriageReturnOrLineFeedMakesTheReportNotActual) {
  // Either character, alone as the innermost part, would produce a key equal to a group marker, so
  // neither can be stored as an ordinary coordinate.
  for (const char16_t* bad : {u"\r", u"\n"}) {
    Ref<md_report> r = two_level_x(true);
    set(*r, cv({u"1", u"A", u"p"}), Variant(1));
    Variant c = cv({bad, u"A", u"p"});  // "A|<" is the group's own begin marker
    AutomationError e = error_of([&] { r->SetValue(c, Variant(1)); });
    EXPECT_EQ(e.number(), kBase + 1);
    const std::string want =
        "md_report.SetValue: md_report.xInsertAxisKey: (1) Critical execution error.\r\n"
        "// md_report.xInsertAxisKey: (4) CV contains illegal characters.";
    // Only the beginning is compared, because the description may continue after the part this
    // test cares about.
    EXPECT_EQ(utf8(e.description()).substr(0, want.size()), want) << utf8(e.description());
    // A failure with number 1 leaves the report not actual; the tab case in the next test fails
    // with number 2 and leaves it usable.
    EXPECT_FALSE(r->IsActual());
  }
}

TEST(AxisKeys, TabInACoordinateIsRefusedBeforeAnythingChanges) {
  Ref<md_report> r = make_object<md_report>();
  // A tab separates the parts of a string key, as in the u"A\t2" keys given to KeyStore below.
  // With a single X position, "a\tb" would therefore read as two parts where one is allowed.
  Variant c = cv({u"a\tb", u"p"});
  AutomationError e = error_of([&] { r->SetValue(c, Variant(1)); });
  EXPECT_EQ(e.number(), kBase + 2);
  EXPECT_EQ(
      utf8(e.description()),
      "md_report.SetValue: md_report.xInsertAxisKey: md_report.xGetStrKeyPartPos: (2) Execution error.\r\n"
      "// Subscript out of range");
  EXPECT_TRUE(r->IsActual());
  expect_consistent(*r);
}

TEST(AxisKeys, DeletingTheLastLeafRemovesItsGroupsButNotTheRoot) {
  for (bool rtb : {true, false}) {
    Ref<md_report> r = report_with_map({u"x1", u"x2", u"x3", u"y1"}, rtb, true);
    set(*r, cv({u"1", u"A", u"P", u"p"}), Variant(1));
    set(*r, cv({u"1", u"", u"P", u"p"}), Variant(2));
    Variant c1 = cv({u"1", u"A", u"P", u"p"});
    // The empty middle part makes the key "P||1", whose parent "P||" is also the parent key of
    // group P. Group P must therefore survive the first deletion and disappear with the second,
    // leaving the root and its two markers.
    Variant c2 = cv({u"1", u"", u"P", u"p"});
    EXPECT_TRUE(r->DeleteValue(c1));
    expect_consistent(*r);
    EXPECT_TRUE(r->DeleteValue(c2));
    expect_consistent(*r);
    EXPECT_EQ(key_list(*r, true), rtb ? (Keys{"||", "<", ">"}) : (Keys{"<", ">", "||"}));
    EXPECT_EQ(r->ValueCountX(), 0);
  }
}

TEST(AxisKeys, ParentHoldingAValueKeepsItsEmptyGroup) {
  Ref<md_report> r = two_level_x(true);
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  set(*r, cv({u"", u"A", u"p"}), Variant(10));  // a subtotal on the parent key
  Variant leaf = cv({u"1", u"A", u"p"});
  EXPECT_TRUE(r->DeleteValue(leaf));
  // The subtotal keeps "A|" alive, and the marker pair stays with it although nothing is left
  // between the markers. Deleting the subtotal then removes all three keys.
  EXPECT_EQ(key_list(*r, true), (Keys{"|", "<", "A|", "A|<", "A|>", ">"}));
  Variant parent = cv({u"", u"A", u"p"});
  EXPECT_TRUE(r->DeleteValue(parent));
  EXPECT_EQ(key_list(*r, true), (Keys{"|", "<", ">"}));
  expect_consistent(*r);
}

class IndexShrink : public ::testing::TestWithParam<bool> {};

TEST_P(IndexShrink, SixteenIndexesWithThirteenFreedDropToEightAndKeepTheirValues) {
  const bool on_x = GetParam();
  Ref<md_report> r = make_object<md_report>();
  // Puts the varying key on the axis under test and a constant "p" on the other, so one body
  // covers both axes.
  auto c = [&](int i) {
    String k = utf16(std::to_string(i));
    return on_x ? cv({k.c_str(), u"p"}) : cv({u"p", k.c_str()});
  };
  for (int i = 1; i <= 16; ++i) set(*r, c(i), Variant(i));
  // A reference, not a snapshot: the capacity read after the deletions is the current one.
  const Axis& ax = r->data().axis(on_x);
  EXPECT_EQ(ax.capacity(), 16);
  // Since 16 is -1 modulo 17, i * 16 % 17 equals 17 - i: the loop deletes keys 16 down to 4, and
  // 1, 2 and 3 survive. The check further down repeats the same formula, so the two must be
  // changed together.
  for (int i = 1; i <= 13; ++i) {
    Variant d = c(i * 16 % 17);  // a scattered order
    EXPECT_TRUE(r->DeleteValue(d));
  }
  EXPECT_EQ(ax.capacity(), 8);
  EXPECT_EQ(on_x ? r->ValueCountX() : r->ValueCountY(), 3);
  for (int i = 1; i <= 16; ++i) {
    bool deleted = false;
    for (int k = 1; k <= 13; ++k) deleted = deleted || (k * 16 % 17 == i);
    Variant g = c(i);
    if (deleted) {
      // Reading a deleted key gives Empty and raises no error.
      EXPECT_TRUE(r->GetValue(g).is_empty());
    } else {
      EXPECT_EQ(r->GetValue(g).long_value(), i);
    }
  }
  expect_consistent(*r);
}

INSTANTIATE_TEST_SUITE_P(BothAxes, IndexShrink, ::testing::Bool());

TEST(AxisKeys, KeyArraysGrowByHalfWhenFull) {
  Ref<md_report> r = make_object<md_report>();
  // The X list holds the root key and the two root markers, then one leaf per value.
  for (int i = 1; i <= 47; ++i) set(*r, cv({utf16(std::to_string(i)).c_str(), u"p"}), Variant(i));
  EXPECT_EQ(r->data().x.count(), 50);
  // 47 leaves and the three fixed keys fill the arrays exactly, so nothing has grown yet. The next
  // key makes 51 and triggers growth to 50 * 1.5 + 1 = 76.
  EXPECT_EQ(r->data().x.key_capacity(), 50);
  set(*r, cv({u"48", u"p"}), Variant(48));
  EXPECT_EQ(r->data().x.key_capacity(), 76);
  // The second growth comes with the 77th key. At 100 values the list holds 103 keys, which still
  // fits in 115, so there is no third growth.
  for (int i = 49; i <= 100; ++i) set(*r, cv({utf16(std::to_string(i)).c_str(), u"p"}), Variant(i));
  EXPECT_EQ(r->data().x.key_capacity(), 115);  // 76 * 1.5 + 1 = 115
}

TEST(KeyStore, FreeingAnIndexInUseOrTwiceIsRefused) {
  bool actual = true;
  // The callback records whether the report was declared not actual. The check at the end shows
  // that neither refusal below calls it.
  frame::ReportErrors errors([&] { actual = false; });
  ReportData d(1, 1, true, true);
  KeyStore ks(errors, d);
  int32_t ind = ks.insert_axis_key(u"a", true, InsertMode::GroupEnd, nullptr, true, nullptr);
  // The counter is set by hand to make the index look occupied without storing a value. It has to
  // return to zero before the index can be freed.
  d.x.value_count_ref(ind) = 1;
  EXPECT_AUTOMATION_ERROR_TEXT(
      ks.free_index(ind, true), kBase + 2,
      u"md_report.xFreeVMInd: (2) Execution error.\r\n// Non-empty row or column cannot be "
      u"freed.");
  d.x.value_count_ref(ind) = 0;
  ks.free_index(ind, true);
  EXPECT_AUTOMATION_ERROR_TEXT(
      ks.free_index(ind, true), kBase + 2,
      u"md_report.xFreeVMInd: (2) Execution error.\r\n// Row or column is already freed.");
  EXPECT_TRUE(actual);
}

TEST(KeyStore, OrderedInsertionFollowsOrderNumbersAndRefusesDuplicates) {
  for (bool rtb : {true, false}) {
    frame::ReportErrors errors([] {});
    ReportData d(2, 1, rtb, true);
    KeyStore ks(errors, d);
    // Order numbers are kept by axis position, and position 2 is the outer part of the key. B has
    // 1 and A has 2, so B comes first; C has no number and ends up behind both. The inner parts
    // have none either, so "A\t2" stays ahead of "A\t1", as inserted.
    OrderContext order(2);
    order.order[2].emplace(u"B", 1);
    order.order[2].emplace(u"A", 2);
    for (const char16_t* k : {u"A\t2", u"C\t1", u"B\t1", u"A\t1"})
      ks.insert_axis_key(k, true, InsertMode::Ordered, nullptr, true, &order);
    std::vector<String> leaves;
    // Follows the linked list in display order until key number 0. Keys without a value index,
    // such as parents and markers, are left out.
    for (int32_t n = d.x.first(); n; n = d.x.next(n))
      if (d.x.num_to_ind(n)) leaves.push_back(d.x.key(n));
    EXPECT_EQ(leaves, (std::vector<String>{u"B\t1", u"A\t2", u"A\t1", u"C\t1"}));
    EXPECT_TRUE(check_axis_structure(d.x));
    // Two units with one order number in one group is an internal fault, raised inside the section.
    order.order[1].emplace(u"dup", 1);
    // Registers "C\t1" under order number 1 in its group, the number "dup" has just received, so
    // inserting "C\tdup" meets an occupied place.
    order.groups[u"C\t"].emplace(1, d.x.find(u"C\t1"));
    EXPECT_AUTOMATION_ERROR(ks.insert_axis_key(u"C\tdup", true, InsertMode::Ordered, nullptr, true, &order),
                            kBase + 1);
  }
}

// Random insertions and deletions against a plain map: values, counts and every invariant agree.
TEST(AxisKeys, RandomEditsKeepValuesAndStructure) {
  for (bool rtb : {true, false}) {
    Ref<md_report> r = report_with_map({u"x1", u"y1", u"x2", u"y2"}, rtb, !rtb);
    std::map<std::vector<std::u16string>, int> model;
    // Fixed seeds make each run repeat the same edits, so a failure can be reproduced.
    std::mt19937 rng(rtb ? 7 : 11);
    // Four values in four positions give only 256 cells, so 1500 steps often overwrite, delete and
    // recreate the same ones. The empty value also brings parent and root keys into play.
    const char16_t* vals[] = {u"", u"a", u"b", u"c"};
    for (int step = 0; step < 1500; ++step) {
      std::vector<std::u16string> k;
      for (int p = 0; p < 4; ++p) k.push_back(vals[rng() % 4]);
      Variant c = cv({k[0].c_str(), k[1].c_str(), k[2].c_str(), k[3].c_str()});
      if (rng() % 3) {
        int v = int(rng() % 1000);
        // The anchor is random too: it may lie in another group or not exist at all. It may
        // influence the order of keys but not the stored value, so the model ignores it.
        Variant anchor = cv({vals[rng() % 4], vals[rng() % 4], vals[rng() % 4], vals[rng() % 4]});
        if (rng() % 2) {
          r->SetValue(c, Variant(v), anchor, rng() % 2 == 0);
        } else {
          r->SetValue(c, Variant(v));
        }
        model[k] = v;
      } else {
        // erase returns 1 only if the cell existed, and DeleteValue must report the same.
        EXPECT_EQ(r->DeleteValue(c), model.erase(k) == 1);
      }
      if (step % 100 == 0) expect_consistent(*r);
    }
    expect_consistent(*r);
    // The count catches leftover cells, which the loop over the model would not visit.
    EXPECT_EQ(r->data().vm.stored(), model.size());
    for (const auto& [k, v] : model) {
      Variant c = cv({k[0].c_str(), k[1].c_str(), k[2].c_str(), k[3].c_str()});
      EXPECT_EQ(r->GetValue(c).long_value(), v);
    }
  }
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

TEST(ReportView, AxisKeysCarryLevelsMarkersAndIndexes) {
  Ref<md_report> r = report_with_map({u"x1", u"x2", u"y1"});
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  std::vector<AxisKeyEntry> keys = axis_keys(*r, true);
  ASSERT_EQ(keys.size(), 7u);  // root, root begin, A, A begin, leaf, A end, root end
  EXPECT_EQ(keys[0].depth, 0);
  EXPECT_TRUE(keys[1].begin_marker);
  EXPECT_EQ(keys[2].depth, 1);
  EXPECT_TRUE(keys[3].begin_marker);
  EXPECT_EQ(keys[3].depth, 1);
  EXPECT_EQ(keys[4].depth, 2);
  EXPECT_GT(keys[4].value_index, 0);
  // find gives a key number, while cells are addressed by value index, hence the conversion
  // through num_to_ind.
  EXPECT_EQ(r->cell(keys[4].value_index, r->data().y.num_to_ind(r->data().y.find(u"p")))->long_value(), 1);
  EXPECT_TRUE(keys[5].end_marker);
  EXPECT_TRUE(keys[6].end_marker);
  EXPECT_EQ(keys[6].depth, 0);
  EXPECT_EQ(key_part(keys[4].key, 2, 1), u"A");
  EXPECT_EQ(key_part(keys[4].key, 2, 2), u"1");
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

TEST(KeyStore, GrowthStepIsBoundedBySixMillionCells) {
  frame::ReportErrors errors([] {});
  ReportData d(1, 1, true, true);
  // With 3,000,000 rows each new column costs that many cells, so a step may add only two columns.
  // The fifth key therefore takes the capacity from 4 to 6 instead of doubling it to 8, and one
  // index stays free.
  d.y.set_capacity(3000000);
  d.vm.set_rows(3000000);
  KeyStore ks(errors, d);
  for (int i = 1; i <= 5; ++i)
    ks.insert_axis_key(utf16(std::to_string(i)), true, InsertMode::GroupEnd, nullptr, true, nullptr);
  EXPECT_EQ(d.x.capacity(), 6);  // 4 + 6,000,000 / 3,000,000
  EXPECT_EQ(d.vm.columns(), 6);
  EXPECT_EQ(d.x.free_indexes().size(), 1u);
  frame::ReportErrors e2([] {});
  ReportData small(1, 1, true, true);
  KeyStore k2(e2, small);
  for (int i = 1; i <= 9; ++i)
    k2.insert_axis_key(utf16(std::to_string(i)), true, InsertMode::GroupEnd, nullptr, true, nullptr);
  EXPECT_EQ(small.x.capacity(), 16);  // 4, doubled twice
}

TEST(AxisKeys, SinglePositionAnchors) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"a", u"p"}), Variant(1));
  set(*r, cv({u"b", u"p"}), Variant(2));
  Variant c = cv({u"c", u"p"});
  Variant root = cv({u"", u"p"});  // the root key: group start when parent keys come first
  // "After the root" means just inside the group, so c goes ahead of a, right behind the begin
  // marker.
  r->SetValue(c, Variant(3), root, true);
  Variant d = cv({u"d", u"p"});
  Variant before_b = cv({u"b", u"p"});
  r->SetValue(d, Variant(4), before_b, false);
  EXPECT_EQ(key_list(*r, true), (Keys{"", "<", "c", "a", "d", "b", ">"}));
  expect_consistent(*r);
}

}  // namespace
}  // namespace lorvane::report::testing
