#include "object_type.h"

#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "classes.h"
#include "convert.h"
#include "events.h"
#include "invoke.h"
#include "lorvane/dispatch.h"
#include "runtime/runtime_error.h"
#include "support.h"

namespace lorvane::python {

namespace {

// Holds a strong reference on the wrapper, so a member taken from a temporary wrapper stays
// callable after the temporary is gone. The vectorcall pointer is stored in each instance because
// Python finds it through tp_vectorcall_offset.
struct PyLvMember {
  PyObject_HEAD PyLvObject* self;
  PyObject* name;
  vectorcallfunc vectorcall;
};

// What an attribute of a class turned out to be, learned at its first use: a property read at access
// (one that takes optional arguments can also be called with them), or a member that is called (a method,
// or a property whose arguments are required).
enum Shape : long { kProperty = 1, kCalled = 2, kPropertyWithArguments = 3 };

// Per class (the C++ type of the object), a dict from attribute name to Shape.
std::unordered_map<const std::type_info*, PyObject*> shapes;

// The key is the dynamic type, since typeid of the dereferenced pointer gives the most derived
// class. d refers to the map's own entry, so assigning it stores the new dict. If PyDict_New fails
// the entry stays null and the next call tries again.
PyObject* shape_dict(Object* object) {
  PyObject*& d = shapes[&typeid(*object)];
  if (!d) {
    d = PyDict_New();
    if (!d) throw PythonError{};
  }
  return d;
}

// The key is the name as the Python code spelled it, so Name and name get separate entries, each
// learned on its own.
void remember(PyObject* dict, PyObject* name, Shape shape) {
  Owned value(PyLong_FromLong(shape));
  if (!value || PyDict_SetItem(dict, name, value.get()) < 0) throw PythonError{};
}

PyObject* new_member(PyLvObject* self, PyObject* name);

// The value of a property read without arguments; an object from a property that takes arguments
// remembers where it came from, so that calling it passes them.
// Any other value of such a property is made callable too (a text, a number, a date): `ri.valdf(1)` reads
// the property with the argument.
PyObject* bind_to_property(PyObject* self, PyObject* name, PyObject* value) {
  if (Py_TYPE(value) == &ObjectType) {
    auto* w = reinterpret_cast<PyLvObject*>(value);
    w->bound_owner = Py_NewRef(self);
    w->bound_name = Py_NewRef(name);
    return value;
  }
  PyObject* bound = PyObject_CallFunctionObjArgs(classes.bind_value, value, self, name, nullptr);
  Py_DECREF(value);
  if (!bound) throw PythonError{};
  return bound;
}

PyObject* property_value(PyLvObject* self, PyObject* name, const Variant& value, bool takes_arguments) {
  PyObject* out = to_python(value);
  return takes_arguments ? bind_to_property(reinterpret_cast<PyObject*>(self), name, out) : out;
}

// The first read of an attribute: the object's declaration of the member says whether it is a property
// (read now) or something to call (a method, or a property that needs arguments). An object that does
// not describe its members is asked for the property and the outcome decides.
PyObject* first_access(PyLvObject* self, PyObject* dict, PyObject* name) {
  String member = to_utf16(name);
  Object* object = self->object;
  const DispId id = object->member_id(member);
  const MemberInfo info = object->member_info(id);
  Variant result;
  if (info.kinds == kMemberKindsUnknown) {
    try {
      Arguments none;
      object->invoke_id(id, InvokeKind::PropertyGet, none, result);
    } catch (const AutomationError& e) {
      // Only these two errors show that the member exists but wants arguments. Any other failure
      // is passed on with nothing remembered, so the next read asks again.
      if (e.number() != runtime::kArgumentNotOptional && e.number() != runtime::kWrongArgumentCount) throw;
      remember(dict, name, kCalled);
      return new_member(self, name);
    }
    // No parameter count is known here, so the value is not bound to its origin, and calling it
    // goes to its Item member.
    remember(dict, name, kProperty);
    return property_value(self, name, result, false);
  }
  const bool gets = (info.kinds & static_cast<uint8_t>(InvokeKind::PropertyGet)) != 0;
  // A readable property with required 1 is not read but becomes kCalled. With required 0 and
  // params 2 it is read now and stored as kPropertyWithArguments, and with params 0 as kProperty.
  if (!gets || info.required > 0) {
    // Only a get or a method can be read; a put-only property reads as no member.
    if (!gets && !(info.kinds & static_cast<uint8_t>(InvokeKind::Method))) raise_member_not_found();
    remember(dict, name, kCalled);
    return new_member(self, name);
  }
  Arguments none;
  object->invoke_id(id, InvokeKind::PropertyGet, none, result);
  const bool takes_arguments = info.params > 0;
  // Stored only after the read succeeded, so a property that fails on its first read is examined
  // again next time.
  remember(dict, name, takes_arguments ? kPropertyWithArguments : kProperty);
  return property_value(self, name, result, takes_arguments);
}

// Names with a leading underscore stay on the Python side, so a library member spelled that way
// can be reached only by passing its name to _call, _get or _put.
bool is_private(PyObject* name) {
  return PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
}

PyObject* object_getattro(PyObject* o, PyObject* name) {
  // Python's own attributes, and the wrapper's methods, before the library's members.
  if (is_private(name) || _PyType_Lookup(Py_TYPE(o), name)) return PyObject_GenericGetAttr(o, name);
  auto* self = reinterpret_cast<PyLvObject*>(o);
  try {
    enter(self);
    PyObject* dict = shape_dict(self->object);
    PyObject* shape = PyDict_GetItemWithError(dict, name);
    if (!shape) {
      if (PyErr_Occurred()) throw PythonError{};
      Owned value(first_access(self, dict, name));
      // A callback's Ctrl-C during the read reaches Python, as from a call.
      if (restore_held_interrupt()) throw PythonError{};
      return value.release();
    }
    const long known = PyLong_AsLong(shape);
    if (known == kCalled) return new_member(self, name);
    Owned value(invoke_member(self, name, InvokeKind::PropertyGet, nullptr, 0, nullptr, nullptr));
    value.checked();
    if (known == kPropertyWithArguments) return bind_to_property(o, name, value.release());
    return value.release();
  } catch (...) {
    return fail();
  }
}

int object_setattro(PyObject* o, PyObject* name, PyObject* value) {
  if (is_private(name) || _PyType_Lookup(Py_TYPE(o), name)) return PyObject_GenericSetAttr(o, name, value);
  auto* self = reinterpret_cast<PyLvObject*>(o);
  // Python passes a null value for del obj.Name.
  if (!value) {
    PyErr_SetString(PyExc_AttributeError, "the library's members cannot be deleted");
    return -1;
  }
  try {
    enter(self);
    // An object assigned is a Set (put by reference), which falls back to a put where only that exists.
    InvokeKind kind = PyObject_TypeCheck(value, &ObjectType) || value == classes.nothing
                          ? InvokeKind::PropertyPutRef
                          : InvokeKind::PropertyPut;
    // Shapes are not consulted, because an assignment can only mean a put. The result is the None
    // that run returns for both put kinds, and it is dropped here.
    Owned r(invoke_member(self, name, kind, nullptr, 0, nullptr, value));
    return r ? 0 : -1;
  } catch (...) {
    fail();
    return -1;
  }
}

PyObject* object_call(PyObject* o, PyObject* args, PyObject* kwargs) {
  // The value of a property that takes arguments reads that property again with them; any other object
  // calls its default member (Item for the host's collections and ranges).
  auto* self = reinterpret_cast<PyLvObject*>(o);
  try {
    PyLvObject* target = self;
    Owned name;
    InvokeKind kind = InvokeKind::Method;
    // For rng.Offset(1, 0), reading rng.Offset has already produced a wrapper with bound_owner rng
    // and bound_name Offset. The call then targets rng and reads Offset again with 1 and 0; the
    // object from the first read is not used.
    if (self->bound_owner) {
      target = reinterpret_cast<PyLvObject*>(self->bound_owner);
      name = Owned(Py_NewRef(self->bound_name));
      kind = InvokeKind::PropertyGet;
    } else {
      name = Owned(PyUnicode_InternFromString("Item"));
    }
    // The target is checked, not self, so a bound value can still be called after its own object
    // was released.
    enter(target);
    // Rebuilds the layout invoke_member expects: positional arguments, then keyword values in the
    // order of kwnames. For obj(1, 2, Name=3), flat is 1, 2, 3, kwnames is (Name) and n stays 2,
    // as it counts only the positional ones. The pointers are borrowed from args and kwargs, which
    // outlive the call.
    std::vector<PyObject*> flat;
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    for (Py_ssize_t i = 0; i < n; ++i) flat.push_back(PyTuple_GET_ITEM(args, i));
    Owned kwnames;
    if (kwargs && PyDict_GET_SIZE(kwargs)) {
      kwnames = Owned(PyTuple_New(PyDict_GET_SIZE(kwargs)));
      PyObject *k, *v;
      Py_ssize_t pos = 0, i = 0;
      while (PyDict_Next(kwargs, &pos, &k, &v)) {
        PyTuple_SET_ITEM(kwnames.get(), i++, Py_NewRef(k));
        flat.push_back(v);
      }
    }
    return invoke_member(target, name.get(), kind, flat.data(), static_cast<size_t>(n), kwnames.get(),
                         nullptr);
  } catch (...) {
    return fail();
  }
}

void object_dealloc(PyObject* o) {
  auto* self = reinterpret_cast<PyLvObject*>(o);
  if (self->weakrefs) PyObject_ClearWeakRefs(o);
  Py_CLEAR(self->bound_owner);
  Py_CLEAR(self->bound_name);
  if (Object* object = self->object) {
    // The lambda captures the object and not self, because the wrapper's memory is freed below,
    // possibly before the owning thread gets to the release.
    self->object = nullptr;
    // The release may run a destructor that restores host state: it belongs on the object's thread.
    run_on_owner(self->owner, [object] { object->release(); });
  }
  Py_TYPE(o)->tp_free(o);
}

// Does not use enter, so that printing a released object or one of another thread gives a
// placeholder instead of an error. The object is asked for its name only on its own thread.
PyObject* object_repr(PyObject* o) {
  auto* self = reinterpret_cast<PyLvObject*>(o);
  if (!self->object) return PyUnicode_FromString("<lorvane.Object (released)>");
  if (self->owner != current_thread()) return PyUnicode_FromString("<lorvane.Object of another thread>");
  try {
    Owned name(from_utf16(self->object->type_name()));
    return PyUnicode_FromFormat("<lorvane.Object %U>", name.checked());
  } catch (...) {
    return fail();
  }
}

PyObject* object_richcompare(PyObject* a, PyObject* b, int op) {
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, &ObjectType)) Py_RETURN_NOTIMPLEMENTED;
  bool same = reinterpret_cast<PyLvObject*>(a)->identity == reinterpret_cast<PyLvObject*>(b)->identity;
  return PyBool_FromLong(op == Py_EQ ? same : !same);
}

