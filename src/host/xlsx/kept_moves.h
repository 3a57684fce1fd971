// What a workbook keeps from its file follows the host's changes of structure: inserted and deleted cells
// move the references of kept sheet elements, drawings, comments, tables, pivot tables, pivot caches,
// charts and names; a renamed sheet is renamed where they name it; a deleted sheet's references turn to
// #REF!. Where something kept cannot follow consistently, the change is refused with 1004 naming it,
// before anything has changed.
#pragma once

#include "host/displacement.h"
#include "host/workbook_model.h"

namespace lorvane::host::xlsx {

// For a displacement of `sheet`'s cells, before the cells move.
void move_kept_refs(SheetModel& sheet, const Displacement& d);
// For a sheet renamed from `from` to `to`.
void rename_kept_refs(WorkbookModel& book, StringView from, StringView to);
// For `sheet` about to be deleted.
void forget_kept_sheet(WorkbookModel& book, const SheetModel& sheet);

}  // namespace lorvane::host::xlsx
