// What a workbook holds, for a reader: its sheets with their used ranges, its defined names (workbook- and
// sheet-level), and the tables the library's naming scheme identifies: a table name and the column names
// whose formula counts columns from it (=COLUMN(cell)-COLUMN(table)+1).
#pragma once

#include <string>
#include <vector>

#include "lorvane/variant.h"

namespace lorvane::crosstab {

struct SheetInfo {
  std::string name;
  std::string used_range;  // "$A$1:$D$45", "" for an empty sheet
};

struct NameInfo {
  std::string name;       // as the host gives it ("Sheet1!tbl" for a sheet-level name)
  std::string refers_to;  // "=Sheet1!$A$2:$D$10"
};

struct TableInfo {
  std::string name;                  // the table's name as its columns refer to it
  std::string range;                 // what the table name refers to ("" when the name itself is not found)
  std::vector<std::string> columns;  // column names in column order
};

struct WorkbookInfo {
  std::vector<SheetInfo> sheets;
  std::vector<NameInfo> names;
  std::vector<TableInfo> tables;
};

WorkbookInfo describe_workbook(const Variant& book);

// The description as text, one item per line.
std::string format_workbook_info(const std::string& file, const WorkbookInfo& info);

}  // namespace lorvane::crosstab