Py_hash_t object_hash(PyObject* o) {
  Py_hash_t h =
      static_cast<Py_hash_t>(reinterpret_cast<uintptr_t>(reinterpret_cast<PyLvObject*>(o)->identity) >> 4);
  return h == -1 ? -2 : h;
}

// ---- the wrapper's own methods (names that are no member of the library's classes)

PyObject* object_enter(PyObject* o, PyObject*) {
  return Py_NewRef(o);
}

PyObject* object_release(PyObject* o, PyObject*) {
  auto* self = reinterpret_cast<PyLvObject*>(o);
  try {
    // Only the thread is checked, not the object as enter would do, so a second release does
    // nothing instead of raising error 91.
    check_thread(self->owner);
    if (Object* object = self->object) {
      // Cleared before the release, so code that the release sets off and that reaches this
      // wrapper already finds it released.
      self->object = nullptr;
      object->release();
    }
    Py_RETURN_NONE;
  } catch (...) {
    return fail();
  }
}

PyObject* object_exit(PyObject* o, PyObject* const*, Py_ssize_t) {
  PyObject* r = object_release(o, nullptr);
  if (!r) return nullptr;
  Py_DECREF(r);
  // False lets an exception from the with block continue.
  Py_RETURN_FALSE;
}

PyObject* name_and_rest(PyObject* o, PyObject* const* args, size_t nargsf, PyObject* kwnames,
                        InvokeKind kind) {
  // Counts positional arguments only, so the member's name cannot be given as a keyword. Keyword
  // values follow the positional ones in args, and stepping past the name leaves the layout
  // invoke_member takes.
  Py_ssize_t n = PyVectorcall_NARGS(nargsf);
  if (n < 1 || !PyUnicode_Check(args[0])) {
    PyErr_SetString(PyExc_TypeError, "the first argument is the member's name");
    return nullptr;
  }
  auto* self = reinterpret_cast<PyLvObject*>(o);
  try {
    enter(self);
    if (kind == InvokeKind::PropertyPut) {
      if (n < 2) {
        PyErr_SetString(PyExc_TypeError, "_put(name, value, *indexes)");
        return nullptr;
      }
      // _put(name, value, *indexes): the indexes go first, the value last, as a property put takes them.
      std::vector<PyObject*> flat(args + 2, args + n + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0));
      if (PyObject_TypeCheck(args[1], &ObjectType) || args[1] == classes.nothing)
        kind = InvokeKind::PropertyPutRef;
      // For _put(name, value, 1, 2), n is 4, flat holds the two indexes and the positional count
      // is n - 2 = 2. Keyword values, if present, follow in flat, and run appends args[1] after
      // all of them.
      return invoke_member(self, args[0], kind, flat.data(), static_cast<size_t>(n - 2), kwnames, args[1]);
    }
    return invoke_member(self, args[0], kind, args + 1, static_cast<size_t>(n - 1), kwnames, nullptr);
  } catch (...) {
    return fail();
  }
}

