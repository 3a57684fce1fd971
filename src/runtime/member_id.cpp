// Process-wide member ids and the call by id.
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "lorvane/dispatch.h"
#include "lorvane/object.h"
#include "runtime/runtime_error.h"

namespace lorvane {

namespace {

// Names are written under the mutex and read without it: an id's name is stored before the count that
// publishes it, in chunks that never move. The reading side is constant-initialised (no guard on the
// path of every call by id).
constexpr size_t kChunk = 1024;
constexpr size_t kChunks = 4096;
std::atomic<String*> g_chunks[kChunks] = {};
std::atomic<DispId> g_count{0};

class MemberNames {
 public:
  DispId intern(StringView name) {
    String key = DispatchBinder::fold(name);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ids_.find(key);
    if (it != ids_.end()) return it->second;
    const DispId id = g_count.load(std::memory_order_relaxed) + 1;
    const size_t chunk = size_t(id) / kChunk;
    if (chunk >= kChunks) runtime::raise_runtime_error(runtime::kOutOfMemory);
    String* c = g_chunks[chunk].load(std::memory_order_relaxed);
    if (!c) {
      c = new String[kChunk];
      g_chunks[chunk].store(c, std::memory_order_release);
    }
    c[size_t(id) % kChunk] = String(name);
    ids_.emplace(std::move(key), id);
    g_count.store(id, std::memory_order_release);
    return id;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<String, DispId> ids_;
};

// Never destroyed: member tables built in function-local statics may look names up while the process
// shuts down.
MemberNames& names() {
  static MemberNames* n = new MemberNames;
  return *n;
}

}  // namespace

DispId member_id(StringView name) {
  return names().intern(name);
}

namespace {
// Inlined into the call by id.
[[gnu::always_inline]] inline StringView name_of(DispId id) noexcept {
  if (id <= 0 || id > g_count.load(std::memory_order_acquire)) return {};
  return g_chunks[size_t(id) / kChunk].load(std::memory_order_acquire)[size_t(id) % kChunk];
}
}  // namespace

StringView member_name(DispId id) noexcept {
  return name_of(id);
}

namespace {
// The call by id with typed by-reference arguments: they are brought back to their types afterwards,
// also after a failure, and when settling itself fails (a value the variable cannot take).
[[gnu::noinline]] void invoke_settling(Object& target, StringView name, InvokeKind kind, Arguments& args,
                                       Variant& result) {
  try {
    target.invoke(name, kind, args, result);
    args.settle_typed();
  } catch (...) {
    args.settle_typed_after_failure();
    throw;
  }
}
}  // namespace

void Object::invoke_id(DispId member, InvokeKind kind, Arguments& args, Variant& result) {
  const StringView name = name_of(member);
  if (name.empty()) raise_member_not_found();
  // The id travels with the view of the name it was handed out for, compared by address: each id's name
  // lives at its own address for the life of the process, so a hint left behind by an earlier call
  // (arguments reused, or forwarded from inside another call by id) only ever names that same member,
  // and a call under any other name ignores it. Nothing to restore afterwards.
  args.id_name_ = name.data();
  args.id_size_ = name.size();
  args.id_ = member;
  if (args.typed_ != 0) [[unlikely]]
    return invoke_settling(*this, name, kind, args, result);
  // Nothing to settle: the call is the last thing done here (a jump, no frame of its own).
  invoke(name, kind, args, result);
}

MemberInfo Object::member_info(DispId member) {
  const StringView name = member_name(member);
  if (name.empty()) return MemberInfo{};
  MemberInfo info;
  info.kinds = kMemberKindsUnknown;
  Arguments query;
  query.id_name_ = name.data();
  query.id_size_ = name.size();
  query.id_ = member;
  query.describe_ = &info;
  Variant ignored;
  try {
    invoke(name, InvokeKind{}, query, ignored);
  } catch (const AutomationError& e) {
    // An object without a table may refuse a call without kind bits; that tells nothing about the member.
    if (e.number() != runtime::kMemberNotFound || info.kinds != kMemberKindsUnknown) throw;
  }
  return info;
}

}  // namespace lorvane
