// Aggregations, their totals over the rows of each group, several measures, key order, derived keys and
// percent views, loaded into a report and read back by coordinates and in axis order.
#include <cmath>

#include "crosstab/aggregation.h"
#include "crosstab/derived_key.h"
#include "crosstab/value_rows.h"
#include "crosstab_fixture.h"
#include "runtime/convert.h"

namespace lorvane::crosstab::testing {
namespace {

// The keys of an axis that hold values, in the axis's order, parts joined with "/".
std::vector<std::string> axis_keys(report::md_report& r, bool is_x) {
  const report::Axis& ax = r.data().axis(is_x);
  std::vector<std::string> out;
  for (int32_t num = ax.first(); num; num = ax.next(num)) {
    if (ax.num_to_ind(num) <= 0) continue;
    std::string k = utf8(ax.key(num));
    for (char& c : k)
      if (c == '\t') c = '/';
    out.push_back(k);
  }
  return out;
}

Measure measure(const char* column, AggKind kind) {
  Measure m;
  m.column = column;
  m.agg.kind = kind;
  return m;
}

double num(const Variant& v) {
  EXPECT_FALSE(v.is_empty());
  return runtime::to_double(v);
}

// Group a: 1, 2, 2 (cells a/x: 1, 2; a/y: 2); group b: 10, empty, 40.
const std::string kRows =
    "g,k,m,v\n"
    "a,x,M,1\n"
    "a,x,M,2\n"
    "a,y,M,2\n"
    "b,x,M,10\n"
    "b,y,M,\n"
    "b,y,M,40\n";

TEST(Aggregations, TotalsComeFromTheRowsOfEachGroupNotFromItsChildren) {
  struct Case {
    const char* agg;
    double ax, a, total;  // cell a/x, subtotal a, grand total
  };
  // The grand total's rows: 1, 2, 2, 10, 40. A total made from children would differ for every
  // aggregation but sum, count, min and max: the mean of a's two means is 1.75, not 5/3.
  const double sd_all = std::sqrt((std::pow(1 - 11, 2) + 2 * std::pow(2 - 11, 2) + 1 + std::pow(29, 2)) / 4);
  const std::vector<Case> cases = {
      {"sum", 3, 5, 55},
      {"count", 2, 3, 5},
      {"size", 2, 3, 6},
      {"mean", 1.5, 5.0 / 3, 11},
      {"min", 1, 1, 1},
      {"max", 2, 2, 40},
      {"median", 1.5, 2, 2},
      {"p75", 1.75, 2, 10},
      {"q0.1", 1.1, 1.2, 1.4},
      {"distinct", 2, 2, 4},
      {"first", 1, 1, 1},
      {"last", 2, 2, 40},
      {"var", 0.5, 1.0 / 3, sd_all * sd_all},
      {"std", std::sqrt(0.5), std::sqrt(1.0 / 3), sd_all},
  };
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.agg);
      CrosstabOptions o;
      o.x = {"g", "k"};
      o.y = {"m"};
      Measure m;
      std::string problem;
      ASSERT_TRUE(parse_measure(std::string("v:") + c.agg, m, problem)) << problem;
      o.measures = {m};
      o.subtotals = Subtotals::Both;
      auto r = load_text(kRows, o, "t.csv", path);
      EXPECT_NEAR(num(value_at(*r, {u"a", u"x", u"M"})), c.ax, 1e-12);
      EXPECT_NEAR(num(value_at(*r, {u"a", u"", u"M"})), c.a, 1e-12);
      EXPECT_NEAR(num(value_at(*r, {u"a", u"", u""})), c.a, 1e-12);
      EXPECT_NEAR(num(value_at(*r, {u"", u"", u""})), c.total, 1e-9);
    }
}

