// A rendered sheet is the same cell by cell whether the host keeps large formats as blocks or stores
// every formatted cell on its own: values, formats, borders, merges, row heights and column widths.
#include <functional>
#include <string>
#include <vector>

#include "host/cell_store.h"
#include "host/host_objects.h"
#include "host/workbook_model.h"
#include "render_fixture.h"

namespace lorvane::report_render::testing {
namespace {

using host::CellStore;
using host::SheetModel;
using host::Style;

// The limit is static and so shared by all sheets; restoring it in the destructor keeps a changed
// value from reaching later tests, even when rendering throws.
class LimitScope {
 public:
  // The initializer list saves the old limit before the body overwrites it.
  explicit LimitScope(int64_t limit) : saved_(CellStore::direct_format_limit) {
    CellStore::direct_format_limit = limit;
  }
  ~LimitScope() { CellStore::direct_format_limit = saved_; }

 private:
  int64_t saved_;
};

// The report and the parameters for visualize() travel together; missing parameters stand unless a
// builder sets them.
struct Built {
  Ref<report::md_report> report = make_object<report::md_report>();
  Variant params = Variant::missing();
};

// Takes String where cv() takes pointers, so keys put together at run time by num() can be passed
// directly.
Variant keys(std::initializer_list<String> items) {
  Array a = Array::vector(VarType::Variant, 1, int32_t(items.size()));
  size_t i = 0;
  for (const String& s : items) a.mutable_data()[i++] = Variant(s);
  return Variant(std::move(a));
}
void put_value(report::md_report& r, Variant key, const Variant& v) {
  r.SetValue(key, v);
}
void put_format(report::md_report& r, Variant p, const char16_t* f) {
  r.SetFormat(p, f);
}
String num(const char* prefix, int i) {
  return utf16(prefix + std::to_string(i));
}

// Two levels on each axis with groups, values of every kind, and a stored format of each class.
Built grouped_report() {
  Built b;
  Variant m = cv({u"x1", u"x2", u"y1", u"y2"});
  b.report->SetCoordMap(m);
  // Groups hold three items each and sets two rows each, except set 4, which has only row 8
  // because y stops there.
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 9; ++y) {
      // Skips the crossings where x + y is 5 or 16, ten of the 108, for example item 0 with row 5.
      if ((x + y) % 11 == 5) continue;  // a few crossings without a value
      // Item 1 with row 2 gets the text "t2", since 3 % 7 is 3; item 1 with row 5 gets the number
      // 14 / 7 = 2.
      Variant v = (x + y) % 7 == 3 ? Variant(num("t", x * y)) : Variant(double(x * 9 + y) / 7);
      put_value(*b.report, keys({num("item ", x), num("group ", x / 3), num("row ", y), num("set ", y / 2)}),
                v);
    }
  // This format and the next two overlap on purpose of coverage at item 3, row 5: that crossing
  // lies in group 1 and in set 2 as well, so several formats meet in one cell.
  put_format(*b.report, Variant(Array::of({Variant(u"item 3"), any(), any(), any()}, 1)),
             u"number_format=\"0.00\"; highlight_x1=True; max_w=80");
  // Selects row 5 under items 3 to 5, the members of group 1.
  put_format(*b.report, Variant(Array::of({any(), Variant(u"group 1"), Variant(u"row 5"), any()}, 1)),
             u"fill_color_index=6");
  // Set 2 is rows 4 and 5, so this format runs across all twelve items.
  put_format(*b.report, Variant(Array::of({any(), any(), any(), Variant(u"set 2")}, 1)),
             u"text_formatting=b1 i1; outline=6; highlight_y1=True");
  // Fixes an item and a row, which narrows the format to a single crossing.
  put_format(*b.report, Variant(Array::of({Variant(u"item 7"), any(), Variant(u"row 1"), any()}, 1)),
             u"outline=9; text_color_index=3");
  return b;
}

// One level on each axis, heading lines above, wrapping and a norm width.
Built headed_report() {
  Built b;
  Variant m = cv({u"x1", u"y1"});
  b.report->SetCoordMap(m);
  // All 600 crossings get a number, from -28.5 (x = 0, y = 19) to 43.5 (x = 29, y = 0), so this
  // case has no gaps.
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 20; ++y)
      put_value(*b.report, keys({num("column with a longer name ", x), num("r", y)}),
                Variant(double(x - y) * 1.5));
  Variant heading(Array::of({Variant(u"Report title"), Variant(u"second line"), Variant(u"third")}, 1));
  b.report->SetHeading(heading);
  put_format(*b.report, Variant(Array::of({Variant(u"column with a longer name 4"), any()}, 1)),
             u"norm_w=30; text_formatting=w1");
  return b;
}

// A single value.
Built single_value() {
  Built b;
  Variant m = cv({u"x1", u"y1"});
  b.report->SetCoordMap(m);
  put_value(*b.report, keys({u"only", u"one"}), Variant(42.0));
  return b;
}

struct Rendered {
  Variant app, book, sheet;
  // The cast is unchecked: `sheet` must hold the host's own Worksheet, not a wrapper around one.
  SheetModel& model() const { return *static_cast<host::Worksheet*>(sheet.object())->model(); }
};

