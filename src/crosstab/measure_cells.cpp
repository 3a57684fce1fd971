#include "crosstab/measure_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lorvane/string.h"
#include "runtime/convert.h"

namespace lorvane::crosstab {

void MeasureCells::resize(size_t cells) {
  if (n_.size() >= cells) return;
  n_.resize(cells, 0);
  switch (agg_.kind) {
    case AggKind::Sum:
      a_.resize(cells, 0);
      break;
    case AggKind::Mean:
    case AggKind::Std:
    case AggKind::Var:
      a_.resize(cells, 0);
      b_.resize(cells, 0);
      break;
    case AggKind::Min:
    case AggKind::Max:
      a_.resize(cells, 0);
      break;
    case AggKind::First:
    case AggKind::Last:
      seq_.resize(cells, 0);
      kept_.resize(cells);
      break;
    case AggKind::Median:
    case AggKind::Quantile:
      values_.resize(cells);
      break;
    case AggKind::Distinct:
      numbers_.resize(cells);
      ids_.resize(cells);
      break;
    case AggKind::Count:
    case AggKind::Rows:
      break;
  }
}

uint32_t MeasureCells::text_id(std::string_view text) {
  auto it = texts_.find(std::string(text));
  if (it != texts_.end()) return it->second;
  const uint32_t id = uint32_t(texts_.size());
  texts_.emplace(std::string(text), id);
  return id;
}

namespace {

// Sorted and unique once the values of a cell double since the last time: memory follows the distinct
// values of a cell, not its rows.
template <class T>
void keep_distinct(std::vector<T>& v) {
  const size_t n = v.size();
  if (n < 256 || (n & (n - 1)) != 0) return;
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

bool MeasureCells::add_number(uint32_t c, double v, int64_t seq) {
  int64_t& n = n_[c];
  ++n;
  switch (agg_.kind) {
    case AggKind::Sum:
      a_[c] += v;
      return std::isfinite(a_[c]);
    case AggKind::Mean:
    case AggKind::Std:
    case AggKind::Var: {
      // Welford: the mean and the sum of squared deviations, stable where a sum of squares is not.
      const double d = v - a_[c];
      // Values far apart in sign would overflow their difference: the mean moves in two halves then.
      if (std::isfinite(d))
        a_[c] += d / double(n);
      else
        a_[c] += v / double(n) - a_[c] / double(n);
      b_[c] += d * (v - a_[c]);  // beyond the range only when the variance is: reported with the cell
      return true;
    }
    case AggKind::Min:
      if (n == 1 || v < a_[c]) a_[c] = v;
      return true;
    case AggKind::Max:
      if (n == 1 || v > a_[c]) a_[c] = v;
      return true;
    case AggKind::First:
      if (n == 1) {
        seq_[c] = seq;
        kept_[c] = Variant(v);
      }
      return true;
    case AggKind::Last:
      seq_[c] = seq;
      kept_[c] = Variant(v);
      return true;
    case AggKind::Median:
    case AggKind::Quantile:
      values_[c].push_back(v);
      return true;
    case AggKind::Distinct:
      // Numbers by value: 1 and 1.0 are one value, and so are 0 and -0.
      numbers_[c].push_back(v == 0 ? 0.0 : v);
      keep_distinct(numbers_[c]);
      return true;
    case AggKind::Count:
    case AggKind::Rows:
      return true;
  }
  return true;
}

void MeasureCells::add_text(uint32_t c, std::string_view text, int64_t seq) {
  switch (agg_.kind) {
    case AggKind::Distinct:
      ++n_[c];
      ids_[c].push_back(text_id(text));
      keep_distinct(ids_[c]);
      return;
    case AggKind::First:
    case AggKind::Last:
      if (agg_.kind == AggKind::Last || n_[c] == 0) {
        seq_[c] = seq;
        kept_[c] = Variant(utf16(text));
      }
      ++n_[c];
      return;
    default:
      ++n_[c];
      return;
  }
}

void MeasureCells::add_variant(uint32_t c, const Variant& v, int64_t seq) {
  switch (agg_.kind) {
    case AggKind::First:
    case AggKind::Last:
      if (agg_.kind == AggKind::Last || n_[c] == 0) {
        seq_[c] = seq;
        kept_[c] = v;
      }
      ++n_[c];
      return;
    case AggKind::Distinct:
      add_text(c, utf8(runtime::to_text(v)), seq);
      return;
    default:
      ++n_[c];
      return;
  }
}

namespace {

// The q-quantile of `v` (reordered), interpolated linearly as pandas and the spreadsheet's PERCENTILE do.
double quantile_of(std::vector<double>& v, double q) {
  const double pos = q * double(v.size() - 1);
  const size_t lo = size_t(std::floor(pos));
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(lo), v.end());
  const double a = v[lo];
  if (lo + 1 >= v.size() || pos == double(lo)) return a;
  const double b = *std::min_element(v.begin() + ptrdiff_t(lo) + 1, v.end());
  const double t = pos - double(lo);
  // The two ends of the interpolation as numpy (and so pandas) takes them: from the nearer value.
  return t >= 0.5 ? b - (b - a) * (1 - t) : a + (b - a) * t;
}

// The median: the middle value, or the mean of the two middle ones.
double median_of(std::vector<double>& v) {
  const size_t half = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(half), v.end());
  const double upper = v[half];
  if (v.size() % 2) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + ptrdiff_t(half));
  const double mean = (lower + upper) / 2;
  return std::isfinite(mean) ? mean : lower / 2 + upper / 2;
}

Variant count_value(int64_t n) {
  if (n <= INT32_MAX) return Variant(int32_t(n));
  return Variant(double(n));
}

}  // namespace

