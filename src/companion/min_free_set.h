// A set of positive numbers that answers its smallest member in a bounded number of steps: a bitmap
// with summary levels (64 bits per word), at most six levels for the whole 32-bit range.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace lorvane::companion {

class MinFreeSet {
 public:
  // Grows the domain to hold numbers 0..n-1.
  void grow_to(uint32_t n) {
    if (n <= domain_) return;
    uint64_t cap = domain_ ? domain_ : 64;
    while (cap < n) cap *= 2;
    if (cap > (uint64_t{1} << 32)) cap = uint64_t{1} << 32;
    domain_ = cap;
    size_t words = (cap + 63) / 64;
    if (levels_.empty()) levels_.emplace_back();
    levels_[0].resize(words, 0);
    // Rebuild the summaries for the new shape.
    levels_.resize(1);
    while (levels_.back().size() > 1) {
      const auto& below = levels_.back();
      std::vector<uint64_t> up((below.size() + 63) / 64, 0);
      for (size_t w = 0; w < below.size(); ++w)
        if (below[w]) up[w / 64] |= uint64_t{1} << (w % 64);
      levels_.push_back(std::move(up));
    }
  }
  void insert(uint32_t i) {
    for (size_t l = 0; l < levels_.size(); ++l) {
      uint64_t& w = levels_[l][i / 64];
      bool was_empty = w == 0;
      w |= uint64_t{1} << (i % 64);
      if (!was_empty) break;
      i /= 64;
    }
    ++size_;
  }
  void erase(uint32_t i) {
    for (size_t l = 0; l < levels_.size(); ++l) {
      uint64_t& w = levels_[l][i / 64];
      w &= ~(uint64_t{1} << (i % 64));
      if (w != 0) break;
      i /= 64;
    }
    --size_;
  }
  bool empty() const noexcept { return size_ == 0; }
  size_t size() const noexcept { return size_; }
  // The smallest member; the set must not be empty.
  uint32_t min() const noexcept {
    uint64_t i = 0;
    for (size_t l = levels_.size(); l-- > 0;) i = i * 64 + std::countr_zero(levels_[l][i]);
    return static_cast<uint32_t>(i);
  }
  void clear() {
    levels_.clear();
    domain_ = 0;
    size_ = 0;
  }

 private:
  std::vector<std::vector<uint64_t>> levels_;  // levels_[0]: one bit per number
  uint64_t domain_ = 0;
  size_t size_ = 0;
};

}  // namespace lorvane::companion
