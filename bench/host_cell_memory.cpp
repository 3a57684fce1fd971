// Bytes each cell costs in the host's cell store, by kind: numbers, short texts, long texts and
// formulas, put as one block of 1,000,000 cells (1000 rows x 1000 columns... 100,000 x 10 here, as a
// table's rows are). Measured as the growth of the process's resident memory, so everything a cell
// takes counts: its entry, its row, its text.
//
//   bench_host_cell_memory [rows]
//
// Prints one line per kind: bytes_per_cell, and the time the put took.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/host_objects.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

constexpr int kCols = 10;

long resident_kb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

enum class Kind { Numbers, ShortTexts, LongTexts, Formulas };

Variant value_of(Kind kind, int r, int c) {
  switch (kind) {
    case Kind::Numbers:
      return Variant(double(r) * 0.25 + c);
    case Kind::ShortTexts:
      return Variant(u"k" + utf16(std::to_string((r * kCols + c) % 5000)));
    case Kind::LongTexts:
      return Variant(u"a longer text of some sixty characters, as a note column has: " +
                     utf16(std::to_string(r * kCols + c)));
    case Kind::Formulas:
      return Variant(u"=RC[-1]+" + utf16(std::to_string(c)));
  }
  return Variant();
}

void measure(const char* name, Kind kind, int rows) {
  Ref<host::Application> app = host::new_application();
  Variant book = call(get(Variant(app.get()), u"Workbooks"), u"Add");
  Variant sheet = get(book, u"Worksheets", {1});
  // Measured from before the values are made: the texts the cells keep were made with them.
  malloc_trim(0);
  const long before = resident_kb();
  Array a = Array::matrix(VarType::Variant, 1, rows, 1, kCols);
  Variant* d = a.mutable_data();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kCols; ++c) d[r + int64_t(c) * rows] = value_of(kind, r, c);
  const auto t0 = std::chrono::steady_clock::now();
  Variant target = get(sheet, u"Range", {Variant(u"B1"), get(sheet, u"Cells", {rows, kCols + 1})});
  put(target, kind == Kind::Formulas ? u"FormulaR1C1" : u"Value", Variant(a));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  a = Array();
  d = nullptr;
  malloc_trim(0);
  const long after = resident_kb();
  const double cells = double(rows) * kCols;
  std::printf("%-12s bytes_per_cell=%.1f put_s=%.3f cells=%.0f\n", name,
              double(after - before) * 1024.0 / cells, seconds, cells);
  call(book, u"Close", {Variant(false)});
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  measure("numbers", Kind::Numbers, rows);
  measure("short_texts", Kind::ShortTexts, rows);
  measure("long_texts", Kind::LongTexts, rows);
  measure("formulas", Kind::Formulas, rows);
  return 0;
}
