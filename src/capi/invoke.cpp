#include <exception>
#include <memory>
#include <vector>

#include "capi/array_reuse.h"
#include "capi/boundary.h"
#include "capi/handles.h"
#include "capi/safearray_rep.h"
#include "capi/variant_convert.h"
#include "lorvane/object.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

using namespace lorvane;

namespace {

// One argument slot of a call: the runtime variable the member sees and, for a by-reference slot, where
// its value goes back afterwards.
struct Slot {
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    if (lent) capi::return_kept(*lent);
  }
  // The variable the member sees: `value`, or a kept array lent for the call.
  Variant& var() noexcept { return lent ? lent->variable : value; }

  lorvane_variant* c = nullptr;  // the caller's slot
  Variant value;
  capi::KeptArray* lent = nullptr;
  // A by-reference slot whose variable holds an array the caller has locked: the value it had, which
  // is all the variable may hold after the call (the locked storage is neither freed nor replaced).
  bool locked = false;
  std::unique_ptr<Variant> loaded;  // only for a locked array: most calls make none
};

bool by_ref(const lorvane_variant& c) {
  return (c.vt & LORVANE_VT_BYREF) != 0;
}

// The slot's type without the by-reference flag: VT_VARIANT for an untyped variable.
lorvane_vartype declared(const lorvane_variant& c) {
  return c.vt & ~LORVANE_VT_BYREF;
}

// The array a variable of the caller holds while the caller has it locked (nullptr: none).
const lorvane_safearray* locked_array(const lorvane_variant& v) {
  if (!(v.vt & LORVANE_VT_ARRAY) || (v.vt & LORVANE_VT_BYREF)) return nullptr;
  return v.value.array && v.value.array->locks ? v.value.array : nullptr;
}

bool holds_locked_array(const lorvane_variant& c) {
  if (!by_ref(c)) return false;
  lorvane_vartype type = declared(c);
  if (type & LORVANE_VT_ARRAY) return *c.value.parray && (*c.value.parray)->locks;
  return type == LORVANE_VT_VARIANT && locked_array(*c.value.pvariant);
}

// The usual arguments, read without the general conversion: a number or a Boolean passed by value, and a
// Variant variable holding a safe array that was converted on an earlier call and has not changed since.
bool load_quickly(Slot& slot, const lorvane_variant& c) {
  switch (c.vt) {
    case LORVANE_VT_LONG:
      slot.value = Variant(c.value.long_value);
      return true;
    case LORVANE_VT_DOUBLE:
      slot.value = Variant(c.value.double_value);
      return true;
    case LORVANE_VT_INTEGER:
      slot.value = Variant(c.value.integer);
      return true;
    case LORVANE_VT_BOOLEAN:
      slot.value = Variant(c.value.boolean != 0);
      return true;
    case LORVANE_VT_BYREF | LORVANE_VT_VARIANT: {
      const lorvane_variant* v = c.value.pvariant;
      if (!v || (v->vt & ~LORVANE_VT_TYPEMASK) != LORVANE_VT_ARRAY || !v->value.array ||
          v->value.array->vt != (v->vt & LORVANE_VT_TYPEMASK))
        return false;
      if ((slot.lent = capi::lend_kept(v->value.array))) return true;
      const Array* again = capi::reusable_array(v->value.array);
      if (!again) return false;
      slot.value = Variant(*again);
      return true;
    }
    default:
      return false;
  }
}

void load(Slot& slot, lorvane_variant* c) {
  slot.c = c;
  if (load_quickly(slot, *c)) return;
  if (by_ref(*c) && !c->value.byref)
    throw capi::StatusError{LORVANE_E_POINTER, u"a by-reference argument holds no reference"};
  slot.value = capi::to_runtime(*c);
  slot.locked = holds_locked_array(*c);
  if (slot.locked) slot.loaded = std::make_unique<Variant>(slot.value);
}

// Whether clearing the variant frees something (a text, an array, an object reference).
bool owns_something(const lorvane_variant& v) {
  if (v.vt & LORVANE_VT_BYREF) return false;
  return (v.vt & LORVANE_VT_ARRAY) || v.vt == LORVANE_VT_STRING || v.vt == LORVANE_VT_OBJECT;
}

