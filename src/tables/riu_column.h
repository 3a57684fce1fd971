// riuColumn: the column declarations of a table to be created: field name, number format and title.
#pragma once

#include "tables/declaration_list.h"
#include "tables/table_enums.h"

namespace lorvane::tables {

// Holds the name, number format and title of a table's columns as one list, which riuCreateTable
// walks from element 1 to size(), one element per table column from left to right. The callers'
// arguments reach the shared list base by position.
class riuColumn final : public DeclarationList<riuColumn, 3> {
 public:
  // The numbering matches the order in which setx and addx pass their values, so a new field must
  // be added in both places.
  enum Field : size_t { kName = 0, kFormat = 1, kTitle = 2 };

  String type_name() const override { return kRiuColumnClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

  const Variant& xName() const noexcept { return field(kName); }
  const Variant& xFormat() const noexcept { return field(kFormat); }
  const Variant& xTitle() const noexcept { return field(kTitle); }
  riuColumn& setx(const Variant& newName = Variant::missing(), const Variant& newFormat = Variant::missing(),
                  const Variant& newTitle = Variant::missing()) {
    return set_fields({newName, newFormat, newTitle});
  }
  riuColumn& addx(const Variant& newName = Variant::missing(), const Variant& newFormat = Variant::missing(),
                  const Variant& newTitle = Variant::missing()) {
    return add_fields({newName, newFormat, newTitle});
  }
};

}  // namespace lorvane::tables