Variant MeasureCells::value(const uint32_t* cells, size_t count, bool& overflow) const {
  overflow = false;
  int64_t n = 0;
  for (size_t i = 0; i < count; ++i) n += n_[cells[i]];
  if (agg_.kind == AggKind::Count || agg_.kind == AggKind::Rows) return count_value(n);
  if (n == 0) return agg_.kind == AggKind::Distinct ? count_value(0) : Variant();
  switch (agg_.kind) {
    case AggKind::Sum: {
      double s = 0;
      for (size_t i = 0; i < count; ++i) s += a_[cells[i]];
      overflow = !std::isfinite(s);
      return Variant(s);
    }
    case AggKind::Mean:
    case AggKind::Std:
    case AggKind::Var: {
      // Chan's merge of (n, mean, M2) per cell.
      double m = 0, m2 = 0;
      int64_t k = 0;
      for (size_t i = 0; i < count; ++i) {
        const uint32_t c = cells[i];
        const int64_t nb = n_[c];
        if (nb == 0) continue;
        if (k == 0) {
          m = a_[c];
          m2 = b_[c];
          k = nb;
          continue;
        }
        const double total = double(k + nb);
        const double d = a_[c] - m;
        m += d * (double(nb) / total);
        m2 += b_[c] + d * d * (double(k) * double(nb) / total);
        k += nb;
      }
      if (agg_.kind == AggKind::Mean) {
        overflow = !std::isfinite(m);
        return Variant(m);
      }
      if (k < 2) return Variant();
      const double var = std::max(0.0, m2 / double(k - 1));
      overflow = !std::isfinite(var);
      return Variant(agg_.kind == AggKind::Var ? var : std::sqrt(var));
    }
    case AggKind::Min:
    case AggKind::Max: {
      bool any = false;
      double e = 0;
      for (size_t i = 0; i < count; ++i) {
        const uint32_t c = cells[i];
        if (n_[c] == 0) continue;
        const double v = a_[c];
        if (!any || (agg_.kind == AggKind::Min ? v < e : v > e)) e = v;
        any = true;
      }
      return Variant(e);
    }
    case AggKind::First:
    case AggKind::Last: {
      const Variant* best = nullptr;
      int64_t best_seq = 0;
      for (size_t i = 0; i < count; ++i) {
        const uint32_t c = cells[i];
        if (n_[c] == 0) continue;
        const int64_t s = seq_[c];
        if (!best || (agg_.kind == AggKind::First ? s < best_seq : s > best_seq)) {
          best = &kept_[c];
          best_seq = s;
        }
      }
      return *best;
    }
    case AggKind::Median:
    case AggKind::Quantile: {
      scratch_.clear();
      for (size_t i = 0; i < count; ++i) {
        const std::vector<double>& v = values_[cells[i]];
        scratch_.insert(scratch_.end(), v.begin(), v.end());
      }
      const double r = agg_.kind == AggKind::Median ? median_of(scratch_) : quantile_of(scratch_, agg_.q);
      overflow = !std::isfinite(r);
      return Variant(r);
    }
    case AggKind::Distinct: {
      scratch_.clear();
      scratch_ids_.clear();
      for (size_t i = 0; i < count; ++i) {
        const std::vector<double>& v = numbers_[cells[i]];
        scratch_.insert(scratch_.end(), v.begin(), v.end());
        const std::vector<uint32_t>& t = ids_[cells[i]];
        scratch_ids_.insert(scratch_ids_.end(), t.begin(), t.end());
      }
      std::sort(scratch_.begin(), scratch_.end());
      std::sort(scratch_ids_.begin(), scratch_ids_.end());
      const size_t d = size_t(std::unique(scratch_.begin(), scratch_.end()) - scratch_.begin()) +
                       size_t(std::unique(scratch_ids_.begin(), scratch_ids_.end()) - scratch_ids_.begin());
      return count_value(int64_t(d));
    }
    case AggKind::Count:
    case AggKind::Rows:
      break;
  }
  return Variant();
}

size_t MeasureCells::bytes() const noexcept {
  size_t b = n_.capacity() * 8 + a_.capacity() * 8 + b_.capacity() * 8 + seq_.capacity() * 8 +
             kept_.capacity() * sizeof(Variant);
  for (const auto& v : values_) b += v.capacity() * 8;
  for (const auto& v : ids_) b += v.capacity() * 4;
  for (const auto& v : numbers_) b += v.capacity() * 8;
  return b;
}

}  // namespace lorvane::crosstab
