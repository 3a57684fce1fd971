// Opening a workbook of 1,000,000 cells and reading every cell through Value (LORVANE_THREADS or taskset
// limit the threads the opening uses); and the memory the
// opened workbook takes next to the same cells written through Value. The file is
// $LORVANE_OPEN_FILE when set (bench/peers/host_open_vs_openpyxl.py passes the file openpyxl reads),
// else one libxlsxwriter writes here.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <xlsxwriter.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_objects.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

constexpr int kRows = 10000, kCols = 100;

const std::string& input_file() {
  static const std::string path = [] {
    if (const char* given = std::getenv("LORVANE_OPEN_FILE")) return std::string(given);
    std::string p = "/tmp/lorvane_bench_open_" + std::to_string(::getpid()) + ".xlsx";
    lxw_workbook* wb = workbook_new(p.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) worksheet_write_number(ws, r, c, double(r * kCols + c), nullptr);
    workbook_close(wb);
    std::atexit(
        [] { std::remove(("/tmp/lorvane_bench_open_" + std::to_string(::getpid()) + ".xlsx").c_str()); });
    return p;
  }();
  return path;
}

// The values that were not empty in the last read.
int64_t g_values_read = 0;

// Opens the file, reads all its cells through Value and returns the sum of its numbers (so nothing is
// skipped), counting the values read.
double open_and_read(Variant& app, Variant* keep = nullptr) {
  g_values_read = 0;
  Variant book = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(input_file()))});
  Variant sheet = get(book, u"Worksheets", {1});
  Variant values = get(get(sheet, u"UsedRange"), u"Value");
  double sum = 0;
  const Array& a = values.array();
  for (size_t i = 0; i < a.size(); ++i) {
    const Variant& v = a.linear(i);
    if (v.is(VarType::Double)) sum += v.double_value();
    if (!v.is_empty()) ++g_values_read;
  }
  if (keep)
    *keep = book;
  else
    call(book, u"Close", {Variant(false)});
  return sum;
}

void BM_HostOpenAndReadAll(benchmark::State& state) {
  Variant app(host::new_application().get());
  double sum = 0;
  for (auto _ : state) sum = open_and_read(app);
  state.counters["cells_sum"] = sum;
  state.counters["values_read"] = double(g_values_read);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_HostOpenAndReadAll)->Unit(benchmark::kMillisecond)->Iterations(5);

size_t heap_in_use() {
  malloc_trim(0);
  return mallinfo2().uordblks;
}

// "ratio": heap taken by the opened workbook over heap taken by the same cells put through Value.
void BM_OpenedMemoryRatio(benchmark::State& state) {
  double opened = 0, written = 0;
  for (auto _ : state) {
    Variant app(host::new_application().get());
    size_t before = heap_in_use();
    Variant book;
    open_and_read(app, &book);
    opened = double(heap_in_use() - before);
    call(book, u"Close", {Variant(false)});
    book = Variant();

    Variant app2(host::new_application().get());
    Array a = Array::matrix(VarType::Variant, 1, kRows, 1, kCols);
    Variant* d = a.mutable_data();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) d[r + int64_t(c) * kRows] = Variant(double(r * kCols + c));
    before = heap_in_use();
    Variant b2 = call(get(app2, u"Workbooks"), u"Add");
    Variant s2 = get(b2, u"Worksheets", {1});
    put(get(s2, u"Range", {Variant(u"A1"), get(s2, u"Cells", {kRows, kCols})}), u"Value", Variant(a));
    written = double(heap_in_use() - before);
  }
  state.counters["opened_MB"] = opened / 1e6;
  state.counters["written_MB"] = written / 1e6;
  state.counters["ratio"] = opened / written;
}
BENCHMARK(BM_OpenedMemoryRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
