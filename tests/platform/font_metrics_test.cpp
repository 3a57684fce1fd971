/*
 * Checks what the font layer reports for a requested face, size and style: pixel metrics, text
 * widths and the font file chosen. Small helpers turn a request into one comparable value, a table
 * of pinned numbers drives the parameterised suite, and the remaining tests cover size rounding,
 * fallback, glyph handling and the cache. The pinned numbers and paths hold only where the
 * Liberation, DejaVu and Wine fonts are installed in the directories named here.
 */
#include "platform/font_metrics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace lorvane::platform {
namespace {

FontSpec font(const char* face, double size, bool bold = false, bool italic = false) {
  return FontSpec{utf16(face), size, bold, italic};
}

// Gives the path as UTF-8 so that it compares directly with the constants below. It is empty when
// the size cannot be realised.
std::string file_of(const FontSpec& request) {
  return utf8(resolved_face_file(request));
}

// An empty path, the sign of a failed request, counts as no file, and so does a directory.
bool file_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A missing width is recorded as a failure and the test goes on with -1. ASSERT_TRUE cannot be
// used here because it returns without a value.
int width(const FontSpec& request, StringView text) {
  std::optional<int> w = text_width_px(request, text);
  EXPECT_TRUE(w.has_value());
  return w.value_or(-1);
}

// The metrics the installed substitute faces give; a different face or a change in the realisation
// shows up here first.
struct PinnedMetrics {
  const char* face;
  double size;
  bool bold;
  // All in pixels. The internal leading has no column because it follows from height and em.
  int em, height, ascent, descent, ave, max;
  int hello_world;  // advance of "Hello world"
  const char* file;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PinnedMetrics. Without it a failing row would be printed as raw bytes.
void PrintTo(const PinnedMetrics& p, std::ostream* os) {
  *os << p.face << " " << p.size << (p.bold ? " bold" : "");
}

class PinnedFaceMetrics : public testing::TestWithParam<PinnedMetrics> {};

TEST_P(PinnedFaceMetrics, MatchTheInstalledFace) {
  const PinnedMetrics& p = GetParam();
  FontSpec request = font(p.face, p.size, p.bold);
  std::optional<FontMetrics> m = font_metrics(request);
  // Has to be an ASSERT, since the lines below dereference m.
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->em_px, p.em);
  EXPECT_EQ(m->height_px, p.height);
  EXPECT_EQ(m->ascent_px, p.ascent);
  EXPECT_EQ(m->descent_px, p.descent);
  // The leading is the part of the cell height beyond the em: 15 - 13 = 2 px for Arial 10.
  EXPECT_EQ(m->internal_leading_px, p.height - p.em);
  EXPECT_EQ(m->ave_char_width_px, p.ave);
  EXPECT_EQ(m->max_char_width_px, p.max);
  EXPECT_EQ(width(request, u"Hello world"), p.hello_world);
  EXPECT_EQ(file_of(request), p.file);
}

constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/";
// The table below keeps only c_str() pointers into these strings, so they have to live as long as
// the program and stay unchanged.
const std::string kSans = std::string(kLiberation) + "LiberationSans-Regular.ttf";
const std::string kSansBold = std::string(kLiberation) + "LiberationSans-Bold.ttf";
const std::string kMono = std::string(kLiberation) + "LiberationMono-Regular.ttf";
const std::string kSerif = std::string(kLiberation) + "LiberationSerif-Regular.ttf";
const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Rows are named by their index because face names contain spaces, which googletest does not
// accept in test names. A row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Substitutes, PinnedFaceMetrics,
    testing::Values(
        // Arial 10: the application's 13 px em, 15 px cell, 6 px average (Arial's own xAvgCharWidth of
        // 904 units, not the 1208 the substitute's table claims).
        PinnedMetrics{"Arial", 10, false, 13, 15, 12, 3, 6, 14, 63, kSans.c_str()},
        PinnedMetrics{"Arial", 10, true, 13, 15, 12, 3, 6, 14, 72, kSansBold.c_str()},
        PinnedMetrics{"Arial", 8, false, 11, 12, 10, 2, 5, 12, 54, kSans.c_str()},
        PinnedMetrics{"Arial Cyr", 10, false, 13, 15, 12, 3, 6, 14, 63, kSans.c_str()},
        PinnedMetrics{"Tahoma", 8, false, 11, 13, 11, 2, 5, 15, 55, "/usr/share/wine/fonts/tahoma.ttf"},
        PinnedMetrics{"Tahoma", 8, true, 11, 13, 11, 2, 6, 18, 63, "/usr/share/wine/fonts/tahomabd.ttf"},
        PinnedMetrics{"Tahoma", 10, false, 13, 16, 13, 3, 6, 18, 65, "/usr/share/wine/fonts/tahoma.ttf"},
        PinnedMetrics{"Tahoma", 10, true, 13, 16, 13, 3, 7, 22, 76, "/usr/share/wine/fonts/tahomabd.ttf"},
        PinnedMetrics{"Courier New", 10, false, 13, 15, 11, 4, 8, 8, 88, kMono.c_str()},
        PinnedMetrics{"Times New Roman", 10, false, 13, 15, 12, 3, 5, 14, 61, kSerif.c_str()},
        // Lucida Console has no bold face: bold is the regular face emboldened by a pixel per glyph.
        PinnedMetrics{"Lucida Console", 8, false, 11, 13, 10, 3, 7, 7, 77, kDejaVuMono.c_str()},
        PinnedMetrics{"Lucida Console", 8, true, 11, 13, 10, 3, 8, 8, 88, kDejaVuMono.c_str()},
        // 10.5 pt is 210 twips, 14 px.
        PinnedMetrics{"Arial", 10.5, false, 14, 16, 13, 3, 6, 15, 68, kSans.c_str()}),
    [](const testing::TestParamInfo<PinnedMetrics>& info) { return std::to_string(info.index); });

