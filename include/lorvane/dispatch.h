// Late-bound calls in both directions: a member table that implements Object::invoke for a class, and
// helpers that call a member of any object by name.
#pragma once

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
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

template <class T>
class DispatchTable;

// The arguments of one call, bound to the member's declared parameters: positional and named arguments
// resolved to positions, omitted optional parameters holding Variant::missing() (a by-value temporary of
// the frame). Binding up to eight parameters allocates nothing.
class CallFrame {
 public:
  // Inlined: a call of the common case (no omitted parameter made, eight slots or fewer) cost more
  // than the two tests it makes.
  [[gnu::always_inline]] ~CallFrame() {}
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  // The variable behind parameter i (the caller's own for by-reference arguments). An omitted optional
  // parameter gets a temporary of the frame holding the missing marker when first asked for.
  Variant& arg(size_t i) const { return bound(i) ? slots_[i]->variable() : omitted(i).variable(); }
  // Read-only view of parameter i: an omitted optional parameter reads as the missing marker without
  // making a temporary for it.
  const Variant& in(size_t i) const { return bound(i) ? slots_[i]->value() : missing_; }
  // Parameter i with how it was passed: by reference or not, typed or not, and assignment by the
  // variable's rules (ArgRef::assign / clear). Output parameters are written through this.
  ArgRef param(size_t i) const { return bound(i) ? *slots_[i] : omitted(i); }
  // True when parameter i was passed and is not the missing marker.
  bool given(size_t i) const { return bound(i) && !slots_[i]->value().is_missing(); }
  size_t count() const noexcept { return count_; }
  // For a property put: the assigned value.
  Variant& value() const { return put_value_->variable(); }
  ArgRef value_ref() const { return *put_value_; }
  Variant& result() const noexcept { return result_; }
  InvokeKind kind() const noexcept { return kind_; }

 private:
  friend class DispatchBinder;
  template <class T>
  friend class DispatchTable;
  // Made by DispatchTable::invoke and completed by DispatchBinder::bind, which sets count_ and bound_.
  CallFrame(Arguments& args, Variant& result, InvokeKind kind) : args_(args), result_(result), kind_(kind) {}
  // Slot i holds an argument (passed, or an omitted one's temporary). The first 64 parameters are told
  // by a bit, so that a slot left unset is never read (the common call does not clear them) and asking
  // about an omitted parameter reads no slot.
  bool bound(size_t i) const noexcept {
    return i < 64 ? ((bound_ >> i) & 1) != 0 : i < count_ && slots_[i] != nullptr;
  }
  const ArgRef& omitted(size_t i) const;
  static const Variant missing_;
  Arguments& args_;
  Variant& result_;
  InvokeKind kind_;
  const ArgRef** slots_ = inline_slots_;
  size_t count_;
  mutable uint64_t bound_;  // bit i: bound(i), for i < 64
  const ArgRef* put_value_ = nullptr;
  const ArgRef* inline_slots_[8];
  std::unique_ptr<const ArgRef*[]> more_slots_;  // members with more than eight parameters
  // Stable storage for omitted optional parameters, made on demand: most members only ask given().
  struct Omitted {
    Variant marker{ErrorValue{kMissingArgumentScode}};
    ArgRef ref{marker, kDeclaredVariant, false};
  };
  mutable detail::InlineList<Omitted, 4> omitted_;
};

// Name-independent part of the dispatch machinery.
class DispatchBinder {
 public:
  struct Entry {
    String name;
    uint8_t kinds = 0;  // InvokeKind mask
    std::vector<Param> params;
    size_t handler = 0;
    // A handler without captures, called straight from the entry: DispatchTable<T>::HandlerFn converted
    // to this type (and back before the call). Null: the table's general handler `handler` answers.
    void (*direct)() = nullptr;
    // Filled in by MemberIndex: bit i set when parameter i is required (members of up to 32
    // parameters), and params.size().
    uint32_t required = 0;
    uint32_t count = 0;
  };
  // Binds `args` to `entry`'s parameters; raises 449, 450 or 448 as the runtime does.
  static void bind(const Entry& entry, CallFrame& frame) {
    const Arguments& args = frame.args_;
    const size_t n = entry.count;
    const size_t positional = args.positional_.size();
    // The common call, bound inline: positional arguments only, to a method or a get of at most eight
    // parameters. Everything else (named arguments, puts, too many arguments, more parameters) takes
    // the general path, which raises the errors.
    constexpr uint8_t kPuts = uint8_t(InvokeKind::PropertyPut) | uint8_t(InvokeKind::PropertyPutRef);
    if (args.named_.size() != 0 || n > std::size(frame.inline_slots_) || positional > n ||
        (static_cast<uint8_t>(frame.kind_) & kPuts)) [[unlikely]] {
      bind_general(entry, frame);
      return;
    }
    // The slots past the arguments stay unset: bound() tells them apart.
    frame.count_ = n;
    frame.bound_ = (uint64_t(1) << positional) - 1;
    const ArgRef* first = args.positional_.inline_data();
    uint32_t given = 0;  // bit i: parameter i holds a value (not the missing marker)
    for (size_t i = 0; i < positional; ++i) {
      frame.inline_slots_[i] = first + i;
      if (!first[i].value().is_missing()) given |= uint32_t(1) << i;
    }
    if (entry.required & ~given) [[unlikely]]
      raise_not_optional();
  }
  // Case-insensitive key of a member name (ASCII letters folded, as member names are matched).
  static String fold(StringView name);
  // fold(a) == fold(b), without building either.
  static bool equal_folded(StringView a, StringView b) noexcept;
  // A hash of fold(name), without building it.
  static uint32_t hash_folded(StringView name) noexcept;

