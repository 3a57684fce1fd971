/*
 * Holds either one scalar or a 1-based list, plus named items, and exposes them to callers that
 * address members by name. Indexed list access checks kind and range before storage is touched.
 * The kct_ methods read a list of korvo lists as a column table, finding columns through kct_col
 * and field names through a hash kept as a named item. invoke looks the member up in a table,
 * converts the arguments and calls the matching method.
 */
#include "companion/korvo_value.h"

#include <new>

#include "companion/call_args.h"
#include "companion/korvo_copy_context.h"
#include "companion/korvo_error.h"
#include "companion/korvo_hash.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::companion {

namespace {
// Shared by kitem and kct_el, which return references and so need an Empty that outlives the call.
const Variant kEmpty;
}

void Korvo::require_list(StringView member) const {
  if (kind_ != kList)
    raise_korvo(KorvoErrc::WrongKind, kClassName, member, u"the value holds a scalar, not a list");
}

// Turns a 1-based index into a vector position: with three elements, 3 gives 2, while 0 and 4
// raise OutOfRange. Testing index < 1 first keeps a negative number from becoming a huge unsigned
// one.
size_t Korvo::checked_index(int64_t index, StringView member) const {
  require_list(member);
  if (index < 1 || static_cast<uint64_t>(index) > list_.size()) {
    raise_korvo(KorvoErrc::OutOfRange, kClassName, member,
                u"index " + decimal_text(index) + u" is outside 1.." + decimal_text(list_.size()));
  }
  return static_cast<size_t>(index - 1);
}

const Variant& Korvo::sc_get() const {
  if (kind_ != kScalar)
    raise_korvo(KorvoErrc::WrongKind, kClassName, u"sc_get", u"the value holds a list, not a scalar");
  return scalar_;
}

// v is held by value, so clearing the list first is harmless even when the argument came from one
// of its elements. Named items stay.
void Korvo::sc_set(Variant v) {
  kind_ = kScalar;
  list_.clear();
  scalar_ = std::move(v);
}

// The reference points into list_, so appending or resizing can leave it dangling.
const Variant& Korvo::ar_get_variant(int64_t index) const {
  return list_[checked_index(index, u"ar_get_variant")];
}

void Korvo::ar_append(Variant v) {
  require_list(u"ar_append");
  list_.push_back(std::move(v));
}

// A scalar raises WrongKind instead of counting as one element, and so kct_f2 and kct_r2 raise for
// it too.
int32_t Korvo::arS() const {
  require_list(u"arS");
  return static_cast<int32_t>(list_.size());
}

// The upper limit is 2^27 = 134,217,728 elements, or 2 GiB at 16 bytes apiece. A failed allocation
// becomes a runtime error, so std::bad_alloc does not reach the caller.
void Korvo::arS_(int64_t size) {
  require_list(u"arS_");
  // Elements are 16 bytes; the bound keeps a careless size from exhausting memory.
  if (size < 0 || size > (int64_t{1} << 27)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"arS_",
                u"size " + decimal_text(size) + u" is not allowed");
  }
  try {
    list_.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    runtime::raise_runtime_error(runtime::kOutOfMemory);
  }
}

void Korvo::ar_set(int64_t index, Variant v) {
  list_[checked_index(index, u"ar_")] = std::move(v);
}

// Without reset the contents are converted: scalar 7 becomes the list {7}, an Empty scalar becomes
// an empty list, and {7} becomes scalar 7 again. A list of two or more raises before anything has
// changed. Reset clears the contents even when the kind stays the same. Named items survive either
// way.
void Korvo::utype(int32_t kind, bool reset) {
  if (kind != kList && kind != kScalar) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"utype",
                u"kind " + decimal_text(kind) + u" is not 1 (list) or 2 (scalar)");
  }
  if (reset) {
    list_.clear();
    scalar_.clear();
    kind_ = static_cast<Kind>(kind);
    return;
  }
  if (kind == kind_) return;
  if (kind == kList) {
    if (!scalar_.is_empty()) list_.push_back(std::move(scalar_));
    // Clears whatever the move left behind, so that scalar_ is Empty while the value is a list.
    scalar_.clear();
  } else {
    if (list_.size() > 1) {
      raise_korvo(KorvoErrc::WrongKind, kClassName, u"utype",
                  u"a list of " + decimal_text(list_.size()) + u" elements cannot become a scalar");
    }
    scalar_ = list_.empty() ? Variant() : std::move(list_.front());
    list_.clear();
  }
  kind_ = static_cast<Kind>(kind);
}

