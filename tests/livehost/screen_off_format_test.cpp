// Fills and column widths set while the screen is not updated, on a live document against the
// in-memory host: a later fill or width of the same cells wins, a read sees everything set before it, and
// cells moved after a fill carry it with them.
#include <string>
#include <vector>

#include "host_compare.h"
#include "live_office.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"

namespace lorvane::livehost::testing {
namespace {

constexpr int32_t kNone = -4142;

struct Step {
  const char16_t* address;
  int32_t color;  // 0: read the range's ColorIndex instead
};

// Overlaps in both orders, a multi-area range, a fill removed again, reads between fills and rows
// inserted above filled cells.
const Step kSteps[] = {
    {u"B2", 6}, {u"A1:C3", 3},  {u"B2", 6},    {u"C1:C2", 4}, {u"D1:E2,E2:F3", 8}, {u"E2", kNone},
    {u"A1", 0}, {u"B2", 0},     {u"C2", 0},    {u"B1:B3", 0}, {u"E2", 0},          {u"F3", 0},
    {u"A3", 5}, {u"A1:C3", 0},  {u"A3", 0},    {u"A5:B6", 7}, {u"B6", 10},         {u"A5:A6", 0},
    {u"B6", 0}, {u"H1:H4", 12}, {u"H2:H3", 6}, {u"H1:H4", 0}, {u"H2", 0},
};

std::vector<std::string> run(const Variant& app, const Variant& sheet) {
  std::vector<std::string> log;
  put(app, u"ScreenUpdating", Variant(false));
  for (const Step& s : kSteps) {
    Variant interior = get(get(sheet, u"Range", {Variant(String(s.address))}), u"Interior");
    if (s.color != 0) {
      put(interior, u"ColorIndex", Variant(s.color));
      continue;
    }
    const Variant v = get(interior, u"ColorIndex");
    log.push_back(utf8(String(s.address)) + ": " + (v.is_null() ? "Null" : utf8(runtime::to_text(v))));
  }
  call(get(get(sheet, u"Range", {Variant(u"A4")}), u"EntireRow"), u"Insert");
  for (const char16_t* a : {u"A6", u"B7", u"A7", u"B2"})
    log.push_back(utf8(String(a)) + " after insert: " +
                  utf8(runtime::to_text(
                      get(get(get(sheet, u"Range", {Variant(String(a))}), u"Interior"), u"ColorIndex"))));
  put(app, u"ScreenUpdating", Variant(true));
  return log;
}

TEST(ScreenOffFormats, FillsKeptBackWhileTheScreenIsOffMatchTheInMemoryHost) {
  LIVE_APPLICATION(app);
  Variant memory_app(host_application().get());
  Variant live_book = call(get(app, u"Workbooks"), u"Add");
  Variant live = call(get(live_book, u"Worksheets"), u"Item", {1});
  Variant memory_book = call(get(memory_app, u"Workbooks"), u"Add");
  Variant memory = call(get(memory_book, u"Worksheets"), u"Item", {1});

  const std::vector<std::string> on_live = run(app, live);
  const std::vector<std::string> in_memory = run(memory_app, memory);
  ASSERT_EQ(on_live.size(), in_memory.size());
  for (size_t i = 0; i < on_live.size(); ++i) EXPECT_EQ(on_live[i], in_memory[i]) << "read " << i;
  expect_same_sheets(live, memory, {8, 8, true, false});
  call(live_book, u"Close", {Variant(false)});
  call(memory_book, u"Close", {Variant(false)});
}

// Column widths: a column set again in a run of columns set together, ranges of several rows and areas,
// reads between the sets. Null where the columns differ.
const Step kWidths[] = {
    {u"B1:D1", 20}, {u"C5", 5}, {u"E1:F3,H1", 30}, {u"B1", 0}, {u"C1", 0},    {u"D1", 0}, {u"B1:D1", 0},
    {u"E1:F1", 0},  {u"H1", 0}, {u"G1", 12},       {u"G1", 3}, {u"E1:H1", 0}, {u"G1", 0},
};

std::vector<Variant> run_widths(const Variant& app, const Variant& sheet) {
  std::vector<Variant> log;
  put(app, u"ScreenUpdating", Variant(false));
  for (const Step& s : kWidths) {
    Variant r = get(sheet, u"Range", {Variant(String(s.address))});
    if (s.color != 0)
      put(r, u"ColumnWidth", Variant(s.color));
    else
      log.push_back(get(r, u"ColumnWidth"));
  }
  put(app, u"ScreenUpdating", Variant(true));
  return log;
}

TEST(ScreenOffFormats, ColumnWidthsKeptBackMatchTheInMemoryHost) {
  LIVE_APPLICATION(app);
  Variant memory_app(host_application().get());
  Variant live_book = call(get(app, u"Workbooks"), u"Add");
  Variant live = call(get(live_book, u"Worksheets"), u"Item", {1});
  Variant memory_book = call(get(memory_app, u"Workbooks"), u"Add");
  Variant memory = call(get(memory_book, u"Worksheets"), u"Item", {1});

  const std::vector<Variant> on_live = run_widths(app, live);
  const std::vector<Variant> in_memory = run_widths(memory_app, memory);
  ASSERT_EQ(on_live.size(), in_memory.size());
  for (size_t i = 0; i < on_live.size(); ++i) {
    ASSERT_EQ(on_live[i].is_null(), in_memory[i].is_null()) << "read " << i;
    if (!in_memory[i].is_null()) {
      EXPECT_NEAR(runtime::to_double(on_live[i]), runtime::to_double(in_memory[i]), 0.2) << "read " << i;
    }
  }
  call(live_book, u"Close", {Variant(false)});
  call(memory_book, u"Close", {Variant(false)});
}

}  // namespace
}  // namespace lorvane::livehost::testing
