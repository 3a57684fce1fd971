// Where the keys of one axis appear: the display order of the keys holding values, and the heading
// table telling, per axis position and display position, the heading text and the span of its run.
#pragma once

#include <cstdint>
#include <vector>

#include "lorvane/string.h"
#include "report/report_view.h"

namespace lorvane::report_render {

struct DisplayOrder {
  std::vector<int32_t> order;   // key numbers by display position, order[0] unused
  std::vector<int32_t> pos_of;  // display position up to and including each key number met
  int32_t count() const noexcept { return int32_t(order.size()) - 1; }
  // The display position of a shown key (0 for a key number never met).
  int32_t position(int32_t key_number) const noexcept {
    return key_number > 0 && key_number < int32_t(pos_of.size()) ? pos_of[size_t(key_number)] : 0;
  }
};

// xAxisDisplayOrder over the axis key list in list order.
DisplayOrder axis_display_order(const std::vector<report::AxisKeyEntry>& keys);

// T(p, j): text and span of the run at axis position p that starts at display position j; span 0 and no
// text where j continues a run.
class HeadingTable {
 public:
  HeadingTable() = default;
  HeadingTable(int32_t positions, int32_t count)
      : n_(positions), m_(count), text_(size_t(positions) * size_t(count)), span_(text_.size()) {}
  int32_t positions() const noexcept { return n_; }
  int32_t count() const noexcept { return m_; }
  const String& text(int32_t p, int32_t j) const { return text_[index(p, j)]; }
  int32_t span(int32_t p, int32_t j) const { return span_[index(p, j)]; }
  String& text_ref(int32_t p, int32_t j) { return text_[index(p, j)]; }
  int32_t& span_ref(int32_t p, int32_t j) { return span_[index(p, j)]; }

 private:
  size_t index(int32_t p, int32_t j) const { return size_t(p - 1) * size_t(m_) + size_t(j - 1); }
  int32_t n_ = 0, m_ = 0;
  std::vector<String> text_;
  std::vector<int32_t> span_;
};

// xBuildAxisHeadingTable. `key_text(number)` gives the StrKey of a key number; a key with fewer than n
// parts makes `too_short` true and the table is left incomplete.
template <class KeyText>
HeadingTable build_axis_heading_table(int32_t n, const DisplayOrder& order, KeyText&& key_text,
                                      bool& too_short);

// Splits a StrKey into exactly n parts at Tab (the last part takes the rest); false when it has fewer.
bool split_parts(StringView key, int32_t n, std::vector<StringView>& parts);

template <class KeyText>
HeadingTable build_axis_heading_table(int32_t n, const DisplayOrder& order, KeyText&& key_text,
                                      bool& too_short) {
  const int32_t m = order.count();
  HeadingTable t(n, m);
  too_short = false;
  if (m < 1 || n < 1) return t;
  std::vector<String> cur(size_t(n) + 1);
  std::vector<int32_t> start(size_t(n) + 1, 1);
  std::vector<StringView> parts;
  if (!split_parts(key_text(order.order[1]), n, parts)) {
    too_short = true;
    return t;
  }
  for (int32_t p = 1; p <= n; ++p) {
    cur[size_t(p)] = String(parts[size_t(n - p)]);
    t.text_ref(p, 1) = cur[size_t(p)];
  }
  for (int32_t j = 2; j <= m; ++j) {
    if (!split_parts(key_text(order.order[size_t(j)]), n, parts)) {
      too_short = true;
      return t;
    }
    bool changed = false;
    for (int32_t p = n; p >= 1; --p) {
      StringView part = parts[size_t(n - p)];
      if (!changed) changed = p == 1 || part != StringView(cur[size_t(p)]);
      if (changed) {
        t.text_ref(p, j) = String(part);
        t.span_ref(p, start[size_t(p)]) = j - start[size_t(p)];
        cur[size_t(p)] = String(part);
        start[size_t(p)] = j;
      }
    }
  }
  for (int32_t p = 1; p <= n; ++p) t.span_ref(p, start[size_t(p)]) = m - start[size_t(p)] + 1;
  return t;
}

}  // namespace lorvane::report_render
