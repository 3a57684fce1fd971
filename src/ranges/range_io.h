// read_range and write_range: moving values between the cells of a range (of one or several areas) and a
// plain value or a companion value, in area mode (one value per area) or linear mode (one flat list).
#pragma once

#include "lorvane/variant.h"

namespace lorvane::ranges {

// Fills io_dest from src. A companion value in io_dest is filled and kept; otherwise io_dest becomes the
// plain value or a new companion list. Any failure raises rm_utilsENread.
void read_range(bool linear_mode, const Variant& src, Variant& io_dest, bool read_formulas,
                bool force_1cell_arrays = false);

// Writes src into dest (src is not changed). Any failure raises rm_utilsENedit; cells written before it
// stay written, and the host modes switched for the write are back afterwards.
void write_range(bool linear_mode, const Variant& src, const Variant& dest, bool preformat_values,
                 bool allow_formulas);

}  // namespace lorvane::ranges
