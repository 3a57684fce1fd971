// Visualize on a live document against the same report on the in-memory host, cell by cell.
#include <string>
#include <vector>

#include "crosstab/crosstab.h"
#include "crosstab/report_loader.h"
#include "host_compare.h"
#include "live_office.h"
#include "lorvane/factory.h"
#include "report/md_report.h"
#include "runtime/convert.h"

namespace lorvane::livehost::testing {
namespace {

// Rows handed over as values, as a caller's iterable gives them.
class Rows final : public crosstab::RowSource {
 public:
  Rows(std::vector<std::string> cols, std::vector<std::vector<Variant>> rows)
      : cols_(std::move(cols)), rows_(std::move(rows)) {}
  const std::vector<std::string>& columns() override { return cols_; }
  bool next(crosstab::Row& row) override {
    if (at_ >= rows_.size()) return false;
    row.textual = false;
    row.values = rows_[at_++];
    return true;
  }
  std::string place() const override { return "rows:" + std::to_string(at_); }

 private:
  std::vector<std::string> cols_;
  std::vector<std::vector<Variant>> rows_;
  size_t at_ = 0;
};

Rows sales() {
  std::vector<std::vector<Variant>> rows;
  const char16_t* regions[] = {u"North", u"South", u"East"};
  const char16_t* products[] = {u"Apples", u"Pears"};
  const char16_t* years[] = {u"2023", u"2024"};
  int k = 0;
  for (auto r : regions)
    for (auto p : products)
      for (auto y : years) {
        ++k;
        rows.push_back({Variant(r), Variant(p), Variant(y), Variant(10.5 * (k % 7) + k)});
      }
  return Rows({"region", "product", "year", "amount"}, std::move(rows));
}

struct Layout {
  const char* name;
  std::vector<std::string> x, y;
  crosstab::Subtotals subtotals;
  std::vector<crosstab::FormatRule> formats;
  std::vector<std::string> titles;
  std::string params;
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.name;
}

class VisualizeCompare : public ::testing::TestWithParam<Layout> {};

TEST_P(VisualizeCompare, LiveSheetMatchesTheInMemoryHost) {
  LIVE_APPLICATION(app);
  const Layout& l = GetParam();
  crosstab::CrosstabOptions o;
  o.x = l.x, o.y = l.y, o.value = "amount", o.subtotals = l.subtotals, o.formats = l.formats,
  o.titles = l.titles;
  o.visualize_params = l.params;
  Rows rows = sales();
  Ref<report::md_report> report = crosstab::load_report(rows, o);
  Variant params(utf16(crosstab::visualize_parameters(o)));
  Variant target(static_cast<Object*>(report.get()));

  Variant live_book = call(get(app, u"Workbooks"), u"Add");
  Variant live = call(get(live_book, u"Worksheets"), u"Item", {1});
  call(target, u"Visualize", {live, params});

  Variant memory_book = call(get(Variant(host_application().get()), u"Workbooks"), u"Add");
  Variant memory = call(get(memory_book, u"Worksheets"), u"Item", {1});
  call(target, u"Visualize", {memory, params});

  expect_same_sheets(live, memory);
  // The application's modes are back as they were once Visualize ends.
  EXPECT_TRUE(runtime::to_boolean(get(app, u"ScreenUpdating")));
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), -4105);
  call(live_book, u"Close", {Variant(false)});
  call(memory_book, u"Close", {Variant(false)});
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, VisualizeCompare,
    ::testing::Values(
        Layout{"OneByOne", {"year"}, {"region"}, crosstab::Subtotals::None, {}, {}, ""},
        Layout{
            "NestedRowsWithSubtotals", {"year"}, {"region", "product"}, crosstab::Subtotals::Y, {}, {}, ""},
        Layout{"NestedColumnsBothTotals",
               {"product", "year"},
               {"region"},
               crosstab::Subtotals::Both,
               {},
               {},
               ""},
        Layout{"FormatsAndTitles",
               {"year"},
               {"region", "product"},
               crosstab::Subtotals::Both,
               {{"*,,*", "number_format=\"0.00\"; fill_color_index=6"},
                {"2024,*,*", "text_color_index=3; font_name=Tahoma"}},
               {"Sales by region", "second line"},
               "crdval_mode=1"}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvane::livehost::testing
