/*
 * Checks the Like operator in its binary and text-comparing forms. A table of cases fixes the
 * meaning of wildcards and bracket lists, random patterns are compared with a small recursive
 * matcher, and malformed patterns must raise error 93. The last tests reuse one compiled pattern
 * and run many stars over a long text, where the cost of matching matters.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/convert.h"
#include "runtime/like_pattern.h"
#include "support/automation_matchers.h"

namespace lorvane::runtime {
namespace {

struct LikeCase {
  const char16_t* text;
  const char16_t* pattern;
  bool binary;        // Like under Option Compare Binary
  bool text_compare;  // Like under Option Compare Text
};

TEST(LikeTest, MatchesWildcardsListsAndRanges) {
  // Some bracket rules are easy to break: a hyphen at either end of a list is a literal, a lone
  // "!" in a list is a literal too, an empty list matches no character at all so "ab" fits "a[]b",
  // and "]" outside a list stands for itself.
  const LikeCase cases[] = {
      {u"", u"", true, true},
      {u"", u"*", true, true},
      {u"", u"?", false, false},
      {u"a", u"", false, false},
      {u"abc", u"abc", true, true},
      {u"abc", u"ABC", false, true},
      {u"abc", u"a?c", true, true},
      {u"ac", u"a?c", false, false},
      {u"abc", u"a*", true, true},
      {u"abc", u"*c", true, true},
      {u"abc", u"*b*", true, true},
      {u"abc", u"a*b*c", true, true},
      {u"abc", u"a**c", true, true},
      {u"abcbc", u"*bc", true, true},
      {u"abcbd", u"*bc", false, false},
      {u"a1", u"a#", true, true},
      {u"ab", u"a#", false, false},
      {u"x123y", u"x###y", true, true},
      {u"b", u"[a-c]", true, true},
      {u"B", u"[a-c]", false, true},
      {u"d", u"[a-c]", false, false},
      {u"d", u"[!a-c]", true, true},
      {u"b", u"[!a-c]", false, false},
      {u"B", u"[!a-c]", true, false},
      {u"-", u"[a-]", true, true},
      {u"-", u"[-a]", true, true},
      {u"b", u"[a-]", false, false},
      {u"5", u"[0-9a-f]", true, true},
      {u"e", u"[0-9a-f]", true, true},
      {u"[", u"[[]", true, true},
      {u"*", u"[*]", true, true},
      {u"x", u"[*]", false, false},
      {u"?", u"[?]", true, true},
      {u"#", u"[#]", true, true},
      {u"!", u"[!]", true, true},
      {u"ab", u"a[]b", true, true},
      {u"a]", u"a]", true, true},
      {u"!a", u"!a", true, true},
      {u"a.b", u"a.b", true, true},
      {u"Привет", u"П*т", true, true},
      {u"привет", u"ПРИВЕТ", false, true},
      {u"ПРИВЕТ", u"[а-я]*", false, true},
      {u"ё", u"[Ё]", false, true},
      {u"Straße", u"STRASSE", false, false},  // one character is never two
      {u"Σ", u"σ", false, true},
      {u"ς", u"Σ", false, true},
      {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*b", true, true},
      {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaac", u"*a*a*a*a*a*b", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(like(c.text, c.pattern), c.binary) << utf8(c.text) << " Like " << utf8(c.pattern);
    EXPECT_EQ(like_ci(c.text, c.pattern), c.text_compare)
        << utf8(c.text) << " Like " << utf8(c.pattern) << " (text)";
  }
}

// Straightforward recursive matcher over the same tokens, for comparison with the linear-time one. Pieces:
// "*", "?", "#", a literal, or a bracket list written as "[..]".
bool reference_like(const std::vector<String>& pieces, size_t p, StringView text) {
  // Running out of pieces counts as a match only when the text is used up as well, which anchors
  // the pattern at both ends.
  if (p == pieces.size()) return text.empty();
  const String& piece = pieces[p];
  if (piece == u"*") {
    // The bound includes text.size() so that a star can swallow everything: for "ab" the tails
    // tried are "ab", "b" and the empty one.
    for (size_t skip = 0; skip <= text.size(); ++skip) {
      if (reference_like(pieces, p + 1, text.substr(skip))) return true;
    }
    return false;
  }
  // From here on each kind of piece consumes exactly one character, so an empty text cannot match.
  if (text.empty()) return false;
  char16_t c = text[0];
  bool one;
  if (piece == u"?") {
    one = true;
  } else if (piece == u"#") {
    one = c >= u'0' && c <= u'9';
  } else if (piece.size() > 1 && piece[0] == u'[') {
    // The search starts past "[" or "[!" and takes the list literally, so ranges are not
    // understood; "]" is excluded because the closing bracket is part of the piece. For "[!a]" and
    // 'b' nothing is found, and false != true gives a match; for 'a' it is true != true, no match.
    bool negated = piece[1] == u'!';
    one = (piece.find(c, negated ? 2 : 1) != String::npos && c != u']') != negated;
  } else {
    one = piece[0] == c;
  }
  return one && reference_like(pieces, p + 1, text.substr(1));
}

TEST(LikeTest, AgreesWithAStraightforwardMatcher) {
  // Lists here hold single characters and no ranges, because the reference matcher would look for
  // the hyphen itself. Each piece is also its own pattern text, so joining the pieces gives the
  // pattern for like.
  const std::vector<String> alphabet = {u"*", u"?", u"#", u"a", u"b", u"1", u"[ab]", u"[!a]", u"[1b]"};
  // The fixed seed repeats the same patterns on every run, so a failure can be reproduced.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    std::vector<String> pieces;
    String pattern;
    // This loop runs one to seven times, so the pattern is never empty, while the text loop below
    // yields zero to eight characters.
    for (int k = int(rng() % 7); k >= 0; --k) {
      pieces.push_back(alphabet[rng() % alphabet.size()]);
      pattern += pieces.back();
    }
    String text;
    for (int k = int(rng() % 9); k > 0; --k) text.push_back(u"ab1"[rng() % 3]);
    EXPECT_EQ(like(text, pattern), reference_like(pieces, 0, text))
        << utf8(text) << " Like " << utf8(pattern);
  }
}

TEST(LikeTest, RejectsMalformedPatterns) {
  // The first four never close their bracket; the last two do, but their range runs downwards.
  for (const char16_t* pattern : {u"[", u"a[bc", u"[!", u"*[a-", u"[z-a]", u"[9-0]"}) {
    EXPECT_AUTOMATION_ERROR_TEXT(like(u"a", pattern), 93, u"Invalid pattern string");
    EXPECT_AUTOMATION_ERROR(like_ci(u"a", pattern), 93);
  }
  // A malformed pattern is refused even where the text would fail before reaching it.
  EXPECT_AUTOMATION_ERROR(like(u"x", u"a["), 93);
}

TEST(LikeTest, CompiledPatternMatchesManyTexts) {
  // The flag selects text comparison, so "R" accepts "r". In "ra_1" the star matches nothing and
  // "#" takes the 1; "rab_1" fails because "?" takes only the "a" and "_" then meets "b".
  LikePattern p(u"R?_*#", true);
  EXPECT_TRUE(p.matches(u"ra_1"));
  EXPECT_TRUE(p.matches(u"Rb_xyz9"));
  EXPECT_FALSE(p.matches(u"Rb_xyz"));
  EXPECT_FALSE(p.matches(u"rab_1"));
}

TEST(LikeTest, ManyStarsOnLongTextsNeedNoExponentialSearch) {
  // With no "b" in the text, a backtracking matcher would try every way to spread 200 stars over
  // 20000 letters before giving up. Appending the letter turns the same input into a match.
  String text(20000, u'a');
  String pattern;
  for (int i = 0; i < 200; ++i) pattern += u"*a";
  pattern += u"*b";
  // Exponential backtracking would never finish these.
  EXPECT_FALSE(like(text, pattern));
  EXPECT_TRUE(like(text + u"b", pattern));
  EXPECT_TRUE(like_ci(text + u"B", pattern));
}

}  // namespace
}  // namespace lorvane::runtime
