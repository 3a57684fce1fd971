#include "capi/variant_convert.h"

#include <cstring>
#include <memory>

#include "capi/array_reuse.h"
#include "capi/boundary.h"
#include "capi/handles.h"
#include "capi/safearray_rep.h"
#include "capi/strings.h"
#include "lorvane/object.h"
#include "runtime/convert.h"

namespace lorvane::capi {

namespace {

constexpr std::u16string_view kLockedArray = u"This array is fixed or temporarily locked";

[[noreturn]] void bad_type() {
  throw StatusError{LORVANE_E_BADVARTYPE, u"the variant's type code is not one the library handles"};
}

// Releases the elements along with the array, which a plain delete would not do.
struct ArrayOwner {
  void operator()(lorvane_safearray* a) const noexcept { free_safearray(a); }
};

}  // namespace

// The cast relies on both sides using the same numbers for these types. A code that is not listed
// is refused, so no unknown VarType gets into the runtime.
VarType runtime_type(lorvane_vartype vt) {
  switch (vt) {
    case LORVANE_VT_EMPTY:
    case LORVANE_VT_NULL:
    case LORVANE_VT_INTEGER:
    case LORVANE_VT_LONG:
    case LORVANE_VT_SINGLE:
    case LORVANE_VT_DOUBLE:
    case LORVANE_VT_CURRENCY:
    case LORVANE_VT_DATE:
    case LORVANE_VT_STRING:
    case LORVANE_VT_OBJECT:
    case LORVANE_VT_ERROR:
    case LORVANE_VT_BOOLEAN:
    case LORVANE_VT_VARIANT:
    case LORVANE_VT_DECIMAL:
    case LORVANE_VT_BYTE:
      return static_cast<VarType>(vt);
    default:
      bad_type();
  }
}

Variant read_typed(lorvane_vartype vt, const void* p) {
  if (vt & LORVANE_VT_ARRAY) {
    return Variant(to_runtime_array(*static_cast<lorvane_safearray* const*>(p), vt & LORVANE_VT_TYPEMASK));
  }
  switch (vt) {
    case LORVANE_VT_INTEGER:
      return Variant(*static_cast<const int16_t*>(p));
    case LORVANE_VT_LONG:
      return Variant(*static_cast<const int32_t*>(p));
    case LORVANE_VT_SINGLE:
      return Variant(*static_cast<const float*>(p));
    case LORVANE_VT_DOUBLE:
      return Variant(*static_cast<const double*>(p));
    case LORVANE_VT_CURRENCY:
      return Variant(Currency{*static_cast<const int64_t*>(p)});
    case LORVANE_VT_DATE:
      return Variant(Date{*static_cast<const double*>(p)});
    case LORVANE_VT_STRING:
      return Variant(String(view(*static_cast<const lorvane_string*>(p))));
    case LORVANE_VT_OBJECT:
      return Variant(resolve_or_nothing(*static_cast<lorvane_object* const*>(p)));
    case LORVANE_VT_ERROR:
      return Variant(ErrorValue{*static_cast<const int32_t*>(p)});
    case LORVANE_VT_BOOLEAN:
      return Variant(*static_cast<const int16_t*>(p) != 0);
    case LORVANE_VT_BYTE:
      return Variant(*static_cast<const uint8_t*>(p));
    case LORVANE_VT_DECIMAL: {
      const auto* d = static_cast<const lorvane_decimal*>(p);
      if (d->scale > 28) bad_type();
      return Variant(Decimal{d->scale, (d->sign & 0x80) != 0, d->hi32, d->lo64});
    }
    case LORVANE_VT_VARIANT:
      return to_runtime(*static_cast<const lorvane_variant*>(p));
    default:
      bad_type();
  }
}

namespace {

// How deeply values may nest (arrays in arrays, references to variables holding arrays): deeper is
// refused, so that a reference leading back into the array that holds it cannot recurse without end.
constexpr int kMaxNesting = 200;
thread_local int nesting = 0;

struct Nested {
  Nested() {
    if (nesting >= kMaxNesting)
      throw StatusError{LORVANE_E_BADVARTYPE,
                        u"the value nests too deeply (a reference may lead back into it)"};
    ++nesting;
  }
  ~Nested() { --nesting; }
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;
};

}  // namespace

Variant to_runtime(const lorvane_variant& c) {
  Nested guard;
  lorvane_vartype vt = c.vt;
  if (vt & LORVANE_VT_BYREF) {
    if (!c.value.byref) throw StatusError{LORVANE_E_POINTER, u"a by-reference variant holds no reference"};
    lorvane_vartype target = vt & ~LORVANE_VT_BYREF;
    if (target == LORVANE_VT_EMPTY || target == LORVANE_VT_NULL) bad_type();
    // A Variant variable holds a value, never another reference (a chain could even loop).
    if (target == LORVANE_VT_VARIANT && (c.value.pvariant->vt & LORVANE_VT_BYREF))
      throw StatusError{LORVANE_E_BADVARTYPE, u"a by-reference Variant refers to another reference"};
    return read_typed(target, c.value.byref);
  }
  switch (vt) {
    case LORVANE_VT_EMPTY:
      return Variant();
    case LORVANE_VT_NULL:
      return Variant::null();
    case LORVANE_VT_VARIANT:
      bad_type();
    case LORVANE_VT_DECIMAL: {
      lorvane_decimal d{};
      std::memcpy(&d, &c, sizeof d);
      return read_typed(LORVANE_VT_DECIMAL, &d);
    }
    default:
      if ((vt & LORVANE_VT_ARRAY) && (vt & LORVANE_VT_TYPEMASK) == LORVANE_VT_EMPTY) bad_type();
      return read_typed(vt, &c.value);
  }
}

Array to_runtime_array(const lorvane_safearray* array, lorvane_vartype element_vt) {
  // The element types of a safe array only: no array of Empty or Null, allocated or not.
  if (element_size_of(element_vt) == 0) bad_type();
  VarType element = runtime_type(element_vt);
  if (!array) return Array(element);
  if (array->vt != element_vt)
    throw StatusError{LORVANE_E_BADVARTYPE, u"an array's element type differs from its variant's type code"};
  if (const Array* again = reusable_array(array)) return *again;
  std::vector<ArrayBound> bounds;
  bounds.reserve(array->bounds.size());
  for (const auto& b : array->bounds) bounds.push_back(ArrayBound{b.lower, b.upper});
  Array out(element, bounds);
  Variant* elements = out.mutable_data();
  for (size_t i = 0; i < array->count; ++i)
    elements[i] = read_typed(array->vt, array->data + i * array->element_size);
  if (array->fixed) out.set_fixed(true);
  keep_array(array, out);
  return out;
}

void write_typed(lorvane_vartype vt, const Variant& v, void* p) {
  if (vt & LORVANE_VT_ARRAY) {
    auto** slot = static_cast<lorvane_safearray**>(p);
    if (*slot && (*slot)->locks) throw StatusError{LORVANE_E_ARRAYISLOCKED, kLockedArray};
    lorvane_safearray* fresh = to_c_array(v.array());
    free_safearray(*slot);
    *slot = fresh;
    return;
  }
  switch (vt) {
    case LORVANE_VT_INTEGER:
      *static_cast<int16_t*>(p) = v.integer();
      return;
    case LORVANE_VT_LONG:
      *static_cast<int32_t*>(p) = v.long_value();
      return;
    case LORVANE_VT_SINGLE:
      *static_cast<float*>(p) = v.single();
      return;
    case LORVANE_VT_DOUBLE:
      *static_cast<double*>(p) = v.double_value();
      return;
    case LORVANE_VT_CURRENCY:
      *static_cast<int64_t*>(p) = v.currency().scaled;
      return;
    case LORVANE_VT_DATE:
      *static_cast<double*>(p) = v.date().serial;
      return;
    case LORVANE_VT_STRING: {
      auto* slot = static_cast<lorvane_string*>(p);
      lorvane_string fresh = new_string_or_throw(v.string());
      lorvane_string_free(*slot);
      *slot = fresh;
      return;
    }
    case LORVANE_VT_OBJECT: {
      auto* slot = static_cast<lorvane_object**>(p);
      lorvane_object* fresh = hand_out(v.object());
      take_back_quietly(*slot);
      *slot = fresh;
      return;
    }
    case LORVANE_VT_ERROR:
      *static_cast<int32_t*>(p) = v.error().scode;
      return;
    case LORVANE_VT_BOOLEAN:
      *static_cast<int16_t*>(p) = v.boolean() ? -1 : 0;
      return;
    case LORVANE_VT_BYTE:
      *static_cast<uint8_t*>(p) = v.byte();
      return;
    case LORVANE_VT_DECIMAL: {
      Decimal d = v.decimal();
      auto* out = static_cast<lorvane_decimal*>(p);
      out->scale = d.scale;
      out->sign = d.negative ? 0x80 : 0;
      out->hi32 = d.hi;
      out->lo64 = d.lo;
      return;
    }
    case LORVANE_VT_VARIANT: {
      auto* slot = static_cast<lorvane_variant*>(p);
      lorvane_variant fresh;
      lorvane_variant_init(&fresh);
      to_c(v, fresh);
      if (lorvane_variant_clear(slot) != LORVANE_OK) {
        lorvane_variant_clear(&fresh);
        throw StatusError{LORVANE_E_ARRAYISLOCKED, kLockedArray};
      }
      *slot = fresh;
      return;
    }
    default:
      bad_type();
  }
}

void to_c(const Variant& v, lorvane_variant& out) {
  // out is treated as raw memory and may be uninitialised; a value it still owns would be lost, so
  // callers pass a fresh variant.
  lorvane_variant_init(&out);
  uint16_t code = v.var_type_code();
  if (v.is_array()) {
    out.value.array = to_c_array(v.array());
    out.vt = code;
    return;
  }
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      out.vt = code;
      return;
    case VarType::Decimal: {
      lorvane_decimal d{};
      write_typed(LORVANE_VT_DECIMAL, v, &d);
      // The decimal covers the type code too, so vt has to be set after this copy.
      std::memcpy(&out, &d, sizeof d);
      out.vt = LORVANE_VT_DECIMAL;
      return;
    }
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::String:
    case VarType::Object:
    case VarType::Error:
    case VarType::Boolean:
    case VarType::Byte:
      // The type code follows the value: if write_typed throws, out is still Empty and clearing it
      // releases nothing.
      write_typed(code, v, &out.value);
      out.vt = code;
      return;
    default:
      bad_type();
  }
}

