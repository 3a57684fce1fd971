// Event connections: a Python callback subscribed to one event of a library object, for as long as the
// returned lorvane.Connection lives (or until its disconnect()).
#pragma once

#include <Python.h>

#include "object_type.h"

namespace lorvane::python {

extern PyTypeObject ConnectionType;

// Raises 438 when the object raises no events.
PyObject* connect_event(PyLvObject* self, PyObject* event, PyObject* callback);

bool init_event_types(PyObject* module);

}  // namespace lorvane::python
