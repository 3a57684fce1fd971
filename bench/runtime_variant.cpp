// Figures for the runtime's hot paths: copying variants that hold texts and arrays, Like matching, and the
// text form of doubles.
#include <benchmark/benchmark.h>

#include <vector>

#include "lorvane/array.h"
#include "lorvane/variant.h"
#include "runtime/convert.h"
#include "runtime/like_pattern.h"

namespace lorvane {
namespace {

void BM_CopyStringVariant(benchmark::State& state) {
  Variant source(String(static_cast<size_t>(state.range(0)), u'x'));
  for (auto _ : state) {
    Variant copy = source;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyStringVariant)->Arg(8)->Arg(1024);

void BM_CopyArrayVariant(benchmark::State& state) {
  Variant source(Array::vector(VarType::Variant, 0, static_cast<int32_t>(state.range(0)) - 1));
  for (auto _ : state) {
    Variant copy = source;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyArrayVariant)->Arg(16)->Arg(65536);

// Writing through a shared copy detaches it: the cost of the first write after a copy.
void BM_CopyArrayThenWrite(benchmark::State& state) {
  Variant source(Array::vector(VarType::Variant, 0, static_cast<int32_t>(state.range(0)) - 1));
  for (auto _ : state) {
    Variant copy = source;
    copy.array_mut().put({0}, Variant(1));
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyArrayThenWrite)->Arg(16)->Arg(4096);

void BM_FillVariantVector(benchmark::State& state) {
  Variant text(u"a shared text");
  for (auto _ : state) {
    std::vector<Variant> values(static_cast<size_t>(state.range(0)), text);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillVariantVector)->Arg(10000);

// like() keeps the last pattern compiled, so a loop over texts with one pattern compiles it once.
void BM_LikeRepeatedPattern(benchmark::State& state) {
  String text = u"Region_North_2023_Q4_total";
  for (auto _ : state) benchmark::DoNotOptimize(runtime::like(text, u"Region_*_20##_Q[1-4]*"));
}
BENCHMARK(BM_LikeRepeatedPattern);

// Two patterns in turn: every call compiles its pattern.
void BM_LikeAlternatingPatterns(benchmark::State& state) {
  String text = u"Region_North_2023_Q4_total";
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(runtime::like(text, flip ? u"Region_*_20##_Q[1-4]*" : u"Region_*_19##_Q[1-4]*"));
  }
}
BENCHMARK(BM_LikeAlternatingPatterns);

void BM_LikeCompiledCaseInsensitive(benchmark::State& state) {
  runtime::LikePattern pattern(u"регион_*_20##_q[1-4]*", true);
  String text = u"РЕГИОН_Север_2023_Q4_итого";
  for (auto _ : state) benchmark::DoNotOptimize(pattern.matches(text));
}
BENCHMARK(BM_LikeCompiledCaseInsensitive);

// The worst case for wildcard matching: many stars and a text that nearly matches.
void BM_LikeManyStars(benchmark::State& state) {
  String text(static_cast<size_t>(state.range(0)), u'a');
  runtime::LikePattern pattern(u"*a*a*a*a*a*a*a*a*b", false);
  for (auto _ : state) benchmark::DoNotOptimize(pattern.matches(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LikeManyStars)->Arg(1000)->Arg(10000);

void BM_DoubleToText(benchmark::State& state) {
  const double values[] = {0.1, 1.0 / 3.0, 123456.789, 1e15, 1.5e-7, 42.0, -2.5e300, 0.30000000000000004};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(runtime::to_text(Variant(values[i++ % 8])));
  }
}
BENCHMARK(BM_DoubleToText);

void BM_TextToDouble(benchmark::State& state) {
  Variant text(u" 1,234.5678E-2 ");
  for (auto _ : state) benchmark::DoNotOptimize(runtime::to_double(text));
}
BENCHMARK(BM_TextToDouble);

}  // namespace
}  // namespace lorvane

BENCHMARK_MAIN();
