// Saving 1,000,000 numeric cells through Workbook.SaveAs, side by side with libxlsxwriter writing the
// same cells directly (target: at most 1.5 times libxlsxwriter alone).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <string>

#include "host/host_objects.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

// Times saving the same grid of numbers through two writers. In both, the cell at zero-based row r
// and column c holds r * kCols + c. The host's workbook is filled once before the timing loop, so
// its figure covers SaveAs alone, while the libxlsxwriter figure covers creating the workbook,
// adding the cells and closing it in each pass. The third benchmark runs both writers in one loop
// and reports their times as a quotient.
constexpr int kRows = 10000, kCols = 100;

// The tag keeps the benchmarks of one process apart, and the process id keeps concurrent runs from
// writing to the same file.
std::string temp_path(const char* tag) {
  return "/tmp/lorvane_bench_" + std::string(tag) + "_" + std::to_string(::getpid()) + ".xlsx";
}

void write_with_libxlsxwriter(const std::string& path) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) worksheet_write_number(ws, r, c, double(r * kCols + c), nullptr);
  // Closing assembles and writes the file and frees the workbook, so it has to stay inside the
  // timed function.
  workbook_close(wb);
}

// The application goes back through the parameter, so the caller keeps a reference to it while it
// works with the returned book.
Variant filled_book(Ref<host::Application>& app) {
  app = host::new_application();
  Variant book = call(get(Variant(app.get()), u"Workbooks"), u"Add");
  Variant sheet = get(book, u"Worksheets", {1});
  Array a = Array::matrix(VarType::Variant, 1, kRows, 1, kCols);
  Variant* d = a.mutable_data();
  // The array is laid out column by column: r = 2, c = 1 goes to index 10002 and holds 201.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) d[r + int64_t(c) * kRows] = Variant(double(r * kCols + c));
  put(get(sheet, u"Range", {Variant(u"A1"), get(sheet, u"Cells", {kRows, kCols})}), u"Value", Variant(a));
  return book;
}

void BM_LibxlsxwriterAlone(benchmark::State& state) {
  const std::string path = temp_path("lxw");
  for (auto _ : state) write_with_libxlsxwriter(path);
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_LibxlsxwriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HostSaveAs(benchmark::State& state) {
  const std::string path = temp_path("host");
  Ref<host::Application> app;
  Variant book = filled_book(app);
  for (auto _ : state) call(book, u"SaveAs", {Variant(utf16(path))});
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_HostSaveAs)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both writers in turn within each iteration; "ratio" is the host's time over libxlsxwriter's.
void BM_SaveRatio(benchmark::State& state) {
  const std::string lxw = temp_path("ratio_lxw"), mine = temp_path("ratio_host");
  Ref<host::Application> app;
  Variant book = filled_book(app);
  double host_s = 0, lxw_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    write_with_libxlsxwriter(lxw);
    auto t1 = std::chrono::steady_clock::now();
    call(book, u"SaveAs", {Variant(utf16(mine))});
    auto t2 = std::chrono::steady_clock::now();
    lxw_s += std::chrono::duration<double>(t1 - t0).count();
    host_s += std::chrono::duration<double>(t2 - t1).count();
  }
  std::remove(lxw.c_str());
  std::remove(mine.c_str());
  // Divides the summed times: 3 s for the host against 2 s gives 1.5, the limit of the target.
  state.counters["ratio"] = host_s / lxw_s;
}
BENCHMARK(BM_SaveRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
