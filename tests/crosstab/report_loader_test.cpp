#include <random>

#include "crosstab/value_rows.h"
#include "crosstab_fixture.h"
#include "lorvane/error.h"
#include "runtime/convert.h"

namespace lorvane::crosstab::testing {
namespace {

// The first two rows share one cell, so they show how repeated values combine. With all rows added
// the total is 10 + 5 + 2.5 + 7 = 24.5.
const std::string kSales =
    "region,product,month,amount\n"
    "North,Tea,Jan,10\n"
    "North,Tea,Jan,5\n"
    "North,Coffee,Feb,2.5\n"
    "South,Tea,Feb,7\n";

CrosstabOptions sales_options() {
  CrosstabOptions o;
  o.x = {"region", "product"};
  o.y = {"month"};
  o.value = "amount";
  return o;
}

// Accepts both numeric types a cell may hold, so tests need not care which one the loader stored.
// Any other type fails the expectation.
double number(const Variant& v) {
  EXPECT_TRUE(v.is(VarType::Double) || v.is(VarType::Long)) << int(v.type());
  return v.is(VarType::Long) ? v.long_value() : v.double_value();
}

TEST(ReportLoader, CombiningKindsDecideRepeatedCells) {
  struct Case {
    Combine combine;
    double north_tea_jan;
  };
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne})
    for (Case c : {Case{Combine::Add, 15}, Case{Combine::Replace, 5}, Case{Combine::Keep, 10}}) {
      // Options are built afresh for each case, so no combining kind carries over to the next.
      CrosstabOptions o = sales_options();
      o.combine = c.combine;
      auto r = load_text(kSales, o, "t.csv", path);
      EXPECT_EQ(number(value_at(*r, {u"North", u"Tea", u"Jan"})), c.north_tea_jan);
      EXPECT_EQ(number(value_at(*r, {u"North", u"Coffee", u"Feb"})), 2.5);
      // The three X keys are North/Tea, North/Coffee and South/Tea; the repeated row adds no key.
      // The Y keys are Jan and Feb.
      EXPECT_EQ(r->ValueCountX(), 3);
      EXPECT_EQ(r->ValueCountY(), 2);
    }
}

TEST(ReportLoader, AxesCoordinateNamesAndHeading) {
  CrosstabOptions o = sales_options();
  o.titles = {"Sales", "by region"};
  auto r = load_text(kSales, o);
  EXPECT_EQ(r->DimCountX(), 2);
  EXPECT_EQ(r->DimCountY(), 1);
  // The outermost X column is the highest X position.
  Variant map;
  // The map follows the option order, X columns and then Y columns: region is x2, product x1 and
  // month y1.
  r->GetCoordMap(&map);
  EXPECT_EQ(utf8(map.array()(1).string()), "x2");
  EXPECT_EQ(utf8(map.array()(2).string()), "x1");
  EXPECT_EQ(utf8(map.array()(3).string()), "y1");
  Variant names;
  r->GetCoordNames(names);
  EXPECT_EQ(utf8(names.array()(1).string()), "region");
  EXPECT_EQ(utf8(names.array()(3).string()), "month");
  Variant heading = r->Heading();
  ASSERT_TRUE(heading.is_array());
  EXPECT_EQ(utf8(heading.array()(2).string()), "by region");

  // Given names replace the column names by position, in the same order, while the data is still
  // looked up by the column names.
  o.names = {"Region", "Product", "Month"};
  r = load_text(kSales, o);
  r->GetCoordNames(names);
  EXPECT_EQ(utf8(names.array()(2).string()), "Product");
}

TEST(ReportLoader, CountCountsRowsWithoutAValueColumn) {
  CrosstabOptions o = sales_options();
  o.count = true;
  // With counting on, no value column is named: the two North/Tea/Jan rows give 2, whatever their
  // amounts.
  o.value.clear();
  auto r = load_text(kSales, o);
  EXPECT_EQ(number(value_at(*r, {u"North", u"Tea", u"Jan"})), 2);
  EXPECT_EQ(number(value_at(*r, {u"South", u"Tea", u"Feb"})), 1);
}

