/*
 * Reads delimited text through libcsv in chunks of up to 1 MiB and hands out rows whose fields are
 * views into the current batch. The header is read on first need, and fill() replaces a used-up
 * batch, either by parsing on the calling thread or by taking one from the queue that run_ahead()
 * feeds. Once parse_ahead() has started the thread, the parser, the input position, eof_ and
 * bytes_done_ are the thread's, while batch_ and next_record_ stay with the caller of next(). The
 * queue is the only meeting point and is guarded by its mutex.
 */
#include "crosstab/csv_source.h"

#include <csv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "crosstab/crosstab_error.h"

namespace lorvane::crosstab {

namespace {

constexpr size_t kChunkSize = 1 << 20;

// Only `s` is folded to lower case (ASCII letters), so `suffix` must be given in lower case:
// "DATA.TSV" ends with ".tsv".
bool ends_with(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

int no_space(unsigned char) {
  return 0;
}

}  // namespace

char CsvSource::default_delimiter(const std::string& path) {
  return ends_with(path, ".tsv") || ends_with(path, ".tab") ? '\t' : ',';
}

CsvSource::CsvSource(const std::string& path, CsvOptions options) : options_(options) {
  if (path == "-") {
    name_ = "stdin";
    file_ = stdin;
  } else {
    name_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) raise_input(path + ": cannot open: " + std::strerror(errno));
    owns_file_ = true;
    // Only a regular file has a size to report. For a pipe the total stays 0, which also makes
    // can_read_ahead() false.
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) bytes_total_ = int64_t(st.st_size);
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

// The thread uses the parser and the file, so it has to be joined before either is released.
// Standard input is not owned and stays open.
CsvSource::~CsvSource() {
  stop_ahead();
  if (parser_) csv_free(parser_.get());
  if (owns_file_ && file_) std::fclose(file_);
}

void CsvSource::open_parser(char delimiter) {
  parser_ = std::make_unique<csv_parser>();
  // The strict flags turn a misplaced quote, and a quoted field still open at the end, into
  // errors. CSV_REPALL_NL makes libcsv call on_record() for blank lines as well, which keeps the
  // line count right.
  if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
    parser_.reset();
    raise_work("cannot start the CSV parser");
  }
  csv_set_delim(parser_.get(), static_cast<unsigned char>(delimiter));
  // Blanks belong to the field: a coordinate value " North" is not "North".
  csv_set_space_func(parser_.get(), no_space);
  chunk_.resize(kChunkSize);
}

// field_end holds where each field ends in the arena, and a field begins where the one before it
// ends: "ab" and "c" give 2 and 3, so the second is bytes 2 to 3. The record's line is taken at
// its first field, before line breaks inside that field are counted.
void CsvSource::on_field(void* s, size_t len, void* batch) {
  Parsed& b = *static_cast<Parsed*>(batch);
  if (b.cur_fields == 0) {
    b.cur_first = b.field_end.size();
    b.cur_line = b.line;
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

// CRLF arrives as two calls. The first closes the record, the second finds no fields and adds
// none; counting only '\n' makes the pair one line.
void CsvSource::on_record(int c, void* batch) {
  Parsed& b = *static_cast<Parsed*>(batch);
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

void CsvSource::parse_chunk(Parsed& b) {
  size_t n = 0;
  const char* data = chunk_.data();
  if (file_) {
    n = std::fread(chunk_.data(), 1, chunk_.size(), file_);
    if (n == 0 && std::ferror(file_)) raise_input(name_ + ": cannot read: " + std::strerror(errno));
  } else {
    n = std::min(kChunkSize, text_.size() - text_pos_);
    data = text_.data() + text_pos_;
    text_pos_ += n;
  }
  size_t skip = 0;
  if (first_chunk_) {
    first_chunk_ = false;
    if (n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) skip = 3;
  }
  // Counts the byte-order mark too, so that the bytes done can reach the file's size.
  bytes_done_ += int64_t(n);
  b.bytes_done = bytes_done_;
  if (n == 0) {
    eof_ = true;
    // A last line without a line break is completed here: csv_fini() delivers its final field and
    // then calls on_record().
    if (csv_fini(parser_.get(), on_field, on_record, &b) != 0)
      raise_input(name_ + ":" + std::to_string(b.cur_fields ? b.cur_line : b.line) +
                  ": a quoted field is not closed");
    return;
  }
  const size_t len = n - skip;
  if (csv_parse(parser_.get(), data + skip, len, on_field, on_record, &b) != len)
    raise_input(name_ + ":" + std::to_string(b.line) + ": " + csv_strerror(csv_error(parser_.get())) +
                " (a quote inside an unquoted field, or text after a closing quote)");
}

bool CsvSource::fill() {
  if (next_record_ < batch_.records.size()) return true;
  if (ahead_) {
    Parsed next;
    {
      std::unique_lock<std::mutex> lock(ahead_->mu);
      ahead_->ready.wait(lock, [&] { return !ahead_->queue.empty(); });
      if (ahead_->queue.front().eof && !ahead_->queue.front().error) {
        batch_.bytes_done = ahead_->queue.front().bytes_done;
        return false;  // the end stays queued for later calls
      }
      next = std::move(ahead_->queue.front());
      ahead_->queue.pop_front();
      ahead_->room.notify_one();
    }
    batch_ = std::move(next);
    next_record_ = 0;
    if (batch_.error) {
      std::exception_ptr e = batch_.error;
      batch_.error = nullptr;
      batch_.records.clear();
      // The thread has stopped: the same error comes back on the next call, as without parsing ahead.
      std::lock_guard<std::mutex> lock(ahead_->mu);
      Parsed again;
      again.error = e;
      again.eof = true;
      ahead_->queue.push_front(std::move(again));
      std::rethrow_exception(e);
    }
    return true;
  }
  drop_records(batch_, next_record_);
  next_record_ = 0;
  // One chunk may complete no record, being all blank lines or part of a very long record, so
  // parsing goes on until one is there or the input ends.
  while (batch_.records.empty()) {
    if (eof_) return false;
    parse_chunk(batch_);
  }
  return true;
}

void CsvSource::parse_ahead() {
  if (ahead_) return;
  if (!header_read_) read_header();
  // The record in progress and the line count move to the thread; the records left stay for next().
  Parsed work = batch_;
  // `work` is a copy, so dropping its records leaves those in batch_ for next() to use up before
  // it turns to the queue.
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
  // An exception leaving a thread function ends the process, so a failure travels through the
  // queue as its last batch and is rethrown by fill().
  try {
    for (;;) {
      drop_records(work, work.records.size());
      while (work.records.empty() && !eof_) parse_chunk(work);
      if (work.records.empty()) {
        Parsed end;
        end.eof = true;
        end.bytes_done = bytes_done_;
        push(std::move(end));
        return;
      }
      // The batch handed over carries the complete records; the one in progress stays here.
      if (!push(work)) {
        return;
      }
    }
  } catch (...) {
    Parsed failed;
    failed.error = std::current_exception();
    failed.eof = true;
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

// The views point into batch_.arena, so they hold only until a later call has to refill the batch.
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
  place_line_ = r.line;
  return true;
}

std::string CsvSource::place() const {
  return name_ + ":" + std::to_string(place_line_);
}

SourceProgress CsvSource::progress() const {
  // Parsing ahead, the count is the one of the batch being read, not the thread's.
  return {ahead_ ? batch_.bytes_done : bytes_done_, bytes_total_};
}

}  // namespace lorvane::crosstab
