/*
 * Works out a sheet's parts and column widths by plain arithmetic. The design number becomes
 * flags, and the caller's two limits are forced into range before the width functions rely on
 * them. LengthHistogram gathers a column's text lengths, which content_width turns into a width.
 */
#include "companion_out/coltable_layout.h"

#include <algorithm>
#include <cmath>

#include "runtime/convert.h"

namespace lorvane::companion_out {

namespace {

int32_t digit(int32_t number, int k) {
  for (int i = 0; i < k; ++i) number /= 10;
  return number % 10;
}

constexpr int32_t kWidestColumn = 100;

}  // namespace

ColtableDesign ColtableDesign::decode(int32_t design) {
  ColtableDesign d;
  // 122 gives title, header with gap, and data with row numbers; 10 gives the header alone. Digits
  // of a negative number are 0 or below, so they switch everything off.
  int32_t hundreds = digit(design, 2), tens = digit(design, 1), units = digit(design, 0);
  d.title = hundreds == 1;
  d.header = tens == 1 || tens == 2;
  d.header_gap = tens == 2;
  d.data = units == 1 || units == 2;
  d.row_numbers = units == 2;
  return d;
}

WidthLimits WidthLimits::from(int32_t norm_col_w, int32_t max_col_w) {
  WidthLimits w;
  // max is settled first because norm is capped by it: norm 50 with max 30 gives 30 for both.
  w.max = std::min(std::max(1, max_col_w), kWidestColumn);
  w.norm = std::min(std::max(1, norm_col_w), w.max);
  return w;
}

int32_t explicit_width(const Variant& element) {
  if (element.is(VarType::Currency) || !element.is_number()) return 0;
  double x = runtime::to_double(element);
  // Written as a negation so that NaN gives 0 too.
  if (!(x > 0)) return 0;
  // Clamped before converting, so that a huge number cannot overflow the integer.
  double r = runtime::round_half_even(std::min(x, double(kWidestColumn)));
  // 0.3 rounds to 0 and is raised to 1 here, since 0 would mean "computed".
  return static_cast<int32_t>(std::clamp(r, 1.0, double(kWidestColumn)));
}

int32_t header_text_width(int64_t length) {
  double w = std::floor(1.15 * static_cast<double>(length) + 1);
  return w > 1e9 ? 1000000000 : static_cast<int32_t>(w);
}

int32_t widen_for_header(int32_t width, int64_t header_length, const WidthLimits& limits) {
  int32_t w = header_text_width(header_length);
  if (width < w) width = std::max(1, std::min(limits.norm, w));
  return width;
}

void LengthHistogram::add(int64_t length) noexcept {
  int32_t bucket = length >= kTop ? kTop : static_cast<int32_t>(std::max<int64_t>(length, 0));
  ++counts_[static_cast<size_t>(bucket)];
  longest_ = std::max(longest_, bucket);
  ++cells_;
}

void LengthHistogram::clear() noexcept {
  counts_.fill(0);
  longest_ = 0;
  cells_ = 0;
}

int32_t LengthHistogram::content_width(int32_t width, int64_t rows,
                                       const WidthLimits& limits) const noexcept {
  int32_t k;
  int32_t candidate;
  // With norm 10 and 20 rows, need is 18: 17 texts of length 8, one of 12 and two of 40 reach it
  // at 12, so the two long ones do not widen the column.
  if (longest_ > limits.norm) {
    // need = ceil(0.9 * rows), in integers: 9 * rows / 10 rounded up.
    int64_t need = (9 * rows + 9) / 10;
    k = longest_;
    int64_t covered = 0;
    for (int32_t len = 0; len < longest_; ++len) {
      covered += counts_[static_cast<size_t>(len)];
      if (covered >= need) {
        k = len;
        break;
      }
    }
    candidate = std::max(limits.norm, k);
  } else {
    k = longest_;
    candidate = std::max(1, longest_);
  }
  // k is 0 when the empty texts alone reach need or no text has any length; width then stays as it
  // came in.
  if (k >= 1) width = std::min(std::max(width, candidate), limits.max);
  return width;
}

}  // namespace lorvane::companion_out
