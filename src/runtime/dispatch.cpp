#include "lorvane/dispatch.h"

#include <algorithm>

#include "runtime/runtime_error.h"

namespace lorvane {

namespace {
// Folds A to Z alone; letters outside ASCII keep their case, so É and é stay different names.
constexpr char16_t fold_unit(char16_t c) noexcept {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
}  // namespace

void raise_member_not_found() {
  runtime::raise_runtime_error(runtime::kMemberNotFound);
}

String DispatchBinder::fold(StringView name) {
  String key(name);
  for (auto& c : key) c = fold_unit(c);
  return key;
}

bool DispatchBinder::equal_folded(StringView a, StringView b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && fold_unit(a[i]) != fold_unit(b[i])) return false;
  }
  return true;
}

// Must fold exactly as equal_folded does, or names that compare equal would start their probe at
// different slots of MemberIndex.
uint32_t DispatchBinder::hash_folded(StringView name) noexcept {
  uint32_t h = 2166136261u;  // FNV-1a over the folded code units
  for (char16_t c : name) {
    h ^= fold_unit(c);
    h *= 16777619u;
  }
  return h;
}

void DispatchBinder::raise_not_optional() {
  runtime::raise_runtime_error(runtime::kArgumentNotOptional);
}

void DispatchBinder::bind_general(const Entry& entry, CallFrame& frame) {
  Arguments& args = frame.args_;
  size_t positional = args.positional_.size();
  bool is_put = frame.kind_ == InvokeKind::PropertyPut || frame.kind_ == InvokeKind::PropertyPutRef;
  if (is_put) {
    if (positional == 0) runtime::raise_runtime_error(runtime::kWrongArgumentCount);
    frame.put_value_ = &args.positional_[positional - 1];
    --positional;
  }
  const size_t n = entry.params.size();
  if (positional > n) runtime::raise_runtime_error(runtime::kWrongArgumentCount);
  if (n > std::size(frame.inline_slots_)) {
    frame.more_slots_ = std::make_unique<const ArgRef*[]>(n);  // value-initialised: all omitted
    frame.slots_ = frame.more_slots_.get();
  } else {
    // A fixed-size clear is a few stores; clearing only the omitted tail was a call to memset.
    for (auto& slot : frame.inline_slots_) slot = nullptr;
  }
  frame.count_ = n;
  const ArgRef** slots = frame.slots_;
  // Bit i: parameter i holds a value (not omitted, not the missing marker).
  uint64_t given = 0;
  const size_t direct = std::min(positional, args.positional_.inline_capacity());
  const ArgRef* first = args.positional_.inline_data();
  for (size_t i = 0; i < direct; ++i) {
    slots[i] = first + i;
    if (!first[i].value().is_missing()) given |= uint64_t(1) << (i & 63);
  }
  for (size_t i = direct; i < positional; ++i) {
    slots[i] = &args.positional_[i];
    if (!slots[i]->value().is_missing()) given |= uint64_t(1) << (i & 63);
  }
  frame.bound_ = positional >= 64 ? ~uint64_t(0) : (uint64_t(1) << positional) - 1;
  for (size_t k = 0; k < args.named_.size(); ++k) {
    const StringView name = args.named_[k].name.view();
    size_t found = n;
    for (size_t i = 0; i < n; ++i) {
      if (equal_folded(entry.params[i].name, name)) {
        found = i;
        break;
      }
    }
    if (found == n) runtime::raise_runtime_error(runtime::kNamedArgumentNotFound);
    if (slots[found]) runtime::raise_runtime_error(runtime::kWrongArgumentCount);
    slots[found] = &args.named_[k].arg;
    if (found < 64) frame.bound_ |= uint64_t(1) << found;
    if (found < 32 && !slots[found]->value().is_missing()) given |= uint64_t(1) << found;
  }
  if (n <= 32) {
    if (entry.required & ~uint32_t(given)) runtime::raise_runtime_error(runtime::kArgumentNotOptional);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    if (slots[i] && !slots[i]->value().is_missing()) continue;
    if (!entry.params[i].optional) runtime::raise_runtime_error(runtime::kArgumentNotOptional);
  }
}

const Variant CallFrame::missing_ = Variant::missing();

const ArgRef& CallFrame::omitted(size_t i) const {
  const ArgRef* ref = &omitted_.emplace_back().ref;
  slots_[i] = ref;
  if (i < 64) bound_ |= uint64_t(1) << i;
  return *ref;
}

