// Parsing ahead on a thread of its own gives the rows, places, progress and errors of a plain read.
#include <fstream>
#include <string>
#include <vector>

#include "crosstab_fixture.h"

namespace lorvane::crosstab::testing {
namespace {

struct Outcome {
  std::vector<std::string> rows;  // fields joined with '|', then the place
  std::string error;
  int64_t done = 0;
  bool operator==(const Outcome&) const = default;
};

// Reads everything; `ahead` turns parsing ahead on after `before` rows.
Outcome read(CsvSource& s, bool ahead, size_t before = 0) {
  Outcome o;
  Row row;
  auto keep = [&] {
    std::string line;
    for (std::string_view f : row.text) line += std::string(f) + "|";
    o.rows.push_back(line + "@" + s.place());
  };
  try {
    s.columns();
    for (size_t i = 0; i < before && s.next(row); ++i) keep();
    if (ahead) s.parse_ahead();
    while (s.next(row)) keep();
    // The end stays the end.
    if (s.next(row)) o.rows.push_back("row after the end");
  } catch (const CrosstabError& e) {
    o.error = utf8(e.description());
  }
  o.done = s.progress().done;
  return o;
}

constexpr int kRows = 200000;

// Several chunks of rows (more than the thread parses ahead) with quoted fields holding line breaks, and the
// tail the case gives.
std::string many_rows(const std::string& tail) {
  std::string text = "k,v\n";
  for (int i = 0; i < kRows; ++i) {
    text += "\"key\n" + std::to_string(i) + "\"," + std::to_string(i) + "\n";
    if (i % 30000 == 0) text += "\n";  // blank lines still count
  }
  return text + tail;
}

TEST(CsvParseAhead, SameRowsPlacesAndErrorsAsAPlainRead) {
  struct Case {
    const char* what;
    std::string text;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"small", "a,b\n1,2\n3,4", false},
      {"header only", "a,b\n", false},
      {"many chunks", many_rows("last,1\n"), false},
      {"many chunks, no final line end", many_rows("last,1"), false},
      {"unclosed quote at the end", many_rows("x,\"open\n"), true},
      {"stray quote after several chunks", many_rows("\"x\"y,2\n1,2\n"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plain = CsvSource::from_text(c.text, "t.csv");
    const Outcome want = read(*plain, false);
    EXPECT_EQ(!want.error.empty(), c.fails) << want.error;
    for (size_t before : {size_t(0), size_t(1), size_t(5000)}) {
      SCOPED_TRACE(before);
      auto ahead = CsvSource::from_text(c.text, "t.csv");
      EXPECT_EQ(read(*ahead, true, before), want);
    }
  }
}

// The rows of the chunks before the failing one come first, as in a plain read.
TEST(CsvParseAhead, ErrorComesAfterTheRowsBeforeItAndAgainOnTheNextCall) {
  const std::string text = many_rows("\"x\"y,2\n");
  auto plain = CsvSource::from_text(text, "bad.csv");
  const Outcome want = read(*plain, false);
  auto s = CsvSource::from_text(text, "bad.csv");
  s->columns();
  s->parse_ahead();
  Row row;
  int rows = 0;
  std::string first, second;
  try {
    while (s->next(row)) ++rows;
  } catch (const CrosstabError& e) {
    first = utf8(e.description());
  }
  try {
    s->next(row);
  } catch (const CrosstabError& e) {
    second = utf8(e.description());
  }
  EXPECT_EQ(size_t(rows), want.rows.size());
  EXPECT_GT(rows, kRows / 2);
  EXPECT_EQ(first, want.error);
  EXPECT_EQ(first.rfind("bad.csv:", 0), 0u) << first;
  EXPECT_EQ(second, first);
}

TEST(CsvParseAhead, FileStoppedEarlyReleasesTheThread) {
  ScratchDir dir;
  const std::string path = dir.file("rows.csv");
  std::ofstream(path) << many_rows("");
  {
    CsvSource s(path);
    s.parse_ahead();
    Row row;
    ASSERT_TRUE(s.next(row));
    EXPECT_EQ(row.text[0], "key\n0");
  }  // destroyed with chunks still to parse: the thread stops and is joined
  CsvSource s(path);
  s.parse_ahead();
  Row row;
  int rows = 0;
  while (s.next(row)) ++rows;
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(s.progress().done, s.progress().total);
}

}  // namespace
}  // namespace lorvane::crosstab::testing
