// The arguments of one late-bound call, and how a member sees each of them.
//
// An automation client passes an argument in one of three ways:
// - by value: a temporary the member may read and change; nothing goes back to the caller;
// - by reference, untyped: the caller's Variant variable; it takes whatever the member assigns;
// - by reference, typed: the caller's variable declared with a type (a String, a Long, a String
//   array, ...). It always holds a value of its declared type: assigning another type converts the value
//   or raises Type mismatch (13), and "leaving it empty" erases a typed array (it stays an array of
//   its type) and gives a typed scalar its neutral value (0, "", Nothing).
//
// The declared type of a typed variable is a VarType code, plus kVarTypeArrayFlag for a typed array
// (8 String, 3 Long, 0x2008 an array of Strings, 0x200C an array of Variants). kDeclaredVariant (12)
// alone means an untyped Variant variable; by-value arguments report it too.
//
// From a C variant slot: the by-reference flag on a Variant slot (0x4000 | 12) is by_ref(); the flag on
// a typed slot (0x4000 | 8, 0x4000 | 0x2008, ...) is by_ref_typed() with the slot's type without the
// flag, the slot's value copied into the Variant first and copied back after the call (the Variant
// then holds exactly the declared type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane {

struct MemberInfo;

// A member id: one per member name, case-insensitive, the same for every object of the process (see
// member_id() in object.h).
using DispId = int32_t;

inline constexpr uint16_t kDeclaredVariant = static_cast<uint16_t>(VarType::Variant);

// True for the declared types a typed variable can have: Integer, Long, Single, Double, Currency, Date,
// String, Object, Error, Boolean, Decimal, Byte, and arrays of these or of Variant.
bool valid_declared_type(uint16_t declared) noexcept;

// One argument as the member sees it: the variable (or temporary) behind it and how it was passed.
// A plain Variant& converts to an ArgRef of an untyped Variant variable, so C++ callers of members that
// take an ArgRef keep passing their Variant variables.
class ArgRef {
 public:
  ArgRef(Variant& variable) noexcept : variable_(&variable) {}
  ArgRef(Variant& variable, uint16_t declared, bool by_ref) noexcept
      : variable_(&variable), declared_(declared), by_ref_(by_ref) {}

  // The variable itself. Writing to it directly bypasses the typed rules; a call made through
  // DispatchTable or Object::invoke_id brings typed variables back to their type afterwards (see
  // Arguments::settle_typed), but members should assign through assign() / clear().
  Variant& variable() const noexcept { return *variable_; }
  const Variant& value() const noexcept { return *variable_; }
  // Passed by reference (the caller sees what the member assigns).
  bool by_ref() const noexcept { return by_ref_; }
  // A by-reference variable declared with a type.
  bool typed() const noexcept { return declared_ != kDeclaredVariant; }
  // The declared type (kDeclaredVariant for a Variant variable and for a by-value argument).
  uint16_t declared_type() const noexcept { return declared_; }
  bool typed_array() const noexcept { return (declared_ & kVarTypeArrayFlag) != 0; }
  // The declared element type of a typed array, the declared type of a typed scalar.
  VarType declared_scalar() const noexcept { return static_cast<VarType>(declared_ & ~kVarTypeArrayFlag); }

  // Assignment as the runtime assigns to the variable: a Variant variable (or a by-value temporary)
  // takes the value; a typed scalar converts it to its type (13 Type mismatch when it cannot, 6 Overflow
  // when it does not fit; an array never converts to a scalar); a typed array takes only an array of its
  // element type (13 otherwise). On failure the variable keeps its value.
  void assign(const Variant& value) const;
  void assign(Variant&& value) const;
  // Leaves the variable empty: a Variant variable becomes Empty, a typed array is erased (a dynamic one
  // becomes unallocated, a fixed one keeps its shape with neutral elements), a typed scalar gets the
  // neutral value of its type.
  void clear() const;

 private:
  Variant* variable_;
  uint16_t declared_ = kDeclaredVariant;
  bool by_ref_ = true;
};

// The caller's `variable` as a variable declared `declared`, brought to its type first: Empty becomes the
// type's neutral value (an unallocated array of the element type for a typed array), another value is
// converted (13 when it cannot be). An invalid declared type raises Invalid procedure call (5);
// kDeclaredVariant gives an untyped Variant variable. C++ callers use it to call a member that takes
// an ArgRef the way a client with a typed variable does.
ArgRef typed_variable(Variant& variable, uint16_t declared);

