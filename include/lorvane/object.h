// Automation objects: reference counted, released deterministically, callable late-bound by member name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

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

// The arguments of one late-bound call. Each argument refers to the caller's variable (by reference) or
// to a temporary owned by this object (by value). Positional arguments are in call order; for a property
// put the assigned value is the last positional argument. An omitted optional argument is passed as
// Variant::missing() or left out at the end.
class Arguments {
 public:
  Arguments() = default;
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  Arguments(Arguments&&) = default;
  Arguments& operator=(Arguments&&) = default;

  Arguments& by_ref(Variant& variable) {
    positional_.push_back(&variable);
    return *this;
  }
  Arguments& by_value(Variant value) {
    positional_.push_back(&temps_.emplace_back(std::move(value)));
    return *this;
  }
  Arguments& named_by_ref(String name, Variant& variable) {
    named_.emplace_back(std::move(name), &variable);
    return *this;
  }
  Arguments& named_by_value(String name, Variant value) {
    named_.emplace_back(std::move(name), &temps_.emplace_back(std::move(value)));
    return *this;
  }

  size_t positional_count() const noexcept { return positional_.size(); }
  Variant& positional(size_t i) const noexcept { return *positional_[i]; }
  size_t named_count() const noexcept { return named_.size(); }
  const String& name_of(size_t i) const noexcept { return named_[i].first; }
  Variant& named(size_t i) const noexcept { return *named_[i].second; }

 private:
  std::deque<Variant> temps_;  // stable addresses for by-value arguments
  std::vector<Variant*> positional_;
  std::vector<std::pair<String, Variant*>> named_;
};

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
