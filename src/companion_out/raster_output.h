// Writing the raster of any value into a new workbook: a bold header, one row per item, the "Name" cells
// indented by level, widths capped per field and the print setup of the column-table output.
#pragma once

#include "lorvane/variant.h"

namespace lorvane::companion_out {

// The raster comes from `server` (a companion raster server), or from a new one when `server` is Nothing.
// Failures before the host modes are switched reach the caller as raised; later ones are reported as
// kexRasterW_DLL's sheet error, with the modes already back.
void write_raster(const Variant& appl, const Variant& src, const Variant& server);

}  // namespace lorvane::companion_out