// The usual results, stored without the general conversion: a number, a Boolean, Empty. Written in
// place: a variant assembled on the stack and copied whole would be read back before its pieces land.
bool give_quickly(const Variant& v, lorvane_variant* out) {
  if (v.is_array()) return false;
  lorvane_vartype vt;
  switch (v.type()) {
    case VarType::Empty:
      vt = LORVANE_VT_EMPTY;
      break;
    case VarType::Double:
      vt = LORVANE_VT_DOUBLE;
      break;
    case VarType::Long:
      vt = LORVANE_VT_LONG;
      break;
    case VarType::Boolean:
      vt = LORVANE_VT_BOOLEAN;
      break;
    default:
      return false;
  }
  if (owns_something(*out)) lorvane_variant_clear(out);
  lorvane_variant_init(out);
  out->vt = vt;
  if (vt == LORVANE_VT_DOUBLE)
    out->value.double_value = v.double_value();
  else if (vt == LORVANE_VT_LONG)
    out->value.long_value = v.long_value();
  else if (vt == LORVANE_VT_BOOLEAN)
    out->value.boolean = v.boolean() ? -1 : 0;
  return true;
}

// The safe array the caller's by-reference variable holds now (nullptr: none, or not an array).
const lorvane_safearray* variable_array(const lorvane_variant& c) {
  const lorvane_vartype type = declared(c);
  if (type & LORVANE_VT_ARRAY) return *c.value.parray;
  if (type == LORVANE_VT_VARIANT && (c.value.pvariant->vt & LORVANE_VT_ARRAY) &&
      !(c.value.pvariant->vt & LORVANE_VT_BYREF))
    return c.value.pvariant->value.array;
  return nullptr;
}

// The very array that was loaded (shared storage: an array changed in place has storage of its own).
bool same_array(const Variant& a, const Variant& b) {
  return a.is_array() && b.is_array() && a.array().shares_elements(b.array());
}

// The value a typed variable holds after the call: its declared type whatever the member assigned.
Variant settle(lorvane_vartype type, const Variant& v) {
  // For an array the flag and the element type are separate bits of the type. An emptied variable
  // becomes a new array of the declared element type, and an array of another element type is a
  // type mismatch rather than being converted item by item.
  if (type & LORVANE_VT_ARRAY) {
    VarType element = capi::runtime_type(type & LORVANE_VT_TYPEMASK);
    if (v.is_empty()) return Variant(Array(element));
    if (!v.is_array() || v.array().element_type() != element)
      runtime::raise_runtime_error(runtime::kTypeMismatch);
    return v;
  }
  // A scalar the member left empty takes its type's neutral value; any other value is coerced,
  // which may fail.
  if (v.is_empty()) return neutral_value(capi::runtime_type(type));
  return runtime::coerce(v, capi::runtime_type(type));
}

void store_back(Slot& slot) {
  // The lent kept array, left as it was: the caller's safe array already says it; changed in some
  // elements only: those go back into the caller's array.
  if (slot.lent) {
    if (capi::kept_unchanged(*slot.lent)) return;
    if (capi::write_changed_elements(*slot.lent, const_cast<lorvane_safearray*>(variable_array(*slot.c))))
      return;
  }
  if (slot.locked) {
    if (same_array(slot.var(), *slot.loaded)) return;
    runtime::raise_runtime_error(runtime::kArrayFixedOrLocked);
  }
  // The very array kept for the caller's safe array, which has not changed: it already says it.
  if (slot.var().is_array() && capi::still_kept(variable_array(*slot.c), slot.var().array())) return;
  lorvane_vartype type = declared(*slot.c);
  if (type == LORVANE_VT_VARIANT) {
    capi::write_typed(LORVANE_VT_VARIANT, slot.var(), slot.c->value.pvariant);
    return;
  }
  capi::write_typed(type, settle(type, slot.var()), slot.c->value.byref);
}

