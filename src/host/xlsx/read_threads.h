// How many threads reading a workbook file may use: the cores of the process's affinity mask, capped by
// the LORVANE_THREADS environment variable when it holds a positive whole number.
#pragma once

namespace lorvane::host::xlsx {

unsigned reading_threads();

}  // namespace lorvane::host::xlsx