PyObject* object_call_member(PyObject* o, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return name_and_rest(o, args, nargsf, kwnames, InvokeKind::Method);
}
PyObject* object_get_member(PyObject* o, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return name_and_rest(o, args, nargsf, kwnames, InvokeKind::PropertyGet);
}
PyObject* object_put_member(PyObject* o, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return name_and_rest(o, args, nargsf, kwnames, InvokeKind::PropertyPut);
}

PyObject* object_type_name(PyObject* o, PyObject*) {
  auto* self = reinterpret_cast<PyLvObject*>(o);
  try {
    enter(self);
    return from_utf16(self->object->type_name());
  } catch (...) {
    return fail();
  }
}

PyObject* object_on(PyObject* o, PyObject* const* args, Py_ssize_t n) {
  if (n != 2 || !PyUnicode_Check(args[0]) || !PyCallable_Check(args[1])) {
    PyErr_SetString(PyExc_TypeError, "on(event_name, callback)");
    return nullptr;
  }
  auto* self = reinterpret_cast<PyLvObject*>(o);
  try {
    // connect_event relies on this check, since it uses self->object directly.
    enter(self);
    return connect_event(self, args[0], args[1]);
  } catch (...) {
    return fail();
  }
}

PyMethodDef object_methods[] = {
    {"on", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(object_on)), METH_FASTCALL,
     "on(event, callback) -> Connection: calls callback(*event_arguments) whenever the object raises the "
     "event (name case-insensitive); dropping the Connection, or its disconnect(), ends it."},
    {"__enter__", object_enter, METH_NOARGS, nullptr},
    {"__exit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(object_exit)), METH_FASTCALL,
     nullptr},
    {"_release", object_release, METH_NOARGS, "Releases the library object now; later uses raise error 91."},
    {"_type_name", object_type_name, METH_NOARGS, "The class name, as TypeName gives it."},
    {"_call", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(object_call_member)),
     METH_FASTCALL | METH_KEYWORDS, "_call(name, *args, **named): calls a member as a method."},
    {"_get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(object_get_member)),
     METH_FASTCALL | METH_KEYWORDS, "_get(name, *args, **named): reads a property (with arguments)."},
    {"_put", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(object_put_member)),
     METH_FASTCALL | METH_KEYWORDS, "_put(name, value, *args): assigns a property (with arguments)."},
    {nullptr, nullptr, 0, nullptr}};

