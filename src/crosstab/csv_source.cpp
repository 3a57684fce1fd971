#include "crosstab/csv_source.h"

#include <csv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "crosstab/crosstab_error.h"

namespace lorvane::crosstab {

namespace {

constexpr size_t kChunkSize = 1 << 20;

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
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) bytes_total_ = int64_t(st.st_size);
  }
  open_parser(options.delimiter ? options.delimiter : default_delimiter(path));
}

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
  if (parser_) csv_free(parser_.get());
  if (owns_file_ && file_) std::fclose(file_);
}

void CsvSource::open_parser(char delimiter) {
  parser_ = std::make_unique<csv_parser>();
  if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
    parser_.reset();
    raise_work("cannot start the CSV parser");
  }
  csv_set_delim(parser_.get(), static_cast<unsigned char>(delimiter));
  // Blanks belong to the field: a coordinate value " North" is not "North".
  csv_set_space_func(parser_.get(), no_space);
  chunk_.resize(kChunkSize);
}

void CsvSource::on_field(void* s, size_t len, void* self_ptr) {
  auto* self = static_cast<CsvSource*>(self_ptr);
  if (self->cur_fields_ == 0) {
    self->cur_first_ = self->field_end_.size();
    self->cur_line_ = self->line_;
  }
  const char* p = static_cast<const char*>(s);
  if (len) {
    self->arena_.append(p, len);
    // Line breaks inside quoted fields still count as lines of the file.
    for (const void* q = std::memchr(p, '\n', len); q;
         q = std::memchr(static_cast<const char*>(q) + 1, '\n',
                         len - size_t(static_cast<const char*>(q) + 1 - p)))
      ++self->line_;
  }
  self->field_end_.push_back(self->arena_.size());
  ++self->cur_fields_;
}

void CsvSource::on_record(int c, void* self_ptr) {
  auto* self = static_cast<CsvSource*>(self_ptr);
  if (self->cur_fields_ > 0) {
    self->records_.push_back(Record{self->cur_first_, self->cur_fields_, self->cur_line_});
    self->cur_fields_ = 0;
  }
  if (c == '\n') ++self->line_;
}

bool CsvSource::fill() {
  // Drop what the caller has consumed; a record in progress keeps its fields at the front.
  if (next_record_ >= records_.size()) {
    records_.clear();
    next_record_ = 0;
    if (cur_fields_ == 0) {
      arena_.clear();
      field_end_.clear();
    } else {
      const size_t start = cur_first_ == 0 ? 0 : field_end_[cur_first_ - 1];
      arena_.erase(0, start);
      field_end_.erase(field_end_.begin(), field_end_.begin() + std::ptrdiff_t(cur_first_));
      for (size_t& e : field_end_) e -= start;
      cur_first_ = 0;
    }
  }
  while (records_.size() == next_record_) {
    if (eof_) return false;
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
    bytes_done_ += int64_t(n);
    if (n == 0) {
      eof_ = true;
      if (csv_fini(parser_.get(), on_field, on_record, this) != 0)
        raise_input(name_ + ":" + std::to_string(cur_fields_ ? cur_line_ : line_) +
                    ": a quoted field is not closed");
      continue;
    }
    const size_t len = n - skip;
    if (csv_parse(parser_.get(), data + skip, len, on_field, on_record, this) != len)
      raise_input(name_ + ":" + std::to_string(line_) + ": " + csv_strerror(csv_error(parser_.get())) +
                  " (a quote inside an unquoted field, or text after a closing quote)");
  }
  return true;
}

void CsvSource::read_header() {
  header_read_ = true;
  if (!options_.header) {
    // The width of the first row names the columns; the row itself stays for next().
    if (fill()) {
      const size_t n = records_[next_record_].fields;
      for (size_t i = 1; i <= n; ++i) columns_.push_back(std::to_string(i));
    }
    return;
  }
  if (!fill()) return;
  const Record& r = records_[next_record_++];
  for (size_t i = 0; i < r.fields; ++i) {
    const size_t f = r.first_field + i;
    const size_t begin = f == 0 ? 0 : field_end_[f - 1];
    columns_.emplace_back(arena_.substr(begin, field_end_[f] - begin));
  }
  place_line_ = r.line;
}

const std::vector<std::string>& CsvSource::columns() {
  if (!header_read_) read_header();
  return columns_;
}

bool CsvSource::next(Row& row) {
  if (!header_read_) read_header();
  if (next_record_ >= records_.size() && !fill()) return false;
  const Record& r = records_[next_record_++];
  row.textual = true;
  row.text.resize(r.fields);
  for (size_t i = 0; i < r.fields; ++i) {
    const size_t f = r.first_field + i;
    const size_t begin = f == 0 ? 0 : field_end_[f - 1];
    row.text[i] = std::string_view(arena_.data() + begin, field_end_[f] - begin);
  }
  place_line_ = r.line;
  return true;
}

std::string CsvSource::place() const {
  return name_ + ":" + std::to_string(place_line_);
}

SourceProgress CsvSource::progress() const {
  return {bytes_done_, bytes_total_};
}

}  // namespace lorvane::crosstab
