// Cutting CSV input into pieces that parsers of their own can read at the same time.
//
// A cut goes just after a line feed preceded by an even number of quote characters since the previous cut
// (the start of the input is one). In input the strict parser accepts, quotes open a quoted field, double a
// quote inside one, or close one, so an even count means "outside a quoted field": that line feed ends a
// record (or a blank line), and a fresh parser at the cut is in the state the single parser is in there.
// Only a malformed stretch before a cut (a quote inside an unquoted field, text after a closing quote) can
// leave the single parser elsewhere; the strict parser raises on that stretch, in a piece before the cut,
// so reading the pieces in input order meets that error first, as a single parser does.
//
// Cuts never fall between the CR and the LF of a CRLF line end. Input with CR-only line ends has no cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvane::crosstab {

// How CsvSource::parse_ahead spreads parsing over threads. The defaults suit real files; tests force
// small pieces so that small inputs split into many.
struct CsvSplitOptions {
  size_t piece_bytes = size_t(512) << 10;
  // A piece grows up to this size to reach a cut (a long quoted field); past it the rest of the input
  // goes to a single parser.
  size_t max_piece_bytes = size_t(16) << 20;
  // Less input left than this stays on one parser.
  size_t min_bytes = size_t(4) << 20;
  // 0: the usable cores less two, at most 8.
  unsigned threads = 0;
};

// The offset just after the last line feed in data[0, n) that ends a record, the count of quotes before
// `data` being even; 0 when there is none.
size_t last_record_end(const char* data, size_t n);
// The offset just after the first line feed in data[0, n) that ends a record, `odd_quotes` telling the
// parity of the quotes before `data`; 0 when there is none.
size_t first_record_end(const char* data, size_t n, bool odd_quotes);
// The count of `c` in data[0, n).
size_t count_byte(const char* data, size_t n, char c);

// Reads input from a cut on, one piece at a time: a file by pread (at most a piece or two in memory), or
// text in memory (pieces point into it).
class CsvPieces {
 public:
  struct Piece {
    enum Kind {
      Records,  // ends at a cut
      Last,     // runs to the end of the input
      Rest,     // no cut within max_piece_bytes: the input from `offset` on is for a single parser
      Failed,   // reading failed: `error`
    };
    Kind kind = Records;
    const char* data = nullptr;
    size_t size = 0;
    int64_t offset = 0;  // of data in the input
    std::string error;
  };

  // `fd` >= 0: a file read by pread; else `text`. `offset` must be a cut.
  CsvPieces(int fd, std::string_view text, int64_t offset, const CsvSplitOptions& options);
  // The next piece; a file's bytes are read into `buf`. After a piece other than Records, no more.
  Piece next(std::string& buf);

 private:
  // Makes buf hold `want` bytes from offset_ (fewer at the end of the input); false on a read error.
  bool read_into(std::string& buf, size_t want, bool& at_end, std::string& error);

  int fd_;
  std::string_view text_;
  int64_t offset_;
  size_t piece_bytes_, max_piece_bytes_;
  std::string carry_;  // bytes read after the last cut
};

}  // namespace lorvane::crosstab
