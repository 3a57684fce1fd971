// A line holding a report-sized value matrix (a million cells, one in ten filled) written to a file and
// read back, and the same through a byte buffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "companion/korvo_line.h"
#include "lorvane/array.h"

namespace {

using namespace lorvane;
using namespace lorvane::companion;

// Builds a one-based vector of column vectors, not a two-dimensional array. A cell is filled when
// x * 7 + y ends in 0, so column 1 has its first value at y = 3 (1 * 3 / 3 = 1.0), then at 13, 23
// and so on; the rest are null.
Variant value_matrix(int columns, int rows) {
  Array m = Array::vector(VarType::Variant, 1, columns);
  for (int x = 1; x <= columns; ++x) {
    Array col = Array::vector(VarType::Variant, 1, rows);
    Variant* cells = col.mutable_data();
    for (int y = 0; y < rows; ++y)
      cells[y] = (x * 7 + y) % 10 == 0 ? Variant(double(x) * y / 3) : Variant::null();
    m.put({x}, Variant(std::move(col)));
  }
  return Variant(std::move(m));
}

Variant text_array(int n) {
  Array a = Array::vector(VarType::String, 1, n);
  Variant* e = a.mutable_data();
  for (int i = 0; i < n; ++i) {
    std::string s = "key\t" + std::to_string(i);
    e[i] = Variant(String(s.begin(), s.end()));
  }
  return Variant(std::move(a));
}

// Each pass uses a fresh writer and a fresh reader, and the two gets match the two puts. The
// inputs are built before the loop, so their cost is not timed.
void BM_LineMillionCellsFileRoundTrip(benchmark::State& state) {
  const Variant matrix = value_matrix(1000, 1000);
  const Variant keys = text_array(100000);
  // The process id keeps two runs at the same time from writing to one file.
  const std::string path = "/tmp/bench_companion_line_" + std::to_string(::getpid()) + ".kline";
  size_t file_size = 0;
  for (auto _ : state) {
    KorvoLine out;
    out.ikline_put(keys);
    out.ikline_put(matrix);
    out.line_save(utf16(path));
    KorvoLine in;
    in.line_load(utf16(path));
    benchmark::DoNotOptimize(in.ikline_get());
    benchmark::DoNotOptimize(in.ikline_get());
    file_size = out.bytes().size();
  }
  ::unlink(path.c_str());
  state.counters["file_bytes"] = static_cast<double>(file_size);
  // 1,000,000 matrix cells, empty ones included, plus 100,000 texts.
  state.SetItemsProcessed(state.iterations() * 1100000);
}
BENCHMARK(BM_LineMillionCellsFileRoundTrip)->Unit(benchmark::kMillisecond);

void BM_LineMillionDenseValuesBytes(benchmark::State& state) {
  Array a = Array::vector(VarType::Variant, 1, 1000000);
  Variant* e = a.mutable_data();
  // Neighbours differ in type: element 3 is the integer 3, element 2 the double 2 / 7.
  for (int i = 0; i < 1000000; ++i) e[i] = i % 2 ? Variant(int32_t(i)) : Variant(double(i) / 7);
  const Variant values(std::move(a));
  for (auto _ : state) {
    KorvoLine out;
    out.ikline_put(values);
    // Declared before the reader, so the buffer outlives it and the pointer given to from_bytes
    // stays valid during the get.
    std::vector<uint8_t> bytes = out.bytes();
    KorvoLine in;
    in.from_bytes(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(in.ikline_get());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LineMillionDenseValuesBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
