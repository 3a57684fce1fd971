// The fixed class id of every class the library serves (include/lorvane/class_ids.h) and the keys its
// registration writes.
#pragma once

#include <string>
#include <vector>

#include "lorvane/string.h"
#include "server/class_registry.h"

namespace lorvane::server {

struct ClassId {
  String prog_id;   // version-independent: "lorvane_1_1.md_report"
  String class_id;  // "{9EEB838E-ADD8-4BCB-BB41-D1BD9B959DB2}"
};

const std::vector<ClassId>& class_ids();
// The class-table entry of a class id text (case-insensitive); nullptr when no class has it.
const ClassEntry* find_class_by_id(StringView class_id);

// "lorvane_1_1.md_report.1" -> "lorvane_1_1.md_report"; any other text unchanged.
String version_independent_prog_id(StringView prog_id);
// "lorvane_1_1.md_report" -> "lorvane_1_1.md_report.1".
String versioned_prog_id(StringView prog_id);
// The class part of a ProgID: "md_report".
String class_name_of(StringView prog_id);

}  // namespace lorvane::server
