// Small hand-made workbook packages for the tests of bad input: each part can be replaced.
#pragma once

#include <zip.h>

#include <map>
#include <string>

namespace lorvane::host::testing {

using Parts = std::map<std::string, std::string>;

// Puts finished row markup inside the sheetData of a worksheet with no other children. The text
// goes in without escaping or checking, so a test can pass broken rows on purpose, and an empty
// string gives a sheet without cells. A sheet that needs cols, sheetProtection or other siblings
// of sheetData has to be written out whole.
inline std::string sheet_xml(const std::string& rows) {
  return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

// Builds a new map on each call, so a test may replace, edit or erase entries freely. The parts
// depend on each other through ids and indexes; a replacement must keep these links unless
// breaking one is the point of the test.
inline Parts minimal_parts() {
  Parts p;
  p["[Content_Types].xml"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(</Types>)";
  p["_rels/.rels"] =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(</Relationships>)";
  p["xl/workbook.xml"] =
      R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets></workbook>)";
  // The r:id of a sheet in workbook.xml is resolved here. Targets are relative to xl/, so
  // worksheets/sheet1.xml means the key xl/worksheets/sheet1.xml.
  p["xl/_rels/workbook.xml.rels"] =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(</Relationships>)";
  p["xl/sharedStrings.xml"] =
      R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>hello</t></si></sst>)";
  // With a single xf in cellXfs, 0 is the one style index a cell can use.
  p["xl/styles.xml"] =
      R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<fonts><font><sz val="10"/><name val="Arial"/></font></fonts><fills><fill/></fills><borders><border/></borders>)"
      R"(<cellXfs><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellXfs></styleSheet>)";
  // A1 has t="s", so its 0 is an index into the shared strings and reads as "hello"; B1 has no
  // type and is the number 2.
  p["xl/worksheets/sheet1.xml"] =
      sheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c></row>)");
  return p;
}

// Writes the parts as a zip at `path`; true on success.
inline bool write_package(const std::string& path, const Parts& parts) {
  int err = 0;
  // ZIP_TRUNCATE drops what an existing file held, so the same path can be written again and
  // again.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [name, data] : parts) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only at zip_close, so
    // `parts` must stay unchanged until then.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) < 0) {
      zip_discard(z);
      return false;
    }
  }
  // The data reaches the disk in this call, so its result decides for the whole package.
  return zip_close(z) == 0;
}

}  // namespace lorvane::host::testing
