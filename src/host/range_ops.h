// Block operations behind Range members: merging and filling.
#pragma once

#include "host/workbook_model.h"

namespace lorvane::host {

// Merges a block into one cell: overlapping merges are replaced, only the top-left value stays.
void merge_block(SheetModel& sheet, const Rect& r);
// Removes every merge that overlaps the block.
void unmerge(SheetModel& sheet, const Rect& r);
// The merge holding the cell, or the cell itself.
Rect merge_area(const SheetModel& sheet, int32_t row, int32_t col);

// AutoFill from `source` into `dest` (which holds it and extends it in one direction) with an
// XlAutoFillType; raises 1004 when the shapes do not fit or the type is not one the host fills.
void auto_fill(SheetModel& sheet, const Rect& source, const Rect& dest, int32_t type);

}  // namespace lorvane::host
