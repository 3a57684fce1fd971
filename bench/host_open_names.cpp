// Opening a workbook whose workbook part defines many names (40,000 and 1,000,000), each referring to a
// cell of its one sheet: the time should grow with the number of names, not with its square.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>

#include "host/host_objects.h"
#include "host/xlsx/output_package.h"
#include "lorvane/dispatch.h"

using namespace lorvane;

namespace {

const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string names_file(int64_t count) {
  const std::string path =
      "/tmp/lorvane_bench_names_" + std::to_string(::getpid()) + "_" + std::to_string(count) + ".xlsx";
  host::xlsx::OutputPackage pkg;
  pkg.put(
      "[Content_Types].xml",
      "<?xml version=\"1.0\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
  pkg.put("_rels/.rels", std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPkgRel +
                             "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  pkg.put("xl/_rels/workbook.xml.rels",
          std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPkgRel +
              "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
              "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  pkg.put("xl/worksheets/sheet1.xml", std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain +
                                          "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                          "</sheetData></worksheet>");
  std::string wb = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                   "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>";
  for (int64_t i = 1; i <= count; ++i) {
    const std::string row = std::to_string(i % 1000000 + 1);
    wb += "<definedName name=\"Item" + std::to_string(i) + "\">One!$A$" + row + "</definedName>";
  }
  wb += "</definedNames></workbook>";
  pkg.put("xl/workbook.xml", std::move(wb));
  host::xlsx::write_output_package(pkg, path);
  return path;
}

void BM_OpenWithManyNames(benchmark::State& state) {
  const int64_t count = state.range(0);
  const std::string path = names_file(count);
  Variant app(host::new_application().get());
  int32_t seen = 0;
  for (auto _ : state) {
    Variant book = call(get(app, u"Workbooks"), u"Open", {Variant(utf16(path))});
    seen = get(get(book, u"Names"), u"Count").long_value();
    call(book, u"Close", {Variant(false)});
  }
  std::remove(path.c_str());
  if (seen != count) state.SkipWithError("the opened workbook lost names");
  state.counters["names"] = double(seen);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OpenWithManyNames)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
