// Inserting 1,000 rows at row 2 of a sheet with 100,000 used cells, 1,000 live ranges and 1,000 names
// (target: under 100 ms).
#include <benchmark/benchmark.h>

#include "host/host_objects.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

// Times a single row insertion that has to shift cells, range objects and defined names together.
// Each iteration builds a new application and sheet with the clock paused, because an insertion
// changes the sheet and a second one would meet different positions. The clock runs for the Insert
// call and stops again for the check.
void BM_InsertRowsUnderLiveRangesAndNames(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Ref<host::Application> app = host::new_application();
    Variant book = call(get(Variant(app.get()), u"Workbooks"), u"Add");
    Variant sheet = get(book, u"Worksheets", {1});
    Array a = Array::matrix(VarType::Variant, 1, 10000, 1, 10);
    Variant* d = a.mutable_data();
    for (int64_t i = 0; i < 100000; ++i) d[i] = Variant(double(i));
    put(get(sheet, u"Range", {Variant(u"A1:J10000")}), u"Value", Variant(a));
    std::vector<Variant> ranges;
    Variant names = get(book, u"Names");
    for (int i = 0; i < 1000; ++i) {
      // Rows run 3, 12, 21 and so on to 8994, all below the insertion point, so each range and
      // name has to move.
      std::string row = std::to_string(3 + i * 9);
      ranges.push_back(get(sheet, u"Range", {Variant(utf16("B" + row + ":D" + row))}));
      call(names, u"Add",
           {Variant(utf16("N" + std::to_string(i) + "_")), Variant(utf16("=Sheet1!$A$" + row))});
    }
    Variant rows = get(sheet, u"Rows", {Variant(u"2:1001")});
    state.ResumeTiming();
    call(rows, u"Insert");
    state.PauseTiming();
    // The first range began at row 3, and 1,000 inserted rows bring it to 1003.
    if (get(ranges[0], u"Row").long_value() != 1003) state.SkipWithError("range did not move");
    ranges.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRowsUnderLiveRangesAndNames)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
