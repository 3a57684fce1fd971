#include "host/displacement.h"

#include <algorithm>

namespace lorvane::host {

namespace {
// One axis of the rectangle: [lo, hi] moves, the cross axis [x_lo, x_hi] must lie inside the band.
Moved displace_axis(int32_t& lo, int32_t& hi, int32_t x_lo, int32_t x_hi, const Displacement& d,
                    int32_t limit) {
  if (x_lo < d.band_lo || x_hi > d.band_hi) return Moved::Unchanged;  // only partly in the band
  if (d.count > 0) {
    const int32_t n = d.count;
    if (lo >= d.at) {
      if (lo + int64_t(n) > limit) return Moved::Deleted;  // pushed off the sheet
      lo += n;
      hi = static_cast<int32_t>(std::min<int64_t>(int64_t(hi) + n, limit));
      return Moved::Moved;
    }
    if (hi >= d.at) {
      // An insertion inside the block widens it, as the application does.
      hi = static_cast<int32_t>(std::min<int64_t>(int64_t(hi) + n, limit));
      return Moved::Moved;
    }
    return Moved::Unchanged;
  }
  const int32_t n = -d.count;
  const int32_t end = d.at + n - 1;
  if (hi < d.at) return Moved::Unchanged;
  if (lo > end) {
    lo -= n;
    hi -= n;
    return Moved::Moved;
  }
  if (lo >= d.at && hi <= end) return Moved::Deleted;
  int32_t new_lo = lo < d.at ? lo : d.at;
  int32_t new_hi = hi > end ? hi - n : d.at - 1;
  lo = new_lo;
  hi = new_hi;
  return Moved::Moved;
}
}  // namespace

Moved displace(Rect& r, const Displacement& d) {
  Rect x = r;
  Moved m;
  if (d.along_rows) {
    // Whole columns stay whole columns.
    if (x.r1 == 1 && x.r2 == d.grid.rows) return Moved::Unchanged;
    m = displace_axis(x.r1, x.r2, x.c1, x.c2, d, d.grid.rows);
  } else {
    if (x.c1 == 1 && x.c2 == d.grid.cols) return Moved::Unchanged;
    m = displace_axis(x.c1, x.c2, x.r1, x.r2, d, d.grid.cols);
  }
  if (m == Moved::Moved) r = x;
  return m;
}

}  // namespace lorvane::host
