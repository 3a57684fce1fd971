/*
 * Cuts Tab-separated key texts into parts, builds marker and parent texts, and keeps the keys of
 * an axis in a doubly linked list. The list is circular through node 0, which stands for both ends
 * and is no key. Node numbers index the parallel arrays, and hash_ leads from a key text back to
 * its number. Room for the texts must be made with reserve_for_insert before insert_after.
 */
#include "report/axis.h"

#include <algorithm>
#include <cmath>

namespace lorvane::report {

bool split_key(StringView key, int n, KeyParts& out, bool* too_many) {
  out.pos.assign(size_t(n) + 1, 0);
  out.pos[0] = -1;
  int k = 1;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] != kTab) continue;
    if (k >= n) {
      if (too_many) *too_many = true;
      return false;
    }
    out.pos[k++] = int32_t(i);
  }
  if (k < n) {
    if (too_many) *too_many = false;
    return false;
  }
  out.pos[n] = int32_t(key.size());
  out.depth = 0;
  // Searches from the end for the last non-empty part. For n = 3 and "a", Tab, "b", Tab the
  // positions are -1, 1, 3, 4: part 3 is empty (4 - 3 = 1), part 2 is not (3 - 1 = 2), so depth is
  // 2.
  for (int p = n; p >= 1; --p) {
    if (out.pos[p] - out.pos[p - 1] > 1) {
      out.depth = p;
      break;
    }
  }
  return true;
}

bool is_marker_key(StringView key) {
  if (key.size() == 1) return key[0] == kCR || key[0] == kLF;
  if (key.size() < 2 || key[key.size() - 2] != kTab) return false;
  return key.back() == kCR || key.back() == kLF;
}

String begin_marker(StringView prefix_i) {
  String s(prefix_i);
  s += kTab;
  s += kCR;
  return s;
}
String end_marker(StringView prefix_i) {
  String s(prefix_i);
  s += kTab;
  s += kLF;
  return s;
}
String parent_key(StringView prefix_i, int n, int i) {
  String s(prefix_i);
  // A prefix of i parts holds i - 1 Tabs; adding n - i gives the n - 1 Tabs that split_key
  // demands.
  s.append(size_t(n - i), kTab);
  return s;
}
String root_key(int n) {
  return String(size_t(n - 1), kTab);
}

Axis::Axis(int positions) : n_(positions) {
  keys_.assign(size_t(key_capacity_) + 1, String());
  num_to_ind_.assign(size_t(key_capacity_) + 1, 0);
  set_capacity(kInitialIndexCapacity);
  free_ = {1, 2, 3, 4};
}

int32_t Axis::insert_after(int32_t after, StringView key) {
  int32_t num;
  if (!free_nums_.empty()) {
    num = free_nums_.top();
    free_nums_.pop();
  } else {
    num = int32_t(used_.size());
    used_.push_back(0);
    next_.push_back(0);
    prev_.push_back(0);
  }
  used_[num] = 1;
  ++count_;
  link_after(after, num);
  keys_[num] = String(key);
  hash_.insert_or_assign(String(key), num);
  return num;
}

void Axis::link_after(int32_t after, int32_t num) {
  int32_t nx = next_[after];
  next_[after] = num;
  prev_[num] = after;
  next_[num] = nx;
  prev_[nx] = num;
}

int32_t Axis::remove(int32_t num) {
  int32_t nx = next_[num], pv = prev_[num];
  next_[pv] = nx;
  prev_[nx] = pv;
  next_[num] = prev_[num] = 0;
  used_[num] = 0;
  free_nums_.push(num);
  --count_;
  // The hash entry has to go before the text is cleared, since the text is what finds it.
  hash_.erase(keys_[num]);
  keys_[num].clear();
  keys_[num].shrink_to_fit();
  return nx;
}

void Axis::set_key(int32_t num, String key) {
  // The hash takes its copy first; after the move below, key no longer holds the text.
  hash_.insert_or_assign(key, num);
  keys_[num] = std::move(key);
}

void Axis::reserve_for_insert() {
  if (count_ < key_capacity_) return;
  // A full list of 50 grows to 76 entries; one of 30000 would reach 45001 but is held to 40000.
  double grown = std::nearbyint(double(count_) * 1.5 + 1.0);  // ties to even under the default mode
  int64_t target = std::min<int64_t>(int64_t(grown), int64_t(key_capacity_) + 10000);
  set_key_capacity(int32_t(std::max<int64_t>(target, int64_t(count_) + 1)));
}

void Axis::set_key_capacity(int32_t cap) {
  key_capacity_ = cap;
  keys_.resize(size_t(cap) + 1);
  num_to_ind_.resize(size_t(cap) + 1, 0);
}

void Axis::set_capacity(int32_t cap) {
  capacity_ = cap;
  ind_to_num_.resize(size_t(cap) + 1, 0);
  value_count_.resize(size_t(cap) + 1, 0);
}

void Axis::reset_numbers(int32_t top) {
  hash_.clear();
  used_.assign(size_t(top) + 1, 0);
  next_.assign(size_t(top) + 1, 0);
  prev_.assign(size_t(top) + 1, 0);
  free_nums_ = {};
  count_ = 0;
}

void Axis::claim(int32_t num) {
  used_[num] = 1;
  ++count_;
}

void Axis::finish_claims() {
  free_nums_ = {};
  // Starts at 1 because number 0 is the list's end node and must never be issued.
  for (int32_t i = 1; i < int32_t(used_.size()); ++i)
    if (!used_[i]) free_nums_.push(i);
}

}  // namespace lorvane::report