void MemberIndex::add(DispatchBinder::Entry entry) {
  entry.count = static_cast<uint32_t>(entry.params.size());
  entry.required = 0;
  for (size_t i = 0; i < entry.params.size() && i < 32; ++i) {
    if (!entry.params[i].optional) entry.required |= uint32_t(1) << i;
  }
  const Group* g = group_by_name(entry.name);
  if (!g) {
    Group fresh;
    fresh.name = entry.name;
    fresh.id = member_id(entry.name);
    fresh.hash = DispatchBinder::hash_folded(entry.name);
    groups_.push_back(std::move(fresh));
    const size_t id = size_t(groups_.back().id);
    if (by_id_.size() <= id) by_id_.resize(id + 1, 0);
    by_id_[id] = uint32_t(groups_.size());
    rehash();
    g = &groups_.back();
  }
  Group& group = const_cast<Group&>(*g);
  group.entries.push_back(std::move(entry));
  const size_t id = size_t(group.id);
  if (first_by_id_.size() <= id) first_by_id_.resize(id + 1, nullptr);
  first_by_id_[id] = &group.entries.front();
}

MemberIndex::MemberIndex(const MemberIndex& other)
    : groups_(other.groups_), by_id_(other.by_id_), slots_(other.slots_) {
  relink();
}

MemberIndex& MemberIndex::operator=(const MemberIndex& other) {
  if (this != &other) {
    groups_ = other.groups_;
    by_id_ = other.by_id_;
    slots_ = other.slots_;
    relink();
  }
  return *this;
}

// A copy's entries live at new addresses.
void MemberIndex::relink() {
  first_by_id_.assign(by_id_.size(), nullptr);
  for (const Group& g : groups_) first_by_id_[size_t(g.id)] = &g.entries.front();
}

void MemberIndex::rehash() {
  // The size stays a power of two, so that size - 1 works as a mask, and at least twice the number
  // of groups: 5 groups give 16 slots. The free slots are what ends a probe.
  size_t size = 8;
  while (size < groups_.size() * 2) size *= 2;
  slots_.assign(size, 0);
  for (size_t gi = 0; gi < groups_.size(); ++gi) {
    size_t i = groups_[gi].hash & (size - 1);
    while (slots_[i]) i = (i + 1) & (size - 1);
    slots_[i] = uint32_t(gi + 1);
  }
}

const MemberIndex::Group* MemberIndex::group_by_name(StringView name) const noexcept {
  // Before the first add the mask would wrap around and the probe would read outside the table.
  if (slots_.empty()) return nullptr;
  const uint32_t h = DispatchBinder::hash_folded(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask; slots_[i]; i = (i + 1) & mask) {
    const Group& g = groups_[slots_[i] - 1];
    // Different names can share a hash, so equal hashes still need the names compared.
    if (g.hash == h && DispatchBinder::equal_folded(g.name, name)) return &g;
  }
  return nullptr;
}

// A positive id decides alone and the name is ignored. The first pass wants an entry of the very
// kind asked for, the second accepts a related one, so an exact entry wins even if it was added
// later.
const DispatchBinder::Entry& MemberIndex::find_slow(StringView name, DispId id, InvokeKind kind) const {
  const Group* g = nullptr;
  if (id > 0) {
    if (size_t(id) < by_id_.size() && by_id_[size_t(id)]) g = &groups_[by_id_[size_t(id)] - 1];
  } else {
    g = group_by_name(name);
  }
  if (!g) raise_member_not_found();
  const uint8_t want = static_cast<uint8_t>(kind);
  for (const auto& e : g->entries) {
    if (e.kinds & want) return e;
  }
  // Methods and property gets answer both call forms; a put-by-reference falls back to a put.
  for (const auto& e : g->entries) {
    bool get_like = (kind == InvokeKind::Method || kind == InvokeKind::PropertyGet) &&
                    (e.kinds & (uint8_t(InvokeKind::Method) | uint8_t(InvokeKind::PropertyGet)));
    bool put_like = kind == InvokeKind::PropertyPutRef && (e.kinds & uint8_t(InvokeKind::PropertyPut));
    if (get_like || put_like) return e;
  }
  raise_member_not_found();
}

