// SetValue remembers the key numbers it found last: whatever changes the keys between two calls
// (deletion, recomposition, a new map, a copy restored) must not let a remembered number place a value
// on another key. Every case is checked against a plain model of the cells.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

using Cells = std::map<std::pair<std::u16string, std::u16string>, int32_t>;

void put(md_report& r, Cells& model, const char16_t* x, const char16_t* y, int32_t v) {
  Variant c = cv({x, y});
  r.SetValue(c, Variant(v), mdr_svAddNumericValue);
  model[{x, y}] += v;
}

void expect_cells(md_report& r, const Cells& model) {
  EXPECT_EQ(r.data().vm.stored(), model.size());
  for (const auto& [k, v] : model) {
    Variant c = cv({k.first.c_str(), k.second.c_str()});
    EXPECT_EQ(r.GetValue(c).long_value(), v) << utf8(k.first) << "," << utf8(k.second);
  }
  expect_consistent(r);
}

struct Between {
  const char* name;
  // Changes the report after a value at (a, p); returns the cells it leaves.
  std::function<Cells(md_report&, Cells)> change;
};

class LastKey : public ::testing::TestWithParam<Between> {};

// (a, p) is set, the change runs, then (a, p) and its neighbours are set again: the values must land
// on the keys their CV names, each added to what the model holds.
TEST_P(LastKey, ValuesLandOnTheirOwnKeysAfterTheChange) {
  Ref<md_report> r = make_object<md_report>();
  Cells model;
  put(*r, model, u"a", u"p", 1);
  model = GetParam().change(*r, model);
  put(*r, model, u"a", u"p", 10);
  put(*r, model, u"a", u"q", 100);
  put(*r, model, u"b", u"p", 1000);
  put(*r, model, u"a", u"p", 10000);
  expect_cells(*r, model);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LastKey,
    ::testing::Values(
        Between{"Nothing", [](md_report&, Cells m) { return m; }},
        // The key numbers of a and p are freed; b and q, set outside SetValue's memory of a, reuse them.
        Between{"DeletedThenReused",
                [](md_report& r, Cells) {
                  Variant c = cv({u"a", u"p"});
                  EXPECT_TRUE(r.DeleteValue(c));
                  Cells m;
                  put(r, m, u"b", u"q", 7);
                  Variant d = cv({u"b", u"q"});
                  EXPECT_TRUE(r.DeleteValue(d));
                  return Cells{};
                }},
        // The axes swap: the number remembered for X key a now belongs to another key of X.
        Between{"AxesSwapped",
                [](md_report& r, Cells m) {
                  put(r, m, u"c", u"s", 5);
                  Variant map = cv({u"y1", u"x1"});
                  Variant none = Variant::missing();
                  r.RecomposeData(map, true, true, none);
                  Variant back = cv({u"x1", u"y1"});
                  put(r, m, u"s", u"c", 3);
                  r.RecomposeData(back, true, true, none);
                  return m;
                }},
        // A new map drops every key.
        Between{"NewMap",
                [](md_report& r, Cells) {
                  Variant map = cv({u"x1", u"y1"});
                  r.SetCoordMap(map);
                  return Cells{};
                }},
        // The report becomes a copy of another whose keys were inserted in another order.
        Between{"CopyRestored",
                [](md_report& r, Cells) {
                  Ref<md_report> other = make_object<md_report>();
                  Cells m;
                  put(*other, m, u"z", u"q", 2);
                  put(*other, m, u"b", u"p", 4);
                  put(*other, m, u"a", u"r", 8);
                  Variant se(frame::create_companion(frame::companion::kCopyContextClass).get());
                  Variant orig(static_cast<Object*>(other.get()));
                  r.ikcopy1ex_from(se, orig);
                  return m;
                }}),
    [](const ::testing::TestParamInfo<Between>& i) { return std::string(i.param.name); });

// A coordinate that spells a group marker is refused the same way whether or not the key before it
// was found through the remembered number.
TEST(LastKey, MarkerTextIsRefusedAfterAnOrdinaryKey) {
  auto failure = [](md_report& r) {
    Variant c = cv({u"\r", u"p"});
    try {
      r.SetValue(c, Variant(1));
    } catch (const AutomationError& e) {
      return e.number();
    }
    return int32_t(0);
  };
  Ref<md_report> fresh = make_object<md_report>();
  const int32_t expected = failure(*fresh);
  ASSERT_NE(expected, 0);
  Ref<md_report> warmed = make_object<md_report>();
  Cells model;
  put(*warmed, model, u"a", u"p", 1);
  EXPECT_EQ(failure(*warmed), expected);
  EXPECT_EQ(warmed->IsActual(), fresh->IsActual());
}

}  // namespace
}  // namespace lorvane::report::testing
