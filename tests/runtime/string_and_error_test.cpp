/*
 * Checks the conversions between UTF-8 and UTF-16 at their edges, and the errors built from
 * runtime error numbers. Malformed text is expected to yield U+FFFD in place of the bad unit while
 * its neighbours survive, and a number without its own text is expected to get the general
 * application-defined one.
 */
#include <gtest/gtest.h>

#include <string>

#include "lorvane/error.h"
#include "lorvane/string.h"
#include "runtime/runtime_error.h"

namespace lorvane {
namespace {

TEST(StringEdgeTest, ConvertsBetweenUtf8AndUtf16) {
  EXPECT_EQ(utf16("Итого €"), u"Итого €");
  EXPECT_EQ(utf8(u"Итого €"), "Итого €");
  EXPECT_EQ(utf16("\xF0\x9F\x98\x80"), u"\U0001F600");  // one code point, two code units
  EXPECT_EQ(utf16("\xF0\x9F\x98\x80").size(), 2u);
  EXPECT_EQ(utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16(""), u"");
  EXPECT_EQ(utf8(u""), "");
}

TEST(StringEdgeTest, InvalidSequencesBecomeReplacementCharacters) {
  // The literal is split because a hex escape swallows each hex digit that follows it: written
  // together, the b would become part of the escape.
  EXPECT_EQ(utf16("a\xFF"
                  "b"),
            u"a\uFFFDb");
  EXPECT_EQ(utf16("\xC3"), u"\uFFFD");  // truncated sequence
  // Spelled out as an array to place an unpaired high surrogate between two ordinary characters;
  // the final 0 ends the string.
  const char16_t lone[] = {u'x', char16_t(0xD800), u'y', 0};
  EXPECT_EQ(utf8(lone), "x\xEF\xBF\xBDy");
  // The explicit length of 3 keeps the embedded NUL, which must not end the conversion early.
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(utf16(with_nul), String(u"a\0b", 3));
}

TEST(RuntimeErrorTest, CarriesTheRuntimeNumberTextAndSource) {
  AutomationError e = runtime::runtime_error(9);
  EXPECT_EQ(e.number(), 9);
  EXPECT_EQ(e.source(), u"lorvane_1_1");
  EXPECT_EQ(e.description(), u"Subscript out of range");
  EXPECT_STREQ(e.what(), "lorvane_1_1: Subscript out of range (9)");
  struct Case {
    int32_t code;
    const char16_t* text;
  } cases[] = {
      {5, u"Invalid procedure call or argument"},
      {6, u"Overflow"},
      {11, u"Division by zero"},
      {13, u"Type mismatch"},
      {91, u"Object variable or With block variable not set"},
      {93, u"Invalid pattern string"},
      {424, u"Object required"},
      {438, u"Object doesn't support this property or method"},
      {449, u"Argument not optional"},
      {450, u"Wrong number of arguments or invalid property assignment"},
      {1004, u"Application-defined or object-defined error"},
      {12345, u"Application-defined or object-defined error"},
      {-1, u"Application-defined or object-defined error"},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime::runtime_error_text(c.code), c.text) << c.code;
  try {
    runtime::raise_runtime_error(450);
    FAIL() << "nothing was raised";
  } catch (const AutomationError& raised) {
    EXPECT_EQ(raised.number(), 450);
  }
}

}  // namespace
}  // namespace lorvane
