#include "host/workbook_model.h"

#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

SheetModel::SheetModel(int32_t id_, String name_, WorkbookModel* book_, GridSize grid)
    : id(id_), name(std::move(name_)), book(book_), cells(grid) {}

SheetModel* WorkbookModel::sheet_by_id(int32_t id) const {
  for (const auto& s : sheets)
    if (s->id == id) return s.get();
  return nullptr;
}

SheetModel* WorkbookModel::sheet_by_name(StringView n) const {
  for (const auto& s : sheets)
    if (runtime::equal_ci(s->name, n)) return s.get();
  return nullptr;
}

void WorkbookModel::close() noexcept {
  open = false;
  for (auto& s : sheets) s->alive = false;
}

void raise_object_gone() {
  runtime::raise_runtime_error(runtime::kObjectRequired);
}

WorkbookModel* AppModel::active_book() const {
  if (workbooks.empty()) return nullptr;
  return workbooks[std::min(active_workbook, workbooks.size() - 1)].get();
}

}  // namespace lorvane::host
