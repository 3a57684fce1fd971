// Python values to Variants and back, as the package documents them (lorvane/__init__.py).
#pragma once

#include <Python.h>

#include <optional>

#include "lorvane/variant.h"

namespace lorvane::python {

// Raises the library's errors: 13 for a Python value with no automation form, 6 for a number or date
// out of range, 5 for a lone surrogate or a ragged array.
Variant to_variant(PyObject* value);
// A new reference; throws PythonError when building the Python value failed.
PyObject* to_python(const Variant& value);

// The VarType of an element-type word ("String", "Long", ...; "Variant" is VarType::Variant).
VarType element_type_of(PyObject* word);
// The word for an element type.
const char* element_type_word(VarType type);

// Must run once when the module loads (the datetime C interface).
bool init_conversions();

}  // namespace lorvane::python