bool Korvo::kitem_has(StringView key) const noexcept {
  for (const auto& [k, v] : items_)
    if (k == key) return true;
  return false;
}

// A stored Empty and a missing key look alike here; kitem_has tells them apart. The reference may
// dangle once kitem_set adds a key.
const Variant& Korvo::kitem(StringView key) const {
  for (const auto& [k, v] : items_)
    if (k == key) return v;
  return kEmpty;
}

// Replacing a value keeps the key's position, and a new key goes to the end. The search before the
// append is what keeps keys unique.
void Korvo::kitem_set(StringView key, Variant v) {
  for (auto& [k, old] : items_) {
    if (k == key) {
      old = std::move(v);
      return;
    }
  }
  items_.emplace_back(String(key), std::move(v));
}

// An empty table has no column 1, so it reports zero rows instead of letting kct_col raise.
int32_t Korvo::kct_r2() const {
  if (arS() == 0) return 0;
  return kct_col(1).arS();
}

// Nothing, an object of another class and a korvo holding a scalar end in the same error.
Korvo& Korvo::kct_col(int64_t column) const {
  const Variant& c = list_[checked_index(column, u"kct_col")];
  Korvo* k = c.is_object() ? dynamic_cast<Korvo*>(c.object()) : nullptr;
  if (!k || !k->kisAr()) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"kct_col",
                u"column " + decimal_text(column) + u" is not a korvo list");
  }
  return *k;
}

// A bad column raises, a missing row does not: if column 1 has three rows, row 4 gives Empty.
const Variant& Korvo::kct_el(int64_t column, int64_t row) const {
  const Korvo& c = kct_col(column);
  return c.ar_has(row) ? c.list_[static_cast<size_t>(row - 1)] : kEmpty;
}

// The index is returned as the map holds it, without comparing it with the column count.
int32_t Korvo::kct_index(StringView field) const {
  const Variant& map = kitem(u"#n2i");
  auto* hash = map.is_object() ? dynamic_cast<KorvoHash*>(map.object()) : nullptr;
  if (!hash) return 0;
  const Variant& i = hash->hash_get(field);
  return i.is_empty() ? 0 : runtime::to_long(i);
}

Ref<CompanionObject> Korvo::new_empty() const {
  return make_object<Korvo>();
}

// The cast relies on the original being a Korvo. Scalar, elements and items go through the
// context, which decides how nested objects are copied.
void Korvo::copy_contents(const CompanionObject& original, KorvoCopyContext& context) {
  const auto& from = static_cast<const Korvo&>(original);
  kind_ = from.kind_;
  scalar_ = context.copy_value(from.scalar_);
  list_.clear();
  list_.reserve(from.list_.size());
  for (const Variant& v : from.list_) list_.push_back(context.copy_value(v));
  items_.clear();
  for (const auto& [k, v] : from.items_) items_.emplace_back(k, context.copy_value(v));
}

namespace {
int64_t index_arg(const Variant& v) {
  if (v.is(VarType::Long)) return v.long_value();
  return runtime::to_long(v);
}
}  // namespace

