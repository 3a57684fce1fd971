// Workbooks of the host, opened and saved for the cross-table tools: a workbook file opened through the
// host's Workbooks.Open, a new workbook, and a save that replaces the destination only when it succeeds.
#pragma once

#include <string>

#include "lorvane/variant.h"

namespace lorvane::crosstab {

// "book.xlsx:Sheet 1" split into the file and the sheet (empty: none given). A colon that is part of
// the file name (a path that exists as given) is not a separator.
struct WorkbookPath {
  std::string file;
  std::string sheet;
  static WorkbookPath parse(const std::string& text);
};

// True for a path naming a workbook file (.xlsx, .xlsm), with or without a sheet suffix.
bool is_workbook_path(const std::string& text);

// Opens `file` through the host's Workbooks.Open. Raises CrosstabError: Input when the file is missing, a
// folder, not named .xlsx or .xlsm, encrypted, or not a workbook the host reads, Work when the host has no
// Workbooks.Open.
Variant open_workbook(const std::string& file);
// A worksheet of an open workbook by name (empty: the first); Input error listing the sheets when absent.
Variant worksheet_of(const Variant& book, const std::string& sheet, const std::string& file);
// Closes without saving; never raises.
void close_workbook(const Variant& book) noexcept;

// A new workbook of the host.
Variant new_workbook();

// Saves `book` as .xlsx at `path`: written next to it under a temporary name, then renamed over it, so
// an existing file is replaced only by a complete workbook. Raises CrosstabError naming `path`: Input when
// `path` names something other than a file (a folder, a device), Work when the save fails.
void save_workbook_atomically(const Variant& book, const std::string& path);
// The message of a save of `path` (written as `temp`) that failed for `cause`: a full disk first.
std::string save_failure_message(const std::string& path, const std::string& temp, std::string cause);
// A fresh temporary name, beside `path`, that save_workbook_atomically writes under before renaming it:
// short whatever `path` is called, starting with platform::temporary_name_prefix().
std::string partial_save_path(const std::string& path);
// The folder of `path` (absolute), where its temporaries go.
std::string folder_of(const std::string& path);

// Checks, before any work, that `output` can take the workbook a run writes: a name ending in .xlsx, not
// a folder or a device, not the file `input` names (a CSV path, "-", or "book.xlsx:Sheet"), in a folder
// that exists. Raises CrosstabError: Input for a name that cannot be right, Work for a missing folder.
// With `report_outputs`, the name may end in .csv, .md or .html as well, or be "-" (the terminal).
void check_output_path(const std::string& output, const std::string& input, bool report_outputs = false);

// The text of an AutomationError for a message: its description.
std::string message_of(const std::exception& e);

}  // namespace lorvane::crosstab
