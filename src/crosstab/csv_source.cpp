#include "crosstab/csv_source.h"

#include <csv.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "crosstab/crosstab_error.h"
#include "crosstab/file_names.h"
#include "crosstab/gzip_file.h"
#include "platform/usable_cores.h"

namespace lorvane::crosstab {

namespace {

constexpr size_t kChunkSize = 1 << 20;
// The first read is smaller: it holds the header, and parsing in pieces can start right after it.
constexpr size_t kFirstChunkSize = 64 << 10;
constexpr unsigned char kParserOptions = CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL;

int no_space(unsigned char) {
  return 0;
}

// The parser's buffer for one field stops growing here: a longer field is an error, not a wait for memory
// that never ends (a file without a line break, /dev/zero, a quote that is never closed on a stream).
constexpr size_t kMaxFieldBytes = size_t(64) << 20;
// And one record at most this many fields and bytes.
constexpr size_t kMaxRecordFields = size_t(1) << 20;
constexpr size_t kMaxRecordBytes = size_t(256) << 20;

// The parser asks for a little more room at a time (its block size); the buffer grows by doubling instead,
// so that a long field costs a few copies, not one per block. Each buffer starts with its capacity.
constexpr size_t kBufferHeader = alignof(std::max_align_t);

void* capped_realloc(void* p, size_t n) {
  if (n > kMaxFieldBytes) return nullptr;
  char* base = p ? static_cast<char*>(p) - kBufferHeader : nullptr;
  size_t capacity = 0;
  if (base) std::memcpy(&capacity, base, sizeof capacity);
  if (n <= capacity) return p;
  capacity = std::min(kMaxFieldBytes, std::max({n, capacity * 2, size_t(256)}));
  char* grown = static_cast<char*>(std::realloc(base, kBufferHeader + capacity));
  if (!grown) return nullptr;
  std::memcpy(grown, &capacity, sizeof capacity);
  return grown + kBufferHeader;
}

void capped_free(void* p) {
  if (p) std::free(static_cast<char*>(p) - kBufferHeader);
}

// A parser set up as every parser of a CsvSource; false when it cannot start.
bool start_parser(csv_parser& parser, char delimiter) {
  if (csv_init(&parser, kParserOptions) != 0) return false;
  csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
  // Blanks belong to the field: a coordinate value " North" is not "North".
  csv_set_space_func(&parser, no_space);
  csv_set_realloc_func(&parser, capped_realloc);
  csv_set_free_func(&parser, capped_free);
  return true;
}

std::string current_message() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

char CsvSource::default_delimiter(const std::string& path) {
  const std::string_view name =
      has_extension(path, ".gz") ? std::string_view(path).substr(0, path.size() - 3) : std::string_view(path);
  return has_extension(name, ".tsv") || has_extension(name, ".tab") ? '\t' : ',';
}

CsvSource::CsvSource(const std::string& path, CsvOptions options) : options_(options) {
  if (path == "-") {
    name_ = "stdin";
    file_ = stdin;
    // Piped input may be gzip data (curl ... | lorvane ...): zlib passes other bytes through as they are.
    // A terminal is read directly, so that Ctrl-D ends the rows at once.
    if (!::isatty(STDIN_FILENO)) {
      if (std::FILE* gz = open_gzip_stream(STDIN_FILENO, name_)) {
        file_ = gz;
        owns_file_ = true;
        compressed_ = true;
      }
    }
  } else {
    name_ = path;
    compressed_ = is_gzip_file(path);
    file_ = compressed_ ? open_gzip(path) : std::fopen(path.c_str(), "rb");
    if (!file_) raise_input(path + ": cannot open: " + std::strerror(errno));
    owns_file_ = true;
    struct stat st {};
    // A compressed file's size says nothing of the text in it: its reading has no known end.
    if (!compressed_ && fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode))
      bytes_total_ = int64_t(st.st_size);
  }
  open_parser(options.delimiter ? options.delimiter : default_delimiter(path));
}

// With file_ left null, parse_chunk() takes its bytes from text_. `name` also picks the delimiter
// when the options give none, so "a.tsv" means tabs here too.
std::unique_ptr<CsvSource> CsvSource::from_text(std::string text, std::string name, CsvOptions options) {
  std::unique_ptr<CsvSource> s(new CsvSource());
  s->options_ = options;
  s->name_ = std::move(name);
  s->bytes_total_ = int64_t(text.size());
  s->text_ = std::move(text);
  s->open_parser(options.delimiter ? options.delimiter : default_delimiter(s->name_));
  return s;
}

CsvSource::~CsvSource() {
  stop_pool();
  stop_ahead();
  if (parser_) csv_free(parser_.get());
  if (owns_file_ && file_) std::fclose(file_);
}

void CsvSource::open_parser(char delimiter) {
  delimiter_ = delimiter;
  parser_ = std::make_unique<csv_parser>();
  if (!start_parser(*parser_, delimiter)) {
    parser_.reset();
    raise_work("cannot start the CSV parser");
  }
  if (chunk_.empty()) chunk_.resize(kChunkSize);
}

void CsvSource::set_chunk_bytes(size_t bytes) {
  chunk_.assign(std::max<size_t>(bytes, 3), 0);
}

void CsvSource::on_field(void* s, size_t len, void* batch) {
  Parsed& b = *static_cast<Parsed*>(batch);
  if (b.record_too_long) return;
  if (b.cur_fields == 0) {
    b.cur_first = b.field_end.size();
    b.cur_line = b.line;
  }
  const size_t record_start = b.cur_first == 0 ? 0 : b.field_end[b.cur_first - 1];
  if (b.cur_fields >= kMaxRecordFields || b.arena.size() - record_start + len > kMaxRecordBytes) {
    // The rest of the input is ignored: parse_bytes() reports the record.
    b.record_too_long = true;
    return;
  }
  const char* p = static_cast<const char*>(s);
  if (len) {
    b.arena.append(p, len);
    // Line breaks inside quoted fields still count as lines of the file.
    for (const void* q = std::memchr(p, '\n', len); q;
         q = std::memchr(static_cast<const char*>(q) + 1, '\n',
                         len - size_t(static_cast<const char*>(q) + 1 - p)))
      ++b.line;
  }
  b.field_end.push_back(b.arena.size());
  ++b.cur_fields;
}

void CsvSource::on_record(int c, void* batch) {
  Parsed& b = *static_cast<Parsed*>(batch);
  if (b.record_too_long) return;
  if (b.cur_fields > 0) {
    b.records.push_back(Record{b.cur_first, b.cur_fields, b.cur_line});
    b.cur_fields = 0;
  }
  if (c == '\n') ++b.line;
}

// Does nothing until all complete records are consumed. Then a record in progress moves to the
// front: with field_end {3, 5, 9} and cur_first 2, five bytes leave the arena and field_end
// becomes {4}.
void CsvSource::drop_records(Parsed& b, size_t consumed) {
  if (consumed < b.records.size()) return;
  b.records.clear();
  if (b.cur_fields == 0) {
    b.arena.clear();
    b.field_end.clear();
  } else {
    const size_t start = b.cur_first == 0 ? 0 : b.field_end[b.cur_first - 1];
    b.arena.erase(0, start);
    b.field_end.erase(b.field_end.begin(), b.field_end.begin() + std::ptrdiff_t(b.cur_first));
    for (size_t& e : b.field_end) e -= start;
    b.cur_first = 0;
  }
}

void CsvSource::split_plain(Parsed& b, const char* data, size_t n, char delimiter) {
  // The parser's own steps for text without quotes: a delimiter ends a field, CR or LF ends the record
  // (a line end at the start of a record is reported alone, as CSV_REPALL_NL does), blanks are kept. The
  // data starts at the start of a record and is shorter than a record's byte limit; a record of too many
  // fields stops it as on_field() does.
  // The fields are copied as the bytes are scanned, into room made for all of them at once.
  const size_t arena_at = b.arena.size();
  b.arena.resize(arena_at + n);
  char* const base = b.arena.data();
  char* out = base + arena_at;
  bool in_record = false;
  const char* field = data;
  auto end_field = [&]() __attribute__((always_inline)) {
    if (b.cur_fields == 0) {
      b.cur_first = b.field_end.size();
      b.cur_line = b.line;
    } else if (b.cur_fields >= kMaxRecordFields) {
      b.record_too_long = true;
      return false;
    }
    b.field_end.push_back(size_t(out - base));
    ++b.cur_fields;
    return true;
  };
  const char* const end = data + n;
  for (const char* q = data; q < end; ++q) {
    const char c = *q;
    if (c == delimiter) {
      if (!end_field()) break;
      field = q + 1;
      in_record = true;
    } else if (c == '\n' || c == '\r') {
      if ((in_record || q != field) && !end_field()) break;
      if (b.cur_fields > 0) {
        b.records.push_back(Record{b.cur_first, b.cur_fields, b.cur_line});
        b.cur_fields = 0;
      }
      if (c == '\n') ++b.line;
      field = q + 1;
      in_record = false;
    } else {
      *out++ = c;
    }
  }
  b.arena.resize(size_t(out - base));
}

void CsvSource::parse_bytes(csv_parser& parser, Parsed& b, const char* data, size_t n, bool last,
                            int odd_quotes) const {
  // Between the first and the last record end of the data, a stretch without a quote needs none of the
  // parser's work: libcsv reads up to the first record end (finishing a record begun before), the stretch
  // is split here, and libcsv goes on after it, at the start of a record as it would be.
  const bool plain_delimiter = delimiter_ != '"' && delimiter_ != '\n' && delimiter_ != '\r';
  if (odd_quotes >= 0 && plain_delimiter && n > 2) {
    const size_t head = first_record_end(data, n, odd_quotes != 0);
    const char* rest = data + head;
    const size_t rest_n = n - head;
    if (head && rest_n && rest_n < kMaxFieldBytes / 2 && !std::memchr(rest, '"', rest_n)) {
      const void* lf = ::memrchr(rest, '\n', rest_n);
      if (lf) {
        const size_t body = size_t(static_cast<const char*>(lf) - rest) + 1;
        parse_bytes(parser, b, data, head, false, -1);
        if (b.failed) return;
        split_plain(b, rest, body, delimiter_);
        parse_bytes(parser, b, rest + body, rest_n - body, last, -1);
        return;
      }
    }
  }
  if (n && csv_parse(&parser, data, n, on_field, on_record, &b) != n) {
    b.failed = true;
    b.error_line = b.line;
    const int code = csv_error(&parser);
    if (code == CSV_ENOMEM || code == CSV_ETOOBIG) {
      b.error_field = int64_t(b.cur_fields);
      b.error = "a field longer than " + std::to_string(kMaxFieldBytes >> 20) +
                " MB (a quote that is never closed, or not a text file?)";
    } else {
      b.error = std::string(csv_strerror(code)) +
                " (a quote inside an unquoted field, or text after a closing quote)";
    }
    return;
  }
  if (b.record_too_long) {
    b.failed = true;
    b.error_line = b.cur_line;
    b.error = "a record of more than " + std::to_string(kMaxRecordFields) + " fields or " +
              std::to_string(kMaxRecordBytes >> 20) + " MB (not a text file?)";
    return;
  }
  if (last && csv_fini(&parser, on_field, on_record, &b) != 0) {
    b.failed = true;
    b.error_line = b.cur_fields ? b.cur_line : b.line;
    b.error = "a quoted field is not closed";
  }
}

void CsvSource::parse_chunk(Parsed& b) {
  size_t n = 0;
  const char* data = chunk_.data();
  const size_t want = first_chunk_ ? std::min(chunk_.size(), kFirstChunkSize) : chunk_.size();
  if (file_) {
    // After the end of a terminal's input (Ctrl-D) another read would wait for a second one.
    n = std::feof(file_) ? 0 : std::fread(chunk_.data(), 1, want, file_);
    if (n == 0 && std::ferror(file_)) {
      b.failed = true;
      b.error_line = -1;
      const std::string gz = compressed_ ? gzip_error(file_) : std::string();
      b.error = gz.empty() ? std::string("cannot read: ") + std::strerror(errno)
                           : "cannot decompress: " + gz + " (a damaged or truncated gzip file?)";
      return;
    }
  } else {
    n = std::min(want, text_.size() - text_pos_);
    data = text_.data() + text_pos_;
    text_pos_ += n;
  }
  size_t skip = 0;
  if (first_chunk_) {
    first_chunk_ = false;
    if (n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) skip = 3;
  }
  bytes_done_ += int64_t(n);
  const int odd_before = int(quotes_read_ % 2);
  quotes_read_ += int64_t(count_byte(data, n, '"'));
  b.bytes_done = bytes_done_;
  if (n == 0) eof_ = true;
  parse_bytes(*parser_, b, data + skip, n - skip, n == 0, odd_before);
}

void CsvSource::raise_failed(const Parsed& b) const {
  std::string where = b.error_line < 0 ? name_ : name_ + ":" + std::to_string(line_base_ + b.error_line);
  if (b.error_field >= 0)
    where += size_t(b.error_field) < columns_.size()
                 ? ": column " + quote_text(columns_[size_t(b.error_field)])
                 : ": field " + std::to_string(b.error_field + 1);
  if (b.work_error) raise_work(where + ": " + b.error);
  raise_input(where + ": " + b.error);
}

bool CsvSource::fill() {
  for (;;) {
    if (next_record_ < batch_.records.size()) return true;
    if (batch_.failed) raise_failed(batch_);
    if (pool_) {
      if (!take_piece()) return false;
      continue;
    }
    if (ahead_) {
      if (!take_ahead()) return false;
      continue;
    }
    drop_records(batch_, next_record_);
    next_record_ = 0;
    if (eof_) return false;
    parse_chunk(batch_);
  }
}

bool CsvSource::take_ahead() {
  Parsed next;
  {
    std::unique_lock<std::mutex> lock(ahead_->mu);
    ahead_->ready.wait(lock, [&] { return !ahead_->queue.empty(); });
    Parsed& front = ahead_->queue.front();
    if (front.eof && !front.failed && front.records.empty()) {
      batch_.bytes_done = front.bytes_done;
      return false;  // the end stays queued for later calls
    }
    next = std::move(front);
    ahead_->queue.pop_front();
    ahead_->room.notify_one();
  }
  batch_ = std::move(next);
  next_record_ = 0;
  return true;
}

void CsvSource::parse_ahead(const CsvSplitOptions& split) {
  if (ahead_ || pool_) return;
  if (!header_read_) read_header();
  if (batch_.failed || eof_) return;  // nothing left to parse
  if (!start_pool(split)) start_ahead();
}

void CsvSource::start_ahead() {
  // The record in progress and the line count move to the thread; the records left stay for next().
  Parsed work = batch_;
  drop_records(work, work.records.size());
  ahead_ = std::make_unique<Ahead>();
  ahead_->thread = std::thread([this, w = std::move(work)]() mutable { run_ahead(std::move(w)); });
}

void CsvSource::run_ahead(Parsed work) {
  constexpr size_t kDepth = 4;
  auto push = [&](Parsed b) {
    std::unique_lock<std::mutex> lock(ahead_->mu);
    ahead_->room.wait(lock, [&] { return ahead_->stop || ahead_->queue.size() < kDepth; });
    if (ahead_->stop) return false;
    ahead_->queue.push_back(std::move(b));
    ahead_->ready.notify_one();
    return true;
  };
  try {
    for (;;) {
      drop_records(work, work.records.size());
      while (work.records.empty() && !eof_ && !work.failed) parse_chunk(work);
      if (work.failed || work.records.empty()) {
        // The end, or the records before an error and the error.
        work.eof = true;
        push(std::move(work));
        return;
      }
      // The batch handed over carries the complete records; the one in progress stays here.
      if (!push(work)) return;
    }
  } catch (...) {
    Parsed failed;
    failed.failed = failed.work_error = failed.eof = true;
    failed.error = current_message();
    failed.bytes_done = bytes_done_;
    push(std::move(failed));
  }
}

// Waking `room` frees a thread that waits in push() on a full queue; one that is parsing finishes
// its chunk first. ahead_ may go only after the join, because the thread uses it to the end.
void CsvSource::stop_ahead() noexcept {
  if (!ahead_) return;
  {
    std::lock_guard<std::mutex> lock(ahead_->mu);
    ahead_->stop = true;
    ahead_->room.notify_all();
  }
  if (ahead_->thread.joinable()) ahead_->thread.join();
  ahead_.reset();
}

// Parsers on threads of their own, each on one piece at a time; next() takes the pieces in input order.
struct CsvSource::Pool {
  explicit Pool(CsvPieces p) : pieces(std::move(p)) {}
  CsvPieces pieces;
  std::vector<std::thread> threads;
  std::mutex mu;
  std::condition_variable ready, room;
  std::map<uint64_t, Parsed> done;  // parsed pieces by their place in the input
  std::vector<Parsed> spare;        // batches consumed, kept for their buffers
  uint64_t taken = 0;               // pieces handed to the threads
  uint64_t given = 0;               // pieces handed to next()
  uint64_t depth = 2;
  bool finished = false;  // the last piece is handed out
  bool stop = false;
};

bool CsvSource::start_pool(const CsvSplitOptions& split) {
  unsigned threads = split.threads;
  if (!threads) threads = std::clamp(platform::usable_cores(), 3u, 10u) - 2;
  // The cuts rely on the quote and the line feed being nothing else.
  if (threads < 2 || delimiter_ == '"' || delimiter_ == '\n' || delimiter_ == '\r') return false;
  if (file_ && (bytes_total_ <= 0 || compressed_)) return false;
  const int64_t left = (file_ ? bytes_total_ : int64_t(text_.size())) - bytes_done_;
  if (left < int64_t(split.min_bytes)) return false;
  const int fd = file_ ? fileno(file_) : -1;

  // The single parser goes on to the first cut (it may stand inside a quoted field, or inside a record).
  std::string window;
  const char* data = nullptr;
  size_t n = 0, cut = 0, want = std::max<size_t>(split.piece_bytes, 1);
  const size_t max_window = std::max(split.max_piece_bytes, want);
  for (;;) {
    bool at_end = false;
    if (file_) {
      window.resize(want);
      size_t have = 0;
      while (have < want) {
        const ssize_t got =
            ::pread(fd, window.data() + have, want - have, off_t(bytes_done_ + int64_t(have)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          at_end = true;
          break;
        }
        have += size_t(got);
      }
      window.resize(have);
      data = window.data();
      n = have;
    } else {
      data = text_.data() + text_pos_;
      n = std::min(want, text_.size() - text_pos_);
      at_end = n < want;
    }
    cut = first_record_end(data, n, quotes_read_ % 2 != 0);
    if (cut || at_end || want >= max_window) break;
    want = std::min(max_window, want * 2);
  }
  if (!cut) return false;
  parse_bytes(*parser_, batch_, data, cut, false, -1);
  bytes_done_ += int64_t(cut);
  quotes_read_ += int64_t(count_byte(data, cut, '"'));
  if (!file_) text_pos_ += cut;
  batch_.bytes_done = bytes_done_;
  if (batch_.failed) return true;  // the records before the error, then the error, as from one parser

  pool_ = std::make_unique<Pool>(CsvPieces(fd, text_, bytes_done_, split));
  pool_->depth = uint64_t(threads) * 2;
  for (unsigned i = 0; i < threads; ++i) pool_->threads.emplace_back([this] { run_pool_worker(); });
  return true;
}

void CsvSource::run_pool_worker() {
  Pool& pool = *pool_;
  std::string buf;
  for (;;) {
    Parsed out;
    CsvPieces::Piece piece;
    uint64_t seq = 0;
    {
      std::unique_lock<std::mutex> lock(pool.mu);
      pool.room.wait(lock,
                     [&] { return pool.stop || pool.finished || pool.taken - pool.given < pool.depth; });
      if (pool.stop || pool.finished) return;
      seq = pool.taken++;
      if (!pool.spare.empty()) {
        out = std::move(pool.spare.back());
        pool.spare.pop_back();
      }
      try {
        piece = pool.pieces.next(buf);
      } catch (...) {
        piece.kind = CsvPieces::Piece::Failed;
        piece.error = current_message();
        out.work_error = true;
      }
      if (piece.kind != CsvPieces::Piece::Records) pool.finished = true;
    }
    out.line = 0;
    out.bytes_done = piece.offset + int64_t(piece.size);
    try {
      switch (piece.kind) {
        case CsvPieces::Piece::Failed:
          out.failed = true;
          out.error = out.work_error ? piece.error : "cannot read: " + piece.error;
          break;
        case CsvPieces::Piece::Rest:
          out.rest_at = piece.offset;
          break;
        case CsvPieces::Piece::Records:
        case CsvPieces::Piece::Last: {
          const bool last = piece.kind == CsvPieces::Piece::Last;
          out.eof = last;
          out.arena.reserve(piece.size);
          csv_parser parser;
          if (!start_parser(parser, delimiter_)) {
            out.failed = out.work_error = true;
            out.error = "cannot start the CSV parser";
            break;
          }
          parse_bytes(parser, out, piece.data, piece.size, last, 0);
          // A piece that parsed cleanly ends at the end of a record (see csv_pieces.h); anything left over
          // would be rows lost, so it is an error and never silence.
          if (!last && !out.failed) {
            const size_t fields = out.field_end.size();
            if (csv_fini(&parser, on_field, on_record, &out) != 0 || out.field_end.size() != fields) {
              out.failed = out.work_error = true;
              out.error_line = out.line;
              out.error = "the input was cut inside a record";
            }
          }
          csv_free(&parser);
          break;
        }
      }
    } catch (...) {
      out.failed = out.work_error = true;
      out.error_line = -1;
      out.error = current_message();
    }
    std::lock_guard<std::mutex> lock(pool.mu);
    pool.done.emplace(seq, std::move(out));
    pool.ready.notify_all();
  }
}

bool CsvSource::take_piece() {
  const int64_t lines = batch_.line;
  Parsed next;
  {
    std::unique_lock<std::mutex> lock(pool_->mu);
    pool_->ready.wait(lock, [&] { return pool_->done.count(pool_->given) != 0; });
    auto node = pool_->done.extract(pool_->given);
    next = std::move(node.mapped());
    ++pool_->given;
    ++pieces_taken_;
    pool_->room.notify_all();
    // The batch used up lends its buffers to a later piece.
    if (pool_->spare.size() < pool_->depth) {
      Parsed& s = pool_->spare.emplace_back();
      s.arena = std::move(batch_.arena);
      s.field_end = std::move(batch_.field_end);
      s.records = std::move(batch_.records);
      s.arena.clear();
      s.field_end.clear();
      s.records.clear();
    }
  }
  line_base_ += lines;
  batch_ = std::move(next);
  next_record_ = 0;
  if (batch_.eof || batch_.failed) {
    // Nothing follows: the threads and the buffers they kept go now.
    stop_pool();
    bytes_done_ = batch_.bytes_done;
    eof_ = true;
    return true;
  }
  if (batch_.rest_at < 0) return true;

  // No cut close enough ahead (a very long quoted field): one parser goes on from there, on its thread.
  const int64_t at = batch_.rest_at;
  stop_pool();
  if (parser_) csv_free(parser_.get());
  open_parser(delimiter_);
  batch_ = Parsed{};
  batch_.line = line_base_;
  batch_.bytes_done = at;
  line_base_ = 0;
  bytes_done_ = at;
  first_chunk_ = at == 0;
  eof_ = false;
  quotes_read_ = 0;  // a cut: the fresh parser starts outside any quoted field
  if (file_ && fseeko(file_, off_t(at), SEEK_SET) != 0) {
    batch_.failed = true;
    batch_.error = std::string("cannot read: ") + std::strerror(errno);
    return true;
  }
  if (!file_) text_pos_ = size_t(at);
  start_ahead();
  return true;
}

void CsvSource::stop_pool() noexcept {
  if (!pool_) return;
  {
    std::lock_guard<std::mutex> lock(pool_->mu);
    pool_->stop = true;
    pool_->room.notify_all();
  }
  for (std::thread& t : pool_->threads) t.join();
  pool_.reset();
}

void CsvSource::read_header() {
  header_read_ = true;
  if (!options_.header) {
    // The width of the first row names the columns; the row itself stays for next().
    if (fill()) {
      const size_t n = batch_.records[next_record_].fields;
      for (size_t i = 1; i <= n; ++i) columns_.push_back(std::to_string(i));
    }
    return;
  }
  // An empty input leaves columns_ empty and is no error here.
  if (!fill()) return;
  const Record& r = batch_.records[next_record_++];
  for (size_t i = 0; i < r.fields; ++i) {
    const size_t f = r.first_field + i;
    const size_t begin = f == 0 ? 0 : batch_.field_end[f - 1];
    columns_.emplace_back(batch_.arena.substr(begin, batch_.field_end[f] - begin));
  }
  place_line_ = r.line;
}

const std::vector<std::string>& CsvSource::columns() {
  if (!header_read_) read_header();
  return columns_;
}

bool CsvSource::next(Row& row) {
  if (!header_read_) read_header();
  if (next_record_ >= batch_.records.size() && !fill()) return false;
  const Record& r = batch_.records[next_record_++];
  row.textual = true;
  row.text.resize(r.fields);
  for (size_t i = 0; i < r.fields; ++i) {
    const size_t f = r.first_field + i;
    const size_t begin = f == 0 ? 0 : batch_.field_end[f - 1];
    row.text[i] = std::string_view(batch_.arena.data() + begin, batch_.field_end[f] - begin);
  }
  place_line_ = line_base_ + r.line;
  return true;
}

std::string CsvSource::place() const {
  return name_ + ":" + std::to_string(place_line_);
}

SourceProgress CsvSource::progress() const {
  // Parsing ahead, the count is the one of the batch being read, not the thread's.
  return {ahead_ || pool_ ? batch_.bytes_done : bytes_done_, bytes_total_};
}

}  // namespace lorvane::crosstab