// Reports an unknown member as a default MemberInfo instead of raising. The kinds are gathered
// from the whole group, while the parameter counts come from one entry.
MemberInfo MemberIndex::describe(StringView name, DispId id) const noexcept {
  const Group* g = nullptr;
  if (id > 0) {
    if (size_t(id) < by_id_.size() && by_id_[size_t(id)]) g = &groups_[by_id_[size_t(id)] - 1];
  } else {
    g = group_by_name(name);
  }
  MemberInfo info;
  if (!g) return info;
  // A group has at least one entry, because add creates it and fills it in the same call.
  const DispatchBinder::Entry* shown = &g->entries.front();
  for (const auto& e : g->entries) info.kinds |= e.kinds;
  // A property get is preferred to a method, and either to the first entry, so a get and put pair
  // reports the get's parameters.
  for (uint8_t k : {uint8_t(InvokeKind::PropertyGet), uint8_t(InvokeKind::Method)}) {
    const DispatchBinder::Entry* match = nullptr;
    for (const auto& e : g->entries) {
      if (e.kinds & k) {
        match = &e;
        break;
      }
    }
    if (match) {
      shown = match;
      break;
    }
  }
  info.params = static_cast<uint16_t>(shown->params.size());
  for (const Param& p : shown->params) info.required += p.optional ? 0 : 1;
  return info;
}

// Tells two failures apart: a value that is no object, and an object value that holds none. The
// returned reference does not keep the object alive.
Object& object_of(const Variant& v) {
  if (!v.is_object()) runtime::raise_runtime_error(runtime::kObjectRequired);
  if (!v.object()) runtime::raise_runtime_error(runtime::kObjectVariableNotSet);
  return *v.object();
}

namespace {
void add_arg(Arguments& a, const Arg& x) {
  if (!x.ref) {
    a.by_value(x.value);
  } else if (x.declared == kDeclaredVariant) {
    a.by_ref(*x.ref);
  } else {
    a.by_ref_typed(*x.ref, x.declared);
  }
}

void fill(Arguments& a, std::initializer_list<Arg> args, std::initializer_list<NamedArg> named_args) {
  for (const Arg& x : args) add_arg(a, x);
  for (const NamedArg& x : named_args) {
    if (!x.arg.ref) {
      a.named_by_value(x.name, x.arg.value);
    } else if (x.arg.declared == kDeclaredVariant) {
      a.named_by_ref(x.name, *x.arg.ref);
    } else {
      a.named_by_ref_typed(x.name, *x.arg.ref, x.arg.declared);
    }
  }
}
}  // namespace

Variant invoke(Object& target, StringView member, InvokeKind kind, std::initializer_list<Arg> args,
               std::initializer_list<NamedArg> named_args) {
  Arguments a;
  fill(a, args, named_args);
  Variant result;
  ObjectRef hold(&target);  // the call may drop the caller's last other reference
  try {
    target.invoke(member, kind, a, result);
    a.settle_typed();
  } catch (...) {
    a.settle_typed_after_failure();
    throw;
  }
  return result;
}

Variant invoke_id(Object& target, DispId member, InvokeKind kind, std::initializer_list<Arg> args,
                  std::initializer_list<NamedArg> named_args) {
  Arguments a;
  fill(a, args, named_args);
  Variant result;
  ObjectRef hold(&target);
  target.invoke_id(member, kind, a, result);
  return result;
}

Variant invoke(const Variant& target, StringView member, InvokeKind kind, std::initializer_list<Arg> args,
               std::initializer_list<NamedArg> named_args) {
  return invoke(object_of(target), member, kind, args, named_args);
}

namespace {
void put_with(InvokeKind kind, const Variant& target, StringView member, const Variant& value,
              std::initializer_list<Arg> args) {
  Object& o = object_of(target);
  Arguments a;
  fill(a, args, {});
  a.by_value(value);
  Variant result;
  ObjectRef hold(&o);
  try {
    o.invoke(member, kind, a, result);
    a.settle_typed();
  } catch (...) {
    a.settle_typed_after_failure();
    throw;
  }
}
}  // namespace

void put(const Variant& target, StringView member, const Variant& value, std::initializer_list<Arg> args) {
  put_with(InvokeKind::PropertyPut, target, member, value, args);
}

void put_ref(const Variant& target, StringView member, const Variant& value,
             std::initializer_list<Arg> args) {
  put_with(InvokeKind::PropertyPutRef, target, member, value, args);
}

}  // namespace lorvane
