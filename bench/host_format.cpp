// Formatting costs what the formatted cells cost: a union of many single-cell areas, and whole-sheet
// formats and row AutoFit on a sheet of 10,000 used rows. Borders and formats on whole columns, the
// whole sheet and large rectangles cost what their rows and columns cost, not their cells: the same
// steps stored cell by cell (CellStore::direct_format_limit at its largest) are shown next to them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/cell_store.h"
#include "host/host_objects.h"
#include "host/number_format/number_format.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "ranges/formatting_operations.h"

using namespace lorvane;

namespace {

struct Book {
  Book() {
    app = host::new_application();
    Variant book = call(get(Variant(app.get()), u"Workbooks"), u"Add");
    sheet = get(book, u"Worksheets", {1});
    ws = static_cast<host::Worksheet*>(sheet.object());
  }
  Ref<host::Application> app;
  Variant sheet;
  host::Worksheet* ws;
};

// Six format keys on a union of n single cells spread over the sheet.
void BM_FormatUnionOfSingleCells(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Book b;
  std::vector<host::Rect> cells;
  for (int i = 0; i < n; ++i) cells.push_back(host::Rect{1 + (i * 7) % 5000, 1 + (i * 13) % 200, 0, 0});
  for (auto& c : cells) c.r2 = c.r1, c.c2 = c.c1;
  Variant u(host::make_range(b.app->model(), b.ws->model(), cells).get());
  int k = 0;
  for (auto _ : state) {
    ++k;
    Variant font = get(u, u"Font");
    put(font, u"Bold", Variant(k % 2 == 0));
    put(font, u"Size", Variant(8 + k % 5));
    put(font, u"ColorIndex", Variant(1 + k % 50));
    put(get(u, u"Interior"), u"ColorIndex", Variant(1 + k % 40));
    put(u, u"HorizontalAlignment", Variant(k % 2 ? -4108 : -4131));
    put(u, u"NumberFormat", Variant(k % 2 ? u"0.00" : u"General"));
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_FormatUnionOfSingleCells)
    ->Arg(500)
    ->Arg(1500)
    ->Arg(4500)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

Book filled_rows(int rows) {
  Book b;
  Array a = Array::matrix(VarType::Variant, 1, rows, 1, 3);
  for (int r = 1; r <= rows; ++r) {
    a.put({r, 1}, Variant(u"Some longer heading text " + String(1, char16_t(u'a' + r % 26))));
    a.put({r, 2}, Variant(double(r)));
    a.put({r, 3}, Variant(u"x"));
  }
  put(get(b.sheet, u"Range", {Variant(u"A1:C" + utf16(std::to_string(rows)))}), u"Value", Variant(a));
  return b;
}

void BM_WholeSheetWrapSizeAutoFit(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Book b = filled_rows(rows);
  Variant cells = get(b.sheet, u"Cells");
  int k = 0;
  for (auto _ : state) {
    ++k;
    put(cells, u"WrapText", Variant(k % 2 == 0));
    put(get(cells, u"Font"), u"Size", Variant(9 + k % 3));
    call(get(cells, u"Rows"), u"AutoFit");
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetComplexityN(rows);
}
BENCHMARK(BM_WholeSheetWrapSizeAutoFit)
    ->Arg(2500)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The storage each run uses: blocks (the normal limit) or every formatted cell on its own.
class LimitScope {
 public:
  explicit LimitScope(bool cell_by_cell) : saved_(host::CellStore::direct_format_limit) {
    if (cell_by_cell) host::CellStore::direct_format_limit = INT64_MAX;
  }
  ~LimitScope() { host::CellStore::direct_format_limit = saved_; }

 private:
  int64_t saved_;
};

String column_letters(int n) {
  String s;
  for (; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char16_t(u'A' + (n - 1) % 26));
  return s;
}

// rm_utils set_borders (every edge and both inner lines) on the columns A to the n-th, whole.
void BM_SetBordersWholeColumns(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LimitScope limit(state.range(1) != 0);
  const String address = u"A:" + column_letters(n);
  for (auto _ : state) {
    state.PauseTiming();
    Book b;
    Variant columns = get(b.sheet, u"Range", {Variant(address)});
    state.ResumeTiming();
    ranges::set_borders(columns, 222222, 2);
    benchmark::DoNotOptimize(get(call(get(columns, u"Borders"), u"Item", {12}), u"Weight"));
  }
  state.counters["columns"] = n;
}
BENCHMARK(BM_SetBordersWholeColumns)
    ->ArgNames({"columns", "cell_by_cell"})
    ->Args({26, 1})
    ->Args({26, 0})
    ->Args({1000, 0})
    ->Args({16384, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// After set_borders on A:Z: the used range, columns inserted, rows deleted (none can be inserted: the
// formatted cells reach the last row), a part cleared of its formats.
void BM_BorderedColumnsThenStructure(benchmark::State& state) {
  LimitScope limit(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    Book b;
    Variant columns = get(b.sheet, u"Range", {Variant(u"A:Z")});
    ranges::set_borders(columns, 222222, 2);
    state.ResumeTiming();
    benchmark::DoNotOptimize(get(get(b.sheet, u"UsedRange"), u"Address"));
    call(get(get(b.sheet, u"Range", {Variant(u"C:D")}), u"EntireColumn"), u"Insert");
    call(get(get(b.sheet, u"Range", {Variant(u"20:21")}), u"EntireRow"), u"Delete");
    call(get(b.sheet, u"Range", {Variant(u"C3:F9")}), u"ClearFormats");
    benchmark::DoNotOptimize(get(get(b.sheet, u"UsedRange"), u"Address"));
  }
}
BENCHMARK(BM_BorderedColumnsThenStructure)
    ->ArgNames({"cell_by_cell"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Every format the library sets, on one rectangle of rows x 200 columns: borders with an outline,
// font, fill, number format, alignment, wrap, indent, orientation, locking.
void BM_FormatLargeRectangle(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LimitScope limit(state.range(1) != 0);
  const String address = u"B2:GS" + utf16(std::to_string(rows + 1));
  for (auto _ : state) {
    state.PauseTiming();
    Book b;
    Variant r = get(b.sheet, u"Range", {Variant(address)});
    state.ResumeTiming();
    ranges::set_borders(r, 222222, 1);
    ranges::set_outline(r, 6);
    ranges::set_text_formatting(r, u"s9 b1 i1 u1 a11 w1 t1 o30");
    ranges::set_fill_color(r, Variant(6));
    ranges::set_text_color(r, Variant(3));
    put(r, u"NumberFormat", Variant(u"0.00"));
    put(r, u"Locked", Variant(false));
    benchmark::DoNotOptimize(get(get(r, u"Font"), u"Bold"));
  }
  state.counters["cells"] = double(rows) * 200;
}
BENCHMARK(BM_FormatLargeRectangle)
    ->ArgNames({"rows", "cell_by_cell"})
    ->Args({5000, 1})
    ->Args({5000, 0})
    ->Args({500000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

// The General text of a number, as column AutoFit makes it for every number it measures: amounts of
// two decimals (Arg 0), thirds and sevenths that need every decimal (Arg 1), numbers of 1e11 and more
// in scientific notation (Arg 2).
void BM_GeneralNumberText(benchmark::State& state) {
  std::vector<double> values(4096);
  for (size_t i = 0; i < values.size(); ++i) {
    const double n = double(i * 7919 % 1000000);
    values[i] = state.range(0) == 0 ? n / 100 : state.range(0) == 1 ? n / 7 + 1.0 / 3 : n * 1.7e11;
  }
  size_t chars = 0;
  for (auto _ : state)
    for (double v : values) chars += host::general_number_ascii(v).size();
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_GeneralNumberText)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_MAIN();
