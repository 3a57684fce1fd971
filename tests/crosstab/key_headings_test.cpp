#include <set>

#include "crosstab/key_headings.h"
#include "crosstab/workbook_io.h"
#include "crosstab_fixture.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::crosstab::testing {
namespace {

// Every cell value of the rendered sheet's used range.
std::vector<Variant> sheet_values(const Variant& book) {
  Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
  Variant used = get(sheet, u"UsedRange");
  const int32_t rows = runtime::to_long(get(get(used, u"Rows"), u"Count"));
  const int32_t cols = runtime::to_long(get(get(used, u"Columns"), u"Count"));
  std::vector<Variant> out;
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c)
      out.push_back(get(get(used, u"Cells", {byval(Variant(r)), byval(Variant(c))}), u"Value"));
  return out;
}

TEST(KeyHeadings, KeysNeedingARewrite) {
  const std::vector<std::pair<std::u16string, bool>> cases = {
      {u"a|b", true},    {u"|", true},  {u"TRUE", true},  {u"false", true}, {u" True ", true},
      {u"TRUEX", false}, {u"1", false}, {u"#N/A", false}, {u"", false},     {u"north", false}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(key_needs_rewrite(key), expected) << utf8(key);
}

struct Case {
  const char* what;
  const char* csv;
  std::vector<std::string> x, y;
  Subtotals subtotals;
  bool titles;
  bool readable;
};

TEST(KeyHeadings, KeysShowAsTheRowsWroteThem) {
  const std::vector<Case> cases = {
      {"pipes inside keys on both axes",
       "k,m,v\nEast|West,a|b|c,1\nNorth,x,2\n",
       {"k"},
       {"m"},
       Subtotals::None,
       false,
       true},
      {"logicals on both axes, with heading lines",
       "k,m,v\nTRUE,false,1\nFALSE,True,2\n",
       {"k"},
       {"m"},
       Subtotals::None,
       true,
       true},
      {"outer levels and subtotals",
       "o,k,m,v\nTRUE,p|q,FALSE,1\nTRUE,r,x,2\nz|y,s,x,3\n",
       {"o", "k"},
       {"m"},
       Subtotals::Both,
       true,
       true},
      {"the renderer's own headings",
       "o,k,m,n,v\nTRUE,a|b,FALSE,c|d,1\n",
       {"o", "k"},
       {"m", "n"},
       Subtotals::None,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CrosstabOptions o;
    o.x = c.x;
    o.y = c.y;
    o.value = "v";
    o.subtotals = c.subtotals;
    o.readable_headings = c.readable;
    if (c.titles) o.titles = {"Title", "Second line"};
    Ref<report::md_report> r = load_text(c.csv, o);
    Variant book = render_workbook(*r, o);
    const std::vector<Variant> values = sheet_values(book);
    close_workbook(book);
    std::multiset<std::u16string> texts;
    for (const Variant& v : values) {
      EXPECT_FALSE(v.is(VarType::Boolean)) << utf8(runtime::to_text(v));
      if (v.is_string()) texts.insert(v.string());
    }
    // Every innermost key (the indented level) stands in a cell of its own, exactly as written.
    auto src = CsvSource::from_text(c.csv, "t.csv");
    const std::vector<std::string>& columns = src->columns();
    for (const std::vector<std::string>& row : read_all(*src)) {
      for (const auto* axis : {&c.x, &c.y}) {
        const std::string& inner = axis->back();
        const size_t field = size_t(std::find(columns.begin(), columns.end(), inner) - columns.begin());
        EXPECT_EQ(texts.count(utf16(row[field])), 1u) << row[field];
      }
    }
  }
}

}  // namespace
}  // namespace lorvane::crosstab::testing
