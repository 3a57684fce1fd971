// korvo_utils_excel.kexColtableW on the in-memory host: a column table of growing row counts by 10 columns
// (its cost must follow the cells), split into this library's share (reading the table into a block of
// cell forms and measuring it) and the host's (the same block put as one value plus the sheet formatting),
// and the raster of a nested value.
#include <benchmark/benchmark.h>

#include <string>

#include "companion/korvo_value.h"
#include "companion_out/coltable_block.h"
#include "companion_out/korvo_utils_excel.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"

namespace {

using namespace lorvane;

constexpr int32_t kColumns = 10;

// Numbers, short texts, texts that look like numbers and longer texts, column by column.
Ref<companion::Korvo> table_of(int32_t rows) {
  auto table = make_object<companion::Korvo>();
  table->kitem_set(u"name", Variant(String(u"bench")));
  for (int32_t c = 1; c <= kColumns; ++c) {
    auto column = make_object<companion::Korvo>();
    column->kitem_set(u"name", Variant(u"field " + utf16(std::to_string(c))));
    for (int32_t r = 1; r <= rows; ++r) {
      switch (c % 4) {
        case 0:
          column->ar_append(Variant(r * 0.25));
          break;
        case 1:
          column->ar_append(Variant(u"item " + utf16(std::to_string(r))));
          break;
        case 2:
          column->ar_append(Variant(u"00" + utf16(std::to_string(r % 97))));
          break;
        default:
          column->ar_append(Variant(String(static_cast<size_t>(5 + r % 40), u'x')));
      }
    }
    table->ar_append(Variant(static_cast<Object*>(column.get())));
  }
  return table;
}

void close_active_workbook(const Variant& app) {
  call(get(app, u"ActiveWorkbook"), u"Close", {Variant(false)});
}

void BM_Coltable(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  auto table = table_of(rows);
  Variant src(static_cast<Object*>(table.get()));
  Variant app(host_application().get());
  companion_out::KorvoUtilsExcel kex;
  for (auto _ : state) {
    kex.kexColtableW(src, 122);
    state.PauseTiming();
    close_active_workbook(app);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
  state.SetComplexityN(rows);
}
BENCHMARK(BM_Coltable)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The library's part: every element read late-bound, turned into its cell form and measured.
void BM_DataBlock(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  auto table = table_of(rows);
  companion_out::ColumnTable reader{Variant(static_cast<Object*>(table.get()))};
  companion_out::TableExtent extent{1, kColumns, 1, rows, true};
  const auto limits = companion_out::WidthLimits::from(10, 30);
  companion_out::TextForm text;
  for (auto _ : state) {
    companion_out::ColumnWidths widths(kColumns + 1);
    benchmark::DoNotOptimize(companion_out::build_data_block(reader, extent, limits, widths, text));
  }
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
  state.SetComplexityN(rows);
}
BENCHMARK(BM_DataBlock)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The host's part of the same work: one block put as a value, widths, the sheet formatting and row fitting.
void BM_HostShare(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  auto table = table_of(rows);
  Array block = Array::matrix(VarType::Variant, 1, rows, 1, kColumns + 1);
  for (int32_t c = 1; c <= kColumns; ++c)
    for (int32_t r = 1; r <= rows; ++r) block.put({r, c + 1}, table->kct_el(c, r));
  for (int32_t r = 1; r <= rows; ++r) block.put({r, 1}, Variant(r));
  Variant value(block);
  Variant app(host_application().get());
  for (auto _ : state) {
    call(get(app, u"Workbooks"), u"Add");
    Variant sheet = get(app, u"ActiveSheet");
    Variant dest = get(call(get(sheet, u"Cells"), u"Item", {4, 1}), u"Resize", {rows, kColumns + 1});
    put(dest, u"Value", value);
    for (int32_t c = 1; c <= kColumns + 1; ++c)
      put(call(get(sheet, u"Columns"), u"Item", {c}), u"ColumnWidth", Variant(int32_t(12)));
    Variant all = get(sheet, u"Cells");
    put(all, u"WrapText", Variant(true));
    put(all, u"VerticalAlignment", Variant(int32_t(-4160)));
    put(get(all, u"Font"), u"Size", Variant(int32_t(10)));
    call(get(sheet, u"Rows"), u"AutoFit");
    state.PauseTiming();
    close_active_workbook(app);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
  state.SetComplexityN(rows);
}
BENCHMARK(BM_HostShare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A value nested two levels deep: 100 lists of 100 elements, so 10,101 raster rows.
void BM_Raster(benchmark::State& state) {
  auto outer = make_object<companion::Korvo>();
  for (int i = 0; i < 100; ++i) {
    auto inner = make_object<companion::Korvo>();
    for (int j = 0; j < 100; ++j) inner->ar_append(Variant(int32_t(i * 100 + j)));
    outer->ar_append(Variant(static_cast<Object*>(inner.get())));
  }
  Variant src(static_cast<Object*>(outer.get()));
  Variant app(host_application().get());
  companion_out::KorvoUtilsExcel kex;
  for (auto _ : state) {
    kex.kexRasterW(src);
    state.PauseTiming();
    close_active_workbook(app);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10101);
}
BENCHMARK(BM_Raster)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
