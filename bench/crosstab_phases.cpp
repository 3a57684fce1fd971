// The phases of one cross-table run, timed apart: loading (reading the CSV and SetValue), rendering
// (Visualize) and saving (.xlsx). bench/peers/crosstab_vs_pandas runs it next to pandas.
//
//   bench_crosstab_phases data.csv out.xlsx [--load-only]
//
// Options of the run: X region,product; Y month,day; value amount; op add. Prints one line of
// key=value pairs: load_s, render_s, save_s, total_s, peak_rss_mb.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "crosstab/crosstab.h"
#include "crosstab/csv_source.h"
#include "crosstab/workbook_io.h"
#include "lorvane/error.h"

using namespace lorvane;
using namespace lorvane::crosstab;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_crosstab_phases data.csv out.xlsx [--load-only]\n");
    return 2;
  }
  const bool load_only = argc > 3 && std::strcmp(argv[3], "--load-only") == 0;
  CrosstabOptions o;
  o.x = {"region", "product"};
  o.y = {"month", "day"};
  o.value = "amount";
  o.combine = Combine::Add;
  try {
    const double t0 = now();
    CsvSource source(argv[1]);
    int64_t rows = 0;
    Ref<report::md_report> report = load_report(source, o, {}, &rows);
    const double t1 = now();
    double t2 = t1, t3 = t1;
    if (!load_only) {
      Variant book = render_workbook(*report, o);
      t2 = now();
      save_workbook_atomically(book, argv[2]);
      close_workbook(book);
      t3 = now();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("rows=%lld load_s=%.3f render_s=%.3f save_s=%.3f total_s=%.3f peak_rss_mb=%.1f\n",
                (long long)rows, t1 - t0, t2 - t1, t3 - t2, t3 - t0, double(ru.ru_maxrss) / 1024.0);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_crosstab_phases: %s\n", message_of(e).c_str());
    return 1;
  }
}