TEST(ReportLoader, SubtotalsAddTheirChildrenAtEveryLevel) {
  CrosstabOptions o = sales_options();
  o.subtotals = Subtotals::Both;
  auto r = load_text(kSales, o);
  // The row-by-row path gives the same report.
  auto same = load_text(kSales, o, "t.csv", LoadPath::OneByOne);
  EXPECT_EQ(number(value_at(*same, {u"", u"", u""})), 24.5);
  // Three product keys, two region subtotals and one grand total.
  EXPECT_EQ(same->ValueCountX(), 3 + 2 + 1);
  // X parents: (region, "") and the grand total ("", ""); Y parent: "".
  EXPECT_EQ(number(value_at(*r, {u"North", u"", u"Jan"})), 15);
  EXPECT_EQ(number(value_at(*r, {u"North", u"", u"Feb"})), 2.5);
  EXPECT_EQ(number(value_at(*r, {u"North", u"Tea", u""})), 15);
  // A parent on both axes at once: 15 for Jan and 2.5 for Feb give 17.5.
  EXPECT_EQ(number(value_at(*r, {u"North", u"", u""})), 17.5);
  // Across both regions Feb has 2.5 from North and 7 from South.
  EXPECT_EQ(number(value_at(*r, {u"", u"", u"Feb"})), 9.5);
  EXPECT_EQ(number(value_at(*r, {u"", u"", u""})), 24.5);
  EXPECT_EQ(r->ValueCountX(), 3 + 2 + 1);
  EXPECT_EQ(r->ValueCountY(), 2 + 1);

  // One axis only: the other has no parent values.
  o.subtotals = Subtotals::Y;
  r = load_text(kSales, o);
  EXPECT_EQ(number(value_at(*r, {u"North", u"Tea", u""})), 15);
  // With subtotals on Y alone, asking for an X parent finds nothing and gives Empty, not 0.
  EXPECT_TRUE(value_at(*r, {u"North", u"", u"Jan"}).is_empty());
  EXPECT_EQ(r->ValueCountX(), 3);
}

TEST(ReportLoader, SubtotalsOfReplacedValuesAddTheValuesKept) {
  CrosstabOptions o = sales_options();
  o.subtotals = Subtotals::X;
  o.combine = Combine::Replace;
  auto r = load_text(kSales, o);
  // The replaced 10 must not linger in the parent: a subtotal summed row by row would give 15
  // here.
  EXPECT_EQ(number(value_at(*r, {u"North", u"", u"Jan"})), 5);
  EXPECT_EQ(number(value_at(*r, {u"", u"", u"Feb"})), 9.5);
}

TEST(ReportLoader, EmptyValuesAreSkippedAndTextIsKeptWhereNoSumIsAsked) {
  const std::string csv = "k,m,v\na,b,\na,c,word\n";
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.value = "v";
  // Replace does no arithmetic, so the text "word" can be stored. The default adds, and would
  // refuse it as not a number.
  o.combine = Combine::Replace;
  auto src = CsvSource::from_text(csv, "t.csv");
  // The loader is driven by hand here because load_text returns the report alone and gives no
  // access to the skipped count.
  ReportLoader loader(o, src->columns());
  Row row;
  while (src->next(row)) loader.add(row, *src);
  // Only the row with the empty value counts as skipped, and its cell stays absent from the
  // report.
  EXPECT_EQ(loader.skipped(), 1);
  auto r = loader.finish();
  EXPECT_EQ(utf8(value_at(*r, {u"a", u"c"}).string()), "word");
  EXPECT_TRUE(value_at(*r, {u"a", u"b"}).is_empty());
}

