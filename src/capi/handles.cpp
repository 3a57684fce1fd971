#include "capi/handles.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "capi/boundary.h"

namespace lorvane::capi {

namespace {

static_assert(sizeof(void*) == 8, "handles carry a 32-bit generation beside the slot index");

// Handle bits: 0-3 a tag (so that no aligned pointer is ever taken for a handle), 4-31 the slot index,
// 32-63 the slot's generation, odd while the handle lives.
constexpr uintptr_t kTag = 0x9;
constexpr uintptr_t kTagMask = 0xF;
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kIndexLimit = 1u << 28;
constexpr uint32_t kChunkCount = kIndexLimit >> kChunkBits;
constexpr uint32_t kNoSlot = UINT32_MAX;

struct Slot {
  // Written under the table's lock before the generation is published; read by any thread after it.
  std::atomic<uint32_t> generation{0};
  std::atomic<uint64_t> owner{0};
  std::atomic<Object*> object{nullptr};
  // Touched only by the owner thread while the handle lives.
  uint32_t client_refs = 0;
  std::vector<uint64_t> cookies;
  uint32_t next_free = kNoSlot;
};

struct Table {
  // Chunks are made on demand and never freed, so a stale handle always finds memory to compare with.
  std::atomic<Slot*> chunks[kChunkCount] = {};
  std::mutex mutex;
  // The live handle of each object the client holds; made at the first hand-out and never destroyed
  // (handles may be released by static destructors).
  std::unordered_map<const Object*, uint32_t>* live = nullptr;
  uint32_t free_head = kNoSlot;
  uint32_t made = 0;
};

// Constant-initialised: a call finds it without a check for first use.
constinit Table the_table;

Table& table() {
  return the_table;
}

std::atomic<int64_t> holdings{0};

std::atomic<uint64_t> next_thread{1};
// Constant-initialised, so that reading it needs no check for a first use on the thread.
thread_local uint64_t me = 0;

uint64_t this_thread() noexcept {
  if (me == 0) [[unlikely]]
    me = next_thread.fetch_add(1, std::memory_order_relaxed);
  return me;
}

lorvane_object* encode(uint32_t index, uint32_t generation) noexcept {
  return reinterpret_cast<lorvane_object*>((uintptr_t(generation) << 32) | (uintptr_t(index) << 4) | kTag);
}

Slot& slot_at(Table& t, uint32_t index) noexcept {
  return t.chunks[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
}

[[noreturn]] void not_a_handle() {
  throw StatusError{LORVANE_E_HANDLE,
                    u"the object handle is not a live one (released, or never handed out by the library)"};
}

[[noreturn]] void wrong_thread() {
  throw StatusError{LORVANE_E_WRONG_THREAD,
                    u"The object was made on another thread; the library's objects are called only from the "
                    u"thread that made them"};
}

// The slot of a live handle owned by this thread.
Slot& checked_slot(lorvane_object* handle) {
  if (!handle) throw StatusError{LORVANE_E_POINTER, u"the object is NULL"};
  const uintptr_t bits = reinterpret_cast<uintptr_t>(handle);
  const uint32_t generation = uint32_t(bits >> 32);
  if ((bits & kTagMask) != kTag || (generation & 1) == 0) not_a_handle();
  const uint32_t index = uint32_t(bits & 0xFFFFFFFFu) >> 4;
  Slot* chunk = table().chunks[index >> kChunkBits].load(std::memory_order_acquire);
  if (!chunk) not_a_handle();
  Slot& s = chunk[index & (kChunkSize - 1)];
  if (s.generation.load(std::memory_order_acquire) != generation) not_a_handle();
  if (s.owner.load(std::memory_order_relaxed) != this_thread()) wrong_thread();
  // The owner thread is the only one that ends a live handle, so the slot stays as checked.
  return s;
}

uint32_t new_slot(Table& t) {
  if (t.free_head != kNoSlot) {
    uint32_t index = t.free_head;
    t.free_head = slot_at(t, index).next_free;
    return index;
  }
  if (t.made == kIndexLimit) throw std::bad_alloc();
  const uint32_t index = t.made;
  if ((index & (kChunkSize - 1)) == 0)
    t.chunks[index >> kChunkBits].store(new Slot[kChunkSize], std::memory_order_release);
  ++t.made;
  return index;
}

}  // namespace

Object& resolve(lorvane_object* handle) {
  return *checked_slot(handle).object.load(std::memory_order_relaxed);
}

Object* resolve_or_nothing(lorvane_object* handle) {
  return handle ? &resolve(handle) : nullptr;
}

lorvane_object* hand_out(Object* object) {
  if (!object) return nullptr;
  Table& t = table();
  const uint64_t me = this_thread();
  std::lock_guard lock(t.mutex);
  if (!t.live) t.live = new std::unordered_map<const Object*, uint32_t>;
  auto found = t.live->find(object);
  if (found != t.live->end()) {
    Slot& s = slot_at(t, found->second);
    if (s.owner.load(std::memory_order_relaxed) != me) wrong_thread();
    ++s.client_refs;
    holdings.fetch_add(1, std::memory_order_relaxed);
    return encode(found->second, s.generation.load(std::memory_order_relaxed));
  }
  const uint32_t index = new_slot(t);
  Slot& s = slot_at(t, index);
  try {
    t.live->emplace(object, index);
  } catch (...) {
    s.next_free = t.free_head;
    t.free_head = index;
    throw;
  }
  object->add_ref();
  s.client_refs = 1;
  s.cookies.clear();
  s.owner.store(me, std::memory_order_relaxed);
  s.object.store(object, std::memory_order_relaxed);
  const uint32_t generation = s.generation.load(std::memory_order_relaxed) + 1;
  s.generation.store(generation, std::memory_order_release);
  holdings.fetch_add(1, std::memory_order_relaxed);
  return encode(index, generation);
}

uint32_t add_ref(lorvane_object* handle) {
  Slot& s = checked_slot(handle);
  holdings.fetch_add(1, std::memory_order_relaxed);
  return ++s.client_refs;
}

uint32_t take_back(lorvane_object* handle) {
  Slot& s = checked_slot(handle);
  holdings.fetch_sub(1, std::memory_order_acq_rel);
  if (--s.client_refs > 0) return s.client_refs;
  Object* object = s.object.load(std::memory_order_relaxed);
  std::vector<uint64_t> cookies = std::move(s.cookies);
  s.cookies.clear();
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    s.generation.store(s.generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    s.object.store(nullptr, std::memory_order_relaxed);
    t.live->erase(object);
    const uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(handle) & 0xFFFFFFFFu) >> 4;
    s.next_free = t.free_head;
    t.free_head = index;
  }
  // The client's connections end with its last reference: the object may well live on (a shared
  // instance), but nothing of this client's is called any more.
  if (!cookies.empty()) {
    if (auto* raiser = dynamic_cast<EventRaiser*>(object)) {
      for (uint64_t cookie : cookies) raiser->events().unsubscribe(cookie);
    }
  }
  object->release();
  return 0;
}

void take_back_quietly(lorvane_object* handle) noexcept {
  if (!handle) return;
  try {
    take_back(handle);
  } catch (...) {
  }
}

void note_connection(lorvane_object* handle, uint64_t cookie) {
  checked_slot(handle).cookies.push_back(cookie);
}

void forget_connection(lorvane_object* handle, uint64_t cookie) noexcept {
  try {
    auto& cookies = checked_slot(handle).cookies;
    for (size_t i = 0; i < cookies.size(); ++i) {
      if (cookies[i] == cookie) {
        cookies.erase(cookies.begin() + long(i));
        return;
      }
    }
  } catch (...) {
  }
}

void count_in() noexcept {
  holdings.fetch_add(1, std::memory_order_relaxed);
}

void count_out() noexcept {
  holdings.fetch_sub(1, std::memory_order_acq_rel);
}

int64_t client_holdings() noexcept {
  return holdings.load(std::memory_order_acquire);
}

}  // namespace lorvane::capi
