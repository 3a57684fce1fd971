// Open + change one cell + save of a workbook of 1,000,000 numeric cells that also holds a chart, comments
// and conditional formats, which the host keeps without modelling them. The file is $LORVANE_KEPT_FILE
// when set (bench/peers/host_save_kept_vs_openpyxl.py passes the file openpyxl loads and saves), else one
// libxlsxwriter writes here.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_objects.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

constexpr int kRows = 10000, kCols = 100;

std::string temp_name(const char* what) {
  return "/tmp/lorvane_bench_kept_" + std::to_string(::getpid()) + what;
}

const std::string& input_file() {
  static const std::string path = [] {
    if (const char* given = std::getenv("LORVANE_KEPT_FILE")) return std::string(given);
    std::string p = temp_name(".xlsx");
    lxw_workbook* wb = workbook_new(p.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) worksheet_write_number(ws, r, c, double(r * kCols + c), nullptr);
    for (int r = 0; r < 20; ++r) worksheet_write_comment(ws, r, kCols, "a note");
    lxw_conditional_format cf{};
    cf.type = LXW_CONDITIONAL_TYPE_CELL;
    cf.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN;
    cf.value = 500000;
    cf.format = workbook_add_format(wb);
    format_set_bold(cf.format);
    worksheet_conditional_format_range(ws, 0, 0, kRows - 1, kCols - 1, &cf);
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_LINE);
    chart_add_series(chart, nullptr, "=Sheet1!$A$1:$A$100");
    worksheet_insert_chart(ws, 1, kCols + 2, chart);
    workbook_close(wb);
    std::atexit([] { std::remove(temp_name(".xlsx").c_str()); });
    return p;
  }();
  return path;
}

void BM_HostOpenChangeSaveKept(benchmark::State& state) {
  Variant app(host::new_application().get());
  // $LORVANE_KEPT_OUT keeps the saved file for a look at what it holds.
  const char* keep = std::getenv("LORVANE_KEPT_OUT");
  const std::string out = keep ? std::string(keep) : temp_name("_out.xlsx");
  for (auto _ : state) {
    Variant book = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(input_file()))});
    Variant sheet = get(book, u"Worksheets", {1});
    put(get(sheet, u"Range", {Variant(u"B2")}), u"Value", Variant(-1.0));
    call(book, u"SaveAs", {Variant(utf16(out))});
    call(book, u"Close", {Variant(false)});
  }
  if (!keep) std::remove(out.c_str());
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_HostOpenChangeSaveKept)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