TEST(ReportLoader, ErrorsNameThePlaceAndTheColumn) {
  struct Case {
    const char* what;
    std::string csv;
    CrosstabOptions options;
    std::string message;
  };
  CrosstabOptions unknown = sales_options();
  unknown.value = "amout";
  CrosstabOptions twice = sales_options();
  twice.y = {"region"};
  CrosstabOptions sub = sales_options();
  sub.subtotals = Subtotals::X;
  CrosstabOptions names = sales_options();
  names.names = {"A", "B"};
  CrosstabOptions format = sales_options();
  format.formats = {{"North,*", "number_format=0.00"}};
  CrosstabOptions value_on_axis = sales_options();
  value_on_axis.value = "month";
  CrosstabOptions replace = sales_options();
  replace.combine = Combine::Replace;
  CrosstabOptions long_title = sales_options();
  long_title.titles = {std::string(32768, 'T')};
  const std::vector<Case> cases = {
      {"text where a number belongs", "region,product,month,amount\nN,T,J,1\nN,T,J,\"12,5x\"\n",
       sales_options(), "sales.csv:3: column \"amount\": \"12,5x\" is not a number"},
      {"unknown column", kSales, unknown,
       "unknown value column \"amout\" (the columns are \"region\", \"product\", \"month\", \"amount\")"},
      {"column twice", kSales, twice, "column \"region\" is given twice as a coordinate"},
      {"short row", "region,product,month,amount\nN,T\n", sales_options(),
       "sales.csv:2: 2 fields, no column \"month\""},
      {"empty coordinate under subtotals", "region,product,month,amount\nN,,J,1\n", sub,
       "sales.csv:2: column \"product\": an empty value cannot be told apart from a subtotal"},
      {"names of another count", kSales, names, "2 coordinate names given for 3 coordinates"},
      {"pattern of another size", kSales, format,
       "format pattern \"North,*\" has 2 fields; the report has 3 coordinates (\"region\", \"product\", "
       "\"month\")"},
      {"a coordinate value the report refuses", "region,product,month,amount\n\"\r\",T,J,1\n",
       sales_options(), "sales.csv:2: "},
      {"a non-empty field beyond the columns", "region,product,month,amount\nN,T,J,1,\nN,T,J,1,234\n",
       sales_options(), "sales.csv:3: 5 fields, more than the 4 columns (a comma that is not inside quotes?)"},
      {"a column name twice", "region,product,month,amount,amount\nN,T,J,1,2\n", sales_options(),
       "columns 4 and 5 are both named \"amount\"; rename one (or use --no-header)"},
      {"the value column on an axis", kSales, value_on_axis,
       "column \"month\" is both a coordinate and the value column"},
      {"a coordinate that is not UTF-8", "region,product,month,amount\nN,T,J,1\nN\xFF,T,J,1\n",
       sales_options(), "sales.csv:3: column \"region\": \"N\\xFF\" is not UTF-8 text (save the file as UTF-8)"},
      {"a coordinate no cell holds", "region,product,month,amount\nN,T,J,1\nN," + std::string(40000, 't') + ",J,1\n",
       sales_options(),
       "sales.csv:3: column \"product\": \"" + std::string(100, 't') +
           "\"... (40000 bytes) is 40000 characters long; a cell holds at most 32,767"},
      {"a text value that is not UTF-8", "region,product,month,amount\nN,T,J,a\xC3(\n", replace,
       "sales.csv:2: column \"amount\": \"a\\xC3(\" is not UTF-8 text (save the file as UTF-8)"},
      {"a control character in a message", "region,product,month,amount\nN,T,J,\"1\x01\n\"\n",
       sales_options(), "sales.csv:2: column \"amount\": \"1\\x01\\n\" is not a number"},
      {"a sum beyond the largest number", "region,product,month,amount\nN,T,J,1e308\nN,T,J,1e308\n",
       sales_options(), "sales.csv:3: column \"amount\": the cell's sum exceeds the largest number (about 1.8e308)"},
      {"a subtotal beyond the largest number", "region,product,month,amount\nN,T,J,1e308\nS,T,J,1e308\n", sub,
       "a subtotal exceeds the largest number (about 1.8e308): the values add up beyond it"},
      {"a title no cell holds", kSales, long_title,
       "title \"" + std::string(100, 'T') + "\"... (32768 bytes) is 32768 characters long; a cell holds at most 32,767"},
      {"an empty input", "", sales_options(), "sales.csv: the input is empty"},
  };
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(path == LoadPath::ReadAhead ? "read ahead" : "one by one");
      try {
        load_text(c.csv, c.options, "sales.csv", path);
        ADD_FAILURE() << "no error";
      } catch (const CrosstabError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Input);
        EXPECT_EQ(e.number(), kInputErrorNumber);
        const std::string text = utf8(e.description());
        if (c.message.back() == ' ')
          EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        else
          EXPECT_EQ(text, c.message);
      }
    }
}