TEST(Aggregations, EmptyValuesAreLeftOutAndACellWithoutValuesStaysEmptyOrShowsTheFill) {
  const std::string csv = "k,m,v\na,M,\na,N,3\nb,M,4\n";
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.measures = {measure("v", AggKind::Mean)};
  auto r = load_text(csv, o);
  EXPECT_TRUE(value_at(*r, {u"a", u"M"}).is_empty());  // its one row has no value
  EXPECT_TRUE(value_at(*r, {u"b", u"N"}).is_empty());  // no row
  EXPECT_EQ(num(value_at(*r, {u"a", u"N"})), 3);
  o.fill_value = Variant(0.0);
  r = load_text(csv, o);
  EXPECT_EQ(num(value_at(*r, {u"b", u"N"})), 0);
  EXPECT_EQ(num(value_at(*r, {u"a", u"M"})), 0);
  EXPECT_EQ(num(value_at(*r, {u"b", u"M"})), 4);
}

TEST(Aggregations, ACallersNaNIsAnEmptyValueAndTextsCountAsDistinctValues) {
  std::vector<std::vector<Variant>> rows = {
      {Variant(u"a"), Variant(u"M"), Variant(std::nan(""))},
      {Variant(u"a"), Variant(u"M"), Variant(2.0)},
      {Variant(u"a"), Variant(u"M"), Variant(u"LAX")},
      {Variant(u"a"), Variant(u"M"), Variant(int32_t{2})},
  };
  size_t i = 0;
  auto source = [&] {
    i = 0;
    return ValueRows({"k", "m", "v"}, [&](std::vector<Variant>& out) {
      if (i == rows.size()) return false;
      out = rows[i++];
      return true;
    });
  };
  ValueRows src = source();
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.measures = {measure("v", AggKind::Distinct), measure("v", AggKind::Count)};
  auto r = load_report(src, o);
  EXPECT_EQ(num(value_at(*r, {u"a", u"v (distinct)", u"M"})), 2);  // 2 (twice) and "LAX"
  EXPECT_EQ(num(value_at(*r, {u"a", u"v (count)", u"M"})), 3);

  // A text where a number is needed names the row.
  o.measures = {measure("v", AggKind::Sum)};
  ValueRows again = source();
  EXPECT_EQ(error_text([&] { load_report(again, o); }), "row 3: column \"v\": \"LAX\" is not a number");
}

TEST(Aggregations, NumbersBeyondTheRangeAreAnErrorNamingThePlace) {
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.measures = {measure("v", AggKind::Sum)};
  EXPECT_EQ(error_text([&] { load_text("k,m,v\na,M,1e308\na,M,1e308\n", o); }),
            "t.csv:3: column \"v\": the cell's sum exceeds the largest number (about 1.8e308)");
  // A mean of huge values of both signs is in range; their variance is not.
  o.measures = {measure("v", AggKind::Mean)};
  auto r = load_text("k,m,v\na,M,1.5e308\na,M,-1.5e308\na,M,1.5e308\n", o);
  EXPECT_NEAR(num(value_at(*r, {u"a", u"M"})), 0.5e308, 1e294);
  o.measures = {measure("v", AggKind::Var)};
  o.subtotals = Subtotals::Y;
  EXPECT_EQ(error_text([&] { load_text("k,m,v\na,M,1e308\na,N,-1e308\n", o); }),
            "the v (var) of \"a\", (total) exceeds the largest number (about 1.8e308)");
}

TEST(Aggregations, CellsBeyondADenseTableOfTheAxesStillAddUp) {
  // 3000 keys on each axis: more pairs of tuples than the dense table of cells holds.
  std::string csv = "k,m,v\n";
  for (int i = 0; i < 3000; ++i) csv += std::to_string(i) + "," + std::to_string(i) + ",1\n";
  for (int i = 0; i < 3000; i += 7) csv += std::to_string(i) + "," + std::to_string(i) + ",2\n";
  csv += "5,6,4\n";
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.value = "v";
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne}) {
    auto r = load_text(csv, o, "t.csv", path);
    EXPECT_EQ(num(value_at(*r, {u"7", u"7"})), 3);
    EXPECT_EQ(num(value_at(*r, {u"8", u"8"})), 1);
    EXPECT_EQ(num(value_at(*r, {u"5", u"6"})), 4);
    EXPECT_TRUE(value_at(*r, {u"6", u"5"}).is_empty());
    EXPECT_EQ(r->ValueCountX(), 3000);
  }
}

