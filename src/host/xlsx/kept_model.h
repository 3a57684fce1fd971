// What an opened file holds that the host does not model, kept to be written back: whole parts byte for
// byte with their relationships and content types, the top-level elements of each sheet part outside
// what the host writes itself, and the workbook part's own (pivot caches, external references, names
// the host does not read, extension lists).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/xlsx/kept_xml.h"

namespace lorvane::host::xlsx {

// A top-level element of a sheet or workbook part, as its bytes.
struct KeptElement {
  std::string name;  // local name
  std::string xml;
  std::string after;  // the element before it in the file, which places one the schema does not know
};

// The namespace declarations and mc:Ignorable of a part's root, which its kept elements may rely on.
struct KeptNamespaces {
  std::vector<std::pair<std::string, std::string>> decls;  // "xmlns:x14ac" -> URI
  std::string ignorable;                                   // the mc:Ignorable prefixes, or empty
  std::string ignorable_attr;                              // its qualified name ("mc:Ignorable")
};

struct KeptSheet {
  std::string part;                   // the part it was read from
  std::vector<KeptElement> elements;  // in the order of the file
  std::vector<RelEntry> rels;         // the sheet part's relationships, targets as written
  KeptNamespaces namespaces;
  // The sheet's properties (code name, tab colour, outline settings, filter mode) as the file has them;
  // the fit-to-page setting inside is the host's.
  std::string properties;
  // The relationship of the page setup's printer settings (the settings part is kept; the page setup is
  // the host's).
  std::string printer_settings;
};

// A defined name the host does not hold (the AutoFilter's, or one whose formula it cannot read).
struct KeptName {
  std::string name, text;  // as in the file, decoded
  int32_t sheet = 0;       // the sheet model's number when the name is local to a sheet, else 0
  bool hidden = false;
};

struct KeptBook {
  std::string workbook_part;                 // "xl/workbook.xml"
  std::map<std::string, std::string> parts;  // part name -> bytes, every part kept whole
  // The parts reachable through relationships when the file was read: those that are no longer reachable
  // when saving (their sheet was deleted) go; the others, which nothing ever named, stay.
  std::set<std::string> reachable_at_open;
  ContentTypes types;               // the file's own
  std::vector<RelEntry> root_rels;  // package relationships other than those the writer makes
  std::vector<RelEntry> book_rels;  // workbook relationships to kept parts, ids as in the file
  std::vector<KeptElement> book_elements;
  KeptNamespaces book_namespaces;
  std::vector<KeptName> names;
  // The styles part's differential formats, table styles and extensions, which conditional formats and
  // tables refer to by position; they replace the writer's (the host makes none).
  std::vector<KeptElement> style_elements;
  // The sheetId each sheet had in the file, by the sheet model's number: slicer and timeline caches name
  // sheets by it, so a sheet keeps it and a new sheet takes one no other had.
  std::map<int32_t, long> sheet_ids;
  std::map<std::string, long> sheet_id_of_rel;  // while reading: relationship id -> sheetId
  std::string code_name;       // the workbook's code name (workbookPr), which a VBA project binds to
  std::string theme, core;     // the file's theme and core properties, in place of the writer's
  bool macro_enabled = false;  // the file was a macro-enabled workbook
  bool has_vba = false;        // it holds a VBA project
};

}  // namespace lorvane::host::xlsx
