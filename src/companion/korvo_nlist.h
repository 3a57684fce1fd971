// korvo_nlist: a doubly linked list of node numbers. A new node takes the smallest free number, so a
// number handed out never exceeds the count after the insertion and removed numbers are reused.
// Every operation runs in constant time.
#pragma once

#include <cstdint>
#include <vector>

#include "companion/companion_object.h"
#include "companion/min_free_set.h"

namespace lorvane::companion {

class KorvoNodeList final : public CompanionObject {
 public:
  static constexpr char16_t kClassName[] = u"korvo_nlist";

  int32_t nl_count() const noexcept { return count_; }
  // 0 gives the first node; the node after the last is 0. Error for a number that is not a node.
  int32_t nl_next(int32_t n) const;
  // 0 gives the last node; the node before the first is 0.
  int32_t nl_prev(int32_t n) const;
  // A new node after n (0: at the front); returns its number.
  int32_t nl_insertAfter(int32_t n);
  // Removes node n; returns the node that followed it (0 when it was the last).
  int32_t nl_remove(int32_t n);
  void nl_clear();
  bool is_node(int32_t n) const noexcept {
    return n > 0 && static_cast<size_t>(n) < used_.size() && used_[n];
  }
  // Highest number ever handed out since the last clear (the size of the number space in use).
  int32_t high_water() const noexcept { return static_cast<int32_t>(used_.size()) - 1; }
  // Rebuilds the list from its node numbers in list order (line reading); the numbers must be distinct
  // and positive.
  void assign(const std::vector<int32_t>& order);

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Ref<CompanionObject> new_empty() const override;
  void copy_contents(const CompanionObject& original, KorvoCopyContext& context) override;

 private:
  void check_node(int32_t n, bool zero_allowed, StringView member) const;
  int32_t take_number();

  // Index 0 is the sentinel: next_[0] is the first node, prev_[0] the last.
  std::vector<int32_t> next_{0};
  std::vector<int32_t> prev_{0};
  std::vector<uint8_t> used_{0};
  MinFreeSet free_;  // numbers below used_.size() that are not nodes
  int32_t count_ = 0;
};

}  // namespace lorvane::companion