TEST(Aggregations, SpellingsOfTheAggregations) {
  struct Case {
    const char* word;
    bool ok;
    AggKind kind;
    double q;
    const char* name;
  };
  for (const Case& c :
       {Case{"p90", true, AggKind::Quantile, 0.9, "p90"}, Case{"q0.25", true, AggKind::Quantile, 0.25, "p25"},
        Case{"q0.125", true, AggKind::Quantile, 0.125, "q0.125"},
        Case{"p99.9", true, AggKind::Quantile, 0.999, "q0.999"},
        Case{"nunique", true, AggKind::Distinct, 0, "distinct"}, Case{"add", true, AggKind::Sum, 0, "sum"},
        Case{"p101", false, AggKind::Sum, 0, ""}, Case{"q1.5", false, AggKind::Sum, 0, ""},
        Case{"q-0.5", false, AggKind::Sum, 0, ""}, Case{"average", false, AggKind::Sum, 0, ""}}) {
    SCOPED_TRACE(c.word);
    Aggregation a;
    ASSERT_EQ(parse_aggregation(c.word, a), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == AggKind::Quantile) {
      EXPECT_NEAR(a.q, c.q, 1e-12);
    }
    EXPECT_EQ(aggregation_name(a), c.name);
  }
  Measure m;
  std::string problem;
  ASSERT_TRUE(parse_measure("a:b:mean=Average a:b", m, problem));
  EXPECT_EQ(m.column, "a:b");
  EXPECT_EQ(m.label, "Average a:b");
  EXPECT_FALSE(parse_measure("amount:avg", m, problem));
  EXPECT_NE(problem.find("unknown aggregation \"avg\""), std::string::npos) << problem;
}

TEST(Measures, EachMeasureIsAnInnermostKeyOnTheAxisAskedFor) {
  CrosstabOptions o;
  o.x = {"g"};
  o.y = {"m"};
  std::string problem;
  Measure sum, mean, rows;
  parse_measure("v:sum", sum, problem);
  parse_measure("v:mean=Average", mean, problem);
  rows.agg.kind = AggKind::Rows;
  o.measures = {sum, mean, rows};
  o.subtotals = Subtotals::X;
  auto r = load_text(kRows, o);
  EXPECT_EQ(r->DimCountX(), 2);
  EXPECT_EQ(axis_keys(*r, true),
            (std::vector<std::string>{"/v (sum)", "/Average", "/count", "a/v (sum)", "a/Average", "a/count",
                                      "b/v (sum)", "b/Average", "b/count"}));
  EXPECT_EQ(num(value_at(*r, {u"b", u"Average", u"M"})), 25);
  EXPECT_EQ(num(value_at(*r, {u"", u"count", u"M"})), 6);
  Variant names;
  r->GetCoordNames(names);
  EXPECT_EQ(utf8(names.array()(2).string()), "Values");

  o.measures_on_y = true;
  r = load_text(kRows, o);
  EXPECT_EQ(r->DimCountY(), 2);
  EXPECT_EQ(axis_keys(*r, false), (std::vector<std::string>{"M/v (sum)", "M/Average", "M/count"}));
  EXPECT_EQ(num(value_at(*r, {u"", u"M", u"v (sum)"})), 55);

  o.measures = {sum, sum};
  EXPECT_EQ(error_text([&] { load_text(kRows, o); }),
            "two measures are labelled \"v (sum)\"; give one another label");
}

