// The extension module lorvane._lorvane: the object types, the functions that hand out the library's
// objects, and the one-call cross-table. The package (lorvane/__init__.py) re-exports it.
#include <pybind11/pybind11.h>

#include "classes.h"
#include "convert.h"
#include "crosstab_call.h"
#include "events.h"
#include "livehost_call.h"
#include "lorvane/factory.h"
#include "object_type.h"
#include "support.h"

namespace py = pybind11;
using namespace lorvane;
using namespace lorvane::python;

namespace {

// Runs `body` with the binding's error translation: a library error becomes lorvane.AutomationError.
template <class F>
py::object guarded(F&& body) {
  PyObject* r = nullptr;
  try {
    r = body();
  } catch (...) {
    fail();
  }
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

String prog_id_of(const py::str& name) {
  String id = to_utf16(name.ptr());
  // "md_report" is the library's own class; a qualified name ("korvo_1_1.korvo_hash") is taken as given.
  if (id.find(u'.') == String::npos) id = u"lorvane_1_1." + id;
  return id;
}

}  // namespace

PYBIND11_MODULE(_lorvane, m) {
  m.doc() = "The compiled part of the lorvane package; use the package itself (import lorvane).";
  m.attr("__version__") = LORVANE_VERSION;
  if (!init_conversions() || !init_object_types(m.ptr()) || !init_event_types(m.ptr()))
    throw py::error_already_set();

  m.def("_setup", [](py::module_ values) {
    if (!load_classes(values.ptr())) throw py::error_already_set();
  });

  m.def(
      "create",
      [](py::str prog_id) {
        return guarded([&] {
          run_deferred();
          return wrap_object(create_object(prog_id_of(prog_id)).get());
        });
      },
      py::arg("prog_id"),
      "create(prog_id) -> Object: a new instance of a creatable class, by its name (\"md_report\") or its "
      "full ProgID (\"lorvane_1_1.md_report\", \"korvo_1_1.korvo_hash\").");
  m.def(
      "global_object",
      [](py::str name) {
        return guarded([&] {
          run_deferred();
          return wrap_object(global_object(to_utf16(name.ptr())).get());
        });
      },
      py::arg("class_name"),
      "global_object(class_name) -> Object: the calling thread's instance of a global class (\"emm_utils\", "
      "\"RangeIteratorUtils\", \"korvo_utils_excel\").");
  m.def(
      "host",
      [] {
        return guarded([&] {
          run_deferred();
          return wrap_object(host_application().get());
        });
      },
      "host() -> Object: the calling thread's in-memory host Application.");
  define_crosstab(m);
  define_livehost(m);
}
