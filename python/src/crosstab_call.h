// lorvane.crosstab: rows (a CSV path, a list of dicts or tuples, any iterable, a DataFrame) loaded into an
// md_report by the cross-table loader in C++, optionally with subtotals, rendered and saved.
#pragma once

#include <pybind11/pybind11.h>

namespace lorvane::python {

void define_crosstab(pybind11::module_& m);

}  // namespace lorvane::python
