// Between the C variant and the runtime's Variant. The C side owns its strings, arrays and object
// references; the runtime side shares them by its own rules, so values are copied at the crossing.
#pragma once

#include "lorvane/array.h"
#include "lorvane/lorvane.h"
#include "lorvane/variant.h"

namespace lorvane::capi {

// The value of a C variant (a by-reference slot is read through its reference). Throws StatusError
// (LORVANE_E_BADVARTYPE) for a type code the runtime has no value for.
Variant to_runtime(const lorvane_variant& c);
// The value held at p, a variable of the scalar or array type vt (without the by-reference flag).
Variant read_typed(lorvane_vartype vt, const void* p);
Array to_runtime_array(const lorvane_safearray* array, lorvane_vartype element_vt);

// Stores v into the empty C variant out; out stays Empty when this throws.
void to_c(const Variant& v, lorvane_variant& out);
// Stores v, already of type vt, into the variable at p of type vt, freeing what p held.
void write_typed(lorvane_vartype vt, const Variant& v, void* p);
// NULL for an unallocated array.
lorvane_safearray* to_c_array(const Array& array);

// The runtime's VarType for a scalar C type code; throws StatusError for an unknown one.
VarType runtime_type(lorvane_vartype vt);

}  // namespace lorvane::capi