// ---- bound members

PyObject* member_vectorcall(PyObject* m, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  auto* member = reinterpret_cast<PyLvMember*>(m);
  try {
    enter(member->self);
    // The kind is Method even though kCalled also covers properties with required arguments, so
    // the library has to accept a Method call for those too. PyVectorcall_NARGS strips the flag
    // bit that a vectorcall may carry in nargsf.
    return invoke_member(member->self, member->name, InvokeKind::Method, args,
                         static_cast<size_t>(PyVectorcall_NARGS(nargsf)), kwnames, nullptr);
  } catch (...) {
    return fail();
  }
}

PyObject* member_subscript(PyObject* m, PyObject* key) {
  // m[i, j] reads a property with arguments, as m(i, j) calls it.
  auto* member = reinterpret_cast<PyLvMember*>(m);
  try {
    enter(member->self);
    // A tuple key is spread into separate arguments, so m[1, 2] passes two and m[()] passes none.
    // Any other key is passed as a single argument through its own address.
    if (PyTuple_Check(key))
      return invoke_member(member->self, member->name, InvokeKind::PropertyGet, &PyTuple_GET_ITEM(key, 0),
                           static_cast<size_t>(PyTuple_GET_SIZE(key)), nullptr, nullptr);
    return invoke_member(member->self, member->name, InvokeKind::PropertyGet, &key, 1, nullptr, nullptr);
  } catch (...) {
    return fail();
  }
}

