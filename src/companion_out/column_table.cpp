/*
 * Reads a companion table through late-bound member calls and converts the answers to the types
 * callers want. ColumnTable makes a new call for each property, which suits bounds and names asked
 * for now and then. ElementReader and TextForm bind their argument members by reference once;
 * later calls only assign those members, clear the result and invoke.
 */
#include "companion_out/column_table.h"

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::companion_out {

namespace api = frame::companion;

Variant ColumnTable::name() const {
  return get(table_, api::kColtableName);
}
int32_t ColumnTable::first_column() const {
  return runtime::to_long(get(table_, api::kColtableF1));
}
int32_t ColumnTable::last_column() const {
  return runtime::to_long(get(table_, api::kColtableF2));
}
int32_t ColumnTable::first_row() const {
  return runtime::to_long(get(table_, api::kColtableR1));
}
int32_t ColumnTable::last_row() const {
  return runtime::to_long(get(table_, api::kColtableR2));
}
Variant ColumnTable::column_name(int32_t column) const {
  return get(table_, api::kColtableColName, {column});
}
int32_t ColumnTable::field_index(StringView field) const {
  return runtime::to_long(get(table_, api::kColtableIndex, {Variant(String(field))}));
}
Variant ColumnTable::column(int32_t column) const {
  return get(table_, api::kColtableCol, {column});
}

// Keeps a plain reference to the object, so the table must outlive the reader.
ElementReader::ElementReader(const ColumnTable& table)
    : table_(object_of(table.object())), column_(int32_t(0)), row_(int32_t(0)) {
  args_.by_ref(column_).by_ref(row_);
}

// The returned reference points at result_, which the next call overwrites; copy the value before
// reading another element.
const Variant& ElementReader::at(int32_t column, int32_t row) {
  column_ = Variant(column);
  row_ = Variant(row);
  result_.clear();
  table_.invoke(api::kColtableEl, InvokeKind::PropertyGet, args_, result_);
  return result_;
}

TextForm::TextForm() : utility_(frame::companion_utility()) {
  args_.by_ref(value_);
}

String TextForm::of(const Variant& v) {
  // A text is its own text form; asking the companion for it would only copy it.
  if (v.is_string()) return v.string();
  // Empty becomes zero-length text without a call, which agrees with the 0 from length_of.
  if (v.is_empty()) return String();
  value_ = v;
  result_.clear();
  utility_->invoke(api::kTextOf, InvokeKind::Method, args_, result_);
  return result_.is_string() ? result_.string() : runtime::to_text(result_);
}

int64_t TextForm::length_of(const Variant& v) {
  if (v.is_string()) return static_cast<int64_t>(v.string().size());
  if (v.is_empty()) return 0;
  return static_cast<int64_t>(of(v).size());
}

}  // namespace lorvane::companion_out
