// Visualize into a live LibreOffice document over a pipe: reports of 10,000 and 100,000 values (n X
// leaves by 100 Y leaves, with subtotal-like outer keys on both axes and two stored formats), each
// rendered onto a new document of one headless office started for the run. Counters: the host members
// called per run, in total and for the busiest members (each is one to a few round trips to the office).
// The targets: 10,000 values within 2 s, 100,000 within 10 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#if LORVANE_HAVE_LIVEHOST
#include "livehost/call_counts.h"
#include "livehost/connection.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "report/md_report.h"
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
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y) {
      Variant* p = cv.array_mut().mutable_data();
      p[0] = Variant(utf16("item " + std::to_string(x)));
      p[1] = Variant(utf16("group " + std::to_string(x / 10)));
      p[2] = Variant(utf16("row " + std::to_string(y)));
      p[3] = Variant(utf16("part " + std::to_string(y / 10)));
      r->SetValue(cv, Variant(double(x * ny + y) / 7));
    }
  Variant column(Array::of({Variant(u"item 3"), Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(0))}, 1));
  r->SetFormat(column, u"number_format=\"0.00\"; highlight_x1=True; max_w=80");
  Variant crossing(Array::of({Variant(int32_t(0)), Variant(u"group 1"), Variant(u"row 5"), Variant(int32_t(0))}, 1));
  r->SetFormat(crossing, u"fill_color_index=6");
  return r;
}

livehost::OfficeProcess& office() {
  static livehost::OfficeProcess p;
  if (!p.running()) p.start();
  return p;
}

void BM_LiveVisualize(benchmark::State& state) {
  if (!livehost::office_installed()) {
    state.SkipWithError("LibreOffice is not installed");
    return;
  }
  const int nx = int(state.range(0)), ny = 100;
  Ref<md_report> r = build(nx, ny);
  Variant app(livehost::connect(office().connection(), true).get());
  std::map<std::string, int64_t> calls;
  for (auto _ : state) {
    state.PauseTiming();
    Variant book = call(get(app, u"Workbooks"), u"Add");
    Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
    livehost::take_call_counts();
    livehost::set_call_counting(true);
    state.ResumeTiming();
    call(Variant(static_cast<Object*>(r.get())), u"Visualize", {sheet});
    state.PauseTiming();
    livehost::set_call_counting(false);
    calls = livehost::take_call_counts();
    call(book, u"Close", {Variant(false)});
    state.ResumeTiming();
  }
  int64_t total = 0;
  std::vector<std::pair<int64_t, std::string>> busiest;
  for (auto& [member, n] : calls) total += n, busiest.push_back({n, member});
  std::sort(busiest.rbegin(), busiest.rend());
  state.counters["values"] = double(nx) * ny;
  state.counters["host_calls"] = double(total);
  for (size_t i = 0; i < busiest.size() && i < 40; ++i) state.counters[busiest[i].second] = double(busiest[i].first);
}

BENCHMARK(BM_LiveVisualize)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  office().stop();
  return 0;
}

#else

int main() {
  std::puts("bench_livehost_visualize: this build has no live host (the LibreOffice SDK, libreoffice-dev)");
  return 0;
}

#endif