namespace detail {
// A list with stable element addresses: the first N elements live inside the object, the rest in a
// deque made only when needed, so a call with few arguments allocates nothing.
template <class T, size_t N>
class InlineList {
 public:
  InlineList() noexcept = default;
  InlineList(const InlineList&) = delete;
  InlineList& operator=(const InlineList&) = delete;
  // Inline and small: the elements of a call are few and most hold nothing to release, so destroying
  // them here costs less than a call. The deque (there only past N elements) goes out of line.
  ~InlineList() {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      if (size_ != 0) {
        for (size_t i = size_ < N ? size_ : N; i > 0; --i) inline_at(i - 1)->~T();
      }
    }
    if (size_ > N) [[unlikely]]
      drop_more();
  }

  template <class... A>
  T& emplace_back(A&&... args) {
    if (size_ < N) [[likely]] {
      T* p = new (inline_at(size_)) T(std::forward<A>(args)...);
      ++size_;
      return *p;
    }
    return emplace_more(std::forward<A>(args)...);
  }
  size_t size() const noexcept { return size_; }
  // The elements held inline: the first min(size(), N), contiguous.
  T* inline_data() noexcept { return inline_at(0); }
  const T* inline_data() const noexcept { return const_cast<InlineList*>(this)->inline_at(0); }
  static constexpr size_t inline_capacity() noexcept { return N; }
  T& operator[](size_t i) noexcept { return i < N ? *inline_at(i) : (*more_)[i - N]; }
  const T& operator[](size_t i) const noexcept {
    return i < N ? *const_cast<InlineList*>(this)->inline_at(i) : (*more_)[i - N];
  }
  void clear() noexcept {
    if (size_ != 0) destroy_all();
  }

 private:
  [[gnu::noinline]] void destroy_all() noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      const size_t n = size_ < N ? size_ : N;
      for (size_t i = n; i > 0; --i) inline_at(i - 1)->~T();
    }
    if (size_ > N) drop_more();
    size_ = 0;
  }
  [[gnu::noinline]] void drop_more() noexcept { delete more_; }
  // Kept out of line so that the inline path stays small.
  template <class... A>
  [[gnu::noinline]] T& emplace_more(A&&... args) {
    if (size_ == N) {
      // The deque is kept only once its first element is in it, so that more_ exists exactly when
      // size_ > N.
      auto fresh = std::make_unique<std::deque<T>>();
      T& t = fresh->emplace_back(std::forward<A>(args)...);
      more_ = fresh.release();
      ++size_;
      return t;
    }
    T& t = more_->emplace_back(std::forward<A>(args)...);
    ++size_;
    return t;
  }
  T* inline_at(size_t i) noexcept { return std::launder(reinterpret_cast<T*>(storage_) + i); }
  alignas(T) unsigned char storage_[N * sizeof(T)];
  size_t size_ = 0;
  // Elements past N: valid only while size_ > N (left unset until then, one store less per list).
  std::deque<T>* more_;
};
// The name of a named argument, kept by value: names of up to kInline code units (all of the library's
// parameter names) inside the object, longer ones in a block of their own.
class ArgName {
 public:
  explicit ArgName(StringView name) : size_(name.size()) {
    char16_t* to = size_ <= kInline ? inline_ : (heap_ = new char16_t[size_]);
    for (size_t i = 0; i < size_; ++i) to[i] = name[i];
  }
  ArgName(const ArgName&) = delete;
  ArgName& operator=(const ArgName&) = delete;
  ~ArgName() {
    if (size_ > kInline) delete[] heap_;
  }
  StringView view() const noexcept { return StringView(size_ <= kInline ? inline_ : heap_, size_); }

 private:
  static constexpr size_t kInline = 27;
  size_t size_;
  union {
    char16_t inline_[kInline];
    char16_t* heap_;
  };
};

struct NamedSlot {
  NamedSlot(StringView n, ArgRef a) : name(n), arg(a) {}
  ArgName name;
  ArgRef arg;
};
}  // namespace detail

// The arguments of one late-bound call. Positional arguments are in call order; for a property put the
// assigned value is the last positional argument. An omitted optional argument is passed as
// Variant::missing() or left out at the end. Up to eight positional arguments, eight by-value
// temporaries and four named arguments are held without allocating.
//
// Names of named arguments are copied (a temporary string is fine); a name of the usual length is kept
// inside the object, without allocating.
class Arguments {
 public:
  Arguments() noexcept = default;
  // Inlined into each call: for the usual few arguments it is a handful of tests.
  [[gnu::always_inline]] ~Arguments() {}
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;

