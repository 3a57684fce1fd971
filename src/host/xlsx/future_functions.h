// Functions newer than the file format's first edition are written with a prefix ("_xlfn.CONCAT",
// "_xlfn._xlws.SORT"); the application shows them without it. The reader takes the prefixes off and
// remembers them per workbook, the writer puts them back.
#pragma once

#include <map>

#include "lorvane/string.h"

namespace lorvane::host::xlsx {

// Function name in upper case -> the prefix the file writes before it.
using FuturePrefixes = std::map<String, String>;

// `formula` without the prefixes of its function names (outside texts and quoted sheet names); each one
// taken off is added to `seen`.
String strip_future_prefixes(StringView formula, FuturePrefixes& seen);

// `formula` with the prefix put back before each function name in `prefixes` that has none.
String add_future_prefixes(StringView formula, const FuturePrefixes& prefixes);

}  // namespace lorvane::host::xlsx
