/*
 * Reads and changes a list or scalar held by a companion object, turning each member function into
 * a single get, put or call on object_ by a name from frame::companion. Setters can be const
 * because they change that object, not the wrapper.
 */
#include "ranges/companion_value.h"

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::ranges {

namespace c = frame::companion;

CompanionValue CompanionValue::create() {
  ObjectRef o = frame::create_companion(c::kValueClass);
  return CompanionValue(Variant(o.get()));
}

CompanionValue CompanionValue::list_of(const Variant& values) {
  // The utility object builds the list in one call, instead of one append per element.
  return CompanionValue(call(Variant(frame::companion_utility().get()), c::kListFromArray, {values}));
}

bool CompanionValue::is_list() const {
  return runtime::to_boolean(get(object_, c::kIsList));
}
bool CompanionValue::is_scalar() const {
  return runtime::to_boolean(get(object_, c::kIsScalar));
}

Variant CompanionValue::scalar() const {
  Variant out;
  // The result comes back through the argument; what call itself returns is dropped.
  call(object_, c::kScalarGet, {out});
  return out;
}

void CompanionValue::set_scalar(const Variant& v) const {
  call(object_, c::kScalarSet, {v});
}

void CompanionValue::reset_to_list() const {
  call(object_, c::kUType, {int32_t(1), true});
}

bool CompanionValue::has(int32_t i) const {
  return runtime::to_boolean(get(object_, c::kListHas, {i}));
}

Variant CompanionValue::element(int32_t i) const {
  Variant out;
  call(object_, c::kListGetVariant, {i, out});
  return out;
}

void CompanionValue::set_element(int32_t i, const Variant& v) const {
  // The new value goes before the braces, which hold the index.
  put(object_, c::kListElement, v, {i});
}

void CompanionValue::append(const Variant& v) const {
  call(object_, c::kListAppend, {v});
}

int32_t CompanionValue::size() const {
  return runtime::to_long(get(object_, c::kListSize));
}

void CompanionValue::set_size(int32_t n) const {
  put(object_, c::kListSizeSet, n);
}

bool is_companion_value(const Variant& v) {
  // The order matters: an object Variant holding null gives false before its type name is asked
  // for.
  return v.is_object() && v.object() && runtime::type_name(v) == c::kValueClass;
}

}  // namespace lorvane::ranges