  // The caller's Variant variable. (Built in place: an ArgRef made first and copied in is written in
  // pieces and read back whole, which stalls the store.)
  Arguments& by_ref(Variant& variable) {
    positional_.emplace_back(variable);
    return *this;
  }
  // The caller's variable declared with `declared` (see the top of this file). The variable is brought to
  // its type first: Empty becomes the type's neutral value (an unallocated array of the element type for
  // a typed array), another value is converted (13 when it cannot be). An invalid declared type raises
  // Invalid procedure call (5). kDeclaredVariant gives an untyped Variant variable.
  Arguments& by_ref_typed(Variant& variable, uint16_t declared) {
    return add(typed_variable(variable, declared));
  }
  // A temporary owned by this object.
  Arguments& by_value(Variant&& value) {
    positional_.emplace_back(temps_.emplace_back(std::move(value)), kDeclaredVariant, false);
    return *this;
  }
  Arguments& by_value(const Variant& value) {
    positional_.emplace_back(temps_.emplace_back(value), kDeclaredVariant, false);
    return *this;
  }

  // A by-value argument in a temporary of the caller's, which outlives the call: the member may change
  // it, nothing goes back (a bridge that already holds its arguments' values saves the copy).
  Arguments& by_value_held(Variant& temporary) {
    positional_.emplace_back(temporary, kDeclaredVariant, false);
    return *this;
  }

  // An argument exactly as another call received it (forwarding keeps by-reference and typed).
  Arguments& add(ArgRef arg) {
    if (arg.typed()) ++typed_;
    positional_.emplace_back(arg);
    return *this;
  }

  Arguments& named_by_ref(StringView name, Variant& variable) { return named_add(name, ArgRef(variable)); }
  Arguments& named_by_ref_typed(StringView name, Variant& variable, uint16_t declared) {
    return named_add(name, typed_variable(variable, declared));
  }
  Arguments& named_by_value(StringView name, Variant value) {
    return named_add(name, ArgRef(temps_.emplace_back(std::move(value)), kDeclaredVariant, false));
  }
  Arguments& named_add(StringView name, ArgRef arg) {
    if (arg.typed()) ++typed_;
    named_.emplace_back(name, arg);
    return *this;
  }

  size_t positional_count() const noexcept { return positional_.size(); }
  Variant& positional(size_t i) const noexcept { return positional_[i].variable(); }
  ArgRef positional_ref(size_t i) const noexcept { return positional_[i]; }
  size_t named_count() const noexcept { return named_.size(); }
  StringView name_of(size_t i) const noexcept { return named_[i].name.view(); }
  Variant& named(size_t i) const noexcept { return named_[i].arg.variable(); }
  ArgRef named_ref(size_t i) const noexcept { return named_[i].arg; }

  // Brings every typed variable back to its declared type after a member wrote to it directly
  // (converting, 13 when it cannot). DispatchTable and Object::invoke_id call it after the member
  // returns; it costs a pass over the arguments and does nothing when all of them kept their types.
  void settle_typed() const {
    if (typed_) settle_each();
  }
  // The same after a failed call: a value that cannot be converted is replaced by the neutral value of
  // the declared type. Never throws.
  void settle_typed_after_failure() const noexcept {
    if (typed_) settle_each_quietly();
  }

 private:
  friend class Object;
  void settle_each() const;
  void settle_each_quietly() const noexcept;

  detail::InlineList<Variant, 8> temps_;
  detail::InlineList<ArgRef, 8> positional_;
  detail::InlineList<detail::NamedSlot, 4> named_;
  size_t typed_ = 0;  // typed by-reference arguments (none: nothing to settle)
  // Set by Object::invoke_id: the member id of the name it passes to invoke (compared by address), so
  // that a DispatchTable can find the member by id instead of by name. Left in place afterwards.
  const char16_t* id_name_ = nullptr;
  size_t id_size_ = 0;
  DispId id_ = 0;
  // Set by Object::member_info: the call asks for the member's declaration, not for a call.
  MemberInfo* describe_ = nullptr;

  template <class T>
  friend class DispatchTable;
  friend class DispatchBinder;
};

}  // namespace lorvane
