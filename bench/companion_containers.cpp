// Companion containers: hash insert and lookup of short text keys (from a cache-sized set to a million,
// where every lookup is bound by memory latency), key-value table insertion in random
// order, and node list operations at growing sizes (their cost must not grow with the size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "companion/korvo_hash.h"
#include "companion/korvo_kvt.h"
#include "companion/korvo_nlist.h"
#include "lorvane/dispatch.h"

namespace {

using namespace lorvane;
using namespace lorvane::companion;

// Keys of 2 to 8 code units laid out one after another, as a caller reading them from a table would have
// them, so the benchmark measures the hash and not scattered key storage.
struct KeySet {
  String text;
  std::vector<std::pair<size_t, size_t>> spans;
  StringView operator[](size_t i) const { return StringView(text).substr(spans[i].first, spans[i].second); }
  size_t size() const { return spans.size(); }
};

KeySet short_keys(size_t n, uint32_t shuffle_seed = 0) {
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  if (shuffle_seed) std::shuffle(order.begin(), order.end(), std::mt19937(shuffle_seed));
  KeySet keys;
  for (size_t i : order) {
    std::string s = "k" + std::to_string(i * 2654435761u % 10000000);
    keys.spans.emplace_back(keys.text.size(), s.size());
    keys.text.append(s.begin(), s.end());
  }
  return keys;
}

void BM_HashInsertShortKeys(benchmark::State& state) {
  const KeySet keys = short_keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    KorvoHash h;
    for (size_t i = 0; i < keys.size(); ++i) h.hash_locate(keys[i], true);
    benchmark::DoNotOptimize(h.hash_count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashInsertShortKeys)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_HashLookupShortKeys(benchmark::State& state) {
  const KeySet keys = short_keys(static_cast<size_t>(state.range(0)));
  KorvoHash h;
  for (size_t i = 0; i < keys.size(); ++i) h.hash_put(keys[i], Variant(int32_t{1}));
  const KeySet probes = short_keys(static_cast<size_t>(state.range(0)), 1);  // the same keys, shuffled
  for (auto _ : state) {
    int64_t found = 0;
    for (size_t i = 0; i < probes.size(); ++i) found += h.hash_locate(probes[i]);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashLookupShortKeys)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The same lookups late-bound, as the library's other subsystems make them.
void BM_HashLocateLateBound(benchmark::State& state) {
  const KeySet keys = short_keys(1 << 16);
  auto h = make_object<KorvoHash>();
  for (size_t i = 0; i < keys.size(); ++i) h->hash_put(keys[i], Variant(int32_t{1}));
  Variant target(h.get());
  std::vector<Variant> probes;
  for (size_t i = 0; i < keys.size(); ++i) probes.emplace_back(keys[i]);
  for (auto _ : state) {
    int64_t found = 0;
    for (Variant& k : probes) found += call(target, u"hash_locate", {k}).boolean();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}
BENCHMARK(BM_HashLocateLateBound)->Unit(benchmark::kMillisecond);

void BM_KvtInsertRandomOrder(benchmark::State& state) {
  std::vector<int32_t> keys(static_cast<size_t>(state.range(0)));
  std::iota(keys.begin(), keys.end(), 0);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(2));
  for (auto _ : state) {
    KorvoKvt t;
    for (int32_t k : keys) t.kvt_find(Variant(k), true);
    benchmark::DoNotOptimize(t.kvt_count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KvtInsertRandomOrder)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_KvtInsertRandomTextKeys(benchmark::State& state) {
  const KeySet keys = short_keys(static_cast<size_t>(state.range(0)), 4);
  std::vector<Variant> vkeys;
  for (size_t i = 0; i < keys.size(); ++i) vkeys.emplace_back(keys[i]);
  for (auto _ : state) {
    KorvoKvt t;
    for (const Variant& k : vkeys) t.kvt_find(k, true);
    benchmark::DoNotOptimize(t.kvt_count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KvtInsertRandomTextKeys)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One insertion after a random node and one removal of a random node per iteration, on a list kept at
// the given size: the time per operation should be flat from a thousand to ten million nodes.
void BM_NodeListInsertRemove(benchmark::State& state) {
  const int32_t size = static_cast<int32_t>(state.range(0));
  KorvoNodeList l;
  std::vector<int32_t> nodes;
  nodes.reserve(static_cast<size_t>(size));
  int32_t last = 0;
  for (int32_t i = 0; i < size; ++i) nodes.push_back(last = l.nl_insertAfter(last));
  std::mt19937 rng(3);
  for (auto _ : state) {
    size_t at = rng() % nodes.size();
    int32_t fresh = l.nl_insertAfter(nodes[at]);
    size_t gone = rng() % nodes.size();
    l.nl_remove(nodes[gone]);
    nodes[gone] = fresh;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_NodeListInsertRemove)->Arg(1000)->Arg(100000)->Arg(10000000);

// The same operations where they touch the same few nodes: without cache misses the cost per
// operation is the same at every size, as the structure's own work is.
void BM_NodeListChurnAtFront(benchmark::State& state) {
  KorvoNodeList l;
  int32_t last = 0;
  for (int32_t i = 0; i < state.range(0); ++i) last = l.nl_insertAfter(last);
  std::mt19937 rng(5);
  // Free some scattered numbers first, so new nodes take them from the free-number search.
  for (int i = 0; i < 64; ++i) l.nl_remove(l.nl_next(0));
  for (auto _ : state) {
    int32_t n = l.nl_insertAfter(0);
    benchmark::DoNotOptimize(l.nl_remove(n));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_NodeListChurnAtFront)->Arg(1000)->Arg(100000)->Arg(10000000);

void BM_NodeListWalk(benchmark::State& state) {
  KorvoNodeList l;
  int32_t last = 0;
  for (int32_t i = 0; i < state.range(0); ++i) last = l.nl_insertAfter(last);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t n = l.nl_next(0); n != 0; n = l.nl_next(n)) sum += n;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NodeListWalk)->Arg(1000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