TEST(KeyOrder, LevelsSortNaturallyOrAsAskedWithEmptyKeysLast) {
  struct Case {
    const char* what;
    std::string keys;  // the X keys of the rows, in row order
    std::vector<std::pair<std::string, KeyOrder>> orders;
    KeyOrder order;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"numbers by value", "10,9,2,-1.5,1e3", {}, KeyOrder::Ascending, {"-1.5", "2", "9", "10", "1e3"}},
      {"dates by time",
       "3/1/2026,2026-01-15,2025-12-31 23:00,Feb 2 2026",
       {},
       KeyOrder::Ascending,
       {"2025-12-31 23:00", "2026-01-15", "Feb 2 2026", "3/1/2026"}},
      {"texts by collation: case ignored, accents after their letter",
       "f,E,é,e2,apple,Zebra,Éclair",
       {},
       KeyOrder::Ascending,
       {"apple", "E", "é", "e2", "Éclair", "f", "Zebra"}},
      {"a text among numbers makes the level texts", "10,9,n/a", {}, KeyOrder::Ascending, {"10", "9", "n/a"}},
      {"descending", "10,9,2", {}, KeyOrder::Descending, {"10", "9", "2"}},
      {"first seen", "10,9,2", {}, KeyOrder::FirstSeen, {"10", "9", "2"}},
      {"per column", "10,9,2", {{"k", KeyOrder::Descending}}, KeyOrder::Ascending, {"10", "9", "2"}},
      {"the empty key last", "b,,a", {}, KeyOrder::Ascending, {"a", "b", ""}},
      {"the empty key last, descending", "b,,a", {}, KeyOrder::Descending, {"b", "a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string csv = "k,m,v\n";
    size_t start = 0;
    for (;;) {
      const size_t comma = c.keys.find(',', start);
      csv += "\"" + c.keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start) +
             "\",M,1\n";
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    CrosstabOptions o;
    o.x = {"k"};
    o.y = {"m"};
    o.value = "v";
    o.order = c.order;
    o.level_orders = c.orders;
    auto r = load_text(csv, o);
    EXPECT_EQ(axis_keys(*r, true), c.expected);
  }
}

TEST(KeyOrder, ByTotalWithTheRestUnderOther) {
  const std::string csv =
      "g,k,m,v\n"
      "a,x,M,1\na,y,M,5\n"  // a: 6
      "b,x,M,2\n"           // b: 2
      "c,x,M,3\nc,y,M,1\n"  // c: 4
      "d,y,M,1\n";          // d: 1
  CrosstabOptions o;
  o.x = {"m"};
  o.y = {"g", "k"};
  o.value = "v";
  o.sort_by_total = true;
  auto r = load_text(csv, o);
  EXPECT_EQ(axis_keys(*r, false), (std::vector<std::string>{"a/y", "a/x", "c/x", "c/y", "b/x", "d/y"}));
  // The two largest stay; b and d gather under Other, whose cells hold all their rows.
  // The means of Other are those of b's and d's rows together.
  o.top = 2;
  o.subtotals = Subtotals::Y;
  o.measures = {measure("v", AggKind::Sum), measure("v", AggKind::Mean)};
  r = load_text(csv, o);
  EXPECT_EQ(axis_keys(*r, false), (std::vector<std::string>{"/", "a/", "a/y", "a/x", "c/", "c/x", "c/y",
                                                            "Other/", "Other/x", "Other/y"}));
  EXPECT_EQ(num(value_at(*r, {u"M", u"v (mean)", u"Other", u""})), 1.5);
  EXPECT_EQ(num(value_at(*r, {u"M", u"v (sum)", u"Other", u"x"})), 2);
  // A kept key named like the rest keeps its cells; the rest go under another name.
  o.other_label = "a";
  r = load_text(csv, o);
  EXPECT_EQ(num(value_at(*r, {u"M", u"v (sum)", u"a", u""})), 6);
  EXPECT_EQ(num(value_at(*r, {u"M", u"v (sum)", u"a (rest)", u""})), 3);
}

TEST(DerivedKeys, PartsOfDatesAndRangesOfNumbers) {
  struct Case {
    const char* key;
    std::vector<std::string> expected;  // X keys in order
  };
  const std::string csv =
      "when,d,m,v\n"
      "2026-03-01 14:30,499,M,1\n"
      "2026-11-13T09:05:00Z,500,M,1\n"
      "1/6/2025 11:59 PM,-1,M,1\n"
      "\"Mar 2, 2026\",1999.5,M,1\n";
  const std::vector<Case> cases = {
      {"year(when)", {"2025", "2026"}},
      {"quarter(when)", {"1", "4"}},
      {"month(when)", {"1", "3", "11"}},
      {"day(when)", {"1", "2", "6", "13"}},
      {"weekday(when)", {"Mon", "Fri", "Sun"}},
      {"hour(when)", {"0", "9", "14", "23"}},
      {"bin(d,500)",
       {"-500\xE2\x80\x93-1",
        "0\xE2\x80\x93"
        "499",
        "500\xE2\x80\x93"
        "999",
        "1500\xE2\x80\x93"
        "1999"}},
      {"bin(d, 0.5)",
       {"-1\xE2\x80\x93-0.5",
        "499\xE2\x80\x93"
        "499.5",
        "500\xE2\x80\x93"
        "500.5",
        "1999.5\xE2\x80\x93"
        "2000"}},
  };
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      CrosstabOptions o;
      o.x = {c.key};
      o.y = {"m"};
      o.count = true;
      auto r = load_text(csv, o, "t.csv", path);
      EXPECT_EQ(axis_keys(*r, true), c.expected);
    }
  // A field that is no date names its row and column, on either path.
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne}) {
    CrosstabOptions o;
    o.x = {"month(when)"};
    o.y = {"m"};
    o.count = true;
    EXPECT_EQ(error_text([&] { load_text("when,m\n2026-01-01,M\n2026-13-01,M\n", o, "t.csv", path); }),
              "t.csv:3: column \"when\": \"2026-13-01\" does not read as a date");
  }
  // A caller's date is a date as it is.
  size_t i = 0;
  ValueRows src({"when", "m"}, [&](std::vector<Variant>& out) {
    if (i++) return false;
    out = {Variant(Date{46083.75}), Variant(u"M")};  // 2026-03-02 18:00
    return true;
  });
  CrosstabOptions o;
  o.x = {"hour(when)", "weekday(when)"};
  o.y = {"m"};
  o.count = true;
  auto r = load_report(src, o);
  EXPECT_EQ(axis_keys(*r, true), (std::vector<std::string>{"18/Mon"}));
}

