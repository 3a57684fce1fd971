// Parsing in pieces on several parsers gives the columns, rows, lines, errors and final progress of one
// parser reading the same input. Small pieces are forced so that small inputs split into many.
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crosstab/csv_pieces.h"
#include "crosstab_fixture.h"

namespace lorvane::crosstab::testing {
namespace {

TEST(CsvPieces, CutsFallAfterLineFeedsOutsideQuotedFields) {
  struct Case {
    std::string text;
    size_t last, first_even, first_odd;
  };
  const std::vector<Case> cases = {
      {"a\nb\nc", 4, 2, 0},
      {"a\r\nb\r\n", 6, 3, 0},
      {"\"x\ny\"\nz", 6, 6, 3},         // the line feed inside the quotes is no cut
      {"\"a\"\"\n\"\nb\n", 9, 7, 5},    // a doubled quote keeps the field open
      {"a\rb\rc\r", 0, 0, 0},           // CR-only line ends: no cut
      {"\"open\nrest\nmore", 0, 0, 6},  // all inside an open quoted field
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(last_record_end(c.text.data(), c.text.size()), c.last);
    EXPECT_EQ(first_record_end(c.text.data(), c.text.size(), false), c.first_even);
    EXPECT_EQ(first_record_end(c.text.data(), c.text.size(), true), c.first_odd);
  }
  // The eight-bytes-at-a-time count, around its word edges and with bytes of the high half.
  std::string text;
  for (int i = 0; i < 70; ++i) text += i % 3 == 0 ? '"' : char(0x80 + i);
  for (size_t n = 0; n <= text.size(); ++n)
    EXPECT_EQ(count_byte(text.data(), n, '"'), size_t(std::count(text.begin(), text.begin() + long(n), '"')));
}

struct Outcome {
  std::vector<std::string> rows;  // columns first, then fields joined with '|' and the place
  std::string error, again;
  int64_t done = -1;  // progress at the end, when no error
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << o.rows.size() << " rows";
  for (size_t i = 0; i < o.rows.size() && i < 8; ++i) os << "\n  " << o.rows[i];
  if (o.rows.size() > 8) os << "\n  ...\n  " << o.rows.back();
  return os << "\n  error: " << o.error << "\n  again: " << o.again << "\n  done: " << o.done;
}

// Reads everything; with `split`, parsing in pieces starts after `before` rows.
Outcome read(CsvSource& s, const CsvSplitOptions* split, size_t before = 0) {
  Outcome o;
  Row row;
  auto keep = [&] {
    std::string line;
    for (std::string_view f : row.text) line += std::string(f) + "|";
    o.rows.push_back(line + "@" + s.place());
  };
  int64_t done = 0;
  try {
    std::string columns = "columns:";
    for (const std::string& c : s.columns()) columns += c + "|";
    o.rows.push_back(columns);
    for (size_t i = 0; i < before && s.next(row); ++i) keep();
    if (split) s.parse_ahead(*split);
    while (s.next(row)) {
      keep();
      EXPECT_GE(s.progress().done, done);
      done = s.progress().done;
    }
    if (s.next(row)) o.rows.push_back("a row after the end");
    o.done = s.progress().done;
    EXPECT_EQ(o.done, s.progress().total);
  } catch (const CrosstabError& e) {
    o.error = utf8(e.description());
    try {
      s.next(row);
      o.again = "no error the second time";
    } catch (const CrosstabError& e2) {
      o.again = utf8(e2.description());
    }
  }
  return o;
}

CsvSplitOptions small_pieces(size_t bytes, size_t max_bytes) {
  CsvSplitOptions o;
  o.piece_bytes = bytes;
  o.max_piece_bytes = max_bytes;
  o.min_bytes = 0;
  o.threads = 3;
  return o;
}

// Compares one parser with pieces of several sizes, from text and from a file, parsing in pieces from the
// first row or later; returns the most pieces any run took.
int64_t expect_same_as_one_parser(const std::string& text, const std::string& name, CsvOptions options,
                                  const ScratchDir& dir, bool want_error) {
  auto plain = CsvSource::from_text(text, name, options);
  const Outcome want = read(*plain, nullptr);
  EXPECT_EQ(!want.error.empty(), want_error) << want;
  if (!want.error.empty()) {
    EXPECT_EQ(want.again, want.error);
  }
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary) << text;
  int64_t most = 0;
  for (size_t bytes : {size_t(1), size_t(5), size_t(13), size_t(64)}) {
    for (size_t max_bytes : {bytes * 4, size_t(1) << 20}) {
      const CsvSplitOptions split = small_pieces(bytes, max_bytes);
      for (size_t before : {size_t(0), size_t(2)}) {
        SCOPED_TRACE(::testing::Message()
                     << "pieces of " << bytes << " up to " << max_bytes << " after " << before << " rows");
        auto from_text = CsvSource::from_text(text, name, options);
        from_text->set_chunk_bytes(bytes);
        EXPECT_EQ(read(*from_text, &split, before), want);
        most = std::max(most, from_text->pieces_taken());
        CsvSource from_file(path, options);
        from_file.set_chunk_bytes(bytes);
        Outcome got = read(from_file, &split, before);
        // Messages name the file by its path.
        for (std::string* m : {&got.error, &got.again})
          if (m->rfind(path, 0) == 0) *m = name + m->substr(path.size());
        for (std::string& r : got.rows) {
          const size_t at = r.rfind("@" + path + ":");
          if (at != std::string::npos) r = r.substr(0, at + 1) + name + r.substr(at + 1 + path.size());
        }
        EXPECT_EQ(got, want);
      }
    }
  }
  return most;
}

std::string many_rows(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "r" + std::to_string(i) + ",\"v\n" + std::to_string(i) + "\"\n";
  return text;
}

TEST(CsvPieces, SameOutcomeAsOneParser) {
  struct Case {
    const char* what;
    std::string text;
    bool fails = false;
    // Parsing in pieces takes place (input of a few lines, no early error).
    bool splits = true;
    CsvOptions options = {};
  };
  const std::string long_field = "\"" + std::string(300, 'x') + "\n" + std::string(300, 'y') + "\"";
  const std::vector<Case> cases = {
      {"plain", "a,b\n1,2\n3,4\n5,6\n"},
      {"quoted delimiters, doubled quotes, line breaks",
       "name,note\n\"North, East\",\"say \"\"hi\"\"\"\nx,\"two\nlines\"\n\"\"\"\",\"a\r\nb\"\ny,\"\n\n\"\n"},
      {"CRLF", "a,b\r\n1,2\r\n\"x\r\ny\",3\r\n4,5\r\n"},
      {"CR only: no cut, one parser", "a,b\r1,2\r3,4\r5,6\r", false, false},
      {"blank lines", "\n\na,b\n\n1,2\n\n\n3,4\n\n"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\n1,2\n3,4\n"},
      {"no final line end", "a,b\n1,2\n3,\"4\n5\""},
      {"ragged rows", "a,b,c\n1\n2,3,4,5\n,\n6,7\n"},
      {"no header, semicolons", "x;1\ny;2\n\"z;\";3\n", false, true, CsvOptions{';', false}},
      {"tab-separated", "a\tb\n\"1\t2\"\t3\n4\t5\n", false, true, CsvOptions{'\t', true}},
      {"header only", "a,b\n", false, false},
      {"empty", "", false, false},
      {"blank lines only", "\n\n\r\n", false, false},
      {"long quoted fields across pieces",
       "k,v\n" + many_rows(5) + "3," + long_field + "\n" + many_rows(5) + long_field + ",7\n" + many_rows(5)},
      {"stray quote in an unquoted field", "a,b\n1,2\n3,4\nx\"y,5\n6,7\n8,\"9\n10\"\n", true},
      {"text after a closing quote", "a,b\n1,2\n\"3\"x,4\n5,6\n", true},
      {"stray quote, then quoted line breaks the pieces after it misread",
       "a,b\n1,2\n3\"4,5\n" + many_rows(30), true, false},
      {"error in the header", "a,\"b\"c\n1,2\n", true, false},
      {"unclosed quote at the end", "a,b\n" + many_rows(20) + "x,\"open\n1,2\n", true},
      {"error in a late piece", "a,b\n" + many_rows(60) + "\"x\"y,2\n1,2\n", true},
      {"error on the last line, no final line end", "a,b\n" + many_rows(10) + "1,2\"", true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t pieces = expect_same_as_one_parser(c.text, "t.csv", c.options, dir, c.fails);
    if (c.splits) {
      EXPECT_GE(pieces, 1);
      if (c.text.size() > 200) {
        EXPECT_GT(pieces, 5);
      }
    }
  }
}

// Random rows, well-formed or with a stray change; a fixed seed keeps failures reproducible.
TEST(CsvPieces, SameOutcomeAsOneParserOnRandomInput) {
  std::mt19937 rng(20261224);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const std::vector<std::string> bits = {"a", "b", "7", " ", ",", "\"", "\n", "\r\n", "\r", "\xC3\xA9"};
  ScratchDir dir;
  int failing = 0;
  for (int round = 0; round < 120; ++round) {
    std::string text = pick(4) == 0 ? "\xEF\xBB\xBF" : "";
    const int rows = 1 + pick(25);
    for (int r = 0; r < rows; ++r) {
      const int fields = 1 + pick(4);
      for (int f = 0; f < fields; ++f) {
        if (f) text += ',';
        std::string field;
        for (int k = pick(6); k > 0; --k) field += bits[size_t(pick(int(bits.size())))];
        const bool quote = field.find_first_of(",\"\r\n") != std::string::npos || pick(3) == 0;
        if (!quote) {
          text += field;
          continue;
        }
        text += '"';
        for (char ch : field) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        text += '"';
      }
      text += pick(5) == 0 ? "\r\n" : pick(8) == 0 ? "\n\n" : "\n";
    }
    if (pick(3) == 0) text.pop_back();  // no final line end (or half a CRLF)
    // One change in three rounds: a quote, a byte or a line end added or taken away somewhere.
    if (pick(3) == 0 && !text.empty()) {
      const size_t at = size_t(pick(int(text.size())));
      switch (pick(3)) {
        case 0:
          text.insert(at, 1, '"');
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, "x\n"[pick(2)]);
      }
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << ::testing::PrintToString(text));
    auto plain = CsvSource::from_text(text, "r.csv");
    const bool fails = !read(*plain, nullptr).error.empty();
    failing += fails;
    expect_same_as_one_parser(text, "r.csv", {}, dir, fails);
    if (HasFailure()) break;
  }
  // Both kinds of input were met.
  EXPECT_GT(failing, 10);
  EXPECT_LT(failing, 110);
}

// The rows before a malformed line all come out before its error, read on one parser or parsing ahead,
// and the error stays.
TEST(CsvPieces, RowsBeforeAnErrorComeOutFirst) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead);
    auto s = CsvSource::from_text("a,b\n1,2\n\n3,4\n\"x\"y,5\n6,7\n", "bad.csv");
    s->columns();
    if (ahead) s->parse_ahead();
    Row row;
    std::vector<std::string> rows;
    std::string error;
    try {
      while (s->next(row)) rows.push_back(std::string(row.text[0]) + "@" + std::to_string(s->line()));
    } catch (const CrosstabError& e) {
      error = utf8(e.description());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1@2", "3@4"}));
    EXPECT_EQ(error.rfind("bad.csv:5: ", 0), 0u) << error;
    EXPECT_EQ(error_text([&] { s->next(row); }), error);
  }
}

TEST(CsvPieces, SourceDestroyedEarlyStopsTheThreads) {
  ScratchDir dir;
  const std::string path = dir.file("rows.csv");
  const std::string text = "k,v\n" + many_rows(2000);
  std::ofstream(path) << text;
  const CsvSplitOptions split = small_pieces(100, 1000);
  {
    CsvSource s(path);
    s.set_chunk_bytes(100);
    s.parse_ahead(split);
    Row row;
    ASSERT_TRUE(s.next(row));
    EXPECT_EQ(row.text[1], "v\n0");
  }  // destroyed with pieces still to parse: the threads stop and are joined
  CsvSource s(path);
  s.set_chunk_bytes(100);
  s.parse_ahead(split);
  Row row;
  int rows = 0;
  while (s.next(row)) ++rows;
  EXPECT_EQ(rows, 2000);
  EXPECT_GT(s.pieces_taken(), 100);
  EXPECT_EQ(s.progress().done, int64_t(text.size()));
}

}  // namespace
}  // namespace lorvane::crosstab::testing