// The limit covers creating the workbook, building the report and drawing it, and is restored on
// return, so the caller takes its snapshot under the previous limit. Calling `build` here gives
// each rendering a report of its own.
Rendered render_with(const std::function<Built()>& build, int64_t limit) {
  LimitScope scope(limit);
  Rendered out;
  out.app = Variant(host_application().get());
  out.book = call(get(out.app, u"Workbooks"), u"Add");
  out.sheet = call(get(out.book, u"Worksheets"), u"Item", {1});
  Built b = build();
  visualize(*b.report, out.sheet, b.params);
  return out;
}

// Holds the resolved Style rather than its id, because ids belong to one workbook's style table
// and two renderings use different workbooks.
struct Answer {
  int32_t r, c;
  Style style;
  Variant value;
  friend bool operator==(const Answer& a, const Answer& b) {
    return a.r == b.r && a.c == b.c && a.style == b.style && same(a.value, b.value);
  }
};

// Every answer of the sheet read before anything walks its cells, then every stored cell and layer.
struct Snapshot {
  std::vector<Answer> shown;
  std::vector<Answer> stored;
  // The number tells the layers apart: 0 is the sheet, a positive number a row and a negative one
  // a column, so row 3 is 3 and column 3 is -3.
  std::vector<std::pair<int32_t, Style>> layers;
  std::map<int32_t, int32_t> widths;
  std::map<int32_t, double> heights;
  std::vector<host::Rect> merges;
  String used;
};

Snapshot snapshot(const Rendered& s) {
  Snapshot out;
  SheetModel& m = s.model();
  const host::StyleTable& styles = m.book->styles;
  // Asks for every position in a fixed window, including those with no stored cell. The widest
  // case has 30 X keys, so 40 columns reach past its last one.
  for (int32_t r = 1; r <= 60; ++r)
    for (int32_t c = 1; c <= 40; ++c) {
      Variant v = get(get(s.sheet, u"Cells", {r, c}), u"Value");
      out.shown.push_back(Answer{r, c, styles.get(m.cells.style_at(r, c)), v});
    }
  out.used = get(get(s.sheet, u"UsedRange"), u"Address").string();
  // This walk is not bound to the window above, so it also catches stray cells further out.
  for (const auto& [r, row] : m.cells.rows())
    for (const host::Cell& cell : row.cells)
      out.stored.push_back(Answer{r, cell.col, styles.get(cell.style), cell.value});
  out.layers.emplace_back(0, styles.get(m.cells.sheet_style()));
  for (auto [r, st] : m.cells.row_styles()) out.layers.emplace_back(r, styles.get(st));
  for (auto [c, st] : m.cells.col_styles()) out.layers.emplace_back(-c, styles.get(st));
  out.widths = m.cells.col_px();
  out.heights = m.cells.row_pt();
  out.merges = m.merges;
  return out;
}

// `build` is a function rather than a finished report, so one case can be built afresh for every
// limit.
struct Case {
  const char* name;
  Built (*build)();
};

class RenderStorageTest : public ::testing::TestWithParam<Case> {};

TEST_P(RenderStorageTest, SheetIsTheSameWithBlocksAndCellByCell) {
  // With the largest possible limit every formatted cell is stored on its own; this is the
  // reference for the other renderings.
  Snapshot one_by_one = snapshot(render_with(GetParam().build, INT64_MAX));
  // The second entry is the host's normal limit, not INT64_MAX, because the scope inside
  // render_with() has already restored it when the list is evaluated.
  for (int64_t limit : {int64_t(0), CellStore::direct_format_limit}) {
    Snapshot blocks = snapshot(render_with(GetParam().build, limit));
    // Must stop the test on a mismatch, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(one_by_one.shown.size(), blocks.shown.size());
    // Comparing one by one lets a failure name its cell and limit.
    for (size_t i = 0; i < blocks.shown.size(); ++i)
      EXPECT_TRUE(one_by_one.shown[i] == blocks.shown[i])
          << "cell " << blocks.shown[i].r << "," << blocks.shown[i].c << " limit " << limit;
    EXPECT_EQ(one_by_one.used, blocks.used);
    EXPECT_TRUE(one_by_one.stored == blocks.stored) << "limit " << limit;
    EXPECT_TRUE(one_by_one.layers == blocks.layers) << "limit " << limit;
    EXPECT_EQ(one_by_one.widths, blocks.widths);
    EXPECT_EQ(one_by_one.heights, blocks.heights);
    // Vectors compare in order, so the merges must also have been recorded in the same sequence.
    EXPECT_TRUE(one_by_one.merges == blocks.merges);
  }
  // The case draws something: borders and values landed.
  EXPECT_GT(one_by_one.stored.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Reports, RenderStorageTest,
                         ::testing::Values(Case{"grouped", grouped_report}, Case{"headed", headed_report},
                                           Case{"single", single_value}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Becomes the suffix of the test name, so it must be unique and made of
                           // letters, digits or underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lorvane::report_render::testing
