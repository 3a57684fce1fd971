// Rows a caller hands over one by one, as Variants: the source behind a Python iterable or a C++
// container. The callback fills the row's values and returns false when there are no more rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "crosstab/row_source.h"

namespace lorvane::crosstab {

class ValueRows final : public RowSource {
 public:
  using NextRow = std::function<bool(std::vector<Variant>& values)>;

  // `name` is used in messages ("rows" gives "rows:12", counting from 1); `total` the number of rows
  // when known (0: unknown), for progress.
  ValueRows(std::vector<std::string> columns, NextRow next, std::string name = "row", int64_t total = 0);

  const std::vector<std::string>& columns() override { return columns_; }
  bool next(Row& row) override;
  std::string place() const override { return name_ + " " + std::to_string(count_); }
  SourceProgress progress() const override { return {count_, total_}; }

 private:
  std::vector<std::string> columns_;
  NextRow next_;
  std::string name_;
  int64_t count_ = 0, total_ = 0;
};

}  // namespace lorvane::crosstab
