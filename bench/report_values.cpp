// md_report at scale: a dense report of 1,000 X leaves by 1,000 Y leaves (cmap x1, x2, y1, y2), and a
// sparse one of 20,000 by 20,000 keys holding 200,000 values on a diagonal band.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "report/md_report.h"
#include "server/install.h"

namespace {

using namespace lorvane;
using report::md_report;

// Measures filling, updating, reading, selecting, recomposing and storing reports of different
// shapes. Key texts are made ahead as Variants, so the loops that set values assign ready
// coordinates instead of formatting strings. Most timings are manual: a benchmark reads the clock
// around the work and passes on the difference, which keeps setup and result checks out of it.
// Memory figures come from the allocator's count before and after a load.
std::vector<Variant> texts(int n, const char* prefix) {
  std::vector<Variant> v;
  for (int i = 0; i < n; ++i) v.emplace_back(utf16(prefix + std::to_string(i)));
  return v;
}

struct Dense {
  // CV order: x1 (20 values), x2 (50), y1 (10), y2 (100).
  std::vector<Variant> x1 = texts(20, "a"), x2 = texts(50, "b"), y1 = texts(10, "c"), y2 = texts(100, "d");
  // Shared by the walk and the callbacks: each() overwrites its elements, and a callback passes it
  // on as the current coordinates.
  Variant cv{Array::vector(VarType::Variant, 1, 4)};
  Ref<md_report> r;

