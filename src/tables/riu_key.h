// riuKey: the keys of a multi-key search: the column (an index or a field name) and the value sought.
#pragma once

#include "tables/declaration_list.h"
#include "tables/table_enums.h"

namespace lorvane::tables {

class riuKey final : public DeclarationList<riuKey, 2> {
 public:
  enum Field : size_t { kColumn = 0, kValue = 1 };

  String type_name() const override { return kRiuKeyClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  const Variant& xColumn() const noexcept { return field(kColumn); }
  const Variant& xValue() const noexcept { return field(kValue); }
  riuKey& setx(const Variant& newColumn = Variant::missing(), const Variant& newValue = Variant::missing()) {
    return set_fields({newColumn, newValue});
  }
  riuKey& addx(const Variant& newColumn = Variant::missing(), const Variant& newValue = Variant::missing()) {
    return add_fields({newColumn, newValue});
  }
};

}  // namespace lorvane::tables