TEST(ReportLoader, FormatsAndNumberFormatAreStoredUnderTheirPatterns) {
  CrosstabOptions o = sales_options();
  // The quotes in this format have to be doubled when it is stored as a parameter, which gives the
  // text expected below.
  o.number_format = "#,##0.00 \"kg\"";
  // The trailing comma matters: it gives the pattern its third field, empty, for month. Without it
  // there would be two fields for three coordinates, which is an error.
  o.formats = {{"North,*,", "font_name=Arial"}};
  auto r = load_text(kSales, o);
  Variant patterns, formats;
  r->GetFormats(patterns, formats);
  ASSERT_TRUE(formats.is_array());
  ASSERT_EQ(formats.array().size(), 2u);
  std::vector<std::string> texts;
  for (int32_t i = formats.array().lbound(); i <= formats.array().ubound(); ++i)
    texts.push_back(utf8(formats.array()(i).string()));
  // The texts are searched for, so the order in which the report lists its formats does not
  // matter.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "number_format=\"#,##0.00 \"\"kg\"\"\""), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "font_name=Arial"), texts.end());
  // The second pattern: a fixed value, any value, and the parent key (empty) of Y.
  for (int32_t i = patterns.array().lbound(); i <= patterns.array().ubound(); ++i) {
    const Array& p = patterns.array()(i).array();
    // Patterns and formats run in parallel, so the matching pattern is found by the text of its
    // format.
    if (utf8(formats.array()(i).string()) != "font_name=Arial") continue;
    EXPECT_EQ(utf8(p(p.lbound()).string()), "North");
    // The "*" is stored as an integer and not as text, which keeps it apart from a coordinate
    // value.
    EXPECT_TRUE(p(p.lbound() + 1).is(VarType::Long) || p(p.lbound() + 1).is(VarType::Integer));
    EXPECT_EQ(utf8(p(p.lbound() + 2).string()), "");
  }
}

TEST(ReportLoader, ValueRowsFromACaller) {
  std::vector<std::vector<Variant>> data = {
      {Variant(u"a"), Variant(int32_t{2026}), Variant(1.5)},
      {Variant(u"a"), Variant(int32_t{2026}), Variant(u"2")},
      {Variant(u"b"), Variant(int32_t{2027}), Variant(int32_t{4})},
  };
  size_t i = 0;
  // The callback fills one row per call and returns false at the end. It captures data and i by
  // reference, so both must outlive the load.
  ValueRows rows({"k", "year", "v"}, [&](std::vector<Variant>& out) {
    if (i == data.size()) return false;
    out = data[i++];
    return true;
  });
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"year"};
  o.value = "v";
  o.subtotals = Subtotals::Both;
  auto r = load_report(rows, o);
  // Non-text coordinates become their text.
  EXPECT_EQ(number(value_at(*r, {u"a", u"2026"})), 3.5);
  EXPECT_EQ(number(value_at(*r, {u"", u""})), 7.5);

  size_t j = 0;
  ValueRows bad({"k", "year", "v"}, [&](std::vector<Variant>& out) {
    if (j++ > 0) return false;
    out = {Variant(u"a"), Variant(u"x"), Variant(u"ten")};
    return true;
  });
  // A value source has no file or lines, so the place is the row number, counted from 1.
  EXPECT_EQ(error_text([&] { load_report(bad, o); }), "row 1: column \"v\": \"ten\" is not a number");
}

TEST(ReportLoader, ManyBatchesKeepTheOrderAndTheValuesOfTheRows) {
  // More rows than one parse-ahead batch, with coordinate values first met late in the file, a value of
  // text in the middle and an error after it; both paths agree.
  std::string csv = "k,m,v\n";
  // Keys k0 to k4 fill the rows up to i = 40000 and k5 to k9 appear only after that, so half of
  // the X keys turn up late.
  for (int i = 0; i < 50000; ++i)
    csv += "k" + std::to_string(i % 5 + (i > 40000 ? 5 : 0)) + ",m" + std::to_string(i % 3) + ",1\n";
  CrosstabOptions o;
  o.x = {"k"};
  o.y = {"m"};
  o.value = "v";
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne}) {
    auto r = load_text(csv, o, "t.csv", path);
    EXPECT_EQ(r->ValueCountX(), 10);
    // k9 with m0 needs i % 15 == 9 above 40000: from 40014 to 49989 that is 666 rows, each adding
    // 1.
    EXPECT_EQ(number(value_at(*r, {u"k9", u"m0"})), 666);
    // First met, first shown: the value references come in axis order.
    Variant refs;
    Variant pattern(Array::of({Variant(int32_t{0}), Variant(int32_t{0})}, 1));
    r->Select_(pattern, report::mdr_skValueRefs, refs);
    ASSERT_TRUE(refs.is_array());
    Variant first = refs.array()(refs.array().lbound()), cv;
    // A reference says nothing readable by itself, so it is turned back into coordinate values;
    // the first of them must be k0, the key of the first row.
    r->ConvertRefToCV(first, cv);
    EXPECT_EQ(utf8(cv.array()(cv.array().lbound()).string()), "k0");
    std::string bad = csv + "k1,m1,oops\n" + "k1,m1,1\n";
    EXPECT_EQ(error_text([&] { load_text(bad, o, "t.csv", path); }),
              "t.csv:50002: column \"v\": \"oops\" is not a number");
  }
}

