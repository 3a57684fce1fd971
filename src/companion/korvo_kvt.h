// korvo_kvt: a key-value table whose positions 1..count follow ascending key order. Keys are numbers
// (compared by value, so 2 and 2.0 are one key) or texts (compared by code units); every number sorts
// before every text. Finding and inserting take logarithmic time: a B+ tree that counts the entries below
// each child, so positions are found on the way down. Its nodes hold plain slots (the key's number and
// the entry's index), so splitting and shifting never touch the entries themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "companion/companion_object.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class KorvoKvt final : public CompanionObject {
 public:
  static constexpr char16_t kClassName[] = u"korvo_kvt";

  struct Found {
    int32_t position = 0;  // 0 when absent and not inserted
    bool found = false;    // the key was present before the call
  };

  KorvoKvt();
  ~KorvoKvt() override;

  // Error for a key that is neither a number nor a text (or is NaN).
  Found kvt_find(const Variant& key, bool insert);
  const Variant& kvt_value(int32_t position) const;
  const Variant& kvt_key(int32_t position) const;
  void kvt_set_value(int32_t position, Variant value);
  int32_t kvt_count() const noexcept { return static_cast<int32_t>(count_); }
  void kvt_clear();

  // Visits entries in ascending key order.
  template <class F>
  void for_each(F&& f) const;

  // Ordering of two valid keys: negative, 0 or positive.
  static int compare_keys(const Variant& a, const Variant& b);
  static bool valid_key(const Variant& key);

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Ref<CompanionObject> new_empty() const override;
  void copy_contents(const CompanionObject& original, KorvoCopyContext& context) override;

 private:
  struct Entry {
    Variant key;
    Variant value;
  };
  // What the tree holds per key: the number of a numeric key, or the first eight code units and the
  // length of a text key (so comparisons of short keys never touch the entry), and the entry's index in
  // the pool, which never moves.
  struct Slot {
    union {
      double num;
      uint64_t prefix[2];
    };
    uint32_t entry;
    uint32_t text;  // 0 for a number; for a text its length + 1 (capped)
  };
  struct Node;
  struct Leaf;
  struct Inner;
  struct Probe;
  int compare(const Probe& p, const Slot& s) const;
  uint32_t entry_index(int32_t position, StringView member) const;
  void destroy(Node* n) noexcept;

  void visit_in_order(const std::function<void(const Variant&, const Variant&)>& f) const;

  Node* root_ = nullptr;
  Leaf* first_leaf_ = nullptr;  // leaves are chained in key order
  size_t count_ = 0;
  std::vector<Entry> pool_;  // entries in insertion order
};

template <class F>
void KorvoKvt::for_each(F&& f) const {
  visit_in_order([&](const Variant& k, const Variant& v) { f(k, v); });
}

}  // namespace lorvane::companion
