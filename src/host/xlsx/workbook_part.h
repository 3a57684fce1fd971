// The workbook part (xl/workbook.xml): the sheets in order with their visibility, the active sheet,
// defined names, workbook protection and the date system.
#pragma once

#include <string>
#include <vector>

#include "host/xlsx/password_verifier.h"
#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

struct SheetEntry {
  std::string name, rel_id;
  int32_t visible = -1;  // xlSheetVisible; 0 hidden, 2 very hidden
};

struct DefinedNameEntry {
  std::string name, text;
  int32_t local_sheet = -1;  // the position of the sheet in the list, or -1 for the workbook
  bool hidden = false;
};

struct WorkbookPart {
  std::vector<SheetEntry> sheets;
  std::vector<DefinedNameEntry> names;
  size_t active_tab = 0;
  bool date1904 = false;
  bool full_calc_on_load = false;  // the cached formula results are not to be trusted
  bool lock_structure = false, lock_windows = false;
  PasswordVerifier verifier;
};

WorkbookPart read_workbook_part(Package& pkg, const std::string& part);

// Reads an OOXML boolean attribute ("1", "true"); `def` when absent.
bool xml_bool(const XmlAttrs& a, std::string_view name, bool def = false);
// Reads a verifier from the attributes of a protection element; `prefix` is "" for sheets and
// "workbook" for the workbook ("workbookPassword", "workbookHashValue", ...).
PasswordVerifier read_verifier(const XmlAttrs& a, std::string_view legacy_name, std::string_view prefix);

}  // namespace lorvane::host::xlsx
