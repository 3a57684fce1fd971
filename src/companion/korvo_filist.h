// korvo_filist: a list of free indexes. It holds whole numbers of one element type (Long unless set
// otherwise); pop gives back the index pushed last.
#pragma once

#include <cstdint>
#include <vector>

#include "companion/companion_object.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class KorvoFreeIndexList final : public CompanionObject {
 public:
  static constexpr char16_t kClassName[] = u"korvo_filist";

  // VarType code of the elements: 2 (Integer), 3 (Long) or 17 (Byte). The stored indexes must fit the
  // new type.
  void fi_set_type(int32_t var_type);
  VarType element_type() const noexcept { return type_; }
  void fi_push(int64_t index);
  int32_t fi_pop();
  bool fi_isEmpty() const noexcept { return items_.empty(); }
  int32_t fi_count() const noexcept { return static_cast<int32_t>(items_.size()); }
  // The index at position 1..count (1 is the oldest).
  int32_t fi_item(int32_t position) const;
  void fi_clear() noexcept { items_.clear(); }
  const std::vector<int32_t>& items() const noexcept { return items_; }
  // Element value as the list's type.
  Variant typed(int32_t index) const;

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Ref<CompanionObject> new_empty() const override;
  void copy_contents(const CompanionObject& original, KorvoCopyContext& context) override;

 private:
  bool fits(int64_t index, VarType type) const noexcept;
  VarType type_ = VarType::Long;
  std::vector<int32_t> items_;
};

}  // namespace lorvane::companion
