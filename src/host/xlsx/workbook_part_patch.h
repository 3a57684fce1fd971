// What the writer library cannot put in the workbook part (hidden defined names, workbook protection),
// added to a written file's xl/workbook.xml before the file takes its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/xlsx/password_verifier.h"

namespace lorvane::host::xlsx {

struct HiddenName {
  std::string name;          // as written in the name attribute (UTF-8)
  int32_t local_sheet = -1;  // the sheet's position, or -1 for the workbook
};

// A defined name the patch writes itself: the writer library checks each name it is given against all
// earlier ones, which makes a workbook of many names cost the square of their count.
struct DefinedName {
  std::string name;          // UTF-8, without a sheet
  int32_t local_sheet = -1;  // the sheet's position, or -1 for the workbook
  std::string formula;       // in the file's form, without the leading "="
  bool hidden = false;
};

struct WorkbookPatch {
  std::vector<HiddenName> hidden_names;
  std::vector<DefinedName> names;
  std::vector<size_t> very_hidden_sheets;  // positions of sheets written hidden that are very hidden
  bool lock_structure = false, lock_windows = false;
  PasswordVerifier verifier;  // present: the protection's password check

  bool empty() const {
    return hidden_names.empty() && names.empty() && very_hidden_sheets.empty() && !lock_structure &&
           !lock_windows;
  }
};

// The workbook part `xml` with the patch applied: the names added to the definedNames element (made
// after the sheets element when there is none), in the order the writer library keeps, by name without
// regard to case and a "_xlnm." prefix, then by sheet name; hidden="1" on the matching definedName elements,
// state="veryHidden" on the very hidden sheets, and a workbookProtection element in its place in the
// sequence. Throws std::runtime_error when `xml` is not
// the part it should be.
std::string patch_workbook_xml(const std::string& xml, const WorkbookPatch& patch);

// Applies the patch to the workbook part of the package at `file`, in place. Throws std::runtime_error.
void patch_workbook_file(const std::string& file, const WorkbookPatch& patch);

}  // namespace lorvane::host::xlsx
