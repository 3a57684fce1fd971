// Text measurement as AutoFit uses it: one advance width per cell text, the fonts already realised.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/font_column_width.h"
#include "platform/font_metrics.h"

namespace {

using lorvane::String;
using lorvane::platform::FontSpec;

constexpr size_t kTexts = 100000;

// Cell-like texts: words, numbers, codes and a little Cyrillic, 3 to 20 characters.
std::vector<String> make_texts() {
  static const char16_t* const words[] = {u"North", u"South", u"Total", u"Region", u"Q1",
                                          u"Sales", u"Итого", u"Север", u"margin", u"2024"};
  std::vector<String> texts;
  texts.reserve(kTexts);
  uint32_t state = 12345;
  // The seed is fixed and the unsigned arithmetic wraps at 32 bits, so every run measures the same
  // texts.
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (size_t i = 0; i < kTexts; ++i) {
    String text = words[next() % 10];
    // The number of draws depends on the branches taken: a lone word uses three, a text with
    // second word and number five. Adding or reordering a draw therefore changes the texts that
    // follow.
    if (next() % 2) text += u' ' + String(words[next() % 10]);
    if (next() % 3 == 0) text += u' ' + lorvane::utf16(std::to_string(next() % 100000));
    texts.push_back(std::move(text));
  }
  return texts;
}

// Built on the first call and then shared by the benchmarks that go through measure_all.
const std::vector<String>& texts() {
  static const std::vector<String> t = make_texts();
  return t;
}

// Times one width call per text, taking the fonts in turn; the list must not be empty, as its size
// is the divisor of the index.
void measure_all(benchmark::State& state, const std::vector<FontSpec>& fonts) {
  const std::vector<String>& all = texts();
  // Looking up each font here keeps its first loading out of the timed loop. If one is missing,
  // the error makes the loop below run no iterations.
  for (const FontSpec& f : fonts) {
    if (!lorvane::platform::font_metrics(f)) state.SkipWithError("font not available");
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      // With four fonts, texts 0, 4 and 8 get the first one. A text without a width adds 0 to the
      // sum.
      sum += lorvane::platform::text_width_px(fonts[i % fonts.size()], all[i]).value_or(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}

// 100,000 texts in the standard font.
void BM_TextWidth_100k_Arial10(benchmark::State& state) {
  measure_all(state, {FontSpec{u"Arial", 10, false, false}});
}
BENCHMARK(BM_TextWidth_100k_Arial10)->Unit(benchmark::kMillisecond);

// 100,000 texts over the report's heading fonts, changing font on every text.
void BM_TextWidth_100k_MixedFonts(benchmark::State& state) {
  // Neighbouring entries differ in name, size or weight, so no two texts in a row share a font.
  measure_all(state, {FontSpec{u"Tahoma", 8, true, false}, FontSpec{u"Lucida Console", 8, false, false},
                      FontSpec{u"Arial", 10, false, false}, FontSpec{u"Tahoma", 10, false, false}});
}
BENCHMARK(BM_TextWidth_100k_MixedFonts)->Unit(benchmark::kMillisecond);

void BM_FontMetrics_Cached(benchmark::State& state) {
  // Built once outside the loop, so the iterations time the lookup and not the making of the font
  // name.
  FontSpec request{u"Lucida Console", 8, true, false};
  for (auto _ : state) benchmark::DoNotOptimize(lorvane::platform::font_metrics(request));
}
BENCHMARK(BM_FontMetrics_Cached);

void BM_MaxDigitWidth(benchmark::State& state) {
  FontSpec request{u"Arial", 10, false, false};
  for (auto _ : state) benchmark::DoNotOptimize(lorvane::platform::max_digit_width_px(request));
}
BENCHMARK(BM_MaxDigitWidth);

}  // namespace

BENCHMARK_MAIN();
