// Rows of a CSV or TSV file, or of standard input, parsed by libcsv: quoted fields (with doubled quotes and
// line breaks inside), CRLF or LF line ends, UTF-8 with or without a byte-order mark, an optional header
// row. Fields keep their blanks; blank lines are skipped.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "crosstab/row_source.h"

struct csv_parser;

namespace lorvane::crosstab {

struct CsvOptions {
  // 0: tab for a name ending in .tsv or .tab, else comma.
  char delimiter = 0;
  // false: columns are named "1", "2", ... and the first row is data.
  bool header = true;
};

class CsvSource final : public RowSource {
 public:
  // `path` "-" reads standard input. Raises CrosstabError (Input) when the file cannot be opened.
  explicit CsvSource(const std::string& path, CsvOptions options = {});
  // Rows from text in memory; `name` is used in messages.
  static std::unique_ptr<CsvSource> from_text(std::string text, std::string name, CsvOptions options = {});
  ~CsvSource() override;

  const std::vector<std::string>& columns() override;
  bool next(Row& row) override;
  std::string place() const override;
  SourceProgress progress() const override;

  // The name used in messages ("stdin" for standard input) and the line the last row starts on.
  const std::string& name() const noexcept { return name_; }
  int64_t line() const noexcept { return place_line_; }
  // True for a file or text in memory, false for a pipe or a terminal: reading ahead of the rows used
  // never waits for input nobody may send.
  bool can_read_ahead() const noexcept { return bytes_total_ > 0 || !file_; }

  // The delimiter a path gets by default.
  static char default_delimiter(const std::string& path);

 private:
  CsvSource() = default;
  void open_parser(char delimiter);
  // Parses the next chunk into the batch; false at the end of the input.
  bool fill();
  void read_header();
  static void on_field(void* s, size_t len, void* self);
  static void on_record(int c, void* self);

  struct Record {
    size_t first_field = 0, fields = 0;
    int64_t line = 0;
  };

  std::string name_;
  FILE* file_ = nullptr;
  bool owns_file_ = false;
  std::string text_;  // the input of from_text
  size_t text_pos_ = 0;
  std::unique_ptr<csv_parser> parser_;
  CsvOptions options_;
  bool eof_ = false, header_read_ = false, first_chunk_ = true;
  std::vector<std::string> columns_;
  std::vector<char> chunk_;
  int64_t bytes_done_ = 0, bytes_total_ = 0;

  // Completed records of the current batch: fields stored end to end in arena_.
  std::string arena_;
  std::vector<size_t> field_end_;
  std::vector<Record> records_;
  size_t next_record_ = 0;
  // The record being parsed.
  size_t cur_first_ = 0, cur_fields_ = 0;
  int64_t line_ = 1, cur_line_ = 0;
  int64_t place_line_ = 0;
};

}  // namespace lorvane::crosstab
