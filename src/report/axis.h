// One axis of a report: its key texts, the ordered key list, the key-number arrays and the value-index
// bookkeeping. Plain native structures; the report's algorithms keep them in the hierarchical order.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::report {

inline constexpr char16_t kTab = u'\t';
inline constexpr char16_t kCR = u'\r';
inline constexpr char16_t kLF = u'\n';

inline constexpr int32_t kInitialKeyCapacity = 50;
inline constexpr int32_t kInitialIndexCapacity = 4;

// Character positions of the parts of a key with n parts: pos[0] = -1, pos[k] = index of the k-th Tab
// (k < n), pos[n] = length. Part k lies strictly between pos[k-1] and pos[k].
struct KeyParts {
  std::vector<int32_t> pos;
  int32_t depth = 0;  // number of the last non-empty part, 0 when none
  StringView part(StringView key, int k) const {
    return key.substr(size_t(pos[k - 1] + 1), size_t(pos[k] - pos[k - 1] - 1));
  }
  // The first i parts joined with Tab (empty for i = 0).
  StringView prefix(StringView key, int i) const {
    return i <= 0 ? StringView() : key.substr(0, size_t(pos[i]));
  }
};

// Splits `key` into n parts. Returns false when it has fewer than n parts (`too_many` false) or more
// (`too_many` true).
bool split_key(StringView key, int n, KeyParts& out, bool* too_many = nullptr);

bool is_marker_key(StringView key);

// Marker and parent key texts of level i (1 <= i < n) from the prefix of the first i parts.
String begin_marker(StringView prefix_i);
String end_marker(StringView prefix_i);
String parent_key(StringView prefix_i, int n, int i);
String root_key(int n);

// Equality of two texts by their bytes: the character-by-character compare of char16_t strings costs
// several times a memcmp on the key texts the value operations look up.
inline bool same_text(StringView a, StringView b) noexcept {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

struct StringHash {
  using is_transparent = void;
  size_t operator()(StringView s) const noexcept { return std::hash<StringView>{}(s); }
};
struct StringEq {
  using is_transparent = void;
  bool operator()(StringView a, StringView b) const noexcept { return same_text(a, b); }
};
using KeyHash = std::unordered_map<String, int32_t, StringHash, StringEq>;

class Axis {
 public:
  explicit Axis(int positions = 1);

  int positions() const noexcept { return n_; }

  // ---- key hash
  int32_t find(StringView key) const {
    auto it = hash_.find(key);
    return it == hash_.end() ? 0 : it->second;
  }
  const KeyHash& hash() const noexcept { return hash_; }

  // ---- node list (numbers issued smallest-free first, so never above the count after insertion)
  int32_t count() const noexcept { return count_; }
  bool is_node(int32_t num) const noexcept { return num > 0 && num < int32_t(used_.size()) && used_[num]; }
  int32_t next(int32_t num) const noexcept { return next_[num]; }
  int32_t prev(int32_t num) const noexcept { return prev_[num]; }
  int32_t first() const noexcept { return next_[0]; }
  int32_t last() const noexcept { return prev_[0]; }
  // Inserts a node after `after` (0: at the front), records its key text and returns its number.
  int32_t insert_after(int32_t after, StringView key);
  // Removes a node and its key text; returns the node that followed it.
  int32_t remove(int32_t num);
  // Places node `num` (issued by the caller) after `after`; used when rebuilding from a stored list.
  void link_after(int32_t after, int32_t num);
  void set_key(int32_t num, String key);  // for rebuilding: records the key text and hash entry

  // ---- key arrays, indexed by key number 1..key_capacity
  int32_t key_capacity() const noexcept { return key_capacity_; }
  // Grows the key arrays when the list is full (by half, at most 10000 entries at a time).
  void reserve_for_insert();
  void set_key_capacity(int32_t cap);
  const String& key(int32_t num) const noexcept { return keys_[num]; }
  int32_t num_to_ind(int32_t num) const noexcept { return num_to_ind_[num]; }
  void set_num_to_ind(int32_t num, int32_t ind) noexcept { num_to_ind_[num] = ind; }

  // ---- value indexes 1..capacity
  int32_t capacity() const noexcept { return capacity_; }
  int32_t ind_to_num(int32_t ind) const noexcept { return ind_to_num_[ind]; }
  void set_ind_to_num(int32_t ind, int32_t num) noexcept { ind_to_num_[ind] = num; }
  int32_t value_count(int32_t ind) const noexcept { return value_count_[ind]; }
  int32_t& value_count_ref(int32_t ind) noexcept { return value_count_[ind]; }
  void set_capacity(int32_t cap);  // resizes the index arrays (new entries zero)
  std::vector<int32_t>& free_indexes() noexcept { return free_; }
  const std::vector<int32_t>& free_indexes() const noexcept { return free_; }
  int32_t used_indexes() const noexcept { return capacity_ - int32_t(free_.size()); }

  // Root-to-beginning placement of parent keys.
  bool root_to_beg = true;

  // Number of list numbers ever issued (the highest possible node number).
  int32_t issued() const noexcept { return int32_t(used_.size()) - 1; }
  // For rebuilding: makes numbers 1..top known, all free.
  void reset_numbers(int32_t top);
  // For rebuilding: marks `num` as a node (no links yet).
  void claim(int32_t num);
  // After rebuilding: recomputes the free numbers and the count.
  void finish_claims();

 private:
  int n_;
  KeyHash hash_;
  std::vector<int32_t> next_{0}, prev_{0};
  std::vector<uint8_t> used_{0};
  std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> free_nums_;
  int32_t count_ = 0;
  int32_t key_capacity_ = kInitialKeyCapacity;
  std::vector<String> keys_;
  std::vector<int32_t> num_to_ind_;
  int32_t capacity_ = kInitialIndexCapacity;
  std::vector<int32_t> ind_to_num_;
  std::vector<int32_t> value_count_;
  std::vector<int32_t> free_;
};

}  // namespace lorvane::report
