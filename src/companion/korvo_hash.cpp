/*
 * Maps text keys to Variant items with an open-addressing hash table in two parts: entries_ holds
 * keys and items in the order they were added, and slots_, a power of two in size, holds each
 * entry's position plus one. Lookups walk slots_ with find_slot; add appends an entry and requires
 * that the key is absent. Removal leaves a gap in entries_ and a tombstone in slots_, and compact
 * closes such gaps when a position is asked for or the table needs room. References into entries_
 * may not survive a call that adds, removes or compacts.
 */
#include "companion/korvo_hash.h"

#include "companion/call_args.h"
#include "companion/korvo_copy_context.h"
#include "companion/korvo_error.h"
#include "companion/korvo_kvt.h"
#include "companion/text_key.h"
#include "lorvane/dispatch.h"

namespace lorvane::companion {

namespace {
const Variant kEmpty;
}

int64_t KorvoHash::find_slot(StringView key, uint64_t h) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  // The low bits of the hash choose the start slot; the high 32 bits form the tag, which can rule
  // out a mismatch without touching entries_.
  const uint32_t tag = static_cast<uint32_t>(h >> 32);
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const SlotRef s = slots_[i];
    if (s.index == kFree) return -1;
    // A tombstone is stepped over, not taken as the end, because the wanted key may sit further
    // along the same probe run.
    if (s.index != kTombstone && s.tag == tag) {
      const Entry& e = entries_[s.index - 1];
      if (e.hash == h && e.key.view() == key) return static_cast<int64_t>(i);
    }
  }
}

void KorvoHash::rehash(size_t slot_count) {
  slots_.assign(slot_count, SlotRef{kFree, 0});
  // slot_count must be a power of two for the mask to work, and exceed the live count, or a later
  // probe for a free slot would not end.
  const size_t mask = slot_count - 1;
  used_slots_ = 0;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (!entries_[k].live()) continue;
    const uint64_t h = entries_[k].hash;
    size_t i = h & mask;
    while (slots_[i].index != kFree) i = (i + 1) & mask;
    slots_[i] = SlotRef{static_cast<uint32_t>(k + 1), static_cast<uint32_t>(h >> 32)};
    ++used_slots_;
  }
}

void KorvoHash::reserve(size_t n) {
  entries_.reserve(n);
  // Room for n keys at half load: n = 20 asks for 40 slots and gets 64. A larger table is left as
  // it is.
  size_t want = 16;
  while (want < n * 2) want <<= 1;
  if (want > slots_.size()) rehash(want);
}

uint32_t KorvoHash::add(StringView key, uint64_t h, Variant item) {
  if (entries_.size() >= UINT32_MAX - 1) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"hash_put", u"the hash cannot hold more keys");
  }
  // Keep the load (tombstones included) at most one half so probes stay short.
  if ((used_slots_ + 1) * 2 > slots_.size()) {
    if (entries_.size() != live_) compact();
    // With 16 slots the ninth used slot leads here. If all eight earlier keys are live, 9 * 2
    // exceeds 16 and want becomes 32; if two are, it stays 16 and the rebuild just sheds
    // tombstones.
    size_t want = slots_.empty() ? 16 : slots_.size();
    while ((live_ + 1) * 2 > want) want <<= 1;
    rehash(want);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].index != kFree && slots_[i].index != kTombstone) i = (i + 1) & mask;
  // A reused tombstone is already counted in used_slots_.
  if (slots_[i].index == kFree) ++used_slots_;
  entries_.push_back(Entry{h, KeyText(key), std::move(item), false});
  slots_[i] = SlotRef{static_cast<uint32_t>(entries_.size()), static_cast<uint32_t>(h >> 32)};
  ++live_;
  return static_cast<uint32_t>(entries_.size() - 1);
}

bool KorvoHash::hash_locate(StringView key, bool insert) {
  uint64_t h = hash_units(key);
  // With insert the result says whether the key was added, without it whether the key exists, so
  // an existing key gives false in the first case and true in the second.
  if (find_slot(key, h) >= 0) return insert ? false : true;
  if (!insert) return false;
  add(key, h, Variant());
  return true;
}

const Variant& KorvoHash::hash_get(StringView key) const {
  int64_t s = find_slot(key, hash_units(key));
  // An absent key and a key holding Empty look alike here; hash_locate tells them apart.
  return s < 0 ? kEmpty : entries_[slots_[s].index - 1].item;
}

void KorvoHash::hash_put(StringView key, Variant item) {
  uint64_t h = hash_units(key);
  int64_t s = find_slot(key, h);
  if (s >= 0) {
    entries_[slots_[s].index - 1].item = std::move(item);
  } else {
    add(key, h, std::move(item));
  }
}

bool KorvoHash::hash_remove(StringView key) {
  int64_t s = find_slot(key, hash_units(key));
  if (s < 0) return false;
  Entry& e = entries_[slots_[s].index - 1];
  e.removed = true;
  e.key = KeyText();
  release_value(e.item);
  slots_[s].index = kTombstone;
  --live_;
  // Removing the last key resets the table, which also sheds the tombstones left in slots_.
  if (live_ == 0) hash_clear();
  return true;
}

