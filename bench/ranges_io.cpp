// rm_utils on the in-memory host: write_range of a mixed block with preformatting, read_range in linear
// mode, and the formatting operations over growing row counts (their cost must follow the cells touched).
#include <benchmark/benchmark.h>

#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "ranges/cell_form.h"
#include "ranges/formatting_operations.h"
#include "ranges/range_io.h"

namespace {

using namespace lorvane;

// Measures block transfers and formatting between arrays and a sheet of the in-memory host. Each
// host benchmark prepares its sheet, range and source data before the loop, so the loop times the
// operation alone. The write path is measured as a whole, then as two parts: converting the
// elements without a host, and assigning a block that is already converted. The formatting
// benchmarks repeat their call on ranges of growing height and fit the times to a linear cost.
Variant new_sheet() {
  Variant app(host_application().get());
  Variant book = call(get(app, u"Workbooks"), u"Add");
  return call(get(book, u"Worksheets"), u"Item", {1});
}

Variant range(const Variant& sheet, StringView address) {
  return call(sheet, u"Range", {Variant(String(address))});
}

// Numbers, plain texts, texts that look like numbers, dates, Booleans and empties, column by column.
Variant mixed_block(int32_t rows, int32_t cols) {
  Array a = Array::matrix(VarType::Variant, 1, rows, 1, cols);
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t c = 1; c <= cols; ++c) {
      Variant v;
      // The kind changes along rows and columns alike. In row 1, column 5 gives 6 % 6 = 0 and the
      // number 1.5 + 5 = 6.5, while column 1 gives case 2 and the text "001".
      switch ((r + c) % 6) {
        case 0:
          v = Variant(double(r) * 1.5 + c);
          break;
        case 1:
          v = Variant(String(u"item ") + utf16(std::to_string(r)));
          break;
        case 2:
          v = Variant(String(u"00") + utf16(std::to_string(c)));
          break;
        case 3:
          // Adding the row number gives each row its own date.
          v = Variant(Date{40000.0 + r});
          break;
        case 4:
          v = Variant((r & 1) != 0);
          break;
        // A remainder of 5 leaves the Variant as constructed, which supplies the empties.
        default:
          break;
      }
      a.put({r, c}, v);
    }
  }
  return Variant(std::move(a));
}

constexpr int32_t kRows = 1000;
constexpr int32_t kCols = 100;
// Must cover exactly kRows by kCols cells: CV is column 3 * 26 + 22 = 100. A change to either
// constant needs a new address here.
constexpr char16_t kBlock[] = u"A1:CV1000";

void BM_WriteRangePreformat(benchmark::State& state) {
  Variant sheet = new_sheet();
  Variant dest = range(sheet, kBlock);
  Variant src = mixed_block(kRows, kCols);
  for (auto _ : state) ranges::write_range(false, src, dest, true, false);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WriteRangePreformat)->Unit(benchmark::kMillisecond);

// The library's own share of write_range, without the host: a new block filled with the cell forms of the
// source's elements, as write_range builds it.
void BM_PreformatBlock(benchmark::State& state) {
  Variant src = mixed_block(kRows, kCols);
  const Variant* in = src.array().data();
  for (auto _ : state) {
    Array block = Array::matrix(VarType::Variant, 1, kRows, 1, kCols);
    Variant* out = block.mutable_data();
    // Both arrays have the same bounds, so one flat index pairs their elements. Where cell_form_of
    // returns false, the source element is copied unchanged.
    for (size_t i = 0; i < size_t(kRows) * kCols; ++i)
      if (!ranges::cell_form_of(in[i], out[i])) out[i] = in[i];
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_PreformatBlock)->Unit(benchmark::kMillisecond);

// The host's own share: one Value assignment of the already preformatted block.
void BM_HostValuePut(benchmark::State& state) {
  Variant sheet = new_sheet();
  Variant dest = range(sheet, kBlock);
  Variant block = mixed_block(kRows, kCols);
  Variant* data = block.array_mut().mutable_data();
  // Converts the elements in place before the loop, so the timed assignment carries no conversion
  // by this library.
  for (size_t i = 0; i < size_t(kRows) * kCols; ++i) ranges::worksheet_preformat(data[i]);
  for (auto _ : state) put(dest, u"Value", block);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_HostValuePut)->Unit(benchmark::kMillisecond);

void BM_ReadRangeLinear(benchmark::State& state) {
  Variant sheet = new_sheet();
  Variant src = range(sheet, kBlock);
  // Fills the sheet before timing starts, so the reads meet the same mixed content that the write
  // benchmark puts there.
  ranges::write_range(false, mixed_block(kRows, kCols), src, false, false);
  for (auto _ : state) {
    // A new destination in each pass keeps a result from one read out of the next; releasing it is
    // part of the measured time.
    Variant dest;
    ranges::read_range(true, src, dest, false);
    benchmark::DoNotOptimize(dest);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ReadRangeLinear)->Unit(benchmark::kMillisecond);

// Columns A to E make five cells a row, which is the factor 5 in the item counts below. 1000 rows
// give "A1:E1000".
String rows_address(int64_t rows) {
  return u"A1:E" + utf16(std::to_string(rows));
}

void BM_SetBorders(benchmark::State& state) {
  Variant sheet = new_sheet();
  Variant dest = range(sheet, rows_address(state.range(0)));
  for (auto _ : state) ranges::set_borders(dest, 222222, 2);
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
  // Supplies the n that the Complexity fit of the registration works with.
  state.SetComplexityN(state.range(0));
}
// Runs with 100, 1,000 and 10,000 rows, and the fit over the three reports how well the times
// follow a straight line.
BENCHMARK(BM_SetBorders)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_SetTextFormatting(benchmark::State& state) {
  Variant sheet = new_sheet();
  Variant dest = range(sheet, rows_address(state.range(0)));
  // The same format string is applied again in each pass, so passes after the first work on cells
  // that already carry it.
  for (auto _ : state) ranges::set_text_formatting(dest, u"s8 b a20 w o90 t1");
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SetTextFormatting)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
