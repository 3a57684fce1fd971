// Relationship parts (_rels/*.rels) and the content types part of a package.
#pragma once

#include <string>
#include <vector>

#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

// A relationship as read from a file (the writer has its own, for the relationships it writes).
struct ReadRelationship {
  std::string id, type, target;  // target resolved to a part name unless external
  bool external = false;
  // The last segment of the type URI ("worksheet", "sharedStrings", "officeDocument").
  std::string kind() const;
};

// The relationships of `part` ("xl/workbook.xml" reads "xl/_rels/workbook.xml.rels"; "" reads the
// package's own "_rels/.rels"). A part without relationships has none.
std::vector<ReadRelationship> read_relationships(Package& pkg, const std::string& part);
const ReadRelationship* find_relationship(const std::vector<ReadRelationship>& rels, std::string_view id);

// The content type the package declares for a part name ("" when none).
std::string content_type_of(Package& pkg, const std::string& part);

}  // namespace lorvane::host::xlsx
