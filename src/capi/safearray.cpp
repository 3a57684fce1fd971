#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "capi/boundary.h"
#include "capi/handles.h"
#include "capi/safearray_rep.h"
#include "capi/strings.h"

namespace lorvane::capi {

// new_safearray refuses a type by testing for the 0 given here. A new element type needs a case
// here and, if it owns memory, in clear_element and copy_element too.
uint32_t element_size_of(lorvane_vartype vt) noexcept {
  switch (vt) {
    case LORVANE_VT_BYTE:
      return 1;
    case LORVANE_VT_INTEGER:
    case LORVANE_VT_BOOLEAN:
      return 2;
    case LORVANE_VT_LONG:
    case LORVANE_VT_SINGLE:
    case LORVANE_VT_ERROR:
      return 4;
    case LORVANE_VT_DOUBLE:
    case LORVANE_VT_CURRENCY:
    case LORVANE_VT_DATE:
      return 8;
    case LORVANE_VT_STRING:
      return sizeof(lorvane_string);
    case LORVANE_VT_OBJECT:
      return sizeof(lorvane_object*);
    case LORVANE_VT_VARIANT:
      return sizeof(lorvane_variant);
    case LORVANE_VT_DECIMAL:
      return sizeof(lorvane_decimal);
    default:
      return 0;
  }
}

void touch(lorvane_safearray* array) noexcept {
  static std::atomic<uint64_t> next{1};
  array->version = next.fetch_add(1, std::memory_order_relaxed);
}

lorvane_safearray* new_safearray(lorvane_vartype vt, const lorvane_array_bound* bounds, uint32_t dims) {
  uint32_t size = element_size_of(vt);
  if (size == 0) throw StatusError{LORVANE_E_BADVARTYPE, u"not an element type of a safe array"};
  if (dims == 0 || dims > 60) throw StatusError{LORVANE_E_INVALIDARG, u"a safe array has 1 to 60 dimensions"};
  if (!bounds) throw StatusError{LORVANE_E_POINTER, u"the bounds are NULL"};
  // The element count must fit the address space: refuse before multiplying past it.
  size_t count = 1;
  for (uint32_t d = 0; d < dims; ++d) {
    int64_t n = bounds[d].upper >= bounds[d].lower ? int64_t(bounds[d].upper) - bounds[d].lower + 1 : 0;
    if (n != 0 && count > (SIZE_MAX / size) / size_t(n))
      throw StatusError{LORVANE_E_OUTOFMEMORY, u"the array is too large"};
    count *= size_t(n);
  }
  auto array = std::make_unique<lorvane_safearray>();
  array->vt = vt;
  array->element_size = size;
  array->bounds.assign(bounds, bounds + dims);
  for (auto& b : array->bounds)
    if (b.upper < b.lower) b.upper = b.lower - 1;
  array->count = count;
  if (count) {
    array->data = static_cast<unsigned char*>(std::calloc(count, size));
    if (!array->data) throw std::bad_alloc();
  }
  touch(array.get());
  return array.release();
}

void clear_element(lorvane_vartype vt, void* p) noexcept {
  switch (vt) {
    case LORVANE_VT_STRING:
      lorvane_string_free(*static_cast<lorvane_string*>(p));
      break;
    case LORVANE_VT_OBJECT:
      take_back_quietly(*static_cast<lorvane_object**>(p));
      break;
    case LORVANE_VT_VARIANT:
      lorvane_variant_clear(static_cast<lorvane_variant*>(p));
      break;
    default:
      break;
  }
  std::memset(p, 0, element_size_of(vt));
}

void copy_element(lorvane_vartype vt, void* dst, const void* src) {
  switch (vt) {
    case LORVANE_VT_STRING:
      *static_cast<lorvane_string*>(dst) =
          new_string_or_throw(view(*static_cast<const lorvane_string*>(src)));
      break;
    case LORVANE_VT_OBJECT:
      if (lorvane_object* h = *static_cast<lorvane_object* const*>(src)) {
        add_ref(h);
        *static_cast<lorvane_object**>(dst) = h;
      }
      break;
    case LORVANE_VT_VARIANT: {
      lorvane_status s =
          lorvane_variant_copy(static_cast<lorvane_variant*>(dst), static_cast<const lorvane_variant*>(src));
      if (s == LORVANE_E_OUTOFMEMORY) throw std::bad_alloc();
      if (s != LORVANE_OK) throw StatusError{s, u"an element could not be copied"};
      break;
    }
    default:
      std::memcpy(dst, src, element_size_of(vt));
  }
}

void free_safearray(lorvane_safearray* array) noexcept {
  if (!array) return;
  for (size_t i = 0; i < array->count; ++i) clear_element(array->vt, array->data + i * array->element_size);
  std::free(array->data);
  delete array;
}

namespace {

// The offset of the element at the given subscripts, first subscript fastest.
size_t element_offset(const lorvane_safearray* array, const int32_t* subscripts) {
  if (!subscripts) throw StatusError{LORVANE_E_POINTER, u"the subscripts are NULL"};
  // With bounds 1 to 3 and 0 to 1, the subscripts (2, 1) give 1 * 1 + 1 * 3 = 4, which is byte 16
  // for 4-byte elements.
  size_t index = 0, stride = 1;
  for (size_t d = 0; d < array->bounds.size(); ++d) {
    const auto& b = array->bounds[d];
    // No subscript passes this test in an empty dimension, so an array without a block yields no
    // offset.
    if (subscripts[d] < b.lower || subscripts[d] > b.upper)
      throw StatusError{LORVANE_E_BADINDEX, u"Subscript out of range"};
    index += size_t(int64_t(subscripts[d]) - b.lower) * stride;
    stride *= size_t(int64_t(b.upper) - b.lower + 1);
  }
  return index * array->element_size;
}

// Throws on NULL instead of returning a failure status, so it belongs inside guarded(); callers
// can ignore the result.
lorvane_status require(const void* p) {
  if (!p) throw StatusError{LORVANE_E_POINTER, u"a required pointer is NULL"};
  return LORVANE_OK;
}

}  // namespace

}  // namespace lorvane::capi

