// Puts what a workbook keeps from its file back into the package the writer made for it: the kept parts,
// the content types and relationships they need, the kept elements of each sheet and of the workbook
// part in their schema places, and the defined names the host does not hold.
#pragma once

#include <stdexcept>
#include <string>

#include "host/workbook_model.h"
#include "host/xlsx/output_package.h"

namespace lorvane::host::xlsx {

// A save that would write a file the application refuses or repairs; `what` says why, for the user.
class KeptRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises KeptRefusal when `book` cannot be saved at `target` with what it keeps (a VBA project into a
// file whose name is not that of a macro-enabled workbook).
void check_kept_target(const WorkbookModel& book, const std::string& target);

// Adds what `book` keeps to `pkg`, the package the writer made for it, to be saved at `target` (whose
// extension says whether it is a macro-enabled workbook). Throws KeptRefusal as above, and
// std::runtime_error when the package is not one the writer makes.
void restore_kept(OutputPackage& pkg, const WorkbookModel& book, const std::string& target);

}  // namespace lorvane::host::xlsx
