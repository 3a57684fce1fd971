#include "events.h"

#include <memory>

#include "convert.h"
#include "invoke.h"
#include "lorvane/dispatch.h"
#include "lorvane/events.h"
#include "runtime/runtime_error.h"
#include "support.h"

namespace lorvane::python {

namespace {

// The callback, dropped with the GIL held; after the interpreter is gone it is left alone.
struct Callback {
  explicit Callback(PyObject* f) : function(Py_NewRef(f)) {}
  ~Callback() {
    if (!Py_IsInitialized()) return;
    PyGILState_STATE s = PyGILState_Ensure();
    Py_DECREF(function);
    PyGILState_Release(s);
  }
  PyObject* function;
};

struct PyLvConnection {
  PyObject_HEAD Object* source;  // one reference while connected
  EventRaiser* raiser;
  EventSource::Cookie cookie;
  unsigned long owner;
  // The callback, held by the subscription while connected: shown to the garbage collector, so that a
  // callback that refers to its own connection (a cycle through the library) is collected.
  PyObject* function;
};

// The fields are copied to locals and source is nulled before the work is handed over. A repeated
// call then finds nothing to do, and the lambda does not touch c, which connection_dealloc frees
// right after this returns.
void disconnect(PyLvConnection* c) {
  if (!c->source) return;
  Object* source = c->source;
  EventRaiser* raiser = c->raiser;
  EventSource::Cookie cookie = c->cookie;
  c->source = nullptr;
  run_on_owner(c->owner, [source, raiser, cookie] {
    // Unsubscribing comes first because raiser points into the same object as source, and the
    // release may drop its last reference.
    raiser->events().unsubscribe(cookie);
    source->release();
  });
}

void raise_to_python(const std::shared_ptr<Callback>& cb, Arguments& args) {
  PyGILState_STATE state = PyGILState_Ensure();
  try {
    Owned tuple(PyTuple_New(static_cast<Py_ssize_t>(args.positional_count())));
    tuple.checked();
    for (size_t i = 0; i < args.positional_count(); ++i)
      PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), to_python(args.positional(i)));
    Owned r(PyObject_Call(cb->function, tuple.get(), nullptr));
    r.checked();
  } catch (...) {
    fail();
    // Ctrl-C and exit stop the library call that raised the event and reach its caller; any other
    // failure of a callback is reported, never turned into a failure of that call.
    if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) {
      hold_interrupt();
      PyGILState_Release(state);
      throw PythonError{};
    }
    PyErr_WriteUnraisable(cb->function);
  }
  PyGILState_Release(state);
}

PyObject* connection_disconnect(PyObject* o, PyObject*) {
  auto* c = reinterpret_cast<PyLvConnection*>(o);
  try {
    // The thread matters only while connected; a finished connection accepts another disconnect
    // from any thread.
    if (c->source) check_thread(c->owner);
    disconnect(c);
    Py_RETURN_NONE;
  } catch (...) {
    return fail();
  }
}

int connection_traverse(PyObject* o, visitproc visit, void* arg) {
  // Only a collection on the owner's thread sees the callback: that one disconnects at once, where another
  // thread's would leave the callback subscribed (until the owner's next call) after the collector had
  // cleared it, and the owner may be raising events meanwhile in a call that gave up the GIL.
  auto* c = reinterpret_cast<PyLvConnection*>(o);
  if (c->source && c->owner == current_thread()) Py_VISIT(c->function);
  return 0;
}

int connection_clear(PyObject* o) {
  disconnect(reinterpret_cast<PyLvConnection*>(o));
  return 0;
}

PyObject* connection_connected(PyObject* o, void*) {
  return PyBool_FromLong(reinterpret_cast<PyLvConnection*>(o)->source != nullptr);
}

void connection_dealloc(PyObject* o) {
  PyObject_GC_UnTrack(o);
  disconnect(reinterpret_cast<PyLvConnection*>(o));
  Py_TYPE(o)->tp_free(o);
}

PyObject* connection_exit(PyObject* o, PyObject* const*, Py_ssize_t) {
  PyObject* r = connection_disconnect(o, nullptr);
  if (!r) return nullptr;
  Py_DECREF(r);
  Py_RETURN_FALSE;
}

PyObject* connection_enter(PyObject* o, PyObject*) {
  return Py_NewRef(o);
}

PyMethodDef connection_methods[] = {
    {"disconnect", connection_disconnect, METH_NOARGS, "Stops the callback now."},
    {"__enter__", connection_enter, METH_NOARGS, nullptr},
    {"__exit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(connection_exit)), METH_FASTCALL,
     nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef connection_getset[] = {
    {"connected", connection_connected, nullptr, "True until disconnected.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

}  // namespace

PyTypeObject ConnectionType = [] {
  PyTypeObject t = blank_type();
  t.tp_name = "lorvane.Connection";
  t.tp_basicsize = sizeof(PyLvConnection);
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
  t.tp_doc = "A callback connected to an event; disconnected when dropped.";
  t.tp_dealloc = connection_dealloc;
  t.tp_traverse = connection_traverse;
  t.tp_clear = connection_clear;
  t.tp_free = PyObject_GC_Del;
  t.tp_methods = connection_methods;
  t.tp_getset = connection_getset;
  return t;
}();

PyObject* connect_event(PyLvObject* self, PyObject* event, PyObject* callback) {
  auto* raiser = dynamic_cast<EventRaiser*>(self->object);
  if (!raiser) runtime::raise_runtime_error(runtime::kMemberNotFound);
  String wanted = DispatchBinder::fold(to_utf16(event));
  auto cb = std::make_shared<Callback>(callback);
  auto* c = PyObject_GC_New(PyLvConnection, &ConnectionType);
  if (!c) throw PythonError{};
  c->source = nullptr;
  c->function = callback;
  c->owner = self->owner;
  c->raiser = raiser;
  c->cookie = raiser->events().subscribe([cb, wanted](StringView name, Arguments& args) {
    if (DispatchBinder::fold(name) == wanted) raise_to_python(cb, args);
  });
  self->object->add_ref();
  c->source = self->object;
  PyObject_GC_Track(reinterpret_cast<PyObject*>(c));
  return reinterpret_cast<PyObject*>(c);
}

bool init_event_types(PyObject* module) {
  if (PyType_Ready(&ConnectionType) < 0) return false;
  return PyModule_AddObjectRef(module, "Connection", reinterpret_cast<PyObject*>(&ConnectionType)) >= 0;
}

}  // namespace lorvane::python
