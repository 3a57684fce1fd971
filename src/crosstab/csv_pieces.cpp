#include "crosstab/csv_pieces.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lorvane::crosstab {

size_t count_byte(const char* data, size_t n, char c) {
  // Eight bytes at a time: the bytes equal to c become zero, and each zero byte gets its high bit set.
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  size_t count = 0, i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, data + i, 8);
    x ^= pattern;
    const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += size_t(((zero >> 7) * kOnes) >> 56);
  }
  for (; i < n; ++i) count += data[i] == c;
  return count;
}

size_t last_record_end(const char* data, size_t n) {
  // Walks back from the end over line feeds, keeping the count of quotes before the one looked at.
  size_t quotes = count_byte(data, n, '"');
  size_t end = n;
  for (;;) {
    const void* lf = ::memrchr(data, '\n', end);
    if (!lf) return 0;
    const size_t at = size_t(static_cast<const char*>(lf) - data);
    quotes -= count_byte(data + at + 1, end - at - 1, '"');
    if (quotes % 2 == 0) return at + 1;
    end = at;
  }
}

size_t first_record_end(const char* data, size_t n, bool odd_quotes) {
  size_t from = 0;
  for (;;) {
    const void* lf = std::memchr(data + from, '\n', n - from);
    if (!lf) return 0;
    const size_t at = size_t(static_cast<const char*>(lf) - data);
    if (count_byte(data + from, at - from, '"') % 2) odd_quotes = !odd_quotes;
    if (!odd_quotes) return at + 1;
    from = at + 1;
  }
}

CsvPieces::CsvPieces(int fd, std::string_view text, int64_t offset, const CsvSplitOptions& options)
    : fd_(fd),
      text_(text),
      offset_(offset),
      piece_bytes_(std::max<size_t>(options.piece_bytes, 1)),
      max_piece_bytes_(std::max(options.max_piece_bytes, piece_bytes_)) {}

bool CsvPieces::read_into(std::string& buf, size_t want, bool& at_end, std::string& error) {
  while (buf.size() < want) {
    const size_t have = buf.size();
    buf.resize(want);
    const ssize_t got = ::pread(fd_, buf.data() + have, want - have, off_t(offset_ + int64_t(have)));
    if (got < 0) {
      buf.resize(have);
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    buf.resize(have + size_t(got));
    if (got == 0) {
      at_end = true;
      return true;
    }
  }
  return true;
}

CsvPieces::Piece CsvPieces::next(std::string& buf) {
  Piece p;
  p.offset = offset_;
  size_t want = piece_bytes_;
  auto grow = [&] {
    if (want >= max_piece_bytes_) return false;
    want = std::min(max_piece_bytes_, want * 2);
    return true;
  };
  if (fd_ < 0) {
    const std::string_view rest = text_.substr(size_t(offset_));
    for (;;) {
      if (rest.size() <= want) {
        p.kind = Piece::Last;
        p.size = rest.size();
      } else {
        p.size = last_record_end(rest.data(), want);
        if (!p.size) {
          if (grow()) continue;
          p.kind = Piece::Rest;
          return p;
        }
      }
      p.data = rest.data();
      offset_ += int64_t(p.size);
      return p;
    }
  }
  buf.assign(carry_);
  carry_.clear();
  bool at_end = false;
  for (;;) {
    if (!read_into(buf, want, at_end, p.error)) {
      p.kind = Piece::Failed;
      return p;
    }
    if (at_end) {
      p.kind = Piece::Last;
      p.size = buf.size();
    } else {
      p.size = last_record_end(buf.data(), buf.size());
      if (!p.size) {
        if (grow()) continue;
        p.kind = Piece::Rest;
        return p;
      }
      carry_.assign(buf, p.size);
      buf.resize(p.size);
    }
    p.data = buf.data();
    offset_ += int64_t(p.size);
    return p;
  }
}

}  // namespace lorvane::crosstab
