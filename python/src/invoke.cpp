#include "invoke.h"

#include <vector>

#include "classes.h"
#include "convert.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "support.h"

namespace lorvane::python {

namespace {

// Members whose work can take long enough that other Python threads should run meanwhile. Only the
// calling thread touches the library during the call: other threads' calls on its objects are refused.
bool long_running(StringView member) {
  static const char16_t* const names[] = {u"visualize", u"saveas", u"save", u"write_range", u"read_range"};
  if (member.size() < 4 || member.size() > 11) return false;
  String key = DispatchBinder::fold(member);
  for (const char16_t* n : names)
    if (key == n) return true;
  return false;
}

struct RefSlot {
  PyObject* ref;  // the lorvane.Ref
  size_t slot;    // its variable in CallArgs::variables
  VarType type;   // VarType::Variant for an untyped one
};

struct CallArgs {
  Arguments arguments;
  std::vector<Variant> variables;  // reserved up front: by-reference arguments point into it
  std::vector<RefSlot> refs;
};

VarType ref_type(PyObject* ref) {
  Owned type(PyObject_GetAttr(ref, classes.s_type));
  if (type.checked() == Py_None) return VarType::Variant;
  return element_type_of(type.get());
}

void add(CallArgs& call, PyObject* arg, const String* name) {
  if (Py_TYPE(arg) == reinterpret_cast<PyTypeObject*>(classes.ref) ||
      PyObject_TypeCheck(arg, reinterpret_cast<PyTypeObject*>(classes.ref))) {
    Owned value(PyObject_GetAttr(arg, classes.s_value));
    VarType type = ref_type(arg);
    Variant v = to_variant(value.checked());
    // A variable declared with a type holds that type from the start (a String one starts as "").
    if (type != VarType::Variant) v = runtime::coerce(v, type);
    call.variables.push_back(std::move(v));
    call.refs.push_back(RefSlot{arg, call.variables.size() - 1, type});
    Variant& variable = call.variables.back();
    if (name) {
      call.arguments.named_by_ref(*name, variable);
    } else {
      call.arguments.by_ref(variable);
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
    Variant& v = call.variables[r.slot];
    if (r.type != VarType::Variant && !v.is_array() && v.type() != r.type) v = runtime::coerce(v, r.type);
    Owned value(to_python(v));
    if (PyObject_SetAttr(r.ref, classes.s_value, value.get()) < 0) throw PythonError{};
  }
}

PyObject* run(Object& object, StringView member, InvokeKind kind, PyObject* const* args, size_t nargs,
              PyObject* kwnames, PyObject* put_value) {
  const size_t nkw = kwnames ? static_cast<size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
  CallArgs call;
  call.variables.reserve(nargs + nkw);
  for (size_t i = 0; i < nargs; ++i) add(call, args[i], nullptr);
  for (size_t k = 0; k < nkw; ++k) {
    String name = to_utf16(PyTuple_GET_ITEM(kwnames, static_cast<Py_ssize_t>(k)));
    add(call, args[nargs + k], &name);
  }
  if (put_value) call.arguments.by_value(to_variant(put_value));
  Variant result;
  try {
    if (long_running(member)) {
      GilRelease released;
      object.invoke(member, kind, call.arguments, result);
    } else {
      object.invoke(member, kind, call.arguments, result);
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
  if (kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef) Py_RETURN_NONE;
  return to_python(result);
}

}  // namespace

PyObject* invoke_member(PyLvObject* self, PyObject* name, InvokeKind kind, PyObject* const* args,
                        size_t nargs, PyObject* kwnames, PyObject* put_value) {
  String member = to_utf16(name);
  // The call keeps the object alive even if a callback drops the wrapper's last reference meanwhile.
  ObjectRef keep(self->object);
  return run(*keep, member, kind, args, nargs, kwnames, put_value);
}

PyObject* invoke_object(Object& object, StringView member, InvokeKind kind, PyObject* const* args,
                        size_t nargs, PyObject* kwnames, PyObject* put_value) {
  return run(object, member, kind, args, nargs, kwnames, put_value);
}

}  // namespace lorvane::python
