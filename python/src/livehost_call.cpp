#include "livehost_call.h"

#include <map>
#include <memory>
#include <string>

#include "object_type.h"
#include "support.h"

#if LORVANE_HAVE_LIVEHOST
#include "livehost/connection.h"
#endif

namespace py = pybind11;

namespace lorvane::python {

namespace {

template <class F>
py::object guarded_call(F&& body) {
  PyObject* r = nullptr;
  try {
    r = body();
  } catch (...) {
    fail();
  }
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

#if LORVANE_HAVE_LIVEHOST
// The offices this process started, by the number handed to Python.
std::map<int, std::unique_ptr<livehost::OfficeProcess>>& started() {
  static std::map<int, std::unique_ptr<livehost::OfficeProcess>> offices;
  return offices;
}
#endif

}  // namespace

void define_livehost(py::module_& m) {
#if LORVANE_HAVE_LIVEHOST
  m.attr("_has_livehost") = true;
  m.def("_office_installed", [] { return livehost::office_installed(); });
  m.def("_office_default_connection", [] { return livehost::default_connection(); });
  m.def(
      "_office_connect",
      [](const std::string& connection, bool hidden) {
        return guarded_call([&] {
          ObjectRef app;
          {
            py::gil_scoped_release released;
            app = livehost::connect(connection, hidden);
          }
          return wrap_object(app.get());
        });
      },
      py::arg("connection"), py::arg("hidden"));
  m.def("_office_start", [] {
    auto office = std::make_unique<livehost::OfficeProcess>();
    py::object out = guarded_call([&] {
      {
        py::gil_scoped_release released;
        office->start();
      }
      return py::make_tuple(office->connection(), int(office->pid())).release().ptr();
    });
    started()[int(office->pid())] = std::move(office);
    return out;
  });
  m.def(
      "_office_stop",
      [](int pid) {
        auto it = started().find(pid);
        if (it == started().end()) return;
        py::gil_scoped_release released;
        it->second->stop();
        started().erase(it);
      },
      py::arg("pid"));
#else
  m.attr("_has_livehost") = false;
#endif
}

}  // namespace lorvane::python
