// Rows of a worksheet of a workbook file: the sheet's used range, its first row naming the columns (title
// lines of one value above it are passed over), or the rows of a table of the library's kind (what
// lorvane table writes), its column titles naming the columns.
#pragma once

#include <string>
#include <vector>

#include "crosstab/row_source.h"
#include "lorvane/array.h"

namespace lorvane::crosstab {

class WorkbookRows final : public RowSource {
 public:
  // `path` is "book.xlsx" (the first sheet), "book.xlsx:Sheet name" or "book.xlsx:TableName" (a name that
  // is no sheet's). A sheet holding one table of the library's kind is read as that table. Raises
  // CrosstabError.
  explicit WorkbookRows(const std::string& path, bool header = true);
  // The cells of a used range read at most; a larger one raises CrosstabError (Input).
  static constexpr int64_t kMaxCells = 50'000'000;
  ~WorkbookRows() override;

  const std::vector<std::string>& columns() override { return columns_; }
  bool next(Row& row) override;
  std::string place() const override;
  std::string source_name() const override { return file_ + ":" + sheet_name_; }
  SourceProgress progress() const override { return {next_row_ - first_data_, rows_ - first_data_ + 1}; }

 private:
  std::string file_, sheet_name_;
  Variant book_;
  Array values_;
  std::vector<std::string> columns_;
  int32_t rows_ = 0, cols_ = 0, first_data_ = 1, next_row_ = 1;
  int32_t top_row_ = 1;  // sheet row of the used range's first row
};

}  // namespace lorvane::crosstab
