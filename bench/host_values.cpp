// Putting and reading back a 1,000 x 1,000 block through Range.Value (target: 10 million cells/s).
#include <benchmark/benchmark.h>

#include "host/host_objects.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

void BM_PutAndReadBlock(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Ref<host::Application> app = host::new_application();
  Variant book = call(get(Variant(app.get()), u"Workbooks"), u"Add");
  Variant sheet = get(book, u"Worksheets", {1});
  Variant block = get(sheet, u"Range", {Variant(u"A1"), get(sheet, u"Cells", {n, n})});
  Array a = Array::matrix(VarType::Variant, 1, n, 1, n);
  Variant* d = a.mutable_data();
  for (int64_t i = 0; i < int64_t(n) * n; ++i) d[i] = Variant(double(i));
  Variant values(a);
  for (auto _ : state) {
    put(block, u"Value", values);
    Variant back = get(block, u"Value");
    benchmark::DoNotOptimize(back);
    if (back.array()(n, n).double_value() != double(int64_t(n) * n - 1)) state.SkipWithError("wrong value");
  }
  // Every cell is written once and read once per iteration.
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n * 2);
}
BENCHMARK(BM_PutAndReadBlock)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
