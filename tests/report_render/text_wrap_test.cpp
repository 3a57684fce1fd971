// Break units, line filling, the narrowest line width and the composed heading texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_render/heading_fonts.h"
#include "report_render/heading_text.h"
#include "report_render/text_wrap.h"

namespace lorvane::report_render {
namespace {

std::vector<std::string> units_of(StringView text) {
  std::vector<std::string> out;
  for (const BreakUnit& u : tokenize_text(text))
    out.push_back(utf8(text.substr(size_t(u.start - 1), size_t(u.length))));
  return out;
}

TEST(TokenizeText, UnitsKeepOpenersClosersAndOnePunctuationMark) {
  struct Case {
    const char16_t* text;
    std::vector<std::string> units;
  } cases[] = {
      {u"(a+b), c", {"(a", "+", "b),", " ", "c"}},
      {u"x-y", {"x", "-", "y"}},
      {u"abc.", {"abc."}},
      {u"abc.,", {"abc.", ","}},
      {u"", {}},
      {u"  ", {" ", " "}},
      {u"[\"q\"] z", {"[\"q\"]", " ", "z"}},
      {u"a(b", {"a", "(b"}},
      {u"( x", {"(", " ", "x"}},
      {u"ab)cd", {"ab)", "cd"}},
      {u"Привет, мир", {"Привет,", " ", "мир"}},
      {u"12/31", {"12", "/", "31"}},
      {u"end (", {"end", " ", "("}},
  };
  for (const Case& c : cases) EXPECT_EQ(units_of(c.text), c.units) << utf8(c.text);
}

TEST(TokenizeText, UnitsCoverTheTextWithoutGaps) {
  const String text = u"((a)) \"b\", [c]; d-e/f: g.h";
  int32_t next = 1;
  for (const BreakUnit& u : tokenize_text(text)) {
    EXPECT_EQ(u.start, next);
    EXPECT_GE(u.length, 1);
    next = u.start + u.length;
  }
  EXPECT_EQ(next, int32_t(text.size()) + 1);
}

struct WrapCase {
  const char16_t* text;
  int32_t max_lines, width;
  std::vector<std::string> lines;
  int32_t result;
};

TEST(WrapTokens, FillsLinesAndReportsRoomOrShortfall) {
  const WrapCase cases[] = {
      // Two words: the blank closes the first line, the result counts the free cells left.
      {u"abcd efgh", 3, 5, {"abcd ", "efgh"}, 6},
      // One long word is split at the line width; two characters stay unplaced.
      {u"abcdefghij", 2, 4, {"abcd", "efgh"}, -2},
      // A continuation line never starts with a lone blank.
      {u"abcde fgh", 3, 5, {"abcde", "fgh"}, 7},
      // No lines: nothing placed.
      {u"abc def", 0, 5, {}, -7},
      {u"", 3, 5, {}, 0},
      // A unit that would leave fewer than three characters on the line moves to the next one.
      {u"ab cdefg", 2, 5, {"ab ", "cdefg"}, 0},
      {u"abc", 1, 10, {"abc"}, 7},
  };
  for (const WrapCase& c : cases) {
    WrapResult w = wrap_text(c.text, c.max_lines, c.width, true);
    std::vector<std::string> lines;
    for (const String& l : w.lines) lines.push_back(utf8(l));
    EXPECT_EQ(lines, c.lines) << utf8(c.text);
    EXPECT_EQ(w.line_count, int32_t(c.lines.size())) << utf8(c.text);
    EXPECT_EQ(w.result, c.result) << utf8(c.text);
  }
}

TEST(MinLineWidth, NarrowestWidthWithinTheLines) {
  EXPECT_EQ(min_line_width(u"abc def ghi", 3, 0), 4);
  EXPECT_EQ(min_line_width(u"abc def ghi", 1, 0), 11);
  EXPECT_EQ(min_line_width(u"abc def ghi", 3, 9), 9);  // never below the minimum asked for
  EXPECT_EQ(min_line_width(u"", 2, 3), 0);
  // Whatever it returns, the text fits and one character less does not.
  const String text = u"Quarterly revenue (net), by region";
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t w = min_line_width(text, n, 0);
    EXPECT_GE(wrap_text(text, n, w).result, 0) << n;
    EXPECT_LT(wrap_text(text, n, w - 1).result, 0) << n;
  }
  EXPECT_THROW(min_line_width(u"abc", 0, 0), AutomationError);
}

TEST(IndentPath, DepthAndTail) {
  IndentPath p = indent_path(u"North|East|Kent");
  EXPECT_EQ(p.depth, 2);
  EXPECT_EQ(String(p.tail), u"Kent");
  p = indent_path(u"plain");
  EXPECT_EQ(p.depth, 0);
  EXPECT_EQ(String(p.tail), u"plain");
  EXPECT_EQ(String(indent_path(u"a|").tail), u"");
  EXPECT_EQ(repeat_text(u"ab", 3), u"ababab");
  EXPECT_EQ(repeat_text(u"ab", 0), u"");
}

TEST(HeadingFontCalibration, TableOfBothHeadingFonts) {
  FontCalibration lucida = calibrate(kLucidaConsole, 8, true, RawFontMetrics{4.8, 9.75});
  EXPECT_NEAR(lucida.cw, 5.0688, 1e-12);
  EXPECT_NEAR(lucida.allowance, 2.2128, 1e-12);
  EXPECT_NEAR(lucida.line_height, 13.35, 1e-12);
  EXPECT_EQ(chars_per_line(60, lucida.cw, lucida.allowance), 11);
  FontCalibration t8 = calibrate(kTahoma, 8, false, RawFontMetrics{3, 9.75});
  EXPECT_NEAR(t8.cw, 3 * 1.228, 1e-12);
  EXPECT_NEAR(t8.allowance, 3 * 1.905, 1e-12);
  EXPECT_NEAR(t8.line_height, 11, 1e-12);
  FontCalibration t10 = calibrate(kTahoma, 10, true, RawFontMetrics{4, 12});
  EXPECT_NEAR(t10.cw, 4 * 1.488, 1e-12);
  EXPECT_NEAR(t10.allowance, 4 * 0.85, 1e-12);
  FontCalibration other = calibrate(u"tahoma", 8, false, RawFontMetrics{4, 12});  // names are exact
  EXPECT_EQ(other.cw, 4);
  EXPECT_EQ(other.allowance, 0);
  EXPECT_EQ(other.line_height, 12);
  EXPECT_EQ(chars_per_line(1, 5, 2), 0);
  EXPECT_THROW(chars_per_line(10, 0, 0), AutomationError);  // unmeasured font: zero width
}

// One character per point and ten points per line, so widths read as characters and heights as lines.
constexpr FontCalibration kUnit{1, 0, 10};

struct ComposeCase {
  const char16_t* text;
  int32_t mode;
  HeadingFlags flags;
  double height, width;
  const char16_t* expected;
};

TEST(ComposeHeadingText, ModesIndentationRepetitionAndPreformatting) {
  const HeadingFlags plain{false, false, true, false};
  const ComposeCase cases[] = {
      {u"North|West|East", 0, {true, false, true, false}, 10, 20, u"    East"},
      {u"Q", 0, {false, true, true, false}, 10, 50, u"Q                  Q                  Q"},
      {u"Q", 0, {false, true, true, false}, 10, 19, u"Q"},
      {u"", 0, kNameFlags, 10, 20, u" "},
      {u"a|", 0, {true, false, true, true}, 10, 20, u"  "},
      {u"123", 2, kNameFlags, 10, 20, u"'123"},
      {u"a|b", 2, kInnerKeyFlags, 10, 20, u"a|b"},
      {u"North|West", 1, {true, false, true, false}, 10, 20, u"  West"},
      {u"ab cd", 0, plain, 20, 3, u"ab \ncd"},
      {u"ab cd", 1, plain, 10, 3, u"ab cd"},
      // One line of four: the rest of the text follows without a break.
      {u"abcdefghij", 0, plain, 10, 4, u"abcdefghij"},
      {u"abcdefghij", 0, {false, false, false, false}, 10, 4, u"abcd"},
      {u"12", 0, kNameFlags, 10, 20, u"'12"},
      {u"x|y", 0, {true, false, true, false}, 10, 4, u"y"},  // no room to indent on a line of four
  };
  for (const ComposeCase& c : cases) {
    EXPECT_EQ(utf8(compose_heading_text(c.text, c.mode, c.flags, c.height, c.width, kUnit)), utf8(c.expected))
        << utf8(c.text) << " mode " << c.mode;
  }
}

TEST(ComposeHeadingText, WrappedLinesKeepTheirIndentation) {
  String s = compose_heading_text(u"a|alpha beta gamma", 0, {true, false, true, false}, 30, 10, kUnit);
  EXPECT_EQ(utf8(s), "  alpha \n  beta \n  gamma");
}

}  // namespace
}  // namespace lorvane::report_render
