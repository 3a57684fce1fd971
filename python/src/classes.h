// The Python classes of the package's pure-Python part (lorvane._values) that conversions produce and
// recognise; looked up once when the package imports the extension.
#pragma once

#include <Python.h>

namespace lorvane::python {

struct Classes {
  PyObject* automation_error = nullptr;
  PyObject* member_not_found = nullptr;  // 438, also an AttributeError
  PyObject* null = nullptr;
  PyObject* missing = nullptr;
  PyObject* nothing = nullptr;
  PyObject* error_value = nullptr;
  PyObject* currency = nullptr;
  PyObject* array = nullptr;
  PyObject* ref = nullptr;
  PyObject* integer = nullptr;  // lorvane.Integer, Single and Byte: int and float subclasses
  PyObject* single = nullptr;
  PyObject* byte = nullptr;
  PyObject* bind_value = nullptr;  // makes a property's value callable with the property's arguments
  PyObject* decimal = nullptr;     // decimal.Decimal
  PyObject* currency_from_scaled = nullptr;
  PyObject* array_make = nullptr;
  PyObject* decimal_parts = nullptr;
  PyObject* decimal_from_parts = nullptr;
  // Interned attribute names.
  PyObject* s_value = nullptr;
  PyObject* s_type = nullptr;
  PyObject* s_scaled = nullptr;
  PyObject* s_code = nullptr;
  PyObject* s_bounds = nullptr;
  PyObject* s_data = nullptr;
};

extern Classes classes;

// Reads the classes from the lorvane._values module; false with a Python error set on failure.
bool load_classes(PyObject* values_module);

}  // namespace lorvane::python