lorvane_status invoke(lorvane_object* object, const int32_t* id, StringView name, int kind,
                      lorvane_variant* args, uint32_t arg_count, const char* const* names,
                      lorvane_variant* named_args, uint32_t named_count, lorvane_variant* result) {
  Object& target = capi::resolve(object);
  if (kind != LORVANE_INVOKE_METHOD && kind != LORVANE_INVOKE_GET && kind != LORVANE_INVOKE_PUT &&
      kind != LORVANE_INVOKE_PUT_REF)
    throw capi::StatusError{LORVANE_E_INVALIDARG, u"the call kind is not method, get, put or put-ref"};
  if ((arg_count && !args) || (named_count && (!named_args || !names)))
    throw capi::StatusError{LORVANE_E_POINTER, u"the argument list is NULL"};
  // The result would be cleared: an array locked in it would be lost.
  if (result && locked_array(*result))
    throw capi::StatusError{LORVANE_E_ARRAYISLOCKED, u"This array is fixed or temporarily locked"};
  // Slots live in one block that does not move while the member holds references to them; a call with
  // few arguments keeps them on the stack.
  size_t total = size_t(arg_count) + named_count;
  // Made one by one as the arguments are read (most calls have few), at addresses that stay put.
  detail::InlineList<Slot, 8> slots;
  std::vector<String> named_names;
  if (named_count) named_names.resize(named_count);
  Arguments call_args;
  for (uint32_t i = 0; i < arg_count; ++i) load(slots.emplace_back(), &args[i]);
  for (uint32_t i = 0; i < named_count; ++i) {
    if (!names[i]) throw capi::StatusError{LORVANE_E_POINTER, u"a named argument has no name"};
    named_names[i] = utf16(names[i]);
    load(slots.emplace_back(), &named_args[i]);
  }
  // A by-reference slot of a type is a variable declared with that type; the runtime keeps it typed.
  for (uint32_t i = 0; i < arg_count; ++i) {
    if (!by_ref(args[i]))
      call_args.by_value_held(slots[i].value);
    else if (declared(args[i]) == LORVANE_VT_VARIANT)
      call_args.by_ref(slots[i].var());
    else
      call_args.by_ref_typed(slots[i].value, declared(args[i]));
  }
  for (uint32_t i = 0; i < named_count; ++i) {
    Slot& s = slots[arg_count + i];
    if (!by_ref(named_args[i]))
      call_args.named_by_value(named_names[i], std::move(s.value));
    else if (declared(named_args[i]) == LORVANE_VT_VARIANT)
      call_args.named_by_ref(named_names[i], s.var());
    else
      call_args.named_by_ref_typed(named_names[i], s.value, declared(named_args[i]));
  }
  Variant out;
  InvokeKind k = static_cast<InvokeKind>(kind);
  try {
    if (id)
      target.invoke_id(*id, k, call_args, out);
    else
      target.invoke(name, k, call_args, out);
  } catch (...) {
    // What the member assigned before it failed stays assigned, as for the C++ caller's own variables.
    for (size_t i = 0; i < total; ++i) {
      try {
        if (by_ref(*slots[i].c)) store_back(slots[i]);
      } catch (...) {
      }
    }
    throw;
  }
  // Every variable gets its value back, also when one of them cannot take it; the first such failure is
  // the call's.
  std::exception_ptr failed;
  for (size_t i = 0; i < total; ++i) {
    try {
      if (by_ref(*slots[i].c)) store_back(slots[i]);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
  if (result && !give_quickly(out, result)) {
    lorvane_variant r;
    capi::to_c(out, r);
    lorvane_variant_clear(result);
    *result = r;
  }
  return LORVANE_OK;
}

}  // namespace

extern "C" {

lorvane_status lorvane_object_member_id(lorvane_object* object, const char* name, lorvane_member_id* id) {
  return capi::guarded([&] {
    if (!object || !name || !id)
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_object_member_id: NULL argument"};
    *id = capi::resolve(object).member_id(utf16(name));
    return LORVANE_OK;
  });
}

lorvane_status lorvane_object_member_id_utf16(lorvane_object* object, const lorvane_char* name,
                                              uint32_t length, lorvane_member_id* id) {
  return capi::guarded([&] {
    if (!object || (!name && length) || !id)
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_object_member_id_utf16: NULL argument"};
    *id = capi::resolve(object).member_id(StringView(reinterpret_cast<const char16_t*>(name), length));
    return LORVANE_OK;
  });
}

lorvane_status lorvane_object_member_kinds(lorvane_object* object, lorvane_member_id member, uint32_t* kinds,
                                           uint32_t* params, uint32_t* required) {
  static_assert(LORVANE_MEMBER_KINDS_UNKNOWN == kMemberKindsUnknown);
  return capi::guarded([&] {
    if (!object || !kinds)
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_object_member_kinds: NULL argument"};
    const MemberInfo info = capi::resolve(object).member_info(member);
    *kinds = info.kinds;
    if (params) *params = info.params;
    if (required) *required = info.required;
    return LORVANE_OK;
  });
}

lorvane_status lorvane_object_invoke(lorvane_object* object, lorvane_member_id member, int kind,
                                     lorvane_variant* args, uint32_t arg_count, const char* const* names,
                                     lorvane_variant* named_args, uint32_t named_count,
                                     lorvane_variant* result) {
  // The id travels by address, which is what makes invoke() choose it over the empty name.
  return capi::guarded([&] {
    return invoke(object, &member, {}, kind, args, arg_count, names, named_args, named_count, result);
  });
}

lorvane_status lorvane_object_invoke_name(lorvane_object* object, const char* member, int kind,
                                          lorvane_variant* args, uint32_t arg_count,
                                          lorvane_variant* result) {
  // Takes positional arguments only; the null id makes invoke() look the member up by name on each
  // call.
  return capi::guarded([&] {
    if (!member) throw capi::StatusError{LORVANE_E_POINTER, u"the member name is NULL"};
    String name = utf16(member);
    return invoke(object, nullptr, name, kind, args, arg_count, nullptr, nullptr, 0, result);
  });
}

}  // extern "C"
