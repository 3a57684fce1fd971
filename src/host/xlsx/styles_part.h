// The styles part: number formats (built-in ids and custom codes), fonts, solid fills, borders, and the
// cell formats (cellXfs) that combine them, read as the host's styles.
#pragma once

#include <string>
#include <vector>

#include "host/style.h"
#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

// The cell formats in file order; index 0 is what a cell without a style shows. `theme`: the RGB of the
// workbook's theme colours (empty: the application's default theme).
std::vector<Style> read_styles(Package& pkg, const std::string& part,
                               const std::vector<uint32_t>& theme = {});

// The code of a built-in number format id as the application shows it under locale 1033; "General" for
// ids it does not know.
String builtin_number_format(int32_t id);

}  // namespace lorvane::host::xlsx
