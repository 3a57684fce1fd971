// lorvane.Object: a Python object holding one reference to a library object, forwarding attribute access
// late-bound and case-insensitively to its members; and the bound member it hands out for calls.
#pragma once

#include <Python.h>

#include "lorvane/object.h"

namespace lorvane::python {

extern PyTypeObject ObjectType;
extern PyTypeObject MemberType;

struct PyLvObject {
  PyObject_HEAD Object*
      object;           // one reference, released with the Python object (or on exit of a with block)
  unsigned long owner;  // the thread that made it
  // The library object's address, kept after the release: equality and the hash do not change with it.
  const void* identity;
  PyObject* weakrefs;
  // Set when this object is the value of a property that takes optional arguments (rng.Offset,
  // book.Worksheets): calling it reads that property again with the arguments, rng.Offset(1, 0).
  PyObject* bound_owner;
  PyObject* bound_name;
};

// A new lorvane.Object for `object` (adds a reference).
PyObject* wrap_object(Object* object);
// The library object behind a lorvane.Object; raises 91 after it was released. Does not check the thread.
Object* object_of(PyObject* wrapper);

bool init_object_types(PyObject* module);

}  // namespace lorvane::python