lorvane_safearray* to_c_array(const Array& array) {
  if (!array.allocated()) return nullptr;
  std::vector<ArrayBound> b = array.bounds();
  std::vector<lorvane_array_bound> bounds;
  for (const auto& x : b) bounds.push_back(lorvane_array_bound{x.lower, x.upper});
  lorvane_vartype vt = static_cast<lorvane_vartype>(array.element_type());
  // From here on an exception frees the array and the elements written so far. The new elements
  // are zero, which makes them valid slots for write_typed.
  std::unique_ptr<lorvane_safearray, ArrayOwner> out(
      new_safearray(vt, bounds.data(), uint32_t(bounds.size())));
  const Variant* elements = array.data();
  for (size_t i = 0; i < out->count; ++i) {
    // write_typed stores e as the slot's type, so in a typed array an element of another type is
    // coerced first. In a Variant array each element keeps its own type code.
    const Variant& e = elements[i];
    // A typed array holds values of its element type; a Variant array anything.
    if (vt == LORVANE_VT_VARIANT)
      write_typed(LORVANE_VT_VARIANT, e, out->data + i * out->element_size);
    else
      write_typed(vt, e.is(array.element_type()) ? e : runtime::coerce(e, array.element_type()),
                  out->data + i * out->element_size);
  }
  out->fixed = array.fixed();
  return out.release();
}

}  // namespace lorvane::capi
