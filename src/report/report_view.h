// Read access to a report for the renderer: the axis keys in list order with their levels and markers,
// cells by value indexes, formats with their decoded patterns, heading and names. Nothing here checks
// IsActual or calls late-bound members.
#pragma once

#include <cstdint>
#include <vector>

#include "report/md_report.h"

namespace lorvane::report {

struct AxisKeyEntry {
  int32_t number = 0;  // key number (what value references carry)
  StringView key;      // the StrKey, parts joined with Tab, outermost level first
  int depth = 0;       // number of the last non-empty part; n for a leaf, 0 for the root key
  bool begin_marker = false;
  bool end_marker = false;
  int32_t value_index = 0;  // 0 when the key holds no values
};

// The axis's keys in list order, markers included (the views refer to the report's own texts).
inline std::vector<AxisKeyEntry> axis_keys(const md_report& r, bool is_x) {
  const Axis& ax = r.data().axis(is_x);
  std::vector<AxisKeyEntry> out;
  out.reserve(size_t(ax.count()));
  KeyParts kp;
  for (int32_t n = ax.first(); n; n = ax.next(n)) {
    AxisKeyEntry e;
    e.number = n;
    e.key = ax.key(n);
    e.value_index = ax.num_to_ind(n);
    if (is_marker_key(e.key)) {
      e.begin_marker = e.key.back() == kCR;
      e.end_marker = !e.begin_marker;
      // A marker of level d has d parts before its final Tab (the root markers have none).
      e.depth = 0;
      for (char16_t c : e.key)
        if (c == kTab) ++e.depth;
    } else if (split_key(e.key, ax.positions(), kp)) {
      e.depth = kp.depth;
    }
    out.push_back(e);
  }
  return out;
}

// Part k (1 = outermost) of a key of an axis with n positions.
inline StringView key_part(StringView key, int n, int k) {
  KeyParts kp;
  if (!split_key(key, n, kp) || k < 1 || k > n) return {};
  return kp.part(key, k);
}

}  // namespace lorvane::report