int member_ass_subscript(PyObject* m, PyObject* key, PyObject* value) {
  // m[i] = v assigns a property with arguments (Set for an object).
  auto* member = reinterpret_cast<PyLvMember*>(m);
  // Python passes a null value for del m[i].
  if (!value) {
    PyErr_SetString(PyExc_TypeError, "the library's members cannot be deleted");
    return -1;
  }
  try {
    enter(member->self);
    InvokeKind kind =
        PyObject_TypeCheck(value, &ObjectType) ? InvokeKind::PropertyPutRef : InvokeKind::PropertyPut;
    // The key supplies the index arguments and the assigned value travels as put_value, which run
    // adds last. Only success matters, so the returned None is dropped.
    Owned r(PyTuple_Check(key) ? invoke_member(member->self, member->name, kind, &PyTuple_GET_ITEM(key, 0),
                                               static_cast<size_t>(PyTuple_GET_SIZE(key)), nullptr, value)
                               : invoke_member(member->self, member->name, kind, &key, 1, nullptr, value));
    return r ? 0 : -1;
  } catch (...) {
    fail();
    return -1;
  }
}

void member_dealloc(PyObject* m) {
  auto* member = reinterpret_cast<PyLvMember*>(m);
  // This may be the last reference on the wrapper, in which case object_dealloc runs from here.
  Py_XDECREF(member->self);
  Py_XDECREF(member->name);
  Py_TYPE(m)->tp_free(m);
}

PyObject* member_repr(PyObject* m) {
  return PyUnicode_FromFormat("<lorvane member %U>", reinterpret_cast<PyLvMember*>(m)->name);
}

// The empty first slot is the length, so len() of a member is not supported.
PyMappingMethods member_mapping = {nullptr, member_subscript, member_ass_subscript};