// At 96 dpi a pixel is 15 twips or 0.75 points, so the 15 px height is 225 twips or 11.25 points
// and the 6 px average width is 90 twips.
TEST(FontMetrics, TwipsAndPointsFollowFromPixelsAt96Dpi) {
  std::optional<FontMetrics> m = font_metrics(font("Arial", 10));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(twips_from_px(m->height_px), 225);
  EXPECT_EQ(twips_from_px(m->ave_char_width_px), 90);
  EXPECT_DOUBLE_EQ(points_from_px(m->height_px), 11.25);
  EXPECT_DOUBLE_EQ(points_from_px(7), 5.25);
}

// Points become whole twips, 20 to the point, and these are rounded to pixels, 15 twips each: 8 pt
// is 160 twips, 10.67 px, so 11; 10 pt is 200 twips, 13.33 px, so 13.
TEST(FontMetrics, EmSizeRoundsThroughWholeTwips) {
  struct Case {
    double points;
    // Empty where the size rounds to no pixel at all, as 0.3 pt does with 6 twips or 0.4 px, where
    // it exceeds 16384 px, and where it is negative or not finite.
    std::optional<int> px;
  } cases[] = {{8, 11},
               {10, 13},
               {10.5, 14},
               {11, 15},
               {7.5, 10},
               {409, 545},
               {0.4, 1},
               {0.3, {}},
               {0, {}},
               {-10, {}},
               {12288, 16384},
               {12289, {}},
               {1e300, {}},
               {std::numeric_limits<double>::quiet_NaN(), {}},
               {std::numeric_limits<double>::infinity(), {}}};
  for (const Case& c : cases) EXPECT_EQ(em_px_from_points(c.points), c.px) << c.points;
}

