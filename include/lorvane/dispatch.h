// Late-bound calls in both directions: a member table that implements Object::invoke for a class, and
// helpers that call a member of any object by name.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane {

// One declared parameter of a member.
struct Param {
  String name;
  bool optional = false;
};

// The arguments of one call, bound to the member's declared parameters: positional and named arguments
// resolved to positions, omitted optional parameters holding Variant::missing().
class CallFrame {
 public:
  CallFrame(Arguments& args, Variant& result, InvokeKind kind) : args_(args), result_(result), kind_(kind) {}

  // The variable behind parameter i (the caller's own for by-reference arguments).
  Variant& arg(size_t i) const { return *slots_[i]; }
  // True when parameter i was passed and is not the missing marker.
  bool given(size_t i) const { return i < slots_.size() && !slots_[i]->is_missing(); }
  size_t count() const noexcept { return slots_.size(); }
  // For a property put: the assigned value.
  Variant& value() const { return *put_value_; }
  Variant& result() const noexcept { return result_; }
  InvokeKind kind() const noexcept { return kind_; }

 private:
  template <class T>
  friend class DispatchTable;
  friend class DispatchBinder;
  Arguments& args_;
  Variant& result_;
  InvokeKind kind_;
  std::vector<Variant*> slots_;
  Variant* put_value_ = nullptr;
  std::deque<Variant> missing_;  // stable storage for omitted optional parameters
};

// Name-independent part of the dispatch machinery.
class DispatchBinder {
 public:
  struct Entry {
    String name;
    uint8_t kinds = 0;  // InvokeKind mask
    std::vector<Param> params;
    size_t handler = 0;
  };
  // Binds `args` to `entry`'s parameters; raises 449, 450 or 448 as the runtime does.
  static void bind(const Entry& entry, CallFrame& frame);
  // Case-insensitive key of a member name.
  static String fold(StringView name);
};

// The member table of one class. Build it once (a function-local static), then forward invoke to it:
//
//   void invoke(StringView m, InvokeKind k, Arguments& a, Variant& r) override {
//     static const DispatchTable<Foo> table = [] {
//       DispatchTable<Foo> t;
//       t.method(u"Bar", {{u"x"}, {u"y", true}}, [](Foo& self, CallFrame& f) { ... });
//       return t;
//     }();
//     table.invoke(*this, m, k, a, r);
//   }
template <class T>
class DispatchTable {
 public:
  using Handler = std::function<void(T&, CallFrame&)>;

  DispatchTable& method(StringView name, std::vector<Param> params, Handler h) {
    return add(name, InvokeKind::Method, std::move(params), std::move(h));
  }
  // A property get; a get is also callable as a method, as the automation runtime allows.
  DispatchTable& get(StringView name, std::vector<Param> params, Handler h) {
    return add(name, InvokeKind::PropertyGet, std::move(params), std::move(h));
  }
  DispatchTable& get(StringView name, Handler h) { return get(name, {}, std::move(h)); }
  // A property put (Let); the assigned value is CallFrame::value().
  DispatchTable& put(StringView name, std::vector<Param> params, Handler h) {
    return add(name, InvokeKind::PropertyPut, std::move(params), std::move(h));
  }
  DispatchTable& put(StringView name, Handler h) { return put(name, {}, std::move(h)); }
  DispatchTable& put_ref(StringView name, std::vector<Param> params, Handler h) {
    return add(name, InvokeKind::PropertyPutRef, std::move(params), std::move(h));
  }

  bool has(StringView name) const { return index_.count(DispatchBinder::fold(name)) != 0; }

  void invoke(T& self, StringView name, InvokeKind kind, Arguments& args, Variant& result) const;

 private:
  DispatchTable& add(StringView name, InvokeKind kind, std::vector<Param> params, Handler h) {
    handlers_.push_back(std::move(h));
    auto& slot = index_[DispatchBinder::fold(name)];
    DispatchBinder::Entry e{String(name), static_cast<uint8_t>(kind), std::move(params), handlers_.size() - 1};
    slot.push_back(std::move(e));
    return *this;
  }
  std::unordered_map<String, std::vector<DispatchBinder::Entry>> index_;
  std::vector<Handler> handlers_;
};

// Raises "Object doesn't support this property or method" (438).
[[noreturn]] void raise_member_not_found();

template <class T>
void DispatchTable<T>::invoke(T& self, StringView name, InvokeKind kind, Arguments& args,
                              Variant& result) const {
  auto it = index_.find(DispatchBinder::fold(name));
  if (it == index_.end()) raise_member_not_found();
  const DispatchBinder::Entry* chosen = nullptr;
  for (const auto& e : it->second) {
    if (e.kinds & static_cast<uint8_t>(kind)) {
      chosen = &e;
      break;
    }
  }
  // Methods and property gets answer both call forms; a put-by-reference falls back to a put.
  if (!chosen) {
    for (const auto& e : it->second) {
      bool get_like = (kind == InvokeKind::Method || kind == InvokeKind::PropertyGet) &&
                      (e.kinds & (uint8_t(InvokeKind::Method) | uint8_t(InvokeKind::PropertyGet)));
      bool put_like = kind == InvokeKind::PropertyPutRef && (e.kinds & uint8_t(InvokeKind::PropertyPut));
      if (get_like || put_like) {
        chosen = &e;
        break;
      }
    }
  }
  if (!chosen) raise_member_not_found();
  CallFrame frame(args, result, kind);
  DispatchBinder::bind(*chosen, frame);
  handlers_[chosen->handler](self, frame);
}

// Calling members of any object by name. A Variant lvalue argument is passed by reference; wrap a value
// in byval() (or pass a temporary) to pass it by value.
struct Arg {
  Arg(Variant& v) : ref(&v) {}
  Arg(Variant&& v) : value(std::move(v)) {}
  Arg(const Variant& v) : value(v) {}
  template <class V, class = std::enable_if_t<std::is_constructible_v<Variant, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, Variant>>>
  Arg(V&& v) : value(Variant(std::forward<V>(v))) {}
  Variant* ref = nullptr;
  Variant value;
};
inline Variant byval(const Variant& v) { return v; }

// A named argument: named(u"Shift", -4162).
struct NamedArg {
  String name;
  Arg arg;
};
inline NamedArg named(String name, Arg a) { return NamedArg{std::move(name), std::move(a)}; }

Variant invoke(Object& target, StringView member, InvokeKind kind, std::initializer_list<Arg> args = {},
               std::initializer_list<NamedArg> named_args = {});
// Member calls on a Variant: raises "Object required" (424) when it holds no object and
// "Object variable or With block variable not set" (91) when it holds Nothing.
Variant invoke(const Variant& target, StringView member, InvokeKind kind, std::initializer_list<Arg> args = {},
               std::initializer_list<NamedArg> named_args = {});

inline Variant call(const Variant& target, StringView member, std::initializer_list<Arg> args = {},
                    std::initializer_list<NamedArg> named_args = {}) {
  return invoke(target, member, InvokeKind::Method, args, named_args);
}
inline Variant get(const Variant& target, StringView member, std::initializer_list<Arg> args = {}) {
  return invoke(target, member, InvokeKind::PropertyGet, args);
}
// Property put: the value goes last.
void put(const Variant& target, StringView member, const Variant& value, std::initializer_list<Arg> args = {});
void put_ref(const Variant& target, StringView member, const Variant& value,
             std::initializer_list<Arg> args = {});

// The object held by a Variant: 424 when it holds no object, 91 for Nothing.
Object& object_of(const Variant& v);

}  // namespace lorvane
