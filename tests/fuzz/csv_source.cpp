// Any bytes read as CSV give the same columns, rows, lines and error parsed in pieces on several parsers as
// on one parser. The first byte picks the piece size, the read size, the delimiter and the header; the
// rest is the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crosstab/crosstab_error.h"
#include "crosstab/csv_source.h"
#include "lorvane/string.h"

namespace {

using namespace lorvane;
using namespace lorvane::crosstab;

struct Outcome {
  std::vector<std::string> rows;
  std::string error, again;
  int64_t done = -1;
  bool operator==(const Outcome&) const = default;
};

Outcome read(CsvSource& s, const CsvSplitOptions* split) {
  Outcome o;
  Row row;
  try {
    std::string columns;
    for (const std::string& c : s.columns()) columns += c + '\x1f';
    o.rows.push_back(columns);
    if (split) s.parse_ahead(*split);
    while (s.next(row)) {
      std::string line;
      for (std::string_view f : row.text) line.append(f).push_back('\x1f');
      o.rows.push_back(line + s.place());
    }
    if (s.next(row)) o.rows.push_back("a row after the end");
    o.done = s.progress().done;
  } catch (const CrosstabError& e) {
    o.error = utf8(e.description());
    try {
      s.next(row);
    } catch (const CrosstabError& e2) {
      o.again = utf8(e2.description());
    }
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t knobs = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  CsvOptions options;
  options.delimiter = "\0,;\t"[knobs & 3];
  options.header = (knobs & 4) == 0;
  CsvSplitOptions split;
  split.piece_bytes = size_t(1) << ((knobs >> 3) & 7);  // 1 to 128 bytes
  split.max_piece_bytes = split.piece_bytes * ((knobs & 0x40) ? 4 : 4096);
  split.min_bytes = 0;
  split.threads = (knobs & 0x80) ? 2 : 3;

  auto one = CsvSource::from_text(text, "f.csv", options);
  const Outcome want = read(*one, nullptr);
  auto pieces = CsvSource::from_text(text, "f.csv", options);
  pieces->set_chunk_bytes(split.piece_bytes);
  const Outcome got = read(*pieces, &split);
  if (!(got == want)) {
    std::fprintf(stderr, "pieces differ from one parser: %zu vs %zu rows, error \"%s\" vs \"%s\"\n",
                 got.rows.size(), want.rows.size(), got.error.c_str(), want.error.c_str());
    std::abort();
  }
  return 0;
}
