// korvo: the universal value. It holds either one scalar (any value, objects and arrays included) or a
// 1-based list of values; a new one is an empty list. Besides its contents it carries named items
// (text keys, kept in the order they were first set), which is how column tables and rasters attach
// their name and their field-name map:
//
//   column table = a list whose elements 1..arS are the columns; each column is a korvo list of the
//   column's elements by row, with the item "name" (Empty when the column has none). The table's item
//   "name" is the table name; "#n2i" is a korvo_hash from field name to column index (Long).
//   Columns run from f1 = 1 to f2 = arS, rows from r1 = 1 to r2 = arS of column 1.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "companion/companion_object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class Korvo final : public CompanionObject {
 public:
  static constexpr char16_t kClassName[] = u"korvo";
  enum Kind : int32_t { kList = 1, kScalar = 2 };

  Korvo() = default;
  ~Korvo() override { clear(); }

  bool kisAr() const noexcept { return kind_ == kList; }
  bool kisSc() const noexcept { return kind_ == kScalar; }
  // The held scalar; error when the value is a list.
  const Variant& sc_get() const;
  // Makes the value hold the scalar v (a list becomes a scalar).
  void sc_set(Variant v);
  // True when the value is a list with an element at index (1-based).
  bool ar_has(int64_t index) const noexcept {
    return kind_ == kList && index >= 1 && static_cast<uint64_t>(index) <= list_.size();
  }
  const Variant& ar_get_variant(int64_t index) const;
  void ar_append(Variant v);
  int32_t arS() const;
  // Resizes the list: new elements are Empty, surplus elements are dropped.
  void arS_(int64_t size);
  const Variant& ar_(int64_t index) const { return ar_get_variant(index); }
  void ar_set(int64_t index, Variant v);
  // Switches the kind: 1 list, 2 scalar. With reset the contents start empty; without it a scalar becomes
  // a one-element list (none for Empty) and a list of at most one element becomes its scalar.
  void utype(int32_t kind, bool reset);

  // Named items.
  bool kitem_has(StringView key) const noexcept;
  const Variant& kitem(StringView key) const;  // Empty when absent
  void kitem_set(StringView key, Variant v);
  const std::vector<std::pair<String, Variant>>& items() const noexcept { return items_; }

  // Column-table reading (see the layout above).
  int32_t kct_f1() const { return 1; }
  int32_t kct_f2() const { return arS(); }
  int32_t kct_r1() const { return 1; }
  int32_t kct_r2() const;
  Korvo& kct_col(int64_t column) const;
  const Variant& kct_col_name(int64_t column) const { return kct_col(column).kitem(u"name"); }
  // Element r of column c; Empty where the column is shorter.
  const Variant& kct_el(int64_t column, int64_t row) const;
  // Column index of a field, 0 when the table has no such field.
  int32_t kct_index(StringView field) const;

  // Empties the value completely (contents and items), back to a new empty list.
  void clear() noexcept {
    kind_ = kList;
    release_value(scalar_);
    release_values(list_);
    for (auto& item : items_) release_value(item.second);
    items_.clear();
  }

  const std::vector<Variant>& list() const noexcept { return list_; }
  std::vector<Variant>& list_mut() noexcept { return list_; }
  Kind kind() const noexcept { return kind_; }

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Ref<CompanionObject> new_empty() const override;
  void copy_contents(const CompanionObject& original, KorvoCopyContext& context) override;

 private:
  void require_list(StringView member) const;
  size_t checked_index(int64_t index, StringView member) const;

  Kind kind_ = kList;
  Variant scalar_;
  std::vector<Variant> list_;
  std::vector<std::pair<String, Variant>> items_;
};

}  // namespace lorvane::companion
