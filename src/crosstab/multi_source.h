// Rows of several sources, one after another, as one source: the files of a pattern or of a folder of
// part files. Every source must name the same columns as the first (an error names both files; an empty
// file, a partition without rows, adds nothing); the key folders of a partitioned folder add one column
// each after the file's own columns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crosstab/input_files.h"
#include "crosstab/row_source.h"

namespace lorvane::crosstab {

class MultiSource final : public RowSource {
 public:
  // Opens the file of `files[i]` when its rows are wanted (one file open at a time).
  using Opener = std::function<std::unique_ptr<RowSource>(const InputFile&)>;
  MultiSource(std::vector<InputFile> files, Opener open);

  const std::vector<std::string>& columns() override;
  bool next(Row& row) override;
  std::string place() const override;
  std::string source_name() const override;
  SourceProgress progress() const override;

 private:
  void open(size_t i);

  std::vector<InputFile> files_;
  Opener open_;
  std::unique_ptr<RowSource> current_;
  size_t index_ = 0;
  bool started_ = false;
  std::vector<std::string> columns_;
  size_t own_columns_ = 0;  // the files' own columns, before the key columns
  std::vector<std::string> key_values_;
  std::vector<Variant> key_variants_;
};

}  // namespace lorvane::crosstab