void KorvoHash::hash_clear() {
  for (Entry& e : entries_) release_value(e.item);
  entries_.clear();
  slots_.clear();
  live_ = 0;
  used_slots_ = 0;
}

void KorvoHash::compact() {
  size_t out = 0;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (!entries_[k].live()) continue;
    if (out != k) entries_[out] = std::move(entries_[k]);
    ++out;
  }
  entries_.resize(out);
  // Slots store positions, which may have shifted, so they must be rebuilt; the hashes kept in the
  // entries spare hashing the keys again.
  rehash(slots_.empty() ? 16 : slots_.size());
}

size_t KorvoHash::checked_position(int32_t position, StringView member) {
  if (position < 1 || static_cast<size_t>(position) > live_) {
    raise_korvo(KorvoErrc::OutOfRange, kClassName, member,
                u"position " + decimal_text(position) + u" is outside 1.." + decimal_text(live_));
  }
  // Positions count live entries. After adding a, b and c and removing b, position 2 means c,
  // which must move from index 2 to index 1 first.
  if (entries_.size() != live_) compact();
  return static_cast<size_t>(position - 1);
}

StringView KorvoHash::hash_key(int32_t position) {
  return entries_[checked_position(position, u"hash_key")].key.view();
}

const Variant& KorvoHash::hash_item(int32_t position) {
  return entries_[checked_position(position, u"hash_item")].item;
}

void KorvoHash::hash_item_set(int32_t position, Variant item) {
  entries_[checked_position(position, u"hash_item")].item = std::move(item);
}

Ref<KorvoKvt> KorvoHash::objectFor(StringView key) {
  uint64_t h = hash_units(key);
  int64_t s = find_slot(key, h);
  if (s >= 0) {
    Variant& item = entries_[slots_[s].index - 1].item;
    if (item.is_object() && item.object()) {
      if (auto* table = dynamic_cast<KorvoKvt*>(item.object())) return Ref<KorvoKvt>(table);
    }
    // Only an Empty item gives way to a new table; other contents raise and stay untouched.
    if (!item.is_empty()) {
      raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"objectFor",
                  u"the item of key \"" + String(key) + u"\" is not a key-value table");
    }
    Ref<KorvoKvt> table = make_object<KorvoKvt>();
    item = Variant(table.get());
    return table;
  }
  Ref<KorvoKvt> table = make_object<KorvoKvt>();
  add(key, h, Variant(table.get()));
  return table;
}

Ref<CompanionObject> KorvoHash::new_empty() const {
  return make_object<KorvoHash>();
}

void KorvoHash::copy_contents(const CompanionObject& original, KorvoCopyContext& context) {
  const auto& from = static_cast<const KorvoHash&>(original);
  hash_clear();
  // Reserving first spares rebuilds while the keys are added.
  reserve(from.live_);
  from.for_each([&](StringView key, const Variant& item) { hash_put(key, context.copy_value(item)); });
}

void KorvoHash::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoHash> table = [] {
    DispatchTable<KorvoHash> t;
    t.method(u"hash_locate", {{u"key"}, {u"insert", true}}, [](KorvoHash& self, CallFrame& f) {
      bool insert = f.given(1) && to_flag(f.arg(1));
      f.result() = self.hash_locate(key_text(f.arg(0)), insert);
    });
    t.method(u"hash_get", {{u"key"}},
             [](KorvoHash& self, CallFrame& f) { f.result() = self.hash_get(key_text(f.arg(0))); });
    t.method(u"hash_put", {{u"key"}, {u"value"}},
             [](KorvoHash& self, CallFrame& f) { self.hash_put(key_text(f.arg(0)), f.arg(1)); });
    t.method(u"hash_remove", {{u"key"}},
             [](KorvoHash& self, CallFrame& f) { f.result() = self.hash_remove(key_text(f.arg(0))); });
    t.get(u"hash_count", [](KorvoHash& self, CallFrame& f) { f.result() = self.hash_count(); });
    t.method(u"hash_clear", {}, [](KorvoHash& self, CallFrame&) { self.hash_clear(); });
    t.get(u"hash_key", {{u"position"}},
          [](KorvoHash& self, CallFrame& f) { f.result() = Variant(self.hash_key(to_position(f.arg(0)))); });
    t.get(u"hash_item", {{u"position"}},
          [](KorvoHash& self, CallFrame& f) { f.result() = self.hash_item(to_position(f.arg(0))); });
    t.put(u"hash_item", {{u"position"}},
          [](KorvoHash& self, CallFrame& f) { self.hash_item_set(to_position(f.arg(0)), f.value()); });
    t.method(u"hash_enum_end", {}, [](KorvoHash& self, CallFrame&) { self.hash_enum_end(); });
    t.method(u"objectFor", {{u"key"}}, [](KorvoHash& self, CallFrame& f) {
      f.result() = Variant(self.objectFor(key_text(f.arg(0))).get());
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
