// lorvane crosstab ... --libreoffice: the table rendered into a new document of a running LibreOffice,
// left open there; -o saves it as well.
#pragma once

#include <string>

#include "crosstab/crosstab.h"
#include "crosstab/row_source.h"

namespace lorvane::cli {

struct OfficeResult {
  crosstab::CrosstabResult table;
  std::string document;  // the document's title in the office
  bool started = false;  // no office answered: one was started for the table
};

// Connects to the office on $LORVANE_OFFICE (default pipe "lorvane"), starting one that listens there
// when none answers, and renders into a new document. Raises CrosstabError for a build without the live
// host or an office that cannot be reached.
OfficeResult run_crosstab_in_office(crosstab::RowSource& source, const crosstab::CrosstabOptions& options,
                                    const std::string& output, const crosstab::ProgressFn& progress);

}  // namespace lorvane::cli
