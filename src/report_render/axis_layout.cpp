/*
 * Numbers the keys that hold values in list order and splits key texts into their parts for the
 * heading table.
 */
#include "report_render/axis_layout.h"

namespace lorvane::report_render {

DisplayOrder axis_display_order(const std::vector<report::AxisKeyEntry>& keys) {
  DisplayOrder d;
  d.order.reserve(keys.size() + 1);
  d.order.push_back(0);
  d.pos_of.assign(keys.size() + 1, 0);
  for (const report::AxisKeyEntry& e : keys) {
    // With keys 3 and 2 holding values and 7 between them holding none, order is {0, 3, 2} and
    // pos_of gives 1 for 3, 1 for 7 and 2 for 2.
    if (e.value_index > 0) d.order.push_back(e.number);
    if (e.number >= int32_t(d.pos_of.size())) d.pos_of.resize(size_t(e.number) + 1, 0);
    if (e.number > 0) d.pos_of[size_t(e.number)] = d.count();
  }
  return d;
}

// The parts are views into `key`, so its text must outlive them.
bool split_parts(StringView key, int32_t n, std::vector<StringView>& parts) {
  parts.clear();
  size_t from = 0;
  for (int32_t k = 1; k < n; ++k) {
    size_t tab = key.find(u'\t', from);
    if (tab == StringView::npos) return false;
    parts.push_back(key.substr(from, tab - from));
    from = tab + 1;
  }
  parts.push_back(key.substr(from));
  return true;
}

}  // namespace lorvane::report_render