 private:
  static void bind_general(const Entry& entry, CallFrame& frame);
  [[noreturn]] static void raise_not_optional();
};

// The members of one class by name and by member id: each name with the entries declared for it
// (a get and a put of one property share a name). Lookups allocate nothing.
class MemberIndex {
 public:
  MemberIndex() = default;
  MemberIndex(const MemberIndex& other);
  MemberIndex& operator=(const MemberIndex& other);
  MemberIndex(MemberIndex&&) noexcept = default;  // the entries keep their addresses
  MemberIndex& operator=(MemberIndex&&) noexcept = default;

  void add(DispatchBinder::Entry entry);
  bool has(StringView name) const noexcept { return group_by_name(name) != nullptr; }
  // What the member declares (by `id` when it is not 0, else by `name`); kinds 0 when there is none.
  MemberInfo describe(StringView name, DispId id) const noexcept;
  // The entry that answers a call of `kind`: by `id` when it is not 0, else by `name`. Raises 438 when
  // there is none. Methods and property gets answer both call forms; a put-by-reference falls back to
  // a put.
  const DispatchBinder::Entry& find(StringView name, DispId id, InvokeKind kind) const {
    // The common call: by id, and the name's first entry answers the kind. A negative id converts to
    // a size no table reaches.
    if (size_t(uint32_t(id)) < first_by_id_.size()) {
      const DispatchBinder::Entry* first = first_by_id_[size_t(uint32_t(id))];
      if (first && (first->kinds & static_cast<uint8_t>(kind))) return *first;
    }
    return find_slow(name, id, kind);
  }

 private:
  const DispatchBinder::Entry& find_slow(StringView name, DispId id, InvokeKind kind) const;
  struct Group {
    String name;
    DispId id = 0;
    uint32_t hash = 0;
    std::vector<DispatchBinder::Entry> entries;
  };
  const Group* group_by_name(StringView name) const noexcept;
  void rehash();
  void relink();
  std::vector<Group> groups_;
  std::vector<uint32_t> by_id_;  // member id -> group index + 1 (0: not a member)
  // member id -> the group's first entry (null: not a member), so that the call by id reaches it with
  // one load. Kept in step with by_id_; an entry moves only when its group gets another one.
  std::vector<const DispatchBinder::Entry*> first_by_id_;
  std::vector<uint32_t> slots_;  // open addressing by hash_folded: group index + 1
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
//
// Every entry gets the process-wide member id of its name, so the class answers Object::invoke_id
// without more code: the id arrives with the name and the table finds the member by id.
template <class T>
class DispatchTable {
 public:
  using Handler = std::function<void(T&, CallFrame&)>;
  using HandlerFn = void (*)(T&, CallFrame&);

  // A handler is any callable taking (T&, CallFrame&); one without captures is called through a plain
  // function pointer.
  template <class H>
  DispatchTable& method(StringView name, std::vector<Param> params, H&& h) {
    return add(name, InvokeKind::Method, std::move(params), std::forward<H>(h));
  }
  // A property get; a get is also callable as a method, as the automation runtime allows.
  template <class H>
  DispatchTable& get(StringView name, std::vector<Param> params, H&& h) {
    return add(name, InvokeKind::PropertyGet, std::move(params), std::forward<H>(h));
  }
  template <class H>
  DispatchTable& get(StringView name, H&& h) {
    return get(name, {}, std::forward<H>(h));
  }
  // A property put (Let); the assigned value is CallFrame::value().
  template <class H>
  DispatchTable& put(StringView name, std::vector<Param> params, H&& h) {
    return add(name, InvokeKind::PropertyPut, std::move(params), std::forward<H>(h));
  }
  template <class H>
  DispatchTable& put(StringView name, H&& h) {
    return put(name, {}, std::forward<H>(h));
  }
  template <class H>
  DispatchTable& put_ref(StringView name, std::vector<Param> params, H&& h) {
    return add(name, InvokeKind::PropertyPutRef, std::move(params), std::forward<H>(h));
  }

  bool has(StringView name) const { return index_.has(name); }

  // Binds and runs the member; typed by-reference variables hold their declared types afterwards.
  // Inlined into the class's own invoke, which only forwards here: a call of its own cost more than the
  // forwarding it saved.
  [[gnu::always_inline]] inline void invoke(T& self, StringView name, InvokeKind kind, Arguments& args,
                                            Variant& result) const;

