// The way into a worksheet part for whatever is saved beside its cells: elements that follow sheetData
// (sheetProtection, autoFilter, mergeCells, conditionalFormatting, dataValidations, hyperlinks,
// printOptions, pageMargins, pageSetup, headerFooter, drawing, legacyDrawing, tableParts, extLst, ...)
// and the relationships they refer to.
//
// A pass that adds such elements to a saved sheet does it on the OutputPackage, before it is written:
//   auto& part = *package.find(sheet.part);                       // "xl/worksheets/sheetN.xml"
//   part.bytes = insert_sheet_elements(part.bytes, {{"hyperlinks", "<hyperlinks>...</hyperlinks>"}});
//   add_relationship(package, sheet.relationships, {"rId7", type, "../drawings/drawing1.xml", ""});
// Each element lands where the worksheet schema orders it, among the elements already there, so passes
// need not know what the writer or another pass put in the part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/xlsx/output_package.h"

namespace lorvane::host::xlsx {

struct SheetElement {
  std::string name;  // the element's local name: "mergeCells", "hyperlinks", ...
  std::string xml;   // the whole element, written as it goes into the part
};

// The place of a worksheet child element in the schema's sequence; -1 for a name the sequence lacks.
int sheet_element_rank(std::string_view name);

// `worksheet_xml` with each element inserted before the first child of the worksheet element that comes
// later in the schema's sequence (after those of its own name already there); elements of one name keep
// their order. Throws std::invalid_argument for a name the worksheet schema does not have, and
// std::runtime_error when the part has no worksheet element.
std::string insert_sheet_elements(std::string_view worksheet_xml, const std::vector<SheetElement>& elements);

struct OutputRelationship {
  std::string id;           // "rId3": kept as given, so the element that refers to it stays right
  std::string type;         // the full relationship type URI
  std::string target;       // relative to the part's folder
  std::string target_mode;  // "External" for hyperlinks to outside; empty otherwise
};

// Adds a relationship to the relationships part `rels_part` ("xl/worksheets/_rels/sheet1.xml.rels"),
// creating the part when it does not exist. Throws std::invalid_argument when the id is taken.
void add_relationship(OutputPackage& package, const std::string& rels_part, const OutputRelationship& rel);
// An id not used yet in `rels_part` ("rId" and the next free number).
std::string free_relationship_id(const OutputPackage& package, const std::string& rels_part);

// Adds an Override for `part_name` (no leading slash) to [Content_Types].xml unless one is there.
void add_content_type(OutputPackage& package, const std::string& part_name, const std::string& content_type);

// The text escaped for XML character data (and attribute values with `attribute`).
void append_xml_escaped(std::string& out, std::string_view text, bool attribute = false);

}  // namespace lorvane::host::xlsx
