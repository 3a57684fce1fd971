/*
 * Keeps whole numbers in a vector used as a stack, under a chosen element type. Storage is int32_t
 * whatever the type; fits guards what enters and what a type change may leave in place, which lets
 * typed narrow values without loss on the way out. Late-bound calls come through invoke, which
 * converts arguments with whole_number or to_position and wraps returned indexes with typed.
 */
#include "companion/korvo_filist.h"

#include "companion/call_args.h"
#include "companion/korvo_error.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::companion {

// The index is taken as 64 bits so that a value such as 3000000000 is refused instead of wrapping
// into the Long range.
bool KorvoFreeIndexList::fits(int64_t index, VarType type) const noexcept {
  switch (type) {
    case VarType::Byte:
      return index >= 0 && index <= 255;
    case VarType::Integer:
      return index >= INT16_MIN && index <= INT16_MAX;
    default:
      return index >= INT32_MIN && index <= INT32_MAX;
  }
}

void KorvoFreeIndexList::fi_set_type(int32_t var_type) {
  VarType t = static_cast<VarType>(var_type);
  if (t != VarType::Integer && t != VarType::Long && t != VarType::Byte) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"fi_set_type",
                u"element type " + decimal_text(var_type) + u" is not 2 (Integer), 3 (Long) or 17 (Byte)");
  }
  // All stored indexes are checked before type_ changes, so a refusal leaves the list as it was:
  // with 40000 stored, a change to Integer fails because 32767 is its limit.
  for (int32_t i : items_) {
    if (!fits(i, t)) {
      raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"fi_set_type",
                  u"the stored index " + decimal_text(i) + u" does not fit the new element type");
    }
  }
  type_ = t;
}

void KorvoFreeIndexList::fi_push(int64_t index) {
  if (!fits(index, type_)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"fi_push",
                u"index " + decimal_text(index) + u" does not fit the element type");
  }
  items_.push_back(static_cast<int32_t>(index));
}

int32_t KorvoFreeIndexList::fi_pop() {
  // Checked first because back and pop_back are undefined on an empty vector.
  if (items_.empty()) raise_korvo(KorvoErrc::EmptyContainer, kClassName, u"fi_pop", u"the list is empty");
  int32_t i = items_.back();
  items_.pop_back();
  return i;
}

int32_t KorvoFreeIndexList::fi_item(int32_t position) const {
  // Positions below 1 are refused before the cast, which would turn a negative into a huge size_t.
  // Position 1 reads items_[0]; in an empty list no position passes.
  if (position < 1 || static_cast<size_t>(position) > items_.size()) {
    raise_korvo(KorvoErrc::OutOfRange, kClassName, u"fi_item",
                u"position " + decimal_text(position) + u" is outside 1.." + decimal_text(items_.size()));
  }
  return items_[position - 1];
}

Variant KorvoFreeIndexList::typed(int32_t index) const {
  switch (type_) {
    case VarType::Byte:
      return Variant(static_cast<uint8_t>(index));
    case VarType::Integer:
      return Variant(static_cast<int16_t>(index));
    default:
      return Variant(index);
  }
}

Ref<CompanionObject> KorvoFreeIndexList::new_empty() const {
  return make_object<KorvoFreeIndexList>();
}

void KorvoFreeIndexList::copy_contents(const CompanionObject& original, KorvoCopyContext&) {
  // The cast relies on original being a KorvoFreeIndexList, as copy_contents requires. Plain
  // numbers need nothing from the context.
  const auto& from = static_cast<const KorvoFreeIndexList&>(original);
  type_ = from.type_;
  items_ = from.items_;
}

namespace {
// Whole numbers only: 2.5 is not an index.
int64_t whole_number(const Variant& v, StringView member) {
  if (v.is(VarType::Long)) return v.long_value();
  if (v.is(VarType::Integer)) return v.integer();
  if (v.is(VarType::Byte)) return v.byte();
  // Other numbers and numeric text go through a double: the text 7 gives 7, while 2.5 differs from
  // its whole part 2 and is refused.
  if (!v.is_array() && (v.is_number() || v.is_string())) {
    double d = runtime::to_double(v);
    if (d == static_cast<double>(static_cast<int64_t>(d)) && d >= -9.2e18 && d <= 9.2e18) {
      return static_cast<int64_t>(d);
    }
  }
  raise_korvo(KorvoErrc::InvalidArgument, KorvoFreeIndexList::kClassName, member,
              u"an index must be a whole number");
}
}  // namespace

void KorvoFreeIndexList::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoFreeIndexList> table = [] {
    DispatchTable<KorvoFreeIndexList> t;
    t.method(u"fi_set_type", {{u"var_type"}},
             [](KorvoFreeIndexList& self, CallFrame& f) { self.fi_set_type(to_position(f.arg(0))); });
    t.method(u"fi_push", {{u"index"}}, [](KorvoFreeIndexList& self, CallFrame& f) {
      self.fi_push(whole_number(f.arg(0), u"fi_push"));
    });
    t.method(u"fi_pop", {},
             [](KorvoFreeIndexList& self, CallFrame& f) { f.result() = self.typed(self.fi_pop()); });
    t.get(u"fi_isEmpty", [](KorvoFreeIndexList& self, CallFrame& f) { f.result() = self.fi_isEmpty(); });
    t.get(u"fi_count", [](KorvoFreeIndexList& self, CallFrame& f) { f.result() = self.fi_count(); });
    t.get(u"fi_item", {{u"position"}}, [](KorvoFreeIndexList& self, CallFrame& f) {
      f.result() = self.typed(self.fi_item(to_position(f.arg(0))));
    });
    t.method(u"fi_clear", {}, [](KorvoFreeIndexList& self, CallFrame&) { self.fi_clear(); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
