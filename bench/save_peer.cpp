// One side of bench/peers/save_vs_peers: writes ROWS x COLS numbers to an .xlsx file and prints the
// seconds it took, either through libxlsxwriter alone (each cell written directly) or through the host
// (the cells put as one block, then Workbook.SaveAs; only the save is timed).
//
//   bench_save_peer lxw|host ROWS COLS out.xlsx
//
// Prints: save_s=... peak_rss_mb=...
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_objects.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The values of both sides: numbers with two decimals, as the cross-table's sums are.
double cell_value(int r, int c) {
  return double((r * 7919 + c * 104729) % 1000000) / 100.0;
}

double libxlsxwriter_alone(int rows, int cols, const char* path) {
  const double t0 = now();
  lxw_workbook* wb = workbook_new(path);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cell_value(r, c), nullptr);
  if (workbook_close(wb) != LXW_NO_ERROR) std::exit(1);
  return now() - t0;
}

double host_save(int rows, int cols, const char* path) {
  Ref<host::Application> app = host::new_application();
  Variant book = call(get(Variant(app.get()), u"Workbooks"), u"Add");
  Variant sheet = get(book, u"Worksheets", {1});
  {
    Array a = Array::matrix(VarType::Variant, 1, rows, 1, cols);
    Variant* d = a.mutable_data();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) d[r + int64_t(c) * rows] = Variant(cell_value(r, c));
    put(get(sheet, u"Range", {Variant(u"A1"), get(sheet, u"Cells", {rows, cols})}), u"Value", Variant(a));
  }
  const double t0 = now();
  call(book, u"SaveAs", {Variant(utf16(path))});
  const double t = now() - t0;
  call(book, u"Close", {Variant(false)});
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "lxw") != 0 && std::strcmp(argv[1], "host") != 0)) {
    std::fprintf(stderr, "usage: bench_save_peer lxw|host ROWS COLS out.xlsx\n");
    return 2;
  }
  const int rows = std::atoi(argv[2]), cols = std::atoi(argv[3]);
  const double t = std::strcmp(argv[1], "lxw") == 0 ? libxlsxwriter_alone(rows, cols, argv[4])
                                                    : host_save(rows, cols, argv[4]);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("save_s=%.4f peak_rss_mb=%.1f\n", t, double(ru.ru_maxrss) / 1024.0);
  return 0;
}
