// The Python module's way to a running LibreOffice (lorvane.libreoffice): connecting, and starting and
// stopping a headless office of the caller's own.
#pragma once

#include <pybind11/pybind11.h>

namespace lorvane::python {

void define_livehost(pybind11::module_& m);

}  // namespace lorvane::python
