// Fills set while the screen is not updated, on a live document against the in-memory host: a later
// fill of the same cells wins, a read sees every fill set before it, and cells moved after a fill carry
// it with them.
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

TEST(FillOrder, FillsKeptBackWhileTheScreenIsOffMatchTheInMemoryHost) {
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

}  // namespace
}  // namespace lorvane::livehost::testing
