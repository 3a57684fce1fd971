// RangeIterator over a 10-column table: walking every row and reading each field by name, and the
// searches (multi-key, wildcard, riuFindNE). The cost must follow the rows read: compare the row counts.
#include <benchmark/benchmark.h>

#include <string>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "tables/range_iterator.h"
#include "tables/range_iterator_utils.h"

namespace {

using namespace lorvane;
using namespace lorvane::tables;

// Sets the width of the value matrix, the number of field names and the width of the range
// together. The column letters are built as 'A' + c - 1, so it can't go past 26.
constexpr int32_t kCols = 10;

String field_name(int32_t c) {
  return u"f" + utf16(std::to_string(c)) + u"_";
}

// A table with a top edge row at row 1, `rows` data rows and a closing row, its field names defined.
struct Table {
  explicit Table(int32_t rows) {
    Variant app(host_application().get());
    book = call(get(app, u"Workbooks"), u"Add");
    sheet = call(get(book, u"Worksheets"), u"Item", {1});
    // Array row r lands on sheet row r + 1, because the block is written from row 2. Column 2 gets
    // text and the others r * 10 + c as a double: row 3 holds 31, "k3", 33 and so on.
    Array a = Array::matrix(VarType::Variant, 1, rows, 1, kCols);
    for (int32_t r = 1; r <= rows; ++r)
      for (int32_t c = 1; c <= kCols; ++c)
        a.put({r, c},
              c == 2 ? Variant(u"k" + utf16(std::to_string(r % 1000))) : Variant(double(r * kCols + c)));
    put(get(get(sheet, u"Cells", {2, 1}), u"Resize", {rows, kCols}), u"Value", Variant(std::move(a)));
    for (int32_t c = 1; c <= kCols; ++c) {
      String col = utf16(std::string(1, char('A' + c - 1)));
      // Each name evaluates to its column's 1-based number: for f3_, column C gives 3 - 1 + 1 = 3.
      call(get(book, u"Names"), u"Add",
           {Variant(field_name(c)), Variant(u"=column(Sheet1!$" + col + u"$1)-column(Sheet1!$A$1)+1")});
    }
    // Two rows more than the data, so that the blank row 1 and the blank closing row are inside
    // the range.
    range = get(get(sheet, u"Cells", {1, 1}), u"Resize", {rows + 2, kCols});
  }
  // Closes the workbook without saving. The benchmarks declare their iterator after the Table, so
  // it is destroyed before the book closes.
  ~Table() { call(book, u"Close", {false}); }
  Variant book, sheet, range;
};

void BM_IterateAllFields(benchmark::State& state) {
  const int32_t rows = int32_t(state.range(0));
  Table t(rows);
  Ref<RangeIterator> it = make_object<RangeIterator>();
  it->init(t.range);
  std::vector<String> names;
  for (int32_t c = 1; c <= kCols; ++c) names.push_back(field_name(c));
  for (auto _ : state) {
    double sum = 0;
    // The previous pass left the iterator at its end, so each pass has to rewind it first.
    for (it->to_beg(); !it->is_end(); it->inc()) {
      for (const String& n : names) {
        Variant v = it->val(n);
        // Column 2 holds text, so nine of the ten fields add to the sum.
        if (v.is(VarType::Double)) sum += v.double_value();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counts rows, not fields, so the rates for the two sizes can be compared directly.
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_IterateAllFields)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MultiFindLastRow(benchmark::State& state) {
  const int32_t rows = int32_t(state.range(0));
  Table t(rows);
  Ref<RangeIterator> it = make_object<RangeIterator>();
  it->init(t.range);
  // Column 2 repeats every 1000 rows; column 3 is unique: the only match is the last data row.
  Ref<riuKey> k = make_object<riuKey>();
  // With 10000 rows this is "k0", which rows 1000, 2000, ... 10000 share; the second key, 100003,
  // leaves just the last.
  k->setx(Variant(field_name(2)), Variant(u"k" + utf16(std::to_string(rows % 1000))));
  k->addx(Variant(int32_t(3)), Variant(double(rows * kCols + 3)));
  for (auto _ : state) {
    RangeIteratorUtils::riuMultiFind(*k, *it);
    // Data row r is at position r + 1, since the top edge row is position 1.
    if (it->pos() != rows + 1) state.SkipWithError("wrong row");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_MultiFindLastRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WildcardFindMiss(benchmark::State& state) {
  const int32_t rows = int32_t(state.range(0));
  Table t(rows);
  Ref<RangeIterator> it = make_object<RangeIterator>();
  it->init(t.range);
  for (auto _ : state) {
    // Column 2's texts all start with "k", so the pattern matches no row and the search runs to
    // the end.
    it->findi(Variant(String(u"z*")), 2, 0, 0, true);
    if (!it->is_end()) state.SkipWithError("found");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_WildcardFindMiss)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FindNEMiss(benchmark::State& state) {
  const int32_t rows = int32_t(state.range(0));
  Table t(rows);
  // Fills an eleventh column, beside the table, with 1.0 in each data row, so a search for a
  // different value finds none.
  put(get(get(t.sheet, u"Cells", {2, 11}), u"Resize", {rows, 1}), u"Value", Variant(1.0));
  Ref<RangeIterator> it = make_object<RangeIterator>();
  // Widened to take in that column, which t.range leaves out. It has no field name, so the search
  // gives its number, 11, which must stay equal to kCols + 1.
  it->init(get(t.range, u"Resize", {rows + 2, kCols + 1}));
  for (auto _ : state) {
    RangeIteratorUtils::riuFindNE(Variant(1.0), Variant(int32_t(11)), *it);
    if (!it->is_end()) state.SkipWithError("found");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_FindNEMiss)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
