// Packages with parts, relationships and sheet elements the host does not model, opened, changed and
// saved: the reader either refuses the file or keeps what it does not read, and every file the host saves
// opens again. The input is four pieces split at 0xFF bytes: the sheet elements after the cells, the
// bytes of an unknown part, extra relationships of the sheet, extra workbook elements; the first byte
// chooses where the unknown part sits and which change comes before the save.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <zip.h>

#include "host/host_objects.h"
#include "host/sheet_engine.h"
#include "host/xlsx/xlsx_read_error.h"
#include "host/xlsx/xlsx_reader.h"
#include "host/xlsx/xlsx_writer.h"
#include "lorvane/error.h"

using namespace lorvane;

namespace {

const char* kPartNames[] = {"xl/drawings/drawing1.xml", "custom/unknown.bin", "xl/charts/chart1.xml",
                            "xl/pivotCache/pivotCacheDefinition1.xml", "docProps/custom.xml"};

std::map<std::string, std::string> parts_of(const std::vector<std::string>& piece, unsigned choice) {
  std::map<std::string, std::string> p;
  const std::string part = kPartNames[choice % 5];
  p["[Content_Types].xml"] =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="bin" ContentType="application/x-b"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)";
  p["_rels/.rels"] =
      R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(<Relationship Id="rId2" Type="urn:x/thing" Target="/)" +
      part + R"("/></Relationships>)";
  p["xl/workbook.xml"] =
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId4"/></sheets>)" +
      piece[3] + "</workbook>";
  p["xl/_rels/workbook.xml.rels"] =
      R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId5" Type="x/pivotCacheDefinition" Target="pivotCache/pivotCacheDefinition1.xml"/>)"
      R"(<Relationship Id="rId4" Type="x/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)";
  p["xl/worksheets/sheet1.xml"] =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="3"><c r="B3"><v>2</v></c></row></sheetData>)" +
      piece[0] + "</worksheet>";
  p["xl/worksheets/_rels/sheet1.xml.rels"] =
      R"(<Relationships><Relationship Id="rId1" Type="x/drawing" Target="../drawings/drawing1.xml"/>)" +
      piece[2] + "</Relationships>";
  p["xl/worksheets/sheet2.xml"] = R"(<worksheet><sheetData/></worksheet>)";
  p[part] = piece[1];
  return p;
}

std::string zip_of(const std::map<std::string, std::string>& parts) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!src) return {};
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  std::string out;
  if (z) {
    for (const auto& [name, data] : parts) {
      zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
      zip_int64_t i = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) : -1;
      if (i >= 0) zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) == 0 && zip_source_open(src) == 0) {
      zip_source_seek(src, 0, SEEK_END);
      zip_int64_t n = zip_source_tell(src);
      zip_source_seek(src, 0, SEEK_SET);
      if (n > 0) {
        out.resize(static_cast<size_t>(n));
        if (zip_source_read(src, out.data(), static_cast<zip_uint64_t>(n)) != n) out.clear();
      }
      zip_source_close(src);
    } else if (z) {
      zip_discard(z);
    }
  }
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ref<host::Application> app = host::new_application();
  if (size < 1) return 0;
  const unsigned choice = data[0];
  std::vector<std::string> piece(4);
  size_t k = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && k < 3) {
      ++k;
      continue;
    }
    piece[k] += char(data[i]);
  }
  host::xlsx::ReadLimits limits;
  limits.part_bytes = 1 << 20;
  limits.total_bytes = 8 << 20;
  limits.cells = 10000;
  std::shared_ptr<host::WorkbookModel> book;
  try {
    book = host::xlsx::read_xlsx(*app->model(), zip_of(parts_of(piece, choice)), limits);
  } catch (const host::xlsx::ReadError&) {
    return 0;
  }
  // A change the kept references follow, or refuse.
  try {
    host::SheetModel& sheet = *book->sheets[0];
    const host::GridSize g = sheet.cells.grid();
    switch ((choice >> 3) % 4) {
      case 0:
        host::insert_cells(sheet, host::Rect{2, 1, 2, g.cols}, true, false);
        break;
      case 1:
        host::delete_cells(sheet, host::Rect{1, 1, g.rows, 1}, false);
        break;
      case 2:
        host::insert_cells(sheet, host::Rect{1, 2, g.rows, 3}, false, false);
        break;
      default:
        break;
    }
  } catch (const AutomationError&) {
  }
  static const std::string file = "/tmp/lorvane_fuzz_kept_" + std::to_string(::getpid()) + ".xlsx";
  try {
    host::save_xlsx(*book, utf16(file));
  } catch (const AutomationError&) {
    return 0;  // refused, naming what it would break
  }
  std::ifstream in(file, std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  try {
    host::xlsx::read_xlsx(*app->model(), std::move(saved), limits);
  } catch (const host::xlsx::ReadError& e) {
    std::fprintf(stderr, "a saved file does not open again: %s\n", e.what());
    __builtin_trap();
  }
  return 0;
}