TEST(ReportLoader, ProgressIsReportedWithTheSourceCounts) {
  std::string csv = "a,b,v\n";
  for (int i = 0; i < 20000; ++i) csv += "x" + std::to_string(i % 7) + ",y,1\n";
  CrosstabOptions o;
  o.x = {"a"};
  o.y = {"b"};
  o.value = "v";
  std::vector<ProgressEvent> events;
  auto src = CsvSource::from_text(csv, "t.csv");
  int64_t rows = 0;
  auto r = load_report(
      *src, o, [&](const ProgressEvent& e) { events.push_back(e); }, &rows);
  EXPECT_EQ(rows, 20000);
  // Stops the test before front() and back() could run on an empty list, and asks for at least one
  // event between the first and the last.
  ASSERT_GE(events.size(), 3u);
  EXPECT_FALSE(events.front().finished);
  EXPECT_TRUE(events.back().finished);
  EXPECT_EQ(events.back().rows, 20000);
  // Done and total count bytes of the text, while rows counts data rows without the header.
  EXPECT_EQ(events.back().done, int64_t(csv.size()));
  EXPECT_EQ(events.back().total, int64_t(csv.size()));
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].rows, events[i - 1].rows);
  // 20000 rows over 7 keys give 2857 each with 1 left over. The extra row goes to x0, so x3 holds
  // 2857.
  EXPECT_EQ(number(value_at(*r, {u"x3", u"y"})), 20000 / 7 + (20000 % 7 > 3 ? 1 : 0));
}

}  // namespace
}  // namespace lorvane::crosstab::testing

