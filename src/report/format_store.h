// Formats stored under encoded patterns, listed in the order they were first stored.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "lorvane/string.h"
#include "report/axis.h"

namespace lorvane::report {

// The value index_ holds for a key is that key's position in entries_, and put, remove and clear
// keep the two in step.
class FormatStore {
 public:
  void put(const String& key, const String& format) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      // Replacing a format leaves the key at its original place in the order.
      entries_[size_t(it->second)].second = format;
      return;
    }
    index_.emplace(key, int32_t(entries_.size()));
    entries_.emplace_back(key, format);
  }
  bool remove(StringView key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    entries_.erase(entries_.begin() + it->second);
    index_.erase(it);
    // Entries behind the erased one have moved down, so positions are written anew: removing B
    // from A, B, C changes C from 2 to 1.
    for (int32_t i = 0; i < int32_t(entries_.size()); ++i) index_[entries_[size_t(i)].first] = i;
    return true;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  const std::vector<std::pair<String, String>>& entries() const noexcept { return entries_; }
  size_t size() const noexcept { return entries_.size(); }

 private:
  std::vector<std::pair<String, String>> entries_;
  KeyHash index_;
};

}  // namespace lorvane::report
