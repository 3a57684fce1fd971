// Writing a companion column table into a new workbook as a printable sheet: title line, bold header,
// data block with an optional row-number column, computed widths and the print setup.
#pragma once

#include <cstdint>

#include "lorvane/variant.h"

namespace lorvane::companion_out {

struct ColtableRequest {
  int32_t design = 122;
  int32_t norm_col_w = 10;
  int32_t max_col_w = 30;
  Variant col_w = Variant::nothing();  // a companion list of explicit widths by column index, or Nothing
};

// Leaves the new workbook active in `appl`. Failures before the host modes are switched reach the caller
// as raised; later ones are reported as kexColtableW_DLL's sheet error, with the modes already back.
void write_coltable(const Variant& appl, const Variant& src, const ColtableRequest& request);

}  // namespace lorvane::companion_out