namespace lorvane::crosstab::testing {
namespace {

// Every value of a report in axis order, each with its coordinates: two reports that print the same
// hold the same cells under the same keys in the same order.
std::string dump(report::md_report& r) {
  std::string out = std::to_string(r.ValueCountX()) + "x" + std::to_string(r.ValueCountY()) + "\n";
  Variant pattern(Array::vector(VarType::Variant, 1, r.DimCountCV()));
  for (int32_t i = 0; i < r.DimCountCV(); ++i) pattern.array_mut().mutable_data()[i] = Variant(int32_t{0});
  Variant refs;
  r.Select_(pattern, report::mdr_skValueRefs, refs);
  if (!refs.is_array()) return out;
  const Array& a = refs.array();
  for (size_t i = 0; i < a.size(); ++i) {
    Variant ref = a.linear(i), cv;
    r.ConvertRefToCV(ref, cv);
    for (size_t k = 0; k < cv.array().size(); ++k) out += utf8(runtime::to_text(cv.array().linear(k))) + "|";
    out += utf8(runtime::to_text(r.GetValue(cv))) + "\n";
  }
  return out;
}

TEST(ReportLoader, BlocksReadOnSeveralThreadsGiveTheReportOfTheRowByRowPath) {
  // Rows spread over many blocks: coordinate values and tuples first met late, empty coordinates,
  // values repeated under every combining kind, texts, empty values, and subtotals on either axis.
  std::mt19937 rnd(7);
  auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
  std::string csv = "a,b,c,d,v\n";
  for (int i = 0; i < 70000; ++i) {
    const int late = i > 60000 ? 40 : 0;
    csv += "a" + std::to_string(pick(6) + late / 10) + ",";
    csv += (pick(50) == 0 ? std::string() : "b" + std::to_string(pick(4))) + ",";
    csv += "c" + std::to_string(pick(30) + late) + ",";
    csv += (pick(70) == 0 ? std::string() : "d" + std::to_string(pick(3))) + ",";
    csv += (pick(40) == 0 ? std::string() : std::to_string(pick(1000) / 8.0)) + "\n";
  }
  std::string texts = csv;
  texts += "a1,b1,c1,d1,some text\n";
  struct Case {
    int32_t combine;
    Subtotals subtotals;
    const std::string* data;
  } cases[] = {{2, Subtotals::None, &csv}, {1, Subtotals::None, &texts}, {0, Subtotals::None, &texts}};
  for (const Case& c : cases) {
    CrosstabOptions o;
    o.x = {"a", "b"};
    o.y = {"c", "d"};
    o.value = "v";
    o.combine = Combine(c.combine);
    o.subtotals = c.subtotals;
    const std::string one = dump(*load_text(*c.data, o, "t.csv", LoadPath::OneByOne));
    EXPECT_EQ(dump(*load_text(*c.data, o, "t.csv", LoadPath::ReadAhead)), one) << c.combine;
  }
  // Subtotals need every coordinate: the first row lacking one is named, whichever block it is in.
  std::string full = "a,b,c,d,v\n";
  for (int i = 0; i < 50000; ++i)
    full += "a" + std::to_string(i % 7) + ",b" + std::to_string(i % 3) + ",c" + std::to_string(i % 11) +
            ",d" + std::to_string(i % 2) + "," + std::to_string(i % 9) + "\n";
  for (Subtotals sub : {Subtotals::X, Subtotals::Y, Subtotals::Both}) {
    CrosstabOptions o;
    o.x = {"a", "b"};
    o.y = {"c", "d"};
    o.value = "v";
    o.subtotals = sub;
    EXPECT_EQ(dump(*load_text(full, o, "t.csv", LoadPath::ReadAhead)),
              dump(*load_text(full, o, "t.csv", LoadPath::OneByOne)));
    const std::string bad =
        full + "a1,b1,c1,d1,1\n" + (sub == Subtotals::Y ? "a1,b1,c1,,2\n" : "a1,,c1,d1,2\n");
    for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne})
      EXPECT_EQ(error_text([&] { load_text(bad, o, "t.csv", path); }),
                std::string("t.csv:50003: column \"") + (sub == Subtotals::Y ? "d" : "b") +
                    "\": an empty value cannot be told apart from a subtotal");
  }
  // A row lacking a column deep in the file.
  CrosstabOptions o;
  o.x = {"a"};
  o.y = {"c"};
  o.value = "v";
  for (LoadPath path : {LoadPath::ReadAhead, LoadPath::OneByOne})
    EXPECT_EQ(error_text([&] { load_text(full + "a1,b1\n", o, "t.csv", path); }),
              "t.csv:50002: 2 fields, no column \"c\"");
}

}  // namespace
}  // namespace lorvane::crosstab::testing

namespace lorvane::crosstab::testing {
namespace {

TEST(QuoteText, MessagesShowControlCharactersAndBytesThatAreNotUtf8Escaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {std::string("a\0b", 3), "\"a\\x00b\""},
      {"a\tb\r\nc\x7F", "\"a\\tb\\r\\nc\\x7F\""},
      {"Цена €", "\"Цена €\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xFF\xC3(\xE2\x82", "\"\\xFF\\xC3(\\xE2\\x82\""},
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // a surrogate written as UTF-8
      {std::string(150, 'x'), "\"" + std::string(100, 'x') + "\"... (150 bytes)"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_text(text), quoted) << text;
}

TEST(TextProblem, ACellTakesUtf8TextOfAtMost32767Characters) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  std::string half_full;
  for (int i = 0; i < 16383; ++i) half_full += emoji;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {std::string(32767, 'a'), ""},
      {std::string(32768, 'a'), "is 32768 characters long; a cell holds at most 32,767"},
      {half_full + "a", ""},
      {half_full + emoji, "is 32768 characters long; a cell holds at most 32,767"},
      {"caf\xC3\xA9", ""},
      {"caf\xE9", "is not UTF-8 text (save the file as UTF-8)"},
      {"\xC0\xAF", "is not UTF-8 text (save the file as UTF-8)"},  // an overlong form
  };
  for (const auto& [text, problem] : cases) EXPECT_EQ(text_problem(text), problem) << text.size();
}

}  // namespace
}  // namespace lorvane::crosstab::testing
