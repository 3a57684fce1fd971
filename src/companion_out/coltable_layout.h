// The arithmetic of a column-table sheet: which parts the design number asks for, where they land, and how
// wide each column becomes. Nothing here talks to the host or the companion.
#pragma once

#include <array>
#include <cstdint>

#include "lorvane/variant.h"

namespace lorvane::companion_out {

// The design number read digit by digit: hundreds the title, tens the header (2: with an empty row after
// it), units the data (2: with a row-number column in front). Other digit values switch a part off.
struct ColtableDesign {
  bool title = false;
  bool header = false;
  bool header_gap = false;
  bool data = false;
  bool row_numbers = false;

  static ColtableDesign decode(int32_t design);
  bool anything() const noexcept { return title || header || data; }
  int32_t title_row() const noexcept { return 1; }
  int32_t header_row() const noexcept { return title ? 2 : 1; }
  int32_t data_row() const noexcept { return header ? header_row() + (header_gap ? 2 : 1) : header_row(); }
};

// normW and maxW: maxW is kept within 1..100, normW within 1..maxW.
struct WidthLimits {
  int32_t norm = 10;
  int32_t max = 30;
  static WidthLimits from(int32_t norm_col_w, int32_t max_col_w);
};

// An explicit width from the caller's list: a number above 0 gives its nearest integer (halves to even)
// within 1..100; anything else (currency, texts, zero, negatives) gives 0, meaning "computed".
int32_t explicit_width(const Variant& element);

// The width a header text asks for: the integer part of 1.15 x its length, plus 1.
int32_t header_text_width(int64_t length);

// The widths a header asks for, applied to a column whose width is not fixed: a narrower column is widened
// to the header's need, but never beyond normW.
int32_t widen_for_header(int32_t width, int64_t header_length, const WidthLimits& limits);

// The lengths of one column's cell texts. Lengths beyond the widest possible column all behave alike, so
// they share one bucket and the histogram stays small whatever the texts are.
class LengthHistogram {
 public:
  static constexpr int32_t kTop = 101;  // every length above 100

  void add(int64_t length) noexcept;
  void clear() noexcept;
  int64_t cells() const noexcept { return cells_; }
  // The column's width after its contents: wide enough for nine tenths of the cells, at least normW when
  // some text is longer than normW, at most maxW; `width` stays when nine tenths or more are empty.
  int32_t content_width(int32_t width, int64_t rows, const WidthLimits& limits) const noexcept;

 private:
  std::array<int64_t, kTop + 1> counts_{};
  int32_t longest_ = 0;
  int64_t cells_ = 0;
};

}  // namespace lorvane::companion_out