// PyObject_New initialises only the object header, so each field must be set here before the
// member is handed out. The caller passes borrowed references and the member takes its own.
PyObject* new_member(PyLvObject* self, PyObject* name) {
  auto* m = PyObject_New(PyLvMember, &MemberType);
  if (!m) throw PythonError{};
  m->self = reinterpret_cast<PyLvObject*>(Py_NewRef(reinterpret_cast<PyObject*>(self)));
  m->name = Py_NewRef(name);
  m->vectorcall = member_vectorcall;
  return reinterpret_cast<PyObject*>(m);
}

}  // namespace

PyTypeObject ObjectType = [] {
  PyTypeObject t = blank_type();
  t.tp_name = "lorvane.Object";
  t.tp_basicsize = sizeof(PyLvObject);
  // Without Py_TPFLAGS_BASETYPE the type cannot be subclassed, so the exact comparisons of Py_TYPE
  // with ObjectType in this code miss no wrapper.
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc =
      "An object of the library or of its host. Attributes are its members, late-bound and case-insensitive: "
      "obj.Name reads a property, obj.Name(...) calls a method or a property with arguments, obj.Name = v "
      "assigns. Keyword arguments are named arguments; lorvane.Missing omits one. Calling the object calls "
      "its Item member (or, for the value of a property with optional arguments, that property with the "
      "arguments: rng.Offset(1, 0)). As a context manager it releases the object on exit.";
  t.tp_dealloc = object_dealloc;
  t.tp_getattro = object_getattro;
  t.tp_setattro = object_setattro;
  t.tp_call = object_call;
  t.tp_repr = object_repr;
  t.tp_richcompare = object_richcompare;
  t.tp_hash = object_hash;
  t.tp_methods = object_methods;
  t.tp_weaklistoffset = offsetof(PyLvObject, weakrefs);
  return t;
}();

PyTypeObject MemberType = [] {
  PyTypeObject t = blank_type();
  t.tp_name = "lorvane.Member";
  t.tp_basicsize = sizeof(PyLvMember);
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL;
  t.tp_doc =
      "A member of a library object, bound to it: call it, or index it to read or assign a property "
      "with arguments.";
  t.tp_dealloc = member_dealloc;
  t.tp_repr = member_repr;
  // Calls made with a tuple and a dict are forwarded to the same vectorcall pointer, so
  // member_vectorcall serves both calling styles.
  t.tp_call = PyVectorcall_Call;
  t.tp_vectorcall_offset = offsetof(PyLvMember, vectorcall);
  t.tp_as_mapping = &member_mapping;
  return t;
}();

PyObject* wrap_object(Object* object) {
  auto* w = PyObject_New(PyLvObject, &ObjectType);
  if (!w) throw PythonError{};
  object->add_ref();
  w->object = object;
  w->identity = object;
  w->owner = current_thread();
  w->weakrefs = nullptr;
  w->bound_owner = nullptr;
  w->bound_name = nullptr;
  return reinterpret_cast<PyObject*>(w);
}

// Returns a borrowed pointer and checks only that the object was not released; the thread check
// and the deferred work are left to the caller.
Object* object_of(PyObject* wrapper) {
  Object* o = reinterpret_cast<PyLvObject*>(wrapper)->object;
  if (!o) runtime::raise_runtime_error(runtime::kObjectVariableNotSet);
  return o;
}

void enter(PyLvObject* self) {
  // The thread comes first, so a call from the wrong thread stops before deferred work runs. The
  // object is tested last, so the test also covers what the deferred work may have changed.
  check_thread(self->owner);
  run_deferred();
  if (!self->object) runtime::raise_runtime_error(runtime::kObjectVariableNotSet);
}

bool init_object_types(PyObject* module) {
  // Both types must be ready before they are added to the module. On false the Python error is
  // already set, and the module's initialisation turns it into an exception.
  if (PyType_Ready(&ObjectType) < 0 || PyType_Ready(&MemberType) < 0) return false;
  if (PyModule_AddObjectRef(module, "Object", reinterpret_cast<PyObject*>(&ObjectType)) < 0) return false;
  if (PyModule_AddObjectRef(module, "Member", reinterpret_cast<PyObject*>(&MemberType)) < 0) return false;
  return true;
}

}  // namespace lorvane::python