using namespace lorvane;
using capi::guarded;

extern "C" {

lorvane_status lorvane_safearray_create(lorvane_vartype vt, uint32_t dims, const lorvane_array_bound* bounds,
                                        lorvane_safearray** out) {
  return guarded([&] {
    capi::require(out);
    *out = nullptr;
    *out = capi::new_safearray(vt, bounds, dims);
    return LORVANE_OK;
  });
}

lorvane_status lorvane_safearray_destroy(lorvane_safearray* array) {
  if (!array) return LORVANE_OK;
  // free_safearray does not look at the lock count, so the test has to come before it.
  if (array->locks) return capi::fail(LORVANE_E_ARRAYISLOCKED, u"This array is fixed or temporarily locked");
  capi::free_safearray(array);
  return LORVANE_OK;
}

lorvane_status lorvane_safearray_copy(const lorvane_safearray* array, lorvane_safearray** out) {
  return guarded([&] {
    // out is handled before array is checked, so it is NULL even when the call fails because array
    // is NULL.
    capi::require(out);
    *out = nullptr;
    capi::require(array);
    // If an element fails to copy, the deleter frees the partly filled array; the elements not
    // reached are still zero.
    std::unique_ptr<lorvane_safearray, void (*)(lorvane_safearray*)> copy(
        capi::new_safearray(array->vt, array->bounds.data(), uint32_t(array->bounds.size())),
        [](lorvane_safearray* a) { capi::free_safearray(a); });
    for (size_t i = 0; i < array->count; ++i)
      capi::copy_element(array->vt, copy->data + i * array->element_size,
                         array->data + i * array->element_size);
    // The fixed flag goes along but the lock count does not: a copy starts unlocked.
    copy->fixed = array->fixed;
    *out = copy.release();
    return LORVANE_OK;
  });
}

uint32_t lorvane_safearray_dims(const lorvane_safearray* array) {
  return array ? uint32_t(array->bounds.size()) : 0;
}

lorvane_vartype lorvane_safearray_element_type(const lorvane_safearray* array) {
  return array ? array->vt : lorvane_vartype(LORVANE_VT_EMPTY);
}

uint32_t lorvane_safearray_element_size(const lorvane_safearray* array) {
  return array ? array->element_size : 0;
}

lorvane_status lorvane_safearray_bound(const lorvane_safearray* array, uint32_t dim,
                                       lorvane_array_bound* out) {
  if (!array || !out) return capi::fail(LORVANE_E_POINTER, u"lorvane_safearray_bound: NULL argument");
  // Dimensions count from 1 here, so dim 1 reads bounds[0].
  if (dim < 1 || dim > array->bounds.size()) return capi::fail(LORVANE_E_BADINDEX, u"Subscript out of range");
  *out = array->bounds[dim - 1];
  return LORVANE_OK;
}

lorvane_status lorvane_safearray_get_element(const lorvane_safearray* array, const int32_t* subscripts,
                                             void* out) {
  return guarded([&] {
    capi::require(array);
    capi::require(out);
    size_t offset = capi::element_offset(array, subscripts);
    if (array->vt == LORVANE_VT_VARIANT) {
      // The caller's variant may hold a value: it is replaced, as the interface's copies do.
      lorvane_status s = lorvane_variant_copy(static_cast<lorvane_variant*>(out),
                                              reinterpret_cast<const lorvane_variant*>(array->data + offset));
      return s;
    }
    // For these types the old content of out is overwritten, not released, so out may be
    // uninitialised. A string or object written there belongs to the caller. Going through tmp
    // leaves out untouched if the copy fails.
    unsigned char tmp[sizeof(lorvane_variant)] = {};
    capi::copy_element(array->vt, tmp, array->data + offset);
    std::memcpy(out, tmp, array->element_size);
    return LORVANE_OK;
  });
}

lorvane_status lorvane_safearray_put_element(lorvane_safearray* array, const int32_t* subscripts,
                                             const void* value) {
  return guarded([&] {
    capi::require(array);
    capi::require(value);
    size_t offset = capi::element_offset(array, subscripts);
    unsigned char tmp[sizeof(lorvane_variant)] = {};
    capi::copy_element(array->vt, tmp, value);
    capi::clear_element(array->vt, array->data + offset);
    std::memcpy(array->data + offset, tmp, array->element_size);
    capi::touch(array);
    return LORVANE_OK;
  });
}

lorvane_status lorvane_safearray_lock(lorvane_safearray* array) {
  if (!array) return capi::fail(LORVANE_E_POINTER, u"lorvane_safearray_lock: the array is NULL");
  ++array->locks;
  capi::touch(array);
  return LORVANE_OK;
}

lorvane_status lorvane_safearray_unlock(lorvane_safearray* array) {
  if (!array) return capi::fail(LORVANE_E_POINTER, u"lorvane_safearray_unlock: the array is NULL");
  if (array->locks == 0) return capi::fail(LORVANE_E_UNEXPECTED, u"the array is not locked");
  --array->locks;
  capi::touch(array);  // the elements may have been written through access_data meanwhile
  return LORVANE_OK;
}

lorvane_status lorvane_safearray_access_data(lorvane_safearray* array, void** data) {
  if (!array || !data) return capi::fail(LORVANE_E_POINTER, u"lorvane_safearray_access_data: NULL argument");
  ++array->locks;
  capi::touch(array);
  *data = array->data;
  return LORVANE_OK;
}

lorvane_status lorvane_safearray_unaccess_data(lorvane_safearray* array) {
  return lorvane_safearray_unlock(array);
}

}  // extern "C"
