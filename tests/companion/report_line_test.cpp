// The report's instance protocol through the companion: a report written into a line file and read back,
// and deep-copied, answers like the original.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "companion/korvo_line.h"
#include "companion/korvo_utils.h"
#include "companion_test_support.h"
#include "lorvane/factory.h"

namespace lorvane::companion {
namespace {

// The explicit length 13 counts the embedded NUL (4 + 1 + 8 characters); a length taken from the
// terminator would end the text at "text".
const String kNulText(u"text\0with nul", 13);

Variant cv(StringView x, StringView y) {
  return Variant(Array::of({Variant(x), Variant(y)}));
}

// The 200 numbered keys are all distinct, because the pair of remainders modulo 17 and 13 repeats
// only after 221 steps: 17 gives x0/y4, not x0/y0 again. No entry overwrites an earlier one.
Variant filled_report() {
  Variant report(create_object(u"lorvane_1_1.md_report").get());
  for (int i = 0; i < 200; ++i) {
    std::string x = "x" + std::to_string(i % 17), y = "y" + std::to_string(i % 13);
    Variant key = cv(utf16(x), utf16(y));
    call(report, u"SetValue", {key, Variant(int32_t(i))});
  }
  Variant text_key = cv(u"a", u"b");
  call(report, u"SetValue", {text_key, Variant(kNulText)});
  call(report, u"SetHeading", {Variant(u"Heading")});
  Variant pattern(Array::of({Variant(int32_t{0}), Variant(u"b")}));
  call(report, u"SetFormat", {pattern, Variant(u"number_format=0.00")});
  put(report, u"ErrorCodeBase", Variant(int32_t{20000}));
  return report;
}

// Rebuilds the keys by the same formula as filled_report, so the two loops must change together.
// The text under a/b must still be kNulText, so call this before altering either report.
void expect_same_answers(Variant& a, Variant& b) {
  for (int i = 0; i < 200; ++i) {
    std::string x = "x" + std::to_string(i % 17), y = "y" + std::to_string(i % 13);
    Variant key = cv(utf16(x), utf16(y));
    Variant k2 = key;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(same(call(a, u"GetValue", {key}), call(b, u"GetValue", {k2})));
  }
  Variant text_key = cv(u"a", u"b");
  EXPECT_EQ(call(b, u"GetValue", {text_key}).string(), kNulText);
  EXPECT_TRUE(same(get(a, u"Heading"), get(b, u"Heading")));
  EXPECT_EQ(get(b, u"ErrorCodeBase").long_value(), 20000);
  EXPECT_EQ(get(b, u"ValueCountX").long_value(), get(a, u"ValueCountX").long_value());
  Variant pa, fa, pb, fb;
  call(a, u"GetFormats", {pa, fa});
  call(b, u"GetFormats", {pb, fb});
  EXPECT_TRUE(same(fa, fb));
  EXPECT_TRUE(get(b, u"IsActual").boolean());
}

TEST(ReportLineTest, AReportSavedToALineFileComesBackEqual) {
  Variant report = filled_report();
  KorvoUtils utils;
  Ref<KorvoLine> line = utils.ku_line_of(report);
  // The process id keeps test processes running side by side from sharing a file.
  const auto path =
      std::filesystem::path(::testing::TempDir()) / ("report_" + std::to_string(::getpid()) + ".kline");
  line->line_save(utf16(path.string()));
  auto loaded = make_object<KorvoLine>();
  loaded->line_load(utf16(path.string()));
  // With the file gone before the report is rebuilt, the answers can come only from what line_load
  // read.
  std::filesystem::remove(path);
  Variant back = utils.ku_from_line(Variant(loaded.get()));
  EXPECT_EQ(runtime::type_name(back), u"md_report");
  EXPECT_NE(back.object(), report.object());
  expect_same_answers(report, back);
}

TEST(ReportLineTest, ADeepCopyIsIndependentOfItsSource) {
  Variant report = filled_report();
  Variant copy = KorvoUtils().ku_copy(report);
  EXPECT_NE(copy.object(), report.object());
  expect_same_answers(report, copy);
  Variant key = cv(u"a", u"b");
  call(copy, u"SetValue",
       {key, Variant(u"changed"), Variant::missing(), Variant::missing(), Variant(int32_t{0})});
  Variant k2 = cv(u"a", u"b"), k3 = cv(u"a", u"b");
  EXPECT_EQ(call(copy, u"GetValue", {k3}).string(), u"changed");
  // Storage shared between the two reports would show "changed" here as well.
  EXPECT_EQ(call(report, u"GetValue", {k2}).string(), kNulText);
}

}  // namespace
}  // namespace lorvane::companion