// All three queries have to agree that there is no font. A size of 0.2 pt is positive, but its 4
// twips round to 0 px.
TEST(FontMetrics, SizesThatCannotBeRealisedGiveNothing) {
  for (double size : {0.0, -10.0, 0.2, 1e9, std::numeric_limits<double>::quiet_NaN(),
                      -std::numeric_limits<double>::infinity()}) {
    FontSpec request = font("Arial", size);
    EXPECT_FALSE(font_metrics(request).has_value()) << size;
    EXPECT_FALSE(text_width_px(request, u"abc").has_value()) << size;
    EXPECT_TRUE(resolved_face_file(request).empty()) << size;
  }
}

TEST(FontMetrics, MonospacedFacesAdvanceEveryCharacterAlike) {
  for (const char* face : {"Courier New", "Lucida Console"}) {
    FontSpec request = font(face, 10);
    EXPECT_EQ(width(request, u"iiii"), width(request, u"WWWW")) << face;
    // With equal advances the average width is the advance of every glyph, so four of them make
    // the text.
    EXPECT_EQ(width(request, u"iiii"), 4 * font_metrics(request)->ave_char_width_px) << face;
  }
}

TEST(FontMetrics, BoldIsWiderThanRegular) {
  // The list mixes faces that have a bold file, one whose bold is simulated and one that falls
  // back to a substitute.
  for (const char* face : {"Arial", "Tahoma", "Times New Roman", "Lucida Console", "NoSuchFamily"}) {
    EXPECT_GT(width(font(face, 10, true), u"Quarterly totals"), width(font(face, 10), u"Quarterly totals"))
        << face;
  }
}

TEST(FontMetrics, SimulatedBoldAddsOnePixelPerGlyph) {
  const StringView text = u"Total 2024";
  // The text has ten characters, and the space is widened like the others.
  EXPECT_EQ(width(font("Lucida Console", 8, true), text), width(font("Lucida Console", 8), text) + 10);
}

TEST(FontMetrics, FamilyNamesIgnoreCase) {
  EXPECT_EQ(file_of(font("ARIAL", 10)), kSans);
  EXPECT_EQ(file_of(font("tahoma", 8, true)), "/usr/share/wine/fonts/tahomabd.ttf");
  EXPECT_EQ(font_metrics(font("lucida console", 8))->ave_char_width_px, 7);
}

TEST(FontMetrics, NameEndsAtItsFirstNul) {
  // The explicit length of 11 keeps the NUL and the four letters after it in the string. Built
  // from the bare literal, the name would already end at the NUL and the test would prove nothing.
  FontSpec request{String(u"Tahoma\0Bold", 11), 8, false, false};
  EXPECT_EQ(file_of(request), "/usr/share/wine/fonts/tahoma.ttf");
}

// Covers an unknown, an empty, a blank and an overlong name. Which face steps in is left open, so
// only the 13 px em, which follows from the size alone, is compared exactly.
TEST(FontMetrics, UnknownAndEmptyFamiliesFallBackToARealFace) {
  for (const char* face : {"NoSuchFamily", "", "   ", "Arial Narrowest Imaginary Face Name Longer Than 31"}) {
    FontSpec request = font(face, 10);
    std::optional<FontMetrics> m = font_metrics(request);
    ASSERT_TRUE(m.has_value()) << face;
    EXPECT_EQ(m->em_px, 13);
    EXPECT_GE(m->height_px, m->em_px);
    EXPECT_GT(m->ave_char_width_px, 0);
    EXPECT_TRUE(file_exists(file_of(request))) << file_of(request);
    EXPECT_GT(width(request, u"abc"), 0);
  }
}

TEST(FontMetrics, ItalicKeepsTheFamily) {
  std::string file = file_of(font("Arial", 10, false, true));
  EXPECT_EQ(file, std::string(kLiberation) + "LiberationSans-Italic.ttf");
  // Tahoma has no italic face: the upright one is slanted, which leaves the widths alone.
  EXPECT_EQ(width(font("Tahoma", 8, false, true), u"Hello world"), width(font("Tahoma", 8), u"Hello world"));
}

