// korvo_raster_server: builds the raster of any value, a column table (korvo_value.h) with one row per
// item and the fields
//   N     the row number (Long, from 1)
//   L     the level (Long): 0 for the value itself, one more for each level of nesting
//   NEqL  the row's ordinal among the rows of the same level (Long, from 1)
//   Name  "value" for the value itself; "(i)" / "(i,j,...)" for array elements, "[k]" for list elements,
//         the key for hash and key-value table entries
//   Type  the type name (runtime TypeName, or the class name of an object)
//   Value the text form of a scalar; for a container its size: "(1 to 3, 0 to 1)" for an array,
//         "count n" for a list, hash, table or node list
// Arrays, korvo lists and scalars, hashes, key-value tables, node lists, free-index lists and range lists
// descend one level each; other objects are shown as one row. An object met again inside itself is not
// descended again (its Value reads "(cycle)"), and descent stops at level 32.
#pragma once

#include "companion/korvo_value.h"
#include "lorvane/object.h"

namespace lorvane::companion {

class KorvoRasterServer final : public Object {
 public:
  static constexpr char16_t kClassName[] = u"korvo_raster_server";
  static constexpr int kMaxLevel = 32;

  Ref<Korvo> kraster_create(const Variant& value) const;

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
};

}  // namespace lorvane::companion