  Dense() {
    server::install();
    r = make_object<md_report>();
    Variant map(Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1"), Variant(u"y2")}, 1));
    // The four names match the four elements of `cv`, and the map is set before the first value
    // goes in.
    r->SetCoordMap(map);
  }
  // Visits every cell, the CV set in `cv`.
  template <class F>
  void each(F&& f) {
    // The pointer is taken once for the whole walk, so the callback must not replace or resize the
    // array in `cv`.
    Variant* p = cv.array_mut().mutable_data();
    // Visits 50 * 20 X leaves by 100 * 10 Y leaves, a million cells, with the inner key running
    // faster than the outer one on both axes. a = 3, b = 7 gives x1 = "a7" in x2 = "b3".
    for (int a = 0; a < 50; ++a)
      for (int b = 0; b < 20; ++b)
        for (int c = 0; c < 100; ++c)
          for (int d = 0; d < 10; ++d) {
            p[0] = x1[b];
            p[1] = x2[a];
            p[2] = y1[d];
            p[3] = y2[c];
            f();
          }
  }
  void load() {
    int i = 0;
    // Values count from 0 to 999,999 in visiting order.
    each([&] { r->SetValue(cv, Variant(double(i++))); });
  }
};

// Bytes in allocated blocks as glibc's malloc counts them, for the whole process. Callers use the
// difference of two readings, so nothing unrelated should be allocated between them.
size_t heap_in_use() {
  return mallinfo2().uordblks;
}

// Half a second for a million values gives 500 ns.
void report_per_value(benchmark::State& state, double seconds, double values) {
  state.counters["ns_per_value"] = benchmark::Counter(seconds * 1e9 / values);
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_DenseSetValueNewKeys(benchmark::State& state) {
  for (auto _ : state) {
    Dense d;
    // Read after the Dense object is built, so the prepared texts and the empty report are not
    // counted as cost of the values.
    size_t before = heap_in_use();
    double t = now();
    d.load();
    double elapsed = now() - t;
    state.SetIterationTime(elapsed);
    report_per_value(state, elapsed, 1e6);
    // Key texts: 1,000 X and 1,000 Y leaves plus their parents and markers, at most a few hundred KB.
    size_t key_bytes = 0;
    for (bool x : {true, false}) {
      const report::Axis& ax = d.r->data().axis(x);
      // Node number 0 ends the walk along the axis.
      for (int32_t n = ax.first(); n; n = ax.next(n))
        key_bytes += sizeof(String) + ax.key(n).capacity() * 2 + 64;
    }
    // Takes the estimated key texts off the growth, leaving what the million values and their
    // index structures occupy.
    state.counters["bytes_per_value"] =
        benchmark::Counter((double(heap_in_use() - before) - double(key_bytes)) / 1e6);
  }
}
BENCHMARK(BM_DenseSetValueNewKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DenseUpdateAdd(benchmark::State& state) {
  Dense d;
  d.load();
  Variant one(1.0);
  for (auto _ : state) {
    double t = now();
    // load() has already created the keys and cells, so this pass finds existing values and adds
    // no leaves. The time includes setting `cv` for each cell.
    d.each([&] { d.r->SetValue(d.cv, one, report::mdr_svAddNumericValue); });
    double elapsed = now() - t;
    state.SetIterationTime(elapsed);
    report_per_value(state, elapsed, 1e6);
  }
}
BENCHMARK(BM_DenseUpdateAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DenseGetValue(benchmark::State& state) {
  Dense d;
  d.load();
  double sum = 0;
  for (auto _ : state) {
    double t = now();
    // The sum is handed to DoNotOptimize after the loop, which keeps the compiler from dropping
    // the reads.
    d.each([&] { sum += d.r->GetValue(d.cv).double_value(); });
    double elapsed = now() - t;
    state.SetIterationTime(elapsed);
    report_per_value(state, elapsed, 1e6);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DenseGetValue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DenseSelectAllRefs(benchmark::State& state) {
  Dense d;
  d.load();
  for (auto _ : state) {
    // Four zeros act as a pattern that matches all values, as the count of 1,000,000 expected
    // below shows.
    Variant p(Array::of({Variant(0), Variant(0), Variant(0), Variant(0)}, 1));
    Variant refs;
    double t = now();
    d.r->Select_(p, report::mdr_skValueRefs, refs);
    state.SetIterationTime(now() - t);
    if (refs.array().size() != 1000000) state.SkipWithError("wrong number of references");
  }
}
BENCHMARK(BM_DenseSelectAllRefs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DenseRecompose(benchmark::State& state) {
  Dense d;
  d.load();
  for (auto _ : state) {
    // Listing the y names first exchanges the axes. The report stays that way afterwards, so a
    // second pass would start from the exchanged layout.
    Variant map(Array::of({Variant(u"y1"), Variant(u"y2"), Variant(u"x1"), Variant(u"x2")}, 1));
    Variant none = Variant::missing();
    double t = now();
    d.r->RecomposeData(map, true, true, none);
    state.SetIterationTime(now() - t);
    // Both axes have 1,000 leaves, so the expected count is the same before and after the
    // exchange.
    if (d.r->ValueCountX() != 1000) state.SkipWithError("recomposition lost keys");
  }
}
BENCHMARK(BM_DenseRecompose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DenseLineFileRoundTrip(benchmark::State& state) {
  Dense d;
  d.load();
  namespace co = frame::companion;
  const String path = utf16((std::filesystem::temp_directory_path() / "bench_report.line").string());
  for (auto _ : state) {
    double t = now();
    // The timed path is report to line object, line object to file, file to a second line object,
    // and from there into an empty report. The size and the check come after the clock is read.
    Variant line(frame::create_companion(co::kLineClass).get());
    d.r->ikline_st(line);
    call(line, co::kLineSave, {Variant(path)});
    Variant loaded(frame::create_companion(co::kLineClass).get());
    call(loaded, co::kLineLoad, {Variant(path)});
    Ref<md_report> back = make_object<md_report>();
    back->ikline_rst(loaded);
    state.SetIterationTime(now() - t);
    state.counters["file_MB"] = double(std::filesystem::file_size(utf8(path))) / 1e6;
    if (back->ValueCountY() != 1000) state.SkipWithError("restored report differs");
  }
  std::filesystem::remove(utf8(path));
}
BENCHMARK(BM_DenseLineFileRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SparseBandMemory(benchmark::State& state) {
  server::install();
  for (auto _ : state) {
    // Read before the report, the key texts and the coordinate vector exist, so MB includes them
    // all.
    size_t before = heap_in_use();
    double t = now();
    Ref<md_report> r = make_object<md_report>();
    Variant map(Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1"), Variant(u"y2")}, 1));
    r->SetCoordMap(map);
    std::vector<Variant> inner = texts(100, "i"), outer = texts(200, "o");
    Variant cv(Array::vector(VarType::Variant, 1, 4));
    Variant* p = cv.array_mut().mutable_data();
    for (int i = 0; i < 20000; ++i)
      for (int k = 0; k < 10; ++k) {
        // Each X key meets ten neighbouring Y keys, 200,000 values in all, and the band wraps at
        // the end: i = 19995 with k = 7 gives j = 2.
        int j = (i + k) % 20000;
        // Inner and outer text together identify a leaf: i = 12345 becomes "i45" in "o123".
        p[0] = inner[i % 100];
        p[1] = outer[i / 100];
        p[2] = inner[j % 100];
        p[3] = outer[j / 100];
        r->SetValue(cv, Variant(double(i)));
      }
    state.SetIterationTime(now() - t);
    state.counters["MB"] = double(heap_in_use() - before) / 1e6;
    state.counters["values"] = double(r->data().vm.stored());
  }
}
BENCHMARK(BM_SparseBandMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The sparse band report selected and recomposed: the cost follows the 200,000 values, not the
// 20,000 x 20,000 key pairs.
void BM_SparseSelectAndRecompose(benchmark::State& state) {
  server::install();
  Ref<md_report> r = make_object<md_report>();
  Variant map(Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1"), Variant(u"y2")}, 1));
  r->SetCoordMap(map);
  std::vector<Variant> inner = texts(100, "i"), outer = texts(200, "o");
  Variant cv(Array::vector(VarType::Variant, 1, 4));
  Variant* p = cv.array_mut().mutable_data();
  // Loads the same band as BM_SparseBandMemory, here before the loop and so outside the time.
  for (int i = 0; i < 20000; ++i)
    for (int k = 0; k < 10; ++k) {
      int j = (i + k) % 20000;
      p[0] = inner[i % 100];
      p[1] = outer[i / 100];
      p[2] = inner[j % 100];
      p[3] = outer[j / 100];
      r->SetValue(cv, Variant(double(i)));
    }
  for (auto _ : state) {
    Variant pat(Array::of({Variant(0), Variant(0), Variant(0), Variant(0)}, 1));
    Variant refs;
    double t = now();
    r->Select_(pat, report::mdr_skValueRefs, refs);
    // An intermediate reading: select_ms covers the selection, while the iteration time covers the
    // selection and the recomposition.
    double selected = now() - t;
    Variant swapped(Array::of({Variant(u"y1"), Variant(u"y2"), Variant(u"x1"), Variant(u"x2")}, 1));
    Variant none = Variant::missing();
    r->RecomposeData(swapped, true, true, none);
    state.SetIterationTime(now() - t);
    state.counters["select_ms"] = selected * 1e3;
    if (refs.array().size() != 200000) state.SkipWithError("wrong number of references");
  }
}
BENCHMARK(BM_SparseSelectAndRecompose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One more sibling in a group that already has `range(0)` of them: inserted at the group end and
// deleted again, so every iteration meets the same group size.
void BM_InsertSibling(benchmark::State& state) {
  server::install();
  Ref<md_report> r = make_object<md_report>();
  Variant map(Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1")}, 1));
  r->SetCoordMap(map);
  Variant cv(Array::vector(VarType::Variant, 1, 3));
  Variant* p = cv.array_mut().mutable_data();
  // The outer X key and the Y key stay fixed, so the loop below changes p[0] alone and all leaves
  // become siblings in one group.
  p[1] = Variant(u"group");
  p[2] = Variant(u"row");
  for (int i = 0; i < state.range(0); ++i) {
    p[0] = Variant(utf16(std::to_string(i)));
    r->SetValue(cv, Variant(1));
  }
  p[0] = Variant(u"new");
  for (auto _ : state) {
    // The clock covers both calls, so the figure is the cost of an insertion and a deletion
    // together.
    r->SetValue(cv, Variant(1));
    r->DeleteValue(cv);
  }
}
// The group grows from 10 to 100,000 siblings, so a cost that depends on group size shows as a
// rising time.
BENCHMARK(BM_InsertSibling)->Arg(10)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
