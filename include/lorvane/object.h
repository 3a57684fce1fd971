// Automation objects: reference counted, released deterministically, callable late-bound by member name
// or by member id.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "lorvane/arguments.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane {

// What a late-bound call asks of a member (the dispatch flags of the automation runtime).
enum class InvokeKind : uint8_t {
  Method = 1,
  PropertyGet = 2,
  PropertyPut = 4,
  PropertyPutRef = 8,
};

// What an object declares for one member (its type information), from Object::member_info.
struct MemberInfo {
  // InvokeKind mask of the kinds declared under the member's name; 0: no member of that id;
  // kMemberKindsUnknown: the object does not describe its members (only a call can tell).
  uint8_t kinds = 0;
  // The declared parameters (and how many of them are required) of the entry that answers a property
  // get, else of the method, else of the first entry declared. 0 when kinds is 0 or unknown.
  uint16_t params = 0;
  uint16_t required = 0;
};
inline constexpr uint8_t kMemberKindsUnknown = 0x80;

// Member ids. Ids are process-wide: every case-insensitive spelling of a name ("SetValue", "setvalue")
// has one id, the same for every object, handed out at the first lookup and valid until the process
// ends (ids start at 1). Looking a name up never fails, even for a name no object has: the 438 for an
// unknown member comes from the call, as from a call by name. A client looks each name up once and
// then calls by id. Thread-safe.
DispId member_id(StringView name);
// The name an id was handed out for (as first spelled); empty for an id never handed out.
StringView member_name(DispId id) noexcept;

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // The class name as TypeName reports it ("md_report", "Range", "korvo", ...).
  virtual String type_name() const = 0;

  // Late-bound call of a member by name (case-insensitive). Fills `result` for methods and property gets
  // that return a value. Raises AutomationError: 438 for an unknown member, 449 for a missing required
  // argument, 450 for a wrong number of arguments, 448 for an unknown named argument, and whatever the
  // member itself raises.
  virtual void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) = 0;

  // Late-bound call by member id (from member_id()), with the contract of invoke: the same kinds,
  // arguments, result and errors. An id this object has no member for raises 438, as does an id that
  // was never handed out. Afterwards typed by-reference variables hold their declared types
  // (Arguments::settle_typed). A class built on DispatchTable finds the member by id without looking
  // at the name; any other class gets the call through invoke with the member's name.
  void invoke_id(DispId member, InvokeKind kind, Arguments& args, Variant& result);
  // The member id of a name (the process-wide member_id(); declared here for clients that hold an
  // object and ask it, as an automation client does).
  DispId member_id(StringView name) const { return lorvane::member_id(name); }

  // The kinds and parameters the object declares for a member, without calling it. Classes built on
  // DispatchTable answer from their table; any other class answers kMemberKindsUnknown ("try the call")
  // unless it overrides this. An id never handed out gives kinds 0. The default asks invoke with no kind
  // bits (InvokeKind{0}) and a describing Arguments, which DispatchTable answers without running
  // anything; an invoke that does not use DispatchTable must treat a call without kind bits as "not
  // mine" (return or raise 438) and run nothing. May raise what the object raises before it reaches its
  // table (a closed workbook's objects, for instance).
  virtual MemberInfo member_info(DispId member);
  // member_info(member).kinds.
  uint8_t member_kinds(DispId member) { return member_info(member).kinds; }

  void add_ref() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the object at the last release; the destructor runs here and never throws.
  void release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t ref_count() const noexcept { return refs_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<uint32_t> refs_{0};
};

// An owning reference to an object (intrusive count).
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* p) noexcept : p_(p) {
    if (p_) p_->add_ref();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->release();
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

using ObjectRef = Ref<Object>;

template <class T, class... A>
Ref<T> make_object(A&&... args) {
  return Ref<T>(new T(std::forward<A>(args)...));
}

}  // namespace lorvane
