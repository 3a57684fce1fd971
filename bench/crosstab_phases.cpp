// The phases of one cross-table run, timed apart: loading (reading the CSV and SetValue), rendering
// (Visualize) and saving (.xlsx). bench/peers/crosstab_vs_pandas runs it next to pandas.
//
//   bench_crosstab_phases data.csv out.xlsx [--load-only] [--x COLS --y COLS --value COL[:AGG]]
//   bench_crosstab_phases data.csv --csv-only [repeats [piece_kb [threads]]]
//
// Options of the run: X region,product; Y month,day; value amount; op add, unless given. Prints one line
// of key=value pairs: load_s, render_s, save_s, total_s, peak_rss_mb.
//
// --csv-only reads the rows with CsvSource alone, without a report: on the caller's thread, parsed ahead on
// one thread (one libcsv parser), and parsed ahead in pieces (several parsers); best of `repeats` (3).
// Prints rows/s of each and the speed-up of the pieces over one parser.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Reads every row of `path` the given way; returns rows per second.
enum class CsvWay { Plain, OneThread, Pieces };
CsvSplitOptions split_options;

double csv_rows_per_second(const char* path, CsvWay way, int64_t& rows, int64_t& pieces) {
  const double t0 = now();
  CsvSource source(path);
  source.columns();
  if (way == CsvWay::OneThread) {
    CsvSplitOptions one;
    one.threads = 1;
    source.parse_ahead(one);
  } else if (way == CsvWay::Pieces) {
    source.parse_ahead(split_options);
  }
  Row row;
  rows = 0;
  size_t fields = 0;
  while (source.next(row)) {
    ++rows;
    fields += row.text.size();
  }
  const double t = now() - t0;
  pieces = source.pieces_taken();
  if (fields == 0) std::fprintf(stderr, "no fields read\n");
  return double(rows) / t;
}

int csv_only(const char* path, int repeats) {
  const struct {
    const char* name;
    CsvWay way;
  } ways[] = {{"plain", CsvWay::Plain}, {"one_parser", CsvWay::OneThread}, {"pieces", CsvWay::Pieces}};
  double best[3] = {0, 0, 0};
  int64_t rows = 0, pieces = 0;
  for (int r = 0; r < repeats; ++r)
    for (int w = 0; w < 3; ++w)
      best[w] = std::max(best[w], csv_rows_per_second(path, ways[w].way, rows, pieces));
  for (int w = 0; w < 3; ++w) std::printf("%s_rows_per_s=%.0f ", ways[w].name, best[w]);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("rows=%lld pieces=%lld speedup=%.2f peak_rss_mb=%.1f\n", (long long)rows, (long long)pieces,
              best[2] / best[1], double(ru.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[2], "--csv-only") == 0) {
    try {
      if (argc > 4) split_options.piece_bytes = size_t(std::max(1, std::atoi(argv[4]))) << 10;
      if (argc > 5) split_options.threads = unsigned(std::max(1, std::atoi(argv[5])));
      return csv_only(argv[1], argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_crosstab_phases: %s\n", message_of(e).c_str());
      return 1;
    }
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_crosstab_phases data.csv out.xlsx [--load-only]\n");
    return 2;
  }
  bool load_only = false;
  CrosstabOptions o;
  o.x = {"region", "product"};
  o.y = {"month", "day"};
  o.value = "amount";
  o.combine = Combine::Add;
  auto list = [](const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
      if (c == ',') {
        out.emplace_back();
        continue;
      }
      out.back() += c;
    }
    return out;
  };
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--load-only") {
      load_only = true;
    } else if (i + 1 < argc && arg == "--x") {
      o.x = list(argv[++i]);
    } else if (i + 1 < argc && arg == "--y") {
      o.y = list(argv[++i]);
    } else if (i + 1 < argc && arg == "--value") {
      Measure m;
      std::string problem;
      if (!parse_measure(argv[++i], m, problem)) {
        std::fprintf(stderr, "bench_crosstab_phases: %s\n", problem.c_str());
        return 2;
      }
      o.measures = {m};
    }
  }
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
