// Arbitrary bytes opened as a workbook file: either a workbook comes back or the reader's own error, with
// small caps so that a hostile archive is cut short quickly. The first byte chooses what the input is: the
// whole file (a zip's 'P' chooses that), or the XML of one part (sheet, styles, shared strings, workbook) of
// an otherwise valid package, so that mutations reach the part readers instead of dying at the zip's
// checksums. A sheet part is also read in tiny pieces on several threads: the workbook must be the one the
// serial read gives (or both refuse it).
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "host/host_objects.h"
#include "host/sheet_engine.h"
#include "host/xlsx/xlsx_read_error.h"
#include "host/xlsx/xlsx_reader.h"

using namespace lorvane;

namespace {

std::map<std::string, std::string> base_parts() {
  std::map<std::string, std::string> p;
  p["[Content_Types].xml"] =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)";
  p["_rels/.rels"] =
      R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
  p["xl/workbook.xml"] =
      R"(<workbook xmlns:r="r"><sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId4"/></sheets>)"
      R"(<definedNames><definedName name="N">A!$A$1:$B$2</definedName><definedName name="L" localSheetId="1">B!$C$3</definedName></definedNames></workbook>)";
  p["xl/_rels/workbook.xml.rels"] =
      R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
      R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/><Relationship Id="rId4" Type="x/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)";
  p["xl/sharedStrings.xml"] = R"(<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>)";
  p["xl/styles.xml"] =
      R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="0.0"/></numFmts><fonts><font/></fonts><fills><fill/></fills>)"
      R"(<borders><border/></borders><cellXfs><xf/><xf numFmtId="164"/></cellXfs></styleSheet>)";
  p["xl/worksheets/sheet1.xml"] =
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" s="1"><f t="shared" ref="B1:B2" si="0">A2*2</f><v>2</v></c></row>)"
      R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><f t="shared" si="0"/></c></row></sheetData><mergeCells><mergeCell ref="C1:D2"/></mergeCells></worksheet>)";
  p["xl/worksheets/sheet2.xml"] =
      R"(<worksheet><sheetData><row r="3"><c r="C3"><f>N+1</f></c></row></sheetData></worksheet>)";
  return p;
}

// The parts as a stored (uncompressed) zip in memory; empty when libzip fails.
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

// The cells, rows and merges of every sheet, as text.
std::string cells_of(const host::WorkbookModel& book) {
  std::string out;
  for (const auto& s : book.sheets) {
    out += "sheet\n";
    for (const host::Rect& m : s->merges)
      out += "m" + std::to_string(m.r1) + "," + std::to_string(m.c1) + "," + std::to_string(m.r2) + "," +
             std::to_string(m.c2) + "\n";
    for (const auto& [r, pt] : s->cells.row_pt())
      out += "h" + std::to_string(r) + "=" + std::to_string(pt) + "\n";
    const host::GridSize g = s->cells.grid();
    s->cells.for_each(host::Rect{1, 1, g.rows, g.cols}, [&](int32_t r, const host::Cell& c) {
      out += std::to_string(r) + "," + std::to_string(c.col) + " s" + std::to_string(c.style) + " t" +
             std::to_string(c.value.var_type_code()) + " e" + std::to_string(c.calc_epoch != 0);
      if (c.value.is_string()) out += " " + utf8(c.value.string());
      if (c.value.is(VarType::Double)) out += " " + std::to_string(c.value.double_value());
      if (c.formula)
        out += " =" + utf8(host::format_formula(*c.formula, host::format_options(book, false, r, c.col)));
      out += "\n";
    });
  }
  for (const auto& l : book.lost_on_save) out += "lost " + l + "\n";
  return out;
}

// What reading `file` gives with `threads` threads: the cells, or "refused".
std::string read_as(host::AppModel& app, const std::string& file, host::xlsx::ReadLimits limits,
                    unsigned threads) {
  limits.threads = threads;
  limits.pieces_from = 1;
  limits.piece_bytes = 64;
  try {
    return cells_of(*host::xlsx::read_xlsx(app, file, limits));
  } catch (const host::xlsx::ReadError&) {
    return "refused";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ref<host::Application> app = host::new_application();
  if (size < 1) return 0;
  host::xlsx::ReadLimits limits;
  limits.part_bytes = 4 << 20;
  limits.total_bytes = 16 << 20;
  limits.cells = 100000;
  std::string file;
  static const char* kParts[] = {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml",
                                 "xl/workbook.xml"};
  const unsigned mode = data[0] % 5;
  if (mode == 0) {
    file.assign(reinterpret_cast<const char*>(data), size);  // "PK" starts a zip: 'P' chooses this mode
  } else {
    auto parts = base_parts();
    parts[kParts[mode - 1]].assign(reinterpret_cast<const char*>(data + 1), size - 1);
    file = zip_of(parts);
  }
  if (mode == 1 && read_as(*app->model(), file, limits, 1) != read_as(*app->model(), file, limits, 3))
    __builtin_trap();
  try {
    auto book = host::xlsx::read_xlsx(*app->model(), std::move(file), limits);
    // What was read can be used: every formula computes.
    host::calculate(*book);
  } catch (const host::xlsx::ReadError&) {
  }
  return 0;
}