void Korvo::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // Built once, on the first call, and shared by later ones; the lambdas capture nothing and get
  // the object as self.
  static const DispatchTable<Korvo> table = [] {
    DispatchTable<Korvo> t;
    t.get(u"kisAr", [](Korvo& self, CallFrame& f) { f.result() = self.kisAr(); });
    t.get(u"kisSc", [](Korvo& self, CallFrame& f) { f.result() = self.kisSc(); });
    t.method(u"sc_get", {{u"v", true}}, [](Korvo& self, CallFrame& f) {
      const Variant& s = self.sc_get();
      // The value goes into the argument, when one was given, and into the result as well, so
      // either calling style works.
      if (f.given(0)) f.arg(0) = s;
      f.result() = s;
    });
    t.method(u"sc_set", {{u"v"}}, [](Korvo& self, CallFrame& f) { self.sc_set(f.arg(0)); });
    t.get(u"ar_has", {{u"index"}},
          [](Korvo& self, CallFrame& f) { f.result() = self.ar_has(index_arg(f.arg(0))); });
    t.method(u"ar_get_variant", {{u"index"}, {u"v", true}}, [](Korvo& self, CallFrame& f) {
      const Variant& e = self.ar_get_variant(index_arg(f.arg(0)));
      if (f.given(1)) f.arg(1) = e;
      f.result() = e;
    });
    t.method(u"ar_append", {{u"v"}}, [](Korvo& self, CallFrame& f) { self.ar_append(f.arg(0)); });
    t.get(u"arS", [](Korvo& self, CallFrame& f) { f.result() = self.arS(); });
    t.put(u"arS_", [](Korvo& self, CallFrame& f) { self.arS_(index_arg(f.value())); });
    t.method(u"arS_", {{u"size"}}, [](Korvo& self, CallFrame& f) { self.arS_(index_arg(f.arg(0))); });
    t.get(u"ar_", {{u"index"}},
          [](Korvo& self, CallFrame& f) { f.result() = self.ar_(index_arg(f.arg(0))); });
    t.put(u"ar_", {{u"index"}},
          [](Korvo& self, CallFrame& f) { self.ar_set(index_arg(f.arg(0)), f.value()); });
    t.method(u"utype", {{u"kind"}, {u"reset", true}}, [](Korvo& self, CallFrame& f) {
      // An omitted reset counts as false, so the contents are converted rather than dropped.
      self.utype(to_position(f.arg(0)), f.given(1) && to_flag(f.arg(1)));
    });
    t.get(u"kitem_has", {{u"key"}},
          [](Korvo& self, CallFrame& f) { f.result() = self.kitem_has(runtime::to_text(f.arg(0))); });
    t.get(u"kitem", {{u"key"}},
          [](Korvo& self, CallFrame& f) { f.result() = self.kitem(runtime::to_text(f.arg(0))); });
    t.put(u"kitem", {{u"key"}},
          [](Korvo& self, CallFrame& f) { self.kitem_set(runtime::to_text(f.arg(0)), f.value()); });
    t.get(u"kct_f1", [](Korvo& self, CallFrame& f) { f.result() = self.kct_f1(); });
    t.get(u"kct_f2", [](Korvo& self, CallFrame& f) { f.result() = self.kct_f2(); });
    t.get(u"kct_r1", [](Korvo& self, CallFrame& f) { f.result() = self.kct_r1(); });
    t.get(u"kct_r2", [](Korvo& self, CallFrame& f) { f.result() = self.kct_r2(); });
    t.get(u"kct_name", [](Korvo& self, CallFrame& f) { f.result() = self.kitem(u"name"); });
    t.get(u"kct_col", {{u"column"}},
          [](Korvo& self, CallFrame& f) { f.result() = Variant(&self.kct_col(index_arg(f.arg(0)))); });
    t.get(u"kct_col_name", {{u"column"}},
          [](Korvo& self, CallFrame& f) { f.result() = self.kct_col_name(index_arg(f.arg(0))); });
    t.get(u"kct_el", {{u"column"}, {u"row"}}, [](Korvo& self, CallFrame& f) {
      f.result() = self.kct_el(index_arg(f.arg(0)), index_arg(f.arg(1)));
    });
    t.get(u"kct_index", {{u"field"}},
          [](Korvo& self, CallFrame& f) { f.result() = self.kct_index(runtime::to_text(f.arg(0))); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