TEST(PercentViews, EachCellAsAShareOfItsTotalSubtotalsIncluded) {
  // Y: g/k; X: m. a/x: 1+2, a/y: 2, b/x: 10, b/y: 40; column N: a/x 5.
  const std::string csv = "g,k,m,v\na,x,M,1\na,x,M,2\na,y,M,2\nb,x,M,10\nb,y,M,40\na,x,N,5\n";
  struct Case {
    Show show;
    double ax_m, a_m, ax_n, total;  // cells a/x|M, a (subtotal)|M, a/x|N, grand total
  };
  for (const Case& c : {Case{Show::PercentOfRow, 3.0 / 8, 5.0 / 10, 5.0 / 8, 1},
                        Case{Show::PercentOfColumn, 3.0 / 55, 5.0 / 55, 1, 1},
                        Case{Show::PercentOfTotal, 3.0 / 60, 5.0 / 60, 5.0 / 60, 1},
                        Case{Show::PercentOfParent, 3.0 / 5, 5.0 / 55, 1, 1}}) {
    SCOPED_TRACE(int(c.show));
    CrosstabOptions o;
    o.x = {"m"};
    o.y = {"g", "k"};
    o.value = "v";
    o.show = c.show;
    o.subtotals = Subtotals::Both;
    auto r = load_text(csv, o);
    EXPECT_NEAR(num(value_at(*r, {u"M", u"a", u"x"})), c.ax_m, 1e-12);
    EXPECT_NEAR(num(value_at(*r, {u"M", u"a", u""})), c.a_m, 1e-12);
    EXPECT_NEAR(num(value_at(*r, {u"N", u"a", u"x"})), c.ax_n, 1e-12);
    EXPECT_NEAR(num(value_at(*r, {u"", u"", u""})), c.total, 1e-12);
    Variant patterns, formats;
    r->GetFormats(ArgRef(patterns), ArgRef(formats));
    ASSERT_TRUE(formats.is_array());
    EXPECT_NE(utf8(formats.array()(1).string()).find("0.0%"), std::string::npos);
  }
}

}  // namespace
}  // namespace lorvane::crosstab::testing
