/*
 * Turns a callback into a row source: the values are cleared before each call, and only delivered
 * rows are counted.
 */
#include "crosstab/value_rows.h"

namespace lorvane::crosstab {

ValueRows::ValueRows(std::vector<std::string> columns, NextRow next, std::string name, int64_t total)
    : columns_(std::move(columns)), next_(std::move(next)), name_(std::move(name)), total_(total) {}

bool ValueRows::next(Row& row) {
  row.textual = false;
  row.values.clear();
  if (!next_ || !next_(row.values)) return false;
  ++count_;
  return true;
}

}  // namespace lorvane::crosstab
