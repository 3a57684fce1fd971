// Byte-level views of the XML parts kept from an opened file: where the root start tag and each top-level
// element lie, the relationships and content types as plain lists, and their text form. Kept elements are
// copied as the bytes they were; only what these views locate is rewritten.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorvane::host::xlsx {

struct XmlSpan {
  std::string name;  // local name ("hyperlinks" for "x:hyperlinks")
  size_t begin = 0, end = 0;
};

struct XmlOutline {
  size_t root_begin = 0, root_end = 0;                          // the root start tag, '<' to '>' inclusive
  std::string root_name;                                        // qualified, as written
  std::vector<std::pair<std::string, std::string>> root_attrs;  // qualified name -> decoded value
  std::vector<XmlSpan> children;                                // top-level elements, in document order
};

// The outline of `xml`, taking its top-level elements from offset `from` on (0: all of them; a sheet part
// passes the end of its cell data, which is never parsed again). Throws std::runtime_error when the
// bytes are not well-formed XML, or hold a document type declaration.
XmlOutline outline_xml(std::string_view xml, size_t from = 0);

// The offset just past the cell data of a worksheet part ("</sheetData>" or "<sheetData/>"), found from
// the end of the part so that the cells are not scanned; npos when the part has none.
size_t sheet_data_end(std::string_view xml);

// The first element of local name `name` in `xml` (at any depth, prefix or none), start tag to end tag;
// nullopt when there is none. The element must not hold another of its name.
std::optional<std::pair<size_t, size_t>> find_element(std::string_view xml, std::string_view name);

// Text escaped for an attribute value or element content.
std::string xml_escape(std::string_view text);

struct RelEntry {
  std::string id, type, target, mode;  // as written; mode is "External" or empty
  // The last segment of the type URI ("worksheet", "drawing").
  std::string kind() const;
};
std::vector<RelEntry> parse_rels(std::string_view xml);
std::string rels_xml(const std::vector<RelEntry>& rels);

struct ContentTypes {
  std::vector<std::pair<std::string, std::string>> defaults;   // extension -> type
  std::vector<std::pair<std::string, std::string>> overrides;  // "/xl/a.xml" -> type
};
ContentTypes parse_content_types(std::string_view xml);
std::string content_types_xml(const ContentTypes& types);

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels").
std::string rels_part_of(std::string_view part);

}  // namespace lorvane::host::xlsx
