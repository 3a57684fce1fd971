// One late-bound call from Python: arguments converted (lorvane.Ref as by-reference variables, keywords as
// named arguments, lorvane.Missing as omitted), the member invoked, by-reference results written back.
#pragma once

#include <Python.h>

#include "lorvane/object.h"
#include "object_type.h"

namespace lorvane::python {

// The checks before any use of a wrapper: its thread, what other threads left for this one, and that the
// object was not released.
void enter(PyLvObject* self);

// `args` holds the positional arguments then the values of `kwnames`; `put_value` is the assigned value
// of a property put. Returns a new reference; throws on failure (AutomationError, PythonError).
PyObject* invoke_member(PyLvObject* self, PyObject* name, InvokeKind kind, PyObject* const* args,
                        size_t nargs, PyObject* kwnames, PyObject* put_value);

// The same on a library object by its UTF-16 member name (used by the module's functions).
PyObject* invoke_object(Object& object, StringView member, InvokeKind kind, PyObject* const* args,
                        size_t nargs, PyObject* kwnames, PyObject* put_value);

}  // namespace lorvane::python
