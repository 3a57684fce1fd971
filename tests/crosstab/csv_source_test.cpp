#include <csv.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "crosstab_fixture.h"

namespace lorvane::crosstab::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct CsvCase {
  const char* what;
  std::string text;
  // The extension matters: under "t.tsv" the line with "1,5" and "2" splits at the tab only, so
  // the comma stays inside the first field.
  std::string name;
  std::vector<std::string> columns;
  Rows rows;
};

// Text without quotes is split without the parser's state machine; the fields, records and lines must be
// the parser's own, whatever the line ends, blank lines, blanks, empty fields and chunk edges.
struct LibcsvRecords {
  std::vector<std::string> records;  // fields joined by '|', then '@' and the line the record starts on
  std::string fields;
  size_t count = 0;
  int64_t line = 1, start = 1;
};

std::vector<std::string> libcsv_records(const std::string& text) {
  csv_parser p;
  EXPECT_EQ(csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL), 0);
  csv_set_space_func(&p, [](unsigned char) { return 0; });
  auto on_field = [](void* f, size_t len, void* d) {
    auto& r = *static_cast<LibcsvRecords*>(d);
    if (r.count++ == 0) r.start = r.line;
    r.fields.append(static_cast<const char*>(f), len).append("|");
  };
  auto on_record = [](int c, void* d) {
    auto& r = *static_cast<LibcsvRecords*>(d);
    if (r.count) r.records.push_back(r.fields + "@" + std::to_string(r.start));
    r.fields.clear();
    r.count = 0;
    if (c == '\n') ++r.line;
  };
  LibcsvRecords r;
  EXPECT_EQ(csv_parse(&p, text.data(), text.size(), on_field, on_record, &r), text.size());
  EXPECT_EQ(csv_fini(&p, on_field, on_record, &r), 0);
  csv_free(&p);
  return r.records;
}

TEST(CsvSource, TextWithoutQuotesSplitsAsTheParserDoes) {
  std::mt19937 rng(7);
  const std::vector<std::string> bits = {"a",  "7",    " ",  ",",  ",",        "\n",
                                         "\n", "\r\n", "\r", "\t", "\xC3\xA9", "\n\n"};
  CsvSplitOptions split;
  split.piece_bytes = 16;
  split.max_piece_bytes = 64;
  split.min_bytes = 0;
  split.threads = 3;
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int k = int(rng() % 80); k > 0; --k) text += bits[rng() % bits.size()];
    const std::vector<std::string> want = libcsv_records(text);
    for (size_t chunk : {size_t(3), size_t(5), size_t(17), size_t(1) << 20}) {
      for (bool pieces : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << ::testing::PrintToString(text) << " chunk " << chunk << (pieces ? " in pieces" : ""));
        auto s = CsvSource::from_text(text, "q.csv", {',', false});
        s->set_chunk_bytes(chunk);
        s->columns();
        if (pieces) s->parse_ahead(split);
        std::vector<std::string> got;
        Row row;
        while (s->next(row)) {
          std::string line;
          for (std::string_view f : row.text) line.append(f).append("|");
          got.push_back(line + "@" + std::to_string(s->line()));
        }
        EXPECT_EQ(got, want);
      }
    }
    if (HasFailure()) break;
  }
}

TEST(CsvSource, ReadsTheFormsDataFilesCome) {
  const std::vector<CsvCase> cases = {
      {"plain", "a,b\n1,2\n3,4\n", "t.csv", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"CRLF and no final line end", "a,b\r\n1,2\r\n3,4", "t.csv", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\n1,2\n",
       "t.csv",
       {"a", "b"},
       {{"1", "2"}}},
      {"quotes, doubled quotes, delimiter and line break inside",
       "name,note\n\"North, East\",\"say \"\"hi\"\"\"\nx,\"two\nlines\"\n",
       "t.csv",
       {"name", "note"},
       {{"North, East", "say \"hi\""}, {"x", "two\nlines"}}},
      {"tab-separated by its extension", "a\tb\n1,5\t2\n", "t.tsv", {"a", "b"}, {{"1,5", "2"}}},
      {"blank lines skipped, blanks kept", "a,b\n\n x , y\n\n", "t.csv", {"a", "b"}, {{" x ", " y"}}},
      {"empty fields", "a,b,c\n,,\n", "t.csv", {"a", "b", "c"}, {{"", "", ""}}},
      {"header only", "a,b\n", "t.csv", {"a", "b"}, {}},
      {"empty input", "", "t.csv", {}, {}},
  };
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = CsvSource::from_text(c.text, c.name);
    EXPECT_EQ(s->columns(), c.columns);
    EXPECT_EQ(read_all(*s), c.rows);
  }
}

