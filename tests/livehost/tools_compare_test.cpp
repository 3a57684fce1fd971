// The table utilities, the range utilities and the workbook names on a live document against the same
// calls on the in-memory host: what each call answers and what it leaves on the sheet.
#include <string>
#include <vector>

#include "host_compare.h"
#include "live_office.h"
#include "lorvane/array.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"

namespace lorvane::livehost::testing {
namespace {

constexpr int32_t kTop = 0;

Variant text(StringView s) {
  return Variant(String(s));
}
Variant at(const Variant& sheet, StringView address) {
  return get(sheet, u"Range", {text(address)});
}
std::string show(const Variant& v) {
  if (v.is_object()) {
    if (v.is_nothing()) return "Nothing";
    return utf8(runtime::type_name(v)) +
           (runtime::type_name(v) == u"Range" ? " " + utf8(runtime::to_text(get(v, u"Address"))) : "");
  }
  if (v.is_array()) return "array";
  if (v.is_error()) return "error";
  return utf8(runtime::type_name(v)) + " " + utf8(runtime::to_text(v));
}

// Every step answers something; the answers of both hosts are compared in order.
std::vector<std::string> run_scenario(const Variant& sheet) {
  std::vector<std::string> log;
  auto note = [&](const std::string& what, const Variant& v) { log.push_back(what + ": " + show(v)); };
  Variant book = get(sheet, u"Parent");
  put(sheet, u"Name", text(u"Data"));

  // Range utilities: a named block at an anchor, rows inserted above it, a block written and read back.
  Variant rm(create_object(u"lorvane_1_1.rm_utils").get());
  put(at(sheet, u"B5"), u"Value", text(u"anchor"));
  Variant block;
  invoke(rm, u"create_range", InvokeKind::Method,
         {block, text(u"A1:C3"), at(sheet, u"B5"), kTop, text(u"blk")},
         {named(u"rows_offset", 1), named(u"cols_offset", 2)});
  note("create_range", block);
  note("anchor moved", get(at(sheet, u"B9"), u"Value"));
  Array values = Array::matrix(VarType::Variant, 1, 2, 1, 3);
  const Variant cells[] = {Variant(1.25), text(u"two"), Variant(int32_t(3)),
                           text(u"'007"), Variant(),    Variant(-4.5)};
  for (int i = 0; i < 6; ++i) values.put({1 + i / 3, 1 + i % 3}, cells[i]);
  call(rm, u"write_range", {Variant(false), Variant(values), block, Variant(false), Variant(false)});
  Variant back;
  call(rm, u"read_range", {Variant(false), block, back, Variant(false), Variant(false)});
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) note("read_range", back.array()(r, c));

  // Table utilities: a table with two columns, grown, iterated and searched.
  Variant utils(global_object(u"RangeIteratorUtils").get());
  Variant decl = call(utils, u"riuNewColumn");
  call(call(decl, u"setx", {text(u"qty")}), u"addx", {text(u"name")});
  Variant table, size(int32_t(3)), pre(int32_t(1)), post(int32_t(1));
  note("riuCreateTable",
       call(utils, u"riuCreateTable",
            {table, at(sheet, u"F2"), text(u"tbl"), decl, 2, 0, size, true, true, false, false, pre, post}));
  note("table", get(table, u"refrn"));
  Variant n(int32_t(5));
  note("riuSetSize", call(utils, u"riuSetSize", {table, n}));
  note("table grown", get(table, u"refrn"));
  Variant rows = get(table, u"refrn");
  Array data = Array::matrix(VarType::Variant, 1, 5, 1, 2);
  for (int32_t i = 1; i <= 5; ++i) {
    data.put({i, 1}, Variant(double(i * 2)));
    data.put({i, 2}, text(i % 2 ? u"odd" : u"even"));
  }
  Variant first_row = get(call(get(rows, u"Cells"), u"Item", {2, 1}), u"Resize", {5, 2});
  put(first_row, u"Value", Variant(data));
  call(table, u"to_beg");
  for (int i = 0; i < 6 && runtime::to_boolean(get(table, u"is_actual")); ++i) {
    note("iterate pos", get(table, u"pos"));
    call(table, u"inc");
  }
  note("riuFindNE", get(call(utils, u"riuFindNE", {text(u"odd"), text(u"name"), table, 0, 0}), u"pos"));
  note("riuSize", call(utils, u"riuSize", {table}));

  // Workbook names: every name the calls left, with what it refers to, then rows inserted above them all.
  Variant nm(create_object(u"lorvane_1_1.nm_utils").get());
  call(get(book, u"Names"), u"Add", {text(u"Rate"), text(u"=0.2")});
  note("NameExists", call(nm, u"NameExists", {sheet, text(u"Rate"), 0, Variant(0.2)}));
  call(get(at(sheet, u"A1"), u"EntireRow"), u"Insert");
  Variant names = get(book, u"Names");
  const int32_t count = runtime::to_long(get(names, u"Count"));
  std::vector<std::string> refs;
  for (int32_t i = 1; i <= count; ++i) {
    Variant name = call(names, u"Item", {i});
    refs.push_back(utf8(runtime::to_text(get(name, u"Name"))) + "=" +
                   utf8(runtime::to_text(get(name, u"RefersTo"))));
  }
  std::sort(refs.begin(), refs.end());
  for (const auto& r : refs) log.push_back("name " + r);
  note("block after insert", block);
  note("table after insert", get(table, u"refrn"));
  note("Evaluate qty", call(sheet, u"Evaluate", {text(u"qty")}));
  return log;
}

TEST(ToolsCompare, TablesRangesAndNamesMatchTheInMemoryHost) {
  LIVE_APPLICATION(app);
  Variant live_book = call(get(app, u"Workbooks"), u"Add");
  Variant live = call(get(live_book, u"Worksheets"), u"Item", {1});
  Variant memory_book = call(get(Variant(host_application().get()), u"Workbooks"), u"Add");
  Variant memory = call(get(memory_book, u"Worksheets"), u"Item", {1});

  const std::vector<std::string> on_live = run_scenario(live);
  const std::vector<std::string> in_memory = run_scenario(memory);
  ASSERT_EQ(on_live.size(), in_memory.size());
  for (size_t i = 0; i < on_live.size(); ++i) EXPECT_EQ(on_live[i], in_memory[i]) << "step " << i;
  expect_same_sheets(live, memory, {0, 0, true, false});
  call(live_book, u"Close", {Variant(false)});
  call(memory_book, u"Close", {Variant(false)});
}

}  // namespace
}  // namespace lorvane::livehost::testing