TEST(TextWidth, AddsAdvancesWithoutKerning) {
  FontSpec request = font("Arial", 10);
  // Empty text has a width of 0, which is not the same as no result: the helper would fail on
  // that.
  EXPECT_EQ(width(request, u""), 0);
  // "AV" is a kerning pair of the face; measured text keeps the plain advances.
  EXPECT_EQ(width(request, u"AV"), width(request, u"A") + width(request, u"V"));
  EXPECT_EQ(width(request, u"To, Wa"), width(request, u"To") + width(request, u", Wa"));
}

TEST(TextWidth, CyrillicIsMeasuredWithTheFacesOwnGlyphs) {
  FontSpec request = font("Arial", 10);
  // U+FFFF is a noncharacter that fonts do not map, so its width is that of the missing glyph.
  int missing = width(request, u"\xFFFF");
  int cyrillic = width(request, u"\x0416");  // Zhe: wide, and present in Liberation Sans
  EXPECT_NE(cyrillic, missing);
  EXPECT_EQ(width(request, u"\x0418\x0442\x043E\x0433\x043E"), 33);  // "Итого"
}

TEST(TextWidth, SurrogatePairIsOneCharacter) {
  FontSpec request = font("Arial", 10);
  int missing = width(request, u"\xFFFF");
  ASSERT_GT(missing, 0);
  // The character takes two UTF-16 units. Measured unit by unit it would come out as two missing
  // glyphs.
  EXPECT_EQ(width(request, u"\U0001F600"), missing);  // not in the face: one missing glyph
  // The literal is split because the b would otherwise be read as one more hex digit of the
  // escape.
  EXPECT_EQ(width(request,
                  u"a\xD800"
                  u"b"),
            width(request, u"ab") + missing);  // a lone surrogate as well
  EXPECT_EQ(width(request, String(1, u'\xDC00')), missing);
}

TEST(TextWidth, SaturatesInsteadOfOverflowing) {
  FontSpec request = font("Arial", 12000);
  int one = width(request, u"W");
  ASSERT_GT(one, 10000);
  // One W is over 10000 px wide, so fewer than 215,000 of them pass INT_MAX. The ten extra make
  // sure that the sum goes beyond the limit and does not just come near it.
  EXPECT_EQ(width(request, String(INT_MAX / one + 10, u'W')), INT_MAX);
}

TEST(FontCache, ManySizesStayConsistentAcrossEviction) {
  // Realising more sizes than the store keeps starts it afresh; results must not change.
  FontSpec first = font("Arial", 10);
  int before = width(first, u"Consistency");
  // Steps of 15 twips are one pixel each, so this asks for 1299 different em sizes, from 1 to 1299
  // px.
  for (int twips = 20; twips <= 1300 * 15; twips += 15) {
    ASSERT_TRUE(font_metrics(font("Times New Roman", twips / 20.0)).has_value()) << twips;
  }
  EXPECT_EQ(width(first, u"Consistency"), before);
  EXPECT_EQ(font_metrics(first)->height_px, 15);
}

TEST(FontCache, ConcurrentMeasurementsAgree) {
  const std::vector<FontSpec> fonts = {font("Arial", 10), font("Tahoma", 8, true), font("Lucida Console", 9),
                                       font("Courier New", 11), font("Unheard Of", 10)};
  const String text = u"Sales by region, 2024";
  // The expected widths are measured on one thread before the others start.
  std::vector<int> expected;
  for (const FontSpec& s : fonts) expected.push_back(width(s, text));

  // Each thread writes only its own element, and the sums are read after the joins, so no lock is
  // needed.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (size_t i = 0; i < fonts.size(); ++i) {
          // A copy, because the size is changed next. Starting at offset t makes the threads ask
          // for different fonts at the same moment.
          FontSpec s = fonts[(i + t) % fonts.size()];
          // Adds 0, 1 or 2 twips. For Arial 10 that is 200 to 202 twips, still 13 px, so the
          // expected width holds.
          s.size_points += (round % 3) * 0.05;  // same em, different request key
          // An empty result differs from any number and so counts as a mismatch too.
          if (text_width_px(s, text) != expected[(i + t) % fonts.size()]) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace lorvane::platform
