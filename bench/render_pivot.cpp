// A cross table rendered and saved: Visualize of a report of two levels on each axis (item in group,
// row in set), then Workbook.SaveAs, and libxlsxwriter alone writing the same cells, formats, merges
// and sizes straight from the rendered sheet. The records come from the file LORVANE_PIVOT_CSV names
// (lines "x1,x2,y1,y2,value", as bench/peers/pivot_vs_pandas.py writes them), otherwise from
// LORVANE_PIVOT_X x LORVANE_PIVOT_Y leaves (default 1000 x 1000) made here.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host_objects.h"
#include "host/workbook_model.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "report/md_report.h"
#include "report_render/visualize.h"
#include "server/install.h"

namespace {

using namespace lorvane;
using report::md_report;

// Builds a two-level report from a list of records, renders it to a host sheet and times the
// rendering and the saving. The records are loaded once per process, and each benchmark fills its
// own report from them before its loop. To compare the saving alone, the last benchmark renders
// once, then in turn saves the book through the host and replays the sheet's model into
// libxlsxwriter. That replay reads the model directly, so the workbook has to stay open until the
// loop is done.
struct Record {
  // Held in the order x1, x2, y1, y2, which is the order of the coordinate map in build().
  std::string keys[4];
  double value;
};

// An unset or empty variable gives the fallback. Text that does not start with a number gives 0
// from atoi, and with 0 leaves on an axis no records are made.
int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::vector<Record> records() {
  std::vector<Record> out;
  if (const char* path = std::getenv("LORVANE_PIVOT_CSV"); path && *path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      Record r;
      size_t at = 0;
      // Cuts four keys and leaves `at` behind the fourth comma, where the value starts. For
      // "a,b,c,d,7" the commas are at 1, 3, 5 and 7, so `at` ends as 8. Each line needs its four
      // commas, and quotes get no special treatment.
      for (auto& k : r.keys) {
        size_t comma = line.find(',', at);
        k = line.substr(at, comma - at);
        at = comma + 1;
      }
      r.value = std::strtod(line.c_str() + at, nullptr);
      out.push_back(std::move(r));
    }
    return out;
  }
  const int nx = env_int("LORVANE_PIVOT_X", 1000), ny = env_int("LORVANE_PIVOT_Y", 1000);
  // A fixed seed gives the same values in each run, so timings of different builds rest on equal
  // data.
  uint64_t seed = 12345;
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y) {
      // The unsigned product wraps modulo 2^64, which the language defines and the generator
      // relies on.
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      // Ten leaves share an outer key: x = 37 gives "item 37" in "group 3". The values run from 0
      // to 9999.99 in steps of 0.01.
      out.push_back(Record{{"item " + std::to_string(x), "group " + std::to_string(x / 10),
                            "row " + std::to_string(y), "set " + std::to_string(y / 10)},
                           double((seed >> 33) % 1000000) / 100});
    }
  return out;
}

const std::vector<Record>& data() {
  // Built on the first call and kept for the process, so later benchmarks neither read the file
  // nor generate the records again.
  static const std::vector<Record> all = records();
  return all;
}

