// Visualize at scale: reports of n X leaves (cmap x1, x2: 10 leaves per outer value) by 100 Y leaves
// (cmap y1, y2), rendered onto a fresh sheet of the in-memory host, with a column format and a crossing
// format. The time per value should stay flat as n grows (the run costs what its cells cost).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "report/md_report.h"
#include "report_render/visualize.h"
#include "server/install.h"

namespace {

using namespace lorvane;
using report::md_report;

Ref<md_report> build(int nx, int ny) {
  server::install();
  Ref<md_report> r = make_object<md_report>();
  Variant map(Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1"), Variant(u"y2")}, 1));
  r->SetCoordMap(map);
  Variant cv(Array::vector(VarType::Variant, 1, 4));
  for (int x = 0; x < nx; ++x) {
    for (int y = 0; y < ny; ++y) {
      Variant* p = cv.array_mut().mutable_data();
      p[0] = Variant(utf16("item " + std::to_string(x)));
      p[1] = Variant(utf16("group " + std::to_string(x / 10)));
      p[2] = Variant(utf16("row " + std::to_string(y)));
      p[3] = Variant(utf16("part " + std::to_string(y / 10)));
      r->SetValue(cv, Variant(double(x * ny + y) / 7));
    }
  }
  Variant column(
      Array::of({Variant(u"item 3"), Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(0))}, 1));
  r->SetFormat(column, u"number_format=\"0.00\"; highlight_x1=True; max_w=80");
  Variant crossing(
      Array::of({Variant(int32_t(0)), Variant(u"group 1"), Variant(u"row 5"), Variant(int32_t(0))}, 1));
  r->SetFormat(crossing, u"fill_color_index=6");
  return r;
}

void BM_Visualize(benchmark::State& state) {
  const int nx = int(state.range(0)), ny = 100;
  Ref<md_report> r = build(nx, ny);
  Variant app(host_application().get());
  for (auto _ : state) {
    state.PauseTiming();
    Variant book = call(get(app, u"Workbooks"), u"Add");
    Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
    state.ResumeTiming();
    report_render::visualize(*r, sheet, Variant::missing());
    state.PauseTiming();
    call(book, u"Close", {Variant(false)});
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(nx) * ny);
  state.counters["values"] = double(nx) * ny;
}
BENCHMARK(BM_Visualize)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
