// korvo_hash: an insertion-ordered hash of text keys with an item per key. Keys are compared exactly
// (case-sensitive); positions 1..count follow insertion order and close up after a removal. Also used
// as a set of texts (the items stay Empty).
#pragma once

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
  const String& hash_key(int32_t position);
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
      if (e.live) f(e.key, e.item);
  }
  void reserve(size_t n);

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;
  Ref<CompanionObject> new_empty() const override;
  void copy_contents(const CompanionObject& original, KorvoCopyContext& context) override;

 private:
  struct Entry {
    String key;
    Variant item;
    uint64_t hash = 0;
    bool live = true;
  };
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kTombstone = UINT32_MAX;

  // Slot holding the key, or the slot where it would go; -1 when not found and insert is false.
  int64_t find_slot(StringView key, uint64_t h) const;
  uint32_t add(String key, uint64_t h, Variant item);
  void rehash(size_t slot_count);
  void compact();
  size_t checked_position(int32_t position, StringView member);

  std::vector<Entry> entries_;  // insertion order; removed entries stay as dead ones until compacted
  std::vector<uint32_t> slots_;  // open addressing: entry index + 1, kFree or kTombstone
  size_t live_ = 0;
  size_t used_slots_ = 0;  // live entries plus tombstones
};

}  // namespace lorvane::companion
