// The theme part: the colours of its colour scheme, by the theme index cells use ("theme" colours).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/xlsx/xlsx_package.h"

namespace lorvane::host::xlsx {

// RGB of theme indexes 0..11 (light 1, dark 1, light 2, dark 2, accents 1..6, hyperlink, followed
// hyperlink), or empty when the part gives no full scheme.
std::vector<uint32_t> read_theme_colors(Package& pkg, const std::string& part);

}  // namespace lorvane::host::xlsx
