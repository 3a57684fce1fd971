// The cost of a late-bound call next to the direct C++ call: md_report's SetValue and GetValue with a
// four-element coordinate vector, called directly, by member id and by name, and through the C interface
// (a safe array passed by reference, as an automation client passes it), with the heap allocations each
// call makes (counted by a replaced global operator new). The C calls should cost at most 1.5 times the
// C++ call by id.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "capi/handles.h"
#include "dispatch_fixture.h"
#include "lorvane/lorvane.h"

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

// The fixture's report and coordinate vector as a C client holds them: a handle, and a safe array of four
// Variant strings in a variable passed by reference.
struct CClient {
  lorvane_object* report;
  lorvane_variant cv;
  lorvane_member_id set_id = 0, get_id = 0;
  CClient() {
    Fixture& f = fixture();
    report = capi::hand_out(f.r.get());
    const Array& a = f.cv.array();
    lorvane_array_bound b{a.lbound(1), a.ubound(1)};
    lorvane_safearray* sa = nullptr;
    lorvane_safearray_create(LORVANE_VT_VARIANT, 1, &b, &sa);
    for (int32_t i = b.lower; i <= b.upper; ++i) {
      lorvane_variant s;
      lorvane_variant_init(&s);
      lorvane_variant_set_utf8(&s, utf8(a(i).string()).c_str());
      lorvane_safearray_put_element(sa, &i, &s);
      lorvane_variant_clear(&s);
    }
    lorvane_variant_init(&cv);
    cv.vt = LORVANE_VT_ARRAY | LORVANE_VT_VARIANT;
    cv.value.array = sa;
    lorvane_object_member_id(report, "SetValue", &set_id);
    lorvane_object_member_id(report, "GetValue", &get_id);
  }
};

// The thread's last error, for a call that should not have failed.
std::string last_error_text() {
  lorvane_error e;
  std::string out = "?";
  if (lorvane_last_error(&e) == LORVANE_OK) {
    out.assign(lorvane_string_to_utf8(e.description, nullptr, 0), '\0');
    lorvane_string_to_utf8(e.description, out.data(), out.size() + 1);
  }
  lorvane_error_clear(&e);
  return out;
}

CClient& c_client() {
  static CClient c;
  return c;
}

void BM_SetValueThroughC(benchmark::State& state) {
  CClient& c = c_client();
  double x = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    lorvane_variant args[2];
    lorvane_variant_init(&args[0]);
    lorvane_variant_init(&args[1]);
    lorvane_variant_set_byref(&args[0], &c.cv);
    lorvane_variant_set_double(&args[1], x += 1);
    if (lorvane_object_invoke(c.report, c.set_id, LORVANE_INVOKE_METHOD, args, 2, nullptr, nullptr, 0,
                              nullptr) != LORVANE_OK)
      state.SkipWithError(("SetValue failed: " + last_error_text()).c_str());
  }
}
BENCHMARK(BM_SetValueThroughC);

void BM_GetValueThroughC(benchmark::State& state) {
  CClient& c = c_client();
  AllocationCount count(state);
  lorvane_variant result;
  lorvane_variant_init(&result);
  for (auto _ : state) {
    lorvane_variant arg;
    lorvane_variant_init(&arg);
    lorvane_variant_set_byref(&arg, &c.cv);
    if (lorvane_object_invoke(c.report, c.get_id, LORVANE_INVOKE_METHOD, &arg, 1, nullptr, nullptr, 0,
                              &result) != LORVANE_OK)
      state.SkipWithError(("GetValue failed: " + last_error_text()).c_str());
    benchmark::DoNotOptimize(result);
  }
  lorvane_variant_clear(&result);
}
BENCHMARK(BM_GetValueThroughC);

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
