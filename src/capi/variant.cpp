#include <cstring>

#include "capi/boundary.h"
#include "capi/handles.h"
#include "capi/safearray_rep.h"
#include "capi/strings.h"
#include "capi/variant_convert.h"
#include "runtime/convert.h"

using namespace lorvane;

extern "C" {

void lorvane_variant_init(lorvane_variant* v) {
  if (v) std::memset(v, 0, sizeof *v);
}

lorvane_status lorvane_variant_clear(lorvane_variant* v) {
  if (!v) return capi::fail(LORVANE_E_POINTER, u"lorvane_variant_clear: the variant is NULL");
  lorvane_vartype vt = v->vt;
  if (!(vt & LORVANE_VT_BYREF)) {
    if (vt & LORVANE_VT_ARRAY) {
      if (v->value.array && v->value.array->locks)
        return capi::fail(LORVANE_E_ARRAYISLOCKED, u"This array is fixed or temporarily locked");
      capi::free_safearray(v->value.array);
    } else if (vt == LORVANE_VT_STRING) {
      lorvane_string_free(v->value.string);
    } else if (vt == LORVANE_VT_OBJECT && v->value.object) {
      // A reference the client cannot give back (a dead handle, another thread's) stays where it is.
      lorvane_status s = capi::guarded([&] {
        capi::take_back(v->value.object);
        return LORVANE_OK;
      });
      if (s != LORVANE_OK) return s;
    }
  }
  std::memset(v, 0, sizeof *v);
  return LORVANE_OK;
}

lorvane_status lorvane_variant_copy(lorvane_variant* dest, const lorvane_variant* src) {
  return capi::guarded([&] {
    if (!dest || !src) throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_variant_copy: NULL argument"};
    if (dest == src) return LORVANE_OK;
    lorvane_variant copy = *src;
    lorvane_vartype vt = src->vt;
    if (!(vt & LORVANE_VT_BYREF)) {
      if (vt & LORVANE_VT_ARRAY) {
        copy.value.array = nullptr;
        if (src->value.array) {
          lorvane_status s = lorvane_safearray_copy(src->value.array, &copy.value.array);
          if (s != LORVANE_OK) return s;
        }
      } else if (vt == LORVANE_VT_STRING) {
        copy.value.string = capi::new_string_or_throw(capi::view(src->value.string));
      } else if (vt == LORVANE_VT_OBJECT) {
        copy.value.object = src->value.object;
        if (copy.value.object) capi::add_ref(copy.value.object);
      }
    }
    lorvane_status s = lorvane_variant_clear(dest);
    if (s != LORVANE_OK) {
      lorvane_variant_clear(&copy);
      return s;
    }
    *dest = copy;
    return LORVANE_OK;
  });
}

lorvane_status lorvane_variant_change_type(lorvane_variant* dest, const lorvane_variant* src,
                                           lorvane_vartype vt) {
  return capi::guarded_conversion([&] {
    if (!dest || !src)
      throw capi::StatusError{LORVANE_E_POINTER, u"lorvane_variant_change_type: NULL argument"};
    // src is read in full, through a reference if it holds one, before dest changes, so both may
    // be the same variant.
    Variant value = capi::to_runtime(*src);
    Variant converted;
    // Empty and Null are set directly, whatever src held, though src still has to be readable.
    if (vt == LORVANE_VT_EMPTY) {
      converted = Variant();
    } else if (vt == LORVANE_VT_NULL) {
      converted = Variant::null();
    } else {
      if (vt & (LORVANE_VT_ARRAY | LORVANE_VT_BYREF) || vt == LORVANE_VT_VARIANT)
        throw capi::StatusError{LORVANE_E_BADVARTYPE, u"change type converts to a scalar type only"};
      converted = runtime::coerce(value, capi::runtime_type(vt));
    }
    lorvane_variant out;
    capi::to_c(converted, out);
    lorvane_status s = lorvane_variant_clear(dest);
    if (s != LORVANE_OK) {
      lorvane_variant_clear(&out);
      return s;
    }
    *dest = out;
    return LORVANE_OK;
  });
}

void lorvane_variant_set_long(lorvane_variant* v, int32_t value) {
  if (!v || lorvane_variant_clear(v) != LORVANE_OK) return;
  v->vt = LORVANE_VT_LONG;
  v->value.long_value = value;
}

void lorvane_variant_set_double(lorvane_variant* v, double value) {
  if (!v || lorvane_variant_clear(v) != LORVANE_OK) return;
  v->vt = LORVANE_VT_DOUBLE;
  v->value.double_value = value;
}

void lorvane_variant_set_bool(lorvane_variant* v, int value) {
  if (!v || lorvane_variant_clear(v) != LORVANE_OK) return;
  v->vt = LORVANE_VT_BOOLEAN;
  v->value.boolean = value ? -1 : 0;
}

lorvane_status lorvane_variant_set_utf8(lorvane_variant* v, const char* utf8) {
  if (!v || !utf8) return capi::fail(LORVANE_E_POINTER, u"lorvane_variant_set_utf8: NULL argument");
  lorvane_string s = lorvane_string_from_utf8(utf8);
  if (!s && *utf8) return capi::fail(LORVANE_E_OUTOFMEMORY, u"Out of memory");
  if (lorvane_status cleared = lorvane_variant_clear(v); cleared != LORVANE_OK) {
    lorvane_string_free(s);
    return cleared;
  }
  v->vt = LORVANE_VT_STRING;
  v->value.string = s;
  return LORVANE_OK;
}

void lorvane_variant_set_missing(lorvane_variant* v) {
  if (!v || lorvane_variant_clear(v) != LORVANE_OK) return;
  v->vt = LORVANE_VT_ERROR;
  v->value.error = LORVANE_MISSING_SCODE;
}

void lorvane_variant_set_byref(lorvane_variant* slot, lorvane_variant* variable) {
  if (!slot || lorvane_variant_clear(slot) != LORVANE_OK) return;
  slot->vt = LORVANE_VT_BYREF | LORVANE_VT_VARIANT;
  slot->value.pvariant = variable;
}

}  // extern "C"
