// Where the rows of a cross-table come from: a CSV or TSV file, standard input, a worksheet of a workbook,
// or rows a caller hands over one by one. A source names its columns first, then yields rows until it is
// done, and can say where the last row came from for messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lorvane/variant.h"

namespace lorvane::crosstab {

// One row. Text sources (CSV) fill `text` with UTF-8 fields that stay valid until the next call of
// next(); value sources (a worksheet, a caller's rows) fill `values`.
struct Row {
  bool textual = true;
  std::vector<std::string_view> text;
  std::vector<Variant> values;
  size_t size() const noexcept { return textual ? text.size() : values.size(); }
};

// True when `row` has a non-empty field beyond the first `columns`: a field the header names no column
// for (often an unquoted comma in the data), which a cross-table or a table would otherwise drop.
inline bool has_extra_fields(const Row& row, size_t columns) {
  for (size_t i = columns; i < row.size(); ++i)
    if (row.textual ? !row.text[i].empty() : !(row.values[i].is_empty() || row.values[i].is_null()))
      return true;
  return false;
}

// Work done so far in the source's own unit (bytes of a file, rows of a sheet); total 0 when unknown
// (standard input, a caller's iterator).
struct SourceProgress {
  int64_t done = 0;
  int64_t total = 0;
};

class RowSource {
 public:
  virtual ~RowSource() = default;
  // The column names, in field order (UTF-8). Reading them may consume a header row.
  virtual const std::vector<std::string>& columns() = 0;
  // The next row into `row`; false when the source is exhausted. Raises CrosstabError (kind Input) for a
  // malformed row.
  virtual bool next(Row& row) = 0;
  // Where the row last returned comes from, for messages: "sales.csv:1234", "book.xlsx:Sheet1!A7".
  virtual std::string place() const = 0;
  // The source as a whole, for messages about all of it ("sales.csv", "book.xlsx:Sheet1").
  virtual std::string source_name() const { return place(); }
  virtual SourceProgress progress() const { return {}; }
};

}  // namespace lorvane::crosstab
