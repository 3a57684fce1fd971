// korvo_hash: an insertion-ordered hash of text keys with an item per key. Keys are compared exactly
// (case-sensitive); positions 1..count follow insertion order and close up after a removal. Also used
// as a set of texts (the items stay Empty).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "companion/companion_object.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class KorvoKvt;

class KorvoHash final : public CompanionObject {
 public:
  static constexpr char16_t kClassName[] = u"korvo_hash";

  KorvoHash() = default;
  ~KorvoHash() override { hash_clear(); }

  // Without insert: true iff the key is present. With insert: adds it (item Empty) and answers true iff
  // it was absent.
  bool hash_locate(StringView key, bool insert = false);
  // The key's item, Empty for an absent key.
  const Variant& hash_get(StringView key) const;
  // Stores the item, adding the key when absent.
  void hash_put(StringView key, Variant item);
  bool hash_remove(StringView key);
  int32_t hash_count() const noexcept { return static_cast<int32_t>(live_); }
  void hash_clear();
  // Key and item at position 1..count (error for any other position).
  // Valid until the hash changes.
  StringView hash_key(int32_t position);
  const Variant& hash_item(int32_t position);
  void hash_item_set(int32_t position, Variant item);
  // Positions need no cursor, so ending an enumeration releases nothing; the call is accepted so callers
  // can close an enumeration the same way with any container.
  void hash_enum_end() noexcept {}
  // The key-value table kept as the key's item, created empty (and the key added) on first request.
  Ref<KorvoKvt> objectFor(StringView key);

  // Direct access for the line format and copies.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& e : entries_)
      if (e.live()) f(e.key.view(), e.item);
  }
  void reserve(size_t n);

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Ref<CompanionObject> new_empty() const override;
  void copy_contents(const CompanionObject& original, KorvoCopyContext& context) override;

 private:
  // A key text kept inside the entry when short (most keys are), on the heap otherwise.
  class KeyText {
   public:
    static constexpr size_t kInline = 11;
    KeyText() = default;
    explicit KeyText(StringView s) : size_(static_cast<uint32_t>(s.size())) {
      char16_t* d = s.size() <= kInline ? u_.in : (u_.heap = new char16_t[s.size()]);
      std::copy(s.begin(), s.end(), d);
    }
    KeyText(KeyText&& o) noexcept : size_(o.size_), u_(o.u_) { o.size_ = 0; }
    KeyText& operator=(KeyText&& o) noexcept {
      if (this != &o) {
        release();
        size_ = o.size_;
        u_ = o.u_;
        o.size_ = 0;
      }
      return *this;
    }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    ~KeyText() { release(); }
    StringView view() const noexcept { return StringView(size_ <= kInline ? u_.in : u_.heap, size_); }

   private:
    void release() noexcept {
      if (size_ > kInline) delete[] u_.heap;
      size_ = 0;
    }
    uint32_t size_ = 0;
    union U {
      char16_t in[kInline];
      char16_t* heap;
    } u_{};
  };
  struct Entry {
    uint64_t hash = 0;
    KeyText key;
    Variant item;
    bool removed = false;
    bool live() const noexcept { return !removed; }
  };
  // Open-addressing slot: the entry's index + 1 (or kFree / kTombstone) and the high half of its hash,
  // so a probe rarely has to look at an entry that does not match.
  struct SlotRef {
    uint32_t index;
    uint32_t tag;
  };
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kTombstone = UINT32_MAX;

  // Slot holding the key, or the slot where it would go; -1 when not found and insert is false.
  int64_t find_slot(StringView key, uint64_t h) const;
  uint32_t add(StringView key, uint64_t h, Variant item);
  void rehash(size_t slot_count);
  void compact();
  size_t checked_position(int32_t position, StringView member);

  std::vector<Entry> entries_;  // insertion order; removed entries stay as dead ones until compacted
  std::vector<SlotRef> slots_;
  size_t live_ = 0;
  size_t used_slots_ = 0;  // live entries plus tombstones
};

}  // namespace lorvane::companion