 private:
  template <class H>
  DispatchTable& add(StringView name, InvokeKind kind, std::vector<Param> params, H&& h) {
    DispatchBinder::Entry entry{String(name), static_cast<uint8_t>(kind), std::move(params)};
    if constexpr (std::is_convertible_v<std::decay_t<H>, HandlerFn>) {
      entry.direct = reinterpret_cast<void (*)()>(static_cast<HandlerFn>(h));
    } else {
      entry.handler = handlers_.size();
      handlers_.push_back(Handler(std::forward<H>(h)));
    }
    index_.add(std::move(entry));
    return *this;
  }
  MemberIndex index_;
  std::vector<Handler> handlers_;  // the handlers with captures
};

// Raises "Object doesn't support this property or method" (438).
[[noreturn]] void raise_member_not_found();

template <class T>
inline void DispatchTable<T>::invoke(T& self, StringView name, InvokeKind kind, Arguments& args,
                                     Variant& result) const {
  const DispId id = args.id_name_ == name.data() && args.id_size_ == name.size() ? args.id_ : 0;
  if (args.describe_) [[unlikely]] {
    *args.describe_ = index_.describe(name, id);
    return;
  }
  const DispatchBinder::Entry& entry = index_.find(name, id, kind);
  CallFrame frame(args, result, kind);
  DispatchBinder::bind(entry, frame);
  try {
    if (entry.direct) {
      reinterpret_cast<HandlerFn>(entry.direct)(self, frame);
    } else {
      handlers_[entry.handler](self, frame);
    }
    // Inside: a value a typed variable cannot take raises 13 and leaves it the neutral value.
    args.settle_typed();
  } catch (...) {
    args.settle_typed_after_failure();
    throw;
  }
}

// Calling members of any object by name. A Variant lvalue argument is passed by reference as a Variant
// variable; byref_as / byref_as_array pass it as a variable declared with a type; wrap a value in
// byval() (or pass a temporary) to pass it by value.
struct TypedRef {
  Variant* variable;
  uint16_t declared;
};
// `v` as a variable declared `As type` (String, Long, ...).
inline TypedRef byref_as(Variant& v, VarType type) {
  return TypedRef{&v, static_cast<uint16_t>(type)};
}
// `v` as a dynamic array declared with an element type (`s() As String`; VarType::Variant for `a()`).
inline TypedRef byref_as_array(Variant& v, VarType element) {
  return TypedRef{&v, static_cast<uint16_t>(kVarTypeArrayFlag | static_cast<uint16_t>(element))};
}

struct Arg {
  Arg(Variant& v) : ref(&v) {}
  Arg(TypedRef t) : ref(t.variable), declared(t.declared) {}
  Arg(Variant&& v) : value(std::move(v)) {}
  Arg(const Variant& v) : value(v) {}
  template <class V, class = std::enable_if_t<std::is_constructible_v<Variant, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, Variant>>>
  Arg(V&& v) : value(Variant(std::forward<V>(v))) {}
  Variant* ref = nullptr;
  uint16_t declared = kDeclaredVariant;
  Variant value;
};
inline Variant byval(const Variant& v) {
  return v;
}

// A named argument: named(u"Shift", -4162). The name is not copied (it lives through the call).
struct NamedArg {
  StringView name;
  Arg arg;
};
inline NamedArg named(StringView name, Arg a) {
  return NamedArg{name, std::move(a)};
}

// Calls by member id (from member_id()): the same as the calls by name below.
Variant invoke_id(Object& target, DispId member, InvokeKind kind, std::initializer_list<Arg> args = {},
                  std::initializer_list<NamedArg> named_args = {});

Variant invoke(Object& target, StringView member, InvokeKind kind, std::initializer_list<Arg> args = {},
               std::initializer_list<NamedArg> named_args = {});
// Member calls on a Variant: raises "Object required" (424) when it holds no object and
// "Object variable or With block variable not set" (91) when it holds Nothing.
Variant invoke(const Variant& target, StringView member, InvokeKind kind,
               std::initializer_list<Arg> args = {}, std::initializer_list<NamedArg> named_args = {});

inline Variant call(const Variant& target, StringView member, std::initializer_list<Arg> args = {},
                    std::initializer_list<NamedArg> named_args = {}) {
  return invoke(target, member, InvokeKind::Method, args, named_args);
}
inline Variant get(const Variant& target, StringView member, std::initializer_list<Arg> args = {}) {
  return invoke(target, member, InvokeKind::PropertyGet, args);
}
// Property put: the value goes last.
void put(const Variant& target, StringView member, const Variant& value,
         std::initializer_list<Arg> args = {});
void put_ref(const Variant& target, StringView member, const Variant& value,
             std::initializer_list<Arg> args = {});

// The object held by a Variant: 424 when it holds no object, 91 for Nothing.
Object& object_of(const Variant& v);

}  // namespace lorvane
