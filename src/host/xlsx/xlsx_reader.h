// Reads a workbook file (.xlsx, macro-free .xlsm) into a new workbook of the host's model.
#pragma once

#include <memory>
#include <string>

#include "host/workbook_model.h"
#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

// The workbook in `bytes`, built apart from `app`'s collection (the caller adds it): a failure leaves
// nothing behind. Raises ReadError for anything it cannot read.
std::shared_ptr<WorkbookModel> read_xlsx(AppModel& app, std::string bytes, const ReadLimits& limits = {});

}  // namespace lorvane::host::xlsx
