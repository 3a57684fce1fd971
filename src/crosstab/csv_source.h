// Rows of a CSV or TSV file, or of standard input, parsed by libcsv: quoted fields (with doubled quotes and
// line breaks inside), CRLF or LF line ends, UTF-8 with or without a byte-order mark, an optional header
// row; a gzip-compressed file is read through zlib. Fields keep their blanks; blank lines are skipped. A
// field is at most 64 MB long and a record at most 1,048,576 fields and 256 MB: more is an error (a quote
// never closed, or input that is not text).
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crosstab/csv_pieces.h"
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
  CsvSource(const CsvSource&) = delete;
  CsvSource& operator=(const CsvSource&) = delete;

  const std::vector<std::string>& columns() override;
  bool next(Row& row) override;
  std::string place() const override;
  std::string source_name() const override { return name_; }
  SourceProgress progress() const override;

  // The name used in messages ("stdin" for standard input) and the line the last row starts on.
  const std::string& name() const noexcept { return name_; }
  int64_t line() const noexcept { return place_line_; }
  // True for a file or text in memory, false for a pipe or a terminal: reading ahead of the rows used
  // never waits for input nobody may send.
  bool can_read_ahead() const noexcept { return bytes_total_ > 0 || !file_ || compressed_; }
  // Parses the rest of the input on threads of their own from here on (libcsv is the slowest part of
  // reading), a few chunks ahead of next(): a file or text of several MB is cut into pieces parsed at the
  // same time (see csv_pieces.h), other input is parsed on one thread. Rows, lines and errors come out as
  // without it. Only for a source that can_read_ahead(); next() is then to be called from one thread at a
  // time.
  void parse_ahead() { parse_ahead(CsvSplitOptions{}); }
  void parse_ahead(const CsvSplitOptions& split);

  // The bytes the single parser reads at a time (at least 3, the byte-order mark), before reading starts.
  // Tests make it small so that parsing in pieces starts early in a small input.
  void set_chunk_bytes(size_t bytes);
  // Pieces next() has taken so far when parsing in pieces (0 on one parser), for tests and benchmarks.
  int64_t pieces_taken() const noexcept { return pieces_taken_; }

  // The delimiter a path gets by default.
  static char default_delimiter(const std::string& path);

 private:
  CsvSource() = default;
  struct Record {
    size_t first_field = 0, fields = 0;
    int64_t line = 0;
  };
  // Records parsed: fields stored end to end in arena, and the record being parsed. Lines count from 1 for
  // the single parser, from 0 in a piece (next() adds the line the piece starts on).
  struct Parsed {
    std::string arena;
    std::vector<size_t> field_end;
    std::vector<Record> records;
    size_t cur_first = 0, cur_fields = 0;
    int64_t line = 1, cur_line = 0;
    int64_t bytes_done = 0;
    // What the input raised after the records above: the message after "name:line: ", the line (-1: the
    // message names none).
    bool failed = false, work_error = false;
    bool record_too_long = false;  // the record in progress passed the limits; the rest is ignored
    int64_t error_line = -1;
    int64_t error_field = -1;  // the field of its record the message names (-1: none)
    std::string error;
    bool eof = false;      // parse-ahead: nothing follows
    int64_t rest_at = -1;  // pieces: the input from here on is for a single parser
  };
  struct Pool;
  struct Ahead {
    std::thread thread;
    std::mutex mu;
    std::condition_variable ready, room;
    std::deque<Parsed> queue;
    bool stop = false;
  };

  void open_parser(char delimiter);
  // Makes the current batch hold at least one record not yet consumed; false at the end of the input.
  // Raises the error that follows the records, once they are consumed, on every call from then on.
  bool fill();
  [[noreturn]] void raise_failed(const Parsed& p) const;
  // Feeds data to `parser` (and finishes it when `last`), an error going into `p`. `odd_quotes` is the
  // parity of the quotes the parser has read (0 or 1), or -1 to leave all of the data to the parser.
  void parse_bytes(csv_parser& parser, Parsed& p, const char* data, size_t n, bool last,
                   int odd_quotes) const;
  // Splits text without quotes that starts at the start of a record into fields and records, as the
  // parser does.
  static void split_plain(Parsed& p, const char* data, size_t n, char delimiter);
  // Parsing ahead: the next batch from the thread; false at the end of the input.
  bool take_ahead();
  // Parsing in pieces: the next piece; false at the end of the input.
  bool take_piece();
  // Starts parsing in pieces when the input allows it; false to parse on one thread.
  bool start_pool(const CsvSplitOptions& split);
  void run_pool_worker();
  void start_ahead();
  // Drops the records before `consumed`; a record in progress keeps its fields at the front.
  static void drop_records(Parsed& p, size_t consumed);
  // Reads and parses one chunk into `p` (at the end of the input, finishes the parser and sets eof_).
  void parse_chunk(Parsed& p);
  void run_ahead(Parsed work);
  void stop_ahead() noexcept;
  void stop_pool() noexcept;
  void read_header();
  static void on_field(void* s, size_t len, void* batch);
  static void on_record(int c, void* batch);

  std::string name_;
  FILE* file_ = nullptr;
  bool owns_file_ = false;
  bool compressed_ = false;  // a gzip file, read through zlib (one parser: it cannot be cut in pieces)
  std::string text_;         // the input of from_text
  size_t text_pos_ = 0;
  std::unique_ptr<csv_parser> parser_;
  CsvOptions options_;
  char delimiter_ = ',';
  bool eof_ = false, header_read_ = false, first_chunk_ = true;
  std::vector<std::string> columns_;
  std::vector<char> chunk_;
  int64_t bytes_done_ = 0, bytes_total_ = 0;
  int64_t quotes_read_ = 0;  // quote characters in the bytes read, for the first cut

  // The batch next() reads (parsing ahead, the thread parses into a batch of its own).
  Parsed batch_;
  size_t next_record_ = 0;
  int64_t place_line_ = 0;
  int64_t line_base_ = 0;  // the line the current piece starts on, less the parser's count at its start
  int64_t pieces_taken_ = 0;
  std::unique_ptr<Ahead> ahead_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace lorvane::crosstab