TEST(CsvSource, WithoutHeaderColumnsAreNumberedAndTheFirstRowIsData) {
  // Without a header, columns() has to look at the first row to count the fields, yet that row
  // must still come out of the read that follows.
  auto s = CsvSource::from_text("x;1\ny;2\n", "t.txt", CsvOptions{';', false});
  EXPECT_EQ(s->columns(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(read_all(*s), (Rows{{"x", "1"}, {"y", "2"}}));
}

TEST(CsvSource, PlaceIsTheLineWhereTheRowStarts) {
  // Line 2 holds a field with a line break, so the next row starts on line 4; line 5 is blank.
  auto s = CsvSource::from_text("a,b\n\"1\n1\",2\n3,4\n\n5,6\n", "data.csv");
  Row row;
  std::vector<std::string> places;
  while (s->next(row)) places.push_back(s->place());
  EXPECT_EQ(places, (std::vector<std::string>{"data.csv:2", "data.csv:4", "data.csv:6"}));
}

TEST(CsvSource, RowsSpanningManyChunksStayIntact) {
  // Larger than one read chunk, with a quoted field crossing chunk edges somewhere.
  std::string text = "k,v\n";
  // Rows take 10 to 18 bytes each, which makes a text of about one megabyte.
  for (int i = 0; i < 60000; ++i) text += "\"key " + std::to_string(i) + "\"," + std::to_string(i) + "\n";
  auto s = CsvSource::from_text(text, "big.csv");
  s->columns();
  Row row;
  int n = 0;
  while (s->next(row)) {
    // The size check must stop the test before the fields are indexed.
    ASSERT_EQ(row.text.size(), 2u);
    ASSERT_EQ(row.text[0], "key " + std::to_string(n));
    ASSERT_EQ(row.text[1], std::to_string(n));
    ++n;
  }
  EXPECT_EQ(n, 60000);
  // Progress counts bytes, header and line ends included.
  EXPECT_EQ(s->progress().done, int64_t(text.size()));
}

TEST(CsvSource, MalformedQuotingNamesTheLine) {
  auto unclosed = CsvSource::from_text("a,b\n1,2\n3,\"open\n", "bad.csv");
  EXPECT_EQ(error_text([&] { read_all(*unclosed); }), "bad.csv:3: a quoted field is not closed");
  auto stray = CsvSource::from_text("a,b\n1,2\n\"x\"y,2\n", "bad.csv");
  const std::string text = error_text([&] { read_all(*stray); });
  EXPECT_EQ(text.rfind("bad.csv:3: ", 0), 0u) << text;
}

TEST(CsvSource, AFieldOrRecordBeyondTheLimitsIsAnErrorNotAnEndlessWait) {
  const std::string big = "a,b\n1,2\n3,\"" + std::string((size_t(64) << 20) + 1, 'x') + "\"\n";
  const std::string wide = "a,b\n1,2\n" + std::string(size_t(1) << 20, ',') + "\n4,5\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {big,
       "t.csv:3: column \"b\": a field longer than 64 MB (a quote that is never closed, or not a text "
       "file?)"},
      {wide, "t.csv:3: a record of more than 1048576 fields or 256 MB (not a text file?)"},
  };
  for (const auto& [text, message] : cases) {
    auto one = CsvSource::from_text(text, "t.csv");
    Rows rows;
    EXPECT_EQ(error_text([&] {
                Row row;
                while (one->next(row)) rows.emplace_back(row.text.begin(), row.text.end());
              }),
              message);
    EXPECT_EQ(rows, (Rows{{"1", "2"}}));  // the rows before come first
    // Parsing ahead (the path of a file), the same.
    auto ahead = CsvSource::from_text(text, "t.csv");
    ahead->parse_ahead();
    EXPECT_EQ(error_text([&] { read_all(*ahead); }), message);
  }
}

TEST(CsvSource, FileAndMissingFile) {
  // Declared before the source, the folder is removed only after the source is destroyed.
  ScratchDir dir;
  const std::string path = dir.file("rows.csv");
  // The temporary stream closes at the end of this statement, so the data is on file before it is
  // opened for reading.
  std::ofstream(path) << "a,b\n1,2\n";
  CsvSource s(path);
  EXPECT_EQ(read_all(s), (Rows{{"1", "2"}}));
  // Two lines of three characters and a line feed make 8 bytes.
  EXPECT_EQ(s.progress().total, 8);
  try {
    CsvSource missing(dir.file("none.csv"));
    ADD_FAILURE() << "no error";
  } catch (const CrosstabError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Input);
    EXPECT_EQ(utf8(e.description()), dir.file("none.csv") + ": cannot open: No such file or directory");
  }
}

}  // namespace
}  // namespace lorvane::crosstab::testing
