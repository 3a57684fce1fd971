// The cost of a late-bound call next to the direct C++ call: md_report's SetValue and GetValue with a
// four-element coordinate vector, called directly, by member id and by name, with the heap allocations
// each call makes (counted by a replaced global operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dispatch_fixture.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// The replaced operators pair malloc with free; GCC cannot see that once the fixture's allocations are
// inlined here and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace lorvane;
using report::md_report;

using Fixture = lorvane::bench::DispatchFixture;

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Heap allocations per iteration of the timed loop.
class AllocationCount {
 public:
  explicit AllocationCount(benchmark::State& state) : state_(state), start_(g_allocations.load()) {}
  ~AllocationCount() {
    state_.counters["allocs_per_call"] =
        benchmark::Counter(double(g_allocations.load() - start_) / double(state_.iterations()));
  }

 private:
  benchmark::State& state_;
  uint64_t start_;
};

void BM_SetValueDirect(benchmark::State& state) {
  Fixture& f = fixture();
  double x = 0;
  AllocationCount count(state);
  for (auto _ : state) f.r->SetValue(f.cv, Variant(x += 1));
}
BENCHMARK(BM_SetValueDirect);

void BM_SetValueById(benchmark::State& state) {
  Fixture& f = fixture();
  const DispId id = f.r->member_id(u"SetValue");
  double x = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    Arguments a;
    a.by_ref(f.cv).by_value(Variant(x += 1));
    Variant result;
    f.r->invoke_id(id, InvokeKind::Method, a, result);
  }
}
BENCHMARK(BM_SetValueById);

void BM_SetValueByName(benchmark::State& state) {
  Fixture& f = fixture();
  double x = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    Arguments a;
    a.by_ref(f.cv).by_value(Variant(x += 1));
    Variant result;
    f.r->invoke(u"SetValue", InvokeKind::Method, a, result);
  }
}
BENCHMARK(BM_SetValueByName);

void BM_GetValueDirect(benchmark::State& state) {
  Fixture& f = fixture();
  const Variant missing = Variant::missing();
  AllocationCount count(state);
  for (auto _ : state) benchmark::DoNotOptimize(f.r->GetValue(f.cv, missing, false, nullptr));
}
BENCHMARK(BM_GetValueDirect);

void BM_GetValueById(benchmark::State& state) {
  Fixture& f = fixture();
  const DispId id = f.r->member_id(u"GetValue");
  AllocationCount count(state);
  for (auto _ : state) {
    Arguments a;
    a.by_ref(f.cv);
    Variant result;
    f.r->invoke_id(id, InvokeKind::Method, a, result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_GetValueById);

void BM_GetValueByName(benchmark::State& state) {
  Fixture& f = fixture();
  AllocationCount count(state);
  for (auto _ : state) {
    Arguments a;
    a.by_ref(f.cv);
    Variant result;
    f.r->invoke(u"GetValue", InvokeKind::Method, a, result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_GetValueByName);

// Eight arguments, the most held without allocating: the call machinery alone, on a member that binds
// them and does nothing else.
class Sink : public Object {
 public:
  String type_name() const override { return u"Sink"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    static const DispatchTable<Sink> table = [] {
      DispatchTable<Sink> t;
      t.method(u"Take",
               {{u"a"}, {u"b"}, {u"c"}, {u"d"}, {u"e", true}, {u"f", true}, {u"g", true}, {u"h", true}},
               [](Sink&, CallFrame& f) { f.result() = f.arg(0); });
      // The shape of SetValue: two required parameters and three optional ones.
      t.method(u"Shape", {{u"cv"}, {u"value"}, {u"anchor", true}, {u"IsAfter", true}, {u"op_kind", true}},
               [](Sink&, CallFrame& f) {
                 benchmark::DoNotOptimize(&f.arg(2));
                 benchmark::DoNotOptimize(f.given(3));
                 benchmark::DoNotOptimize(f.given(4));
               });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }
};

void BM_EightArgumentsById(benchmark::State& state) {
  auto sink = make_object<Sink>();
  const DispId id = member_id(u"Take");
  Variant v[4] = {Variant(1), Variant(u"two"), Variant(3.0), Variant(true)};
  AllocationCount count(state);
  for (auto _ : state) {
    Arguments a;
    a.by_ref(v[0]).by_ref(v[1]).by_ref(v[2]).by_ref(v[3]);
    a.by_value(Variant(5)).by_value(Variant(6)).by_value(Variant(7.0));
    a.by_ref_typed(v[1], uint16_t(VarType::String));
    Variant result;
    sink->invoke_id(id, InvokeKind::Method, a, result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_EightArgumentsById);

// The machinery alone for a call shaped like SetValue (a by-reference CV, a value, three omitted
// optional parameters): what the late-bound call adds to the member's own work.
void BM_SetValueShapeById(benchmark::State& state) {
  auto sink = make_object<Sink>();
  const DispId id = member_id(u"Shape");
  Variant cv;
  double x = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    Arguments a;
    a.by_ref(cv).by_value(Variant(x += 1));
    Variant result;
    sink->invoke_id(id, InvokeKind::Method, a, result);
  }
}
BENCHMARK(BM_SetValueShapeById);

void BM_SetValueShapeByName(benchmark::State& state) {
  auto sink = make_object<Sink>();
  Variant cv;
  double x = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    Arguments a;
    a.by_ref(cv).by_value(Variant(x += 1));
    Variant result;
    sink->invoke(u"Shape", InvokeKind::Method, a, result);
  }
}
BENCHMARK(BM_SetValueShapeByName);

}  // namespace

BENCHMARK_MAIN();
