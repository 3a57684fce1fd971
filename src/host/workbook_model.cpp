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

namespace {

// Names are compared as the application compares them: by their case folding. Plain ASCII (nearly every
// name) folds letter by letter, which is what the full folding gives for it.
String folded_name(StringView name) {
  String out(name);
  for (char16_t& c : out) {
    if (c >= 0x80) return runtime::fold_case(name);
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return out;
}

}  // namespace

NameList::iterator NameList::erase(const_iterator at) {
  renamed();
  return items_.erase(at);
}

NameList::iterator NameList::erase(const_iterator from, const_iterator to) {
  renamed();
  return items_.erase(from, to);
}

void NameList::clear() noexcept {
  items_.clear();
  renamed();
}

void NameList::renamed() noexcept {
  index_.clear();
  indexed_ = 0;
}

NameDef* NameList::find(StringView name, int32_t scope) {
  Key key{scope, folded_name(name)};
  std::lock_guard<std::mutex> lock(index_lock_);
  for (; indexed_ < items_.size(); ++indexed_)
    index_.emplace(Key{items_[indexed_].scope, folded_name(items_[indexed_].name)}, indexed_);
  const auto at = index_.find(key);
  if (at == index_.end()) return nullptr;
  return &items_[at->second];
}

void raise_object_gone() {
  runtime::raise_runtime_error(runtime::kObjectRequired);
}

WorkbookModel* AppModel::active_book() const {
  if (workbooks.empty()) return nullptr;
  return workbooks[std::min(active_workbook, workbooks.size() - 1)].get();
}

}  // namespace lorvane::host
