#include "invoke.h"

#include <vector>

#include "classes.h"
#include "convert.h"
#include "lorvane/dispatch.h"
#include "support.h"

namespace lorvane::python {

namespace {

// Members whose work can take long enough that other Python threads should run meanwhile. Only the
// calling thread touches the library during the call: other threads' calls on its objects are refused.
bool long_running(StringView member) {
  static const char16_t* const names[] = {u"visualize", u"saveas", u"save", u"write_range", u"read_range"};
  if (member.size() < 4 || member.size() > 11) return false;
  for (const char16_t* n : names)
    if (DispatchBinder::equal_folded(member, n)) return true;
  return false;
}

struct RefSlot {
  PyObject* ref;  // the lorvane.Ref
  size_t slot;    // its variable in CallArgs::variables
};

struct CallArgs {
  Arguments arguments;
  std::vector<Variant> variables;  // reserved up front: by-reference arguments point into it
  std::vector<String> names;       // reserved up front: the arguments refer to the names of named ones
  std::vector<RefSlot> refs;
};

// The declared type of a Ref: kDeclaredVariant for an untyped one, the VarType code for a typed scalar,
// with the array flag for a typed array ("String()").
uint16_t ref_type(PyObject* ref) {
  Owned type(PyObject_GetAttr(ref, classes.s_type));
  if (type.checked() == Py_None) return kDeclaredVariant;
  if (!PyUnicode_Check(type.get())) return static_cast<uint16_t>(element_type_of(type.get()));
  Py_ssize_t n = PyUnicode_GET_LENGTH(type.get());
  if (n > 2 && PyUnicode_READ_CHAR(type.get(), n - 2) == '(' &&
      PyUnicode_READ_CHAR(type.get(), n - 1) == ')') {
    Owned element(PyUnicode_Substring(type.get(), 0, n - 2));
    return static_cast<uint16_t>(kVarTypeArrayFlag |
                                 static_cast<uint16_t>(element_type_of(element.checked())));
  }
  return static_cast<uint16_t>(element_type_of(type.get()));
}

void add(CallArgs& call, PyObject* arg, const String* name) {
  if (Py_TYPE(arg) == reinterpret_cast<PyTypeObject*>(classes.ref) ||
      PyObject_TypeCheck(arg, reinterpret_cast<PyTypeObject*>(classes.ref))) {
    Owned value(PyObject_GetAttr(arg, classes.s_value));
    const uint16_t declared = ref_type(arg);
    call.variables.push_back(to_variant(value.checked()));
    call.refs.push_back(RefSlot{arg, call.variables.size() - 1});
    Variant& variable = call.variables.back();
    // A typed variable is brought to its type first (a String one starts as ""); the runtime keeps it so.
    if (name) {
      call.arguments.named_by_ref_typed(*name, variable, declared);
    } else {
      call.arguments.by_ref_typed(variable, declared);
    }
    return;
  }
  Variant v = to_variant(arg);
  if (name) {
    call.arguments.named_by_value(*name, std::move(v));
  } else {
    call.arguments.by_value(std::move(v));
  }
}

void write_back(CallArgs& call) {
  for (const RefSlot& r : call.refs) {
    Owned value(to_python(call.variables[r.slot]));
    if (PyObject_SetAttr(r.ref, classes.s_value, value.checked()) < 0) throw PythonError{};
  }
}

// Calls by member id when `id` is not 0, else by `member`.
PyObject* run(Object& object, DispId id, StringView member, bool long_call, InvokeKind kind,
              PyObject* const* args, size_t nargs, PyObject* kwnames, PyObject* put_value) {
  const size_t nkw = kwnames ? static_cast<size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
  CallArgs call;
  call.variables.reserve(nargs + nkw);
  for (size_t i = 0; i < nargs; ++i) add(call, args[i], nullptr);
  if (nkw) {
    call.names.reserve(nkw);
    for (size_t k = 0; k < nkw; ++k) {
      call.names.push_back(to_utf16(PyTuple_GET_ITEM(kwnames, static_cast<Py_ssize_t>(k))));
      add(call, args[nargs + k], &call.names.back());
    }
  }
  if (put_value) call.arguments.by_value(to_variant(put_value));
  Variant result;
  auto invoke = [&] {
    if (id) {
      object.invoke_id(id, kind, call.arguments, result);
    } else {
      object.invoke(member, kind, call.arguments, result);
    }
  };
  try {
    if (long_call) {
      GilRelease released;
      invoke();
    } else {
      invoke();
    }
  } catch (...) {
    // What the member wrote before it failed stays in the variables, as in the caller's own variables.
    try {
      write_back(call);
    } catch (...) {
      PyErr_Clear();
    }
    throw;
  }
  write_back(call);
  // A callback's Ctrl-C that the member let pass (it caught the failure and went on) still reaches Python.
  if (restore_held_interrupt()) throw PythonError{};
  if (kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef) Py_RETURN_NONE;
  return to_python(result);
}

// Member ids by Python name: ids are the same for every object, so one table serves all. The low bit of
// each entry marks a long-running member.
PyObject* member_ids = nullptr;

}  // namespace

PyObject* invoke_member(PyLvObject* self, PyObject* name, InvokeKind kind, PyObject* const* args,
                        size_t nargs, PyObject* kwnames, PyObject* put_value) {
  if (!member_ids && !(member_ids = PyDict_New())) throw PythonError{};
  long code = 0;
  if (PyObject* known = PyDict_GetItemWithError(member_ids, name)) {
    code = PyLong_AsLong(known);
  } else {
    if (PyErr_Occurred()) throw PythonError{};
    String member = to_utf16(name);
    code = static_cast<long>(member_id(member)) * 2 + (long_running(member) ? 1 : 0);
    Owned value(PyLong_FromLong(code));
    if (!value || PyDict_SetItem(member_ids, name, value.get()) < 0) throw PythonError{};
  }
  // The call keeps the object alive even if a callback drops the wrapper's last reference meanwhile.
  ObjectRef keep(self->object);
  return run(*keep, static_cast<DispId>(code >> 1), StringView(), (code & 1) != 0, kind, args, nargs, kwnames,
             put_value);
}

PyObject* invoke_object(Object& object, StringView member, InvokeKind kind, PyObject* const* args,
                        size_t nargs, PyObject* kwnames, PyObject* put_value) {
  return run(object, 0, member, long_running(member), kind, args, nargs, kwnames, put_value);
}

}  // namespace lorvane::python