Ref<md_report> build() {
  server::install();
  Ref<md_report> r = make_object<md_report>();
  Variant map(Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1"), Variant(u"y2")}, 1));
  r->SetCoordMap(map);
  // One coordinate vector serves all records; the loop replaces its four elements before each
  // SetValue.
  Variant cv(Array::vector(VarType::Variant, 1, 4));
  for (const Record& rec : data()) {
    Variant* p = cv.array_mut().mutable_data();
    for (int k = 0; k < 4; ++k) p[k] = Variant(utf16(rec.keys[k]));
    r->SetValue(cv, Variant(rec.value));
  }
  return r;
}

std::string temp_path(const char* tag) {
  return "/tmp/lorvane_bench_pivot_" + std::string(tag) + "_" + std::to_string(::getpid()) + ".xlsx";
}

// The book is kept beside its sheet because SaveAs and Close are called on the book.
struct Rendered {
  Variant book, sheet;
};

Rendered new_sheet() {
  Variant app(host_application().get());
  Rendered out;
  out.book = call(get(app, u"Workbooks"), u"Add");
  out.sheet = call(get(out.book, u"Worksheets"), u"Item", {1});
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_PivotVisualize(benchmark::State& state) {
  Ref<md_report> r = build();
  for (auto _ : state) {
    // Creating and closing the workbook happen with the clock paused, and each pass renders onto
    // an empty sheet.
    state.PauseTiming();
    Rendered s = new_sheet();
    state.ResumeTiming();
    report_render::visualize(*r, s.sheet, Variant::missing());
    state.PauseTiming();
    call(s.book, u"Close", {Variant(false)});
    state.ResumeTiming();
  }
  state.counters["values"] = double(data().size());
}
BENCHMARK(BM_PivotVisualize)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PivotVisualizeSaveAs(benchmark::State& state) {
  Ref<md_report> r = build();
  // LORVANE_PIVOT_SAVE_TO keeps the saved file there, to compare what two builds write.
  const char* keep = std::getenv("LORVANE_PIVOT_SAVE_TO");
  // An empty variable counts as unset, here and at the removal below, so a file the user asked to
  // keep is not deleted.
  const std::string path = keep && *keep ? std::string(keep) : temp_path("host");
  double vis = 0, save = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rendered s = new_sheet();
    state.ResumeTiming();
    // The benchmark's own clock gives one total for both steps; these separate readings split it
    // into visualize_s and save_s.
    auto t0 = std::chrono::steady_clock::now();
    report_render::visualize(*r, s.sheet, Variant::missing());
    vis += seconds_since(t0);
    auto t1 = std::chrono::steady_clock::now();
    call(s.book, u"SaveAs", {Variant(utf16(path))});
    save += seconds_since(t1);
    state.PauseTiming();
    call(s.book, u"Close", {Variant(false)});
    state.ResumeTiming();
  }
  if (!(keep && *keep)) std::remove(path.c_str());
  state.counters["visualize_s"] = vis / double(state.iterations());
  state.counters["save_s"] = save / double(state.iterations());
}
BENCHMARK(BM_PivotVisualizeSaveAs)->Unit(benchmark::kMillisecond)->Iterations(1);

// libxlsxwriter alone writing what the rendered sheet holds: every cell with its format, the merges,
// the row heights and the column widths.
void write_alone(const host::SheetModel& s, const std::string& path) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  std::unordered_map<uint32_t, lxw_format*> formats;
  // Makes one lxw_format per style id and reuses it for later cells. The formats belong to this
  // workbook, so the map lives no longer than the call. The default style maps to a null format,
  // which libxlsxwriter takes as its own default.
  auto format = [&](uint32_t id) -> lxw_format* {
    if (id == host::StyleTable::kDefault) return nullptr;
    auto it = formats.find(id);
    if (it != formats.end()) return it->second;
    const host::Style& st = s.book->styles.get(id);
    lxw_format* f = workbook_add_format(wb);
    format_set_num_format(f, utf8(st.number_format).c_str());
    format_set_font_name(f, utf8(st.font_name).c_str());
    format_set_font_size(f, st.font_size);
    if (st.bold) format_set_bold(f);
    if (st.italic) format_set_italic(f);
    if (st.fill_color > 0) format_set_bg_color(f, host::host_palette_color(st.fill_color));
    // A border that is present is written as thin, whatever its own line style.
    if (!st.borders[host::kLeft].none()) format_set_left(f, LXW_BORDER_THIN);
    if (!st.borders[host::kTop].none()) format_set_top(f, LXW_BORDER_THIN);
    if (!st.borders[host::kBottom].none()) format_set_bottom(f, LXW_BORDER_THIN);
    if (!st.borders[host::kRight].none()) format_set_right(f, LXW_BORDER_THIN);
    if (st.wrap) format_set_text_wrap(f);
    formats.emplace(id, f);
    return f;
  };
  // The model counts columns and rows from 1 and libxlsxwriter from 0, hence the - 1 throughout.
  // Widths go from pixels to character units at 7 pixels each, so 70 px becomes 10.
  for (auto [c, px] : s.cells.col_px()) worksheet_set_column(ws, c - 1, c - 1, px / 7.0, nullptr);
  for (auto [r, pt] : s.cells.row_pt()) worksheet_set_row(ws, r - 1, pt, nullptr);
  // Merges have to come before the cells. worksheet_merge_range writes its own text, empty here,
  // to the top left cell, and the cell loop then puts the real value over it.
  for (const host::Rect& m : s.merges)
    worksheet_merge_range(ws, m.r1 - 1, m.c1 - 1, m.r2 - 1, m.c2 - 1, "",
                          format(s.cells.style_at(m.r1, m.c1)));
  for (const auto& [r, row] : s.cells.rows())
    for (const host::Cell& cell : row.cells) {
      lxw_format* f = format(cell.style);
      // Doubles and strings keep their values, and other kinds are written as blanks that carry
      // the format alone. libxlsxwriter skips a blank cell that has no format.
      if (cell.value.is(VarType::Double))
        worksheet_write_number(ws, r - 1, cell.col - 1, cell.value.double_value(), f);
      else if (cell.value.is_string())
        worksheet_write_string(ws, r - 1, cell.col - 1, utf8(cell.value.string()).c_str(), f);
      else
        worksheet_write_blank(ws, r - 1, cell.col - 1, f);
    }
  // Writes the file and frees the workbook with its sheets and formats, so the pointers in the map
  // are dead from here on.
  workbook_close(wb);
}

// "ratio": SaveAs of the rendered sheet over libxlsxwriter alone writing the same.
void BM_PivotSaveVsLibxlsxwriter(benchmark::State& state) {
  Ref<md_report> r = build();
  Rendered s = new_sheet();
  report_render::visualize(*r, s.sheet, Variant::missing());
  // The cast relies on new_sheet() having put a host::Worksheet into the Variant. The model is
  // referenced, not copied, so Close comes after the last use.
  const host::SheetModel& model = *static_cast<host::Worksheet*>(s.sheet.object())->model();
  const std::string mine = temp_path("save"), alone = temp_path("alone");
  double host_s = 0, lxw_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    call(s.book, u"SaveAs", {Variant(utf16(mine))});
    host_s += seconds_since(t0);
    auto t1 = std::chrono::steady_clock::now();
    write_alone(model, alone);
    lxw_s += seconds_since(t1);
  }
  std::remove(mine.c_str());
  std::remove(alone.c_str());
  state.counters["save_s"] = host_s / double(state.iterations());
  state.counters["libxlsxwriter_s"] = lxw_s / double(state.iterations());
  // Both totals cover the same number of passes, so their quotient equals that of the two averages
  // above.
  state.counters["ratio"] = host_s / lxw_s;
  call(s.book, u"Close", {Variant(false)});
}
BENCHMARK(BM_PivotSaveVsLibxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
