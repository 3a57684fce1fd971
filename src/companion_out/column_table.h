// A companion column table (or raster) as this subsystem reads it: late-bound, through the companion's own
// members, so that any object answering them serves.
#pragma once

#include <cstdint>

#include "lorvane/object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::companion_out {

class ColumnTable {
 public:
  explicit ColumnTable(Variant table) : table_(std::move(table)) {}

  const Variant& object() const noexcept { return table_; }
  Variant name() const;
  int32_t first_column() const;
  int32_t last_column() const;
  int32_t first_row() const;
  int32_t last_row() const;
  Variant column_name(int32_t column) const;
  // Column index of a field by the table's name-to-index map; 0 when the map does not know it.
  int32_t field_index(StringView field) const;
  Variant column(int32_t column) const;

 private:
  Variant table_;
};

// Reads a table's elements one by one. The member call is prepared once, since a large table is asked
// for every cell.
class ElementReader {
 public:
  explicit ElementReader(const ColumnTable& table);
  // Element `row` of column `column`; Empty where the column is shorter than the table.
  const Variant& at(int32_t column, int32_t row);

 private:
  Object& table_;
  Variant column_;
  Variant row_;
  Variant result_;
  Arguments args_;
};

// The companion's text form of values (equal values, equal texts), with the call prepared once.
class TextForm {
 public:
  TextForm();
  String of(const Variant& v);
  int64_t length_of(const Variant& v);

 private:
  ObjectRef utility_;
  Variant value_;
  Variant result_;
  Arguments args_;
};

}  // namespace lorvane::companion_out
