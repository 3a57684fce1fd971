// korvo_kvt: a key-value table whose positions 1..count follow ascending key order. Keys are numbers
// (compared by value, so 2 and 2.0 are one key) or texts (compared by code units); every number sorts
// before every text. Finding and inserting take logarithmic time (a B+ tree that counts its entries, so
// positions are found on the way down).
#pragma once

#include <cstdint>
#include <memory>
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
  struct Node;
  const Entry& entry_at(int32_t position, StringView member) const;
  template <class F>
  static void visit(const Node& n, F& f);

  std::unique_ptr<Node> root_;
  size_t count_ = 0;
};

struct KorvoKvt::Node {
  bool leaf = true;
  std::vector<Entry> entries;               // leaf: sorted entries
  std::vector<std::unique_ptr<Node>> kids;  // inner: children in key order
  std::vector<uint32_t> counts;             // inner: number of entries below each child
  std::vector<Variant> mins;                // inner: smallest key below each child (index 0 unused)
};

template <class F>
void KorvoKvt::visit(const Node& n, F& f) {
  if (n.leaf) {
    for (const auto& e : n.entries) f(e.key, e.value);
  } else {
    for (const auto& k : n.kids) visit(*k, f);
  }
}

template <class F>
void KorvoKvt::for_each(F&& f) const {
  if (root_) visit(*root_, f);
}

}  // namespace lorvane::companion
