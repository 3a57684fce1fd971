#include "crosstab_call.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"
#include "crosstab/crosstab.h"
#include "crosstab/csv_source.h"
#include "crosstab/derived_key.h"
#include "crosstab/workbook_io.h"
#include "lorvane/dispatch.h"
#include "object_type.h"
#include "server/save_progress.h"
#include "support.h"

namespace py = pybind11;

namespace lorvane::python {

namespace {

// Applies Python's str(), so 2024 becomes "2024" and None becomes "None"; callers for whom None
// means absent have to test for it first.
std::string text_of(py::handle o) {
  return py::str(o).cast<std::string>();
}

// None gives an empty list. A str is tested before the loop because it is iterable too: "ab" would
// otherwise become "a" and "b".
std::vector<std::string> texts_of(py::handle o) {
  std::vector<std::string> out;
  if (o.is_none()) return out;
  if (py::isinstance<py::str>(o)) {
    out.push_back(text_of(o));
    return out;
  }
  for (py::handle item : o) out.push_back(text_of(item));
  return out;
}

// Column references may be names or 0-based positions.
std::vector<std::string> column_names(py::handle refs, const std::vector<std::string>& columns) {
  std::vector<std::string> out;
  if (refs.is_none()) return out;
  auto one = [&](py::handle r) {
    if (PyLong_Check(r.ptr()) && !PyBool_Check(r.ptr())) {
      int overflow = 0;
      long long i = PyLong_AsLongLongAndOverflow(r.ptr(), &overflow);
      if (i == -1 && PyErr_Occurred()) throw PythonError{};
      if (overflow || i < 0 || static_cast<unsigned long long>(i) >= columns.size())
        raise_error(9, u"Subscript out of range: column " + utf16(text_of(r)) + u" of " +
                           utf16(std::to_string(columns.size())));
      out.push_back(columns[static_cast<size_t>(i)]);
    } else {
      out.push_back(text_of(r));
    }
  };
  if (py::isinstance<py::str>(refs) || PyLong_Check(refs.ptr())) {
    one(refs);
  } else {
    for (py::handle r : refs) one(r);
  }
  return out;
}

// The value column: one reference, a name or a position.
std::string value_column(py::handle ref, const std::vector<std::string>& columns) {
  std::vector<std::string> names = column_names(ref, columns);
  if (names.size() != 1)
    raise_error(5, u"Invalid procedure call or argument: value names one column, not " +
                       utf16(std::to_string(names.size())));
  return names[0];
}

// A path as the library takes it: UTF-8 text without NUL characters (the C library would end the name at
// the first one and open another file).
std::string path_text(py::handle path) {
  py::object text = py::module_::import("os").attr("fsdecode")(path);
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!utf8) throw PythonError{};
  std::string out(utf8, static_cast<size_t>(size));
  if (out.find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "embedded null character in path");
    throw PythonError{};
  }
  return out;
}

crosstab::Combine combine_of(const std::string& op) {
  crosstab::Combine c;
  if (!crosstab::parse_combine(op, c))
    raise_error(5, u"Invalid procedure call or argument: op is \"add\", \"replace\" or \"keep\", not \"" +
                       utf16(op) + u"\"");
  return c;
}

// None and False give no subtotals, True gives both axes. The bools are handled before the text
// parse, which would otherwise be handed "True" or "False".
crosstab::Subtotals subtotals_of(py::handle s) {
  if (s.is_none() || (PyBool_Check(s.ptr()) && s.ptr() == Py_False)) return crosstab::Subtotals::None;
  if (PyBool_Check(s.ptr())) return crosstab::Subtotals::Both;
  crosstab::Subtotals out;
  if (!crosstab::parse_subtotals(text_of(s), out))
    raise_error(5, u"Invalid procedure call or argument: subtotals is True, False, \"x\", \"y\" or \"both\"");
  return out;
}

// The source column behind a key reference: the column itself, or the one a derived key reads
// ("month(date)" reads "date").
std::string key_source(const std::string& name, const std::vector<std::string>& columns) {
  if (std::find(columns.begin(), columns.end(), name) != columns.end()) return name;
  if (auto d = crosstab::DerivedKey::parse(name)) return d->column;
  return name;
}

crosstab::KeyOrder key_order_of(py::handle word) {
  crosstab::KeyOrder o;
  if (!crosstab::parse_key_order(text_of(word), o))
    raise_error(
        5, u"Invalid procedure call or argument: an order is \"asc\", \"desc\" or \"first-seen\", not \"" +
               utf16(text_of(word)) + u"\"");
  return o;
}

// measures: "amount:mean=Label" texts or (column, aggregation[, label[, number format]]) tuples.
std::vector<crosstab::Measure> measures_of(py::handle list, const std::vector<std::string>& columns) {
  std::vector<crosstab::Measure> out;
  if (list.is_none()) return out;
  for (py::handle item : list) {
    crosstab::Measure m;
    if (py::isinstance<py::str>(item)) {
      std::string problem;
      if (!crosstab::parse_measure(text_of(item), m, problem))
        raise_error(5, u"Invalid procedure call or argument: measure " + utf16(text_of(item)) + u": " +
                           utf16(problem));
    } else {
      py::tuple t = py::tuple(py::reinterpret_borrow<py::object>(item));
      if (t.size() < 2 || t.size() > 4)
        raise_error(5,
                    u"Invalid procedure call or argument: a measure is (column, aggregation[, label[, "
                    u"number format]])");
      const std::string agg = text_of(t[1]);
      if (!crosstab::parse_aggregation(agg, m.agg))
        raise_error(5, u"Invalid procedure call or argument: unknown aggregation \"" + utf16(agg) + u"\" (" +
                           utf16(crosstab::aggregation_words()) + u")");
      if (m.agg.kind != crosstab::AggKind::Rows) {
        std::vector<std::string> names = column_names(t[0], columns);
        if (names.size() != 1)
          raise_error(5, u"Invalid procedure call or argument: a measure names one column");
        m.column = names[0];
      }
      if (t.size() > 2 && !t[2].is_none()) m.label = text_of(t[2]);
      if (t.size() > 3 && !t[3].is_none()) m.number_format = text_of(t[3]);
    }
    out.push_back(std::move(m));
  }
  return out;
}

// The value column(s) and their aggregation: value names one column combined by op, or, with aggfunc (a
// name, a list of names, or a dict per value column, as pandas takes it), one or several columns;
// measures, when given, say it all. Sets the options' value or measures.
void apply_values(py::handle value, py::handle aggfunc, py::handle measures, const std::string& op,
                  const std::vector<std::string>& columns, crosstab::CrosstabOptions& options) {
  if (!measures.is_none()) {
    if (!value.is_none() || !aggfunc.is_none())
      raise_error(5, u"Invalid procedure call or argument: measures are given instead of value and aggfunc");
    options.measures = measures_of(measures, columns);
    return;
  }
  // Without aggfunc, value is the report's one value column, combined by op.
  if (aggfunc.is_none()) {
    if (!value.is_none()) options.value = value_column(value, columns);
    return;
  }
  std::vector<std::string> values = column_names(value, columns);
  const bool by_column = PyDict_Check(aggfunc.ptr());
  if (values.empty() && by_column)
    for (py::handle k : aggfunc) values.push_back(column_names(k, columns).at(0));
  if (values.empty()) raise_error(5, u"Invalid procedure call or argument: value names the value column(s)");
  for (const std::string& v : values) {
    py::object funcs = py::str(op);
    if (by_column) {
      py::object key = py::str(v);
      funcs = PyDict_Contains(aggfunc.ptr(), key.ptr()) == 1
                  ? py::reinterpret_borrow<py::object>(aggfunc[key])
                  : py::object(py::str("sum"));
    } else if (!aggfunc.is_none()) {
      funcs = py::reinterpret_borrow<py::object>(aggfunc);
    }
    for (const std::string& f : texts_of(funcs)) {
      crosstab::Measure m;
      m.column = v;
      if (!crosstab::parse_aggregation(f, m.agg))
        raise_error(5, u"Invalid procedure call or argument: unknown aggregation \"" + utf16(f) + u"\" (" +
                           utf16(crosstab::aggregation_words()) + u")");
      options.measures.push_back(std::move(m));
    }
  }
}

// The final numbers as Python lists: column keys and row keys as tuples, the cells row by row.
py::object table_of(const crosstab::CrossTable& t) {
  auto value = [](const Variant& v) {
    PyObject* o = to_python(v);
    if (!o) throw PythonError{};
    return py::reinterpret_steal<py::object>(o);
  };
  auto keys = [&](const std::vector<Variant>& k, size_t count, size_t levels) {
    py::list out;
    for (size_t i = 0; i < count; ++i) {
      py::tuple one(levels);
      for (size_t l = 0; l < levels; ++l) one[l] = value(k[i * levels + l]);
      out.append(one);
    }
    return out;
  };
  py::list cells;
  for (size_t r = 0; r < t.rows; ++r) {
    py::list row;
    for (size_t c = 0; c < t.columns; ++c) row.append(value(t.cells[r * t.columns + c]));
    cells.append(row);
  }
  py::dict d;
  d["columns"] = keys(t.x_keys, t.columns, t.x_levels);
  d["index"] = keys(t.y_keys, t.rows, t.y_levels);
  d["cells"] = cells;
  py::list x_total, y_total;
  for (uint8_t b : t.x_total) x_total.append(py::bool_(b != 0));
  for (uint8_t b : t.y_total) y_total.append(py::bool_(b != 0));
  d["column_totals"] = x_total;
  d["index_totals"] = y_total;
  return d;
}

// A value cell that holds no value: None, a NaN (numpy's floats included), and pandas' missing markers
// (pandas.NA, NaT), which a DataFrame puts where a column has no entry. Known by their type's name, so
// pandas need not be imported.
bool is_missing_value(PyObject* cell) {
  if (cell == Py_None) return true;
  if (PyFloat_Check(cell)) return std::isnan(PyFloat_AS_DOUBLE(cell));
  std::string_view type = Py_TYPE(cell)->tp_name;
  if (size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
  return type == "NAType" || type == "NaTType";
}

bool is_nan(const Variant& v) {
  return (v.is(VarType::Double) && std::isnan(v.double_value())) ||
         (v.is(VarType::Single) && std::isnan(v.single()));
}

// The rows of a Python iterable (dicts, tuples or lists), one field per column. A row whose coordinates
// are texts and whose value is a number goes to the loader as UTF-8 texts (the texts Python already
// holds, the number in its shortest exact form), which it reads as fast as a CSV file; any other row goes
// as Variants, converted as every argument is. Only the columns the report uses are read.
class PythonRows final : public crosstab::RowSource {
 public:
  // Decides how next() treats a column: kUnused cells stay null and are not converted, a
  // kCoordinate must be a str for the text form, a kValue a finite float or an integer that fits
  // 64 bits.
  enum Role : char { kUnused, kCoordinate, kValue };

  // keys and roles need one entry per column, because next() indexes them together with columns_.
  // The buffers are sized from the member columns_, which is declared, and so initialised, before
  // numbers_.
  PythonRows(py::object iterator, std::vector<std::string> columns, std::vector<py::object> keys,
             std::vector<Role> roles, int64_t total)
      : iterator_(std::move(iterator)),
        columns_(std::move(columns)),
        keys_(std::move(keys)),
        roles_(std::move(roles)),
        numbers_(columns_.size()),
        total_(total) {
    cells_.resize(columns_.size());
  }

  const std::vector<std::string>& columns() override { return columns_; }
  // count_ goes up before a row is examined, so the first row is "row 1", also in an error about
  // its type.
  std::string place() const override { return "row " + std::to_string(count_); }
  crosstab::SourceProgress progress() const override { return {count_, total_}; }

  bool next(crosstab::Row& row) override {
    // The previous row's texts are no longer needed once the loader asks for the next one.
    for (Owned& cell : cells_) cell = Owned();
    current_ = Owned();
    fast_ = Owned();
    PyObject* item = PyIter_Next(iterator_.ptr());
    if (!item) {
      if (PyErr_Occurred()) throw PythonError{};
      return false;
    }
    current_ = Owned(item);
    ++count_;
    size_t n = columns_.size();
    // Each cell is held while the row is read: converting one may run Python code that changes the row.
    if (PyDict_Check(item)) {
      for (size_t i = 0; i < n; ++i) {
        if (roles_[i] == kUnused) continue;
        PyObject* cell = PyDict_GetItemWithError(item, keys_[i].ptr());
        if (!cell) {
          if (PyErr_Occurred()) throw PythonError{};
          // As a short tuple lacks a column; a missing key is no empty value.
          crosstab::raise_input(place() + ": no key " + crosstab::quote_text(columns_[i]) + " in the dict");
        }
        cells_[i] = Owned(Py_NewRef(cell));
      }
    } else {
      fast_ = Owned(PySequence_Fast(item, "a row"));
      if (!fast_ || !(PyList_Check(item) || PyTuple_Check(item))) {
        PyErr_Clear();
        raise_error(
            13, u"Type mismatch: a row is a dict, a tuple or a list, not a " + utf16(Py_TYPE(item)->tp_name));
      }
      // A short row keeps its size: the loader names the missing column.
      n = std::min(n, static_cast<size_t>(PySequence_Fast_GET_SIZE(fast_.get())));
      PyObject** items = PySequence_Fast_ITEMS(fast_.get());
      for (size_t i = 0; i < n; ++i)
        if (roles_[i] != kUnused) cells_[i] = Owned(Py_NewRef(items[i]));
    }
    if (as_text(row, n)) return true;
    row.textual = false;
    row.values.assign(n, Variant());
    for (size_t i = 0; i < n; ++i) {
      if (!cells_[i]) continue;
      // A cell without a value is an empty value, left out as an empty CSV field is, and a key cell
      // without one (NaN, NaT) an empty key.
      if (is_missing_value(cells_[i].get())) continue;
      row.values[i] = to_variant(cells_[i].get());
      if (roles_[i] == kValue && is_nan(row.values[i])) row.values[i] = Variant();
    }
    return true;
  }

 private:
  bool as_text(crosstab::Row& row, size_t n) {
    row.textual = true;
    row.text.assign(n, std::string_view());
    for (size_t i = 0; i < n; ++i) {
      PyObject* cell = cells_[i].get();
      if (roles_[i] == kUnused) continue;
      if (!cell) return false;
      if (roles_[i] == kCoordinate) {
        if (!PyUnicode_Check(cell)) return false;
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(cell, &size);
        if (!utf8) {  // a lone surrogate: the Variant path refuses it with its own error
          PyErr_Clear();
          return false;
        }
        row.text[i] = std::string_view(utf8, static_cast<size_t>(size));
        continue;
      }
      if (is_missing_value(cell)) continue;  // an empty text: an empty value
      char* out = numbers_[i].data();
      std::to_chars_result r;
      if (PyFloat_Check(cell)) {
        double d = PyFloat_AS_DOUBLE(cell);
        if (!std::isfinite(d)) return false;
        r = std::to_chars(out, out + numbers_[i].size(), d);
      } else if (PyLong_Check(cell) && !PyBool_Check(cell)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(cell, &overflow);
        if (overflow || (v == -1 && PyErr_Occurred())) {
          PyErr_Clear();
          return false;
        }
        r = std::to_chars(out, out + numbers_[i].size(), v);
      } else {
        return false;
      }
      row.text[i] = std::string_view(out, static_cast<size_t>(r.ptr - out));
    }
    return true;
  }

  py::object iterator_;
  std::vector<std::string> columns_;
  std::vector<py::object> keys_;  // the column keys of a dict row
  std::vector<Role> roles_;
  std::vector<std::array<char, 32>> numbers_;  // the value's text, per column
  std::vector<Owned> cells_;                   // the current row's used cells
  Owned current_, fast_;
  int64_t count_ = 0, total_ = 0;
};

// The progress of a crosstab call: each event goes to the caller's callback as a lorvane.Progress, and
// every event is a chance to see a pending signal (Ctrl-C), also while the GIL is released. A callback
// that raises, or a signal's handler that does, stops the load with that exception.
class ProgressRelay {
 public:
  explicit ProgressRelay(py::object callback) : callback_(std::move(callback)) {
    if (callback_.is_none()) return;
    if (!PyCallable_Check(callback_.ptr())) {
      PyErr_Format(PyExc_TypeError, "progress is a callable, not %.100s", Py_TYPE(callback_.ptr())->tp_name);
      throw PythonError{};
    }
    type_ = py::module_::import("lorvane").attr("Progress");
  }

  crosstab::ProgressFn fn() {
    return [this](const crosstab::ProgressEvent& e) { report(e); };
  }

  // `interruptible` false: the work is done and the output file in place, so the call must not fail now
  // (it would have written the file and failed both). A pending Ctrl-C is left for Python to raise
  // after the call returns; a KeyboardInterrupt from the callback itself is raised again then, and its
  // other exceptions go to sys.unraisablehook.
  void report(const crosstab::ProgressEvent& e, bool interruptible = true) {
    const PyGILState_STATE gil = PyGILState_Ensure();
    bool failed = interruptible && PyErr_CheckSignals() < 0;
    if (!failed && !callback_.is_none()) {
      PyObject* event = PyObject_CallFunction(
          type_.ptr(), "sLLLO", crosstab::phase_name(e.phase), static_cast<long long>(e.rows),
          static_cast<long long>(e.done), static_cast<long long>(e.total), e.finished ? Py_True : Py_False);
      PyObject* r = event ? PyObject_CallOneArg(callback_.ptr(), event) : nullptr;
      Py_XDECREF(event);
      failed = r == nullptr;
      Py_XDECREF(r);
    }
    if (failed && !interruptible) {
      if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
        PyErr_Clear();
        PyErr_SetInterrupt();
      } else {
        PyErr_WriteUnraisable(callback_.ptr());
      }
      failed = false;
    }
    PyGILState_Release(gil);
    if (failed) throw PythonError{};
  }

  // The saves `work` makes report the cells written, as events of the saving phase; a callback that
  // raises (or a Ctrl-C) stops the save, which leaves the file as it was.
  template <class F>
  void saving(int64_t rows, F&& work) {
    server::SaveProgressScope scope([this, rows](uint64_t done, uint64_t total) {
      report(crosstab::ProgressEvent{crosstab::Phase::Saving, rows, int64_t(done), int64_t(total), false});
    });
    work();
  }

  // Start and end of a phase that reports nothing in between.
  template <class F>
  void around(crosstab::Phase phase, int64_t rows, F&& work) {
    report(crosstab::ProgressEvent{phase, rows, 0, 0, false});
    work();
    report(crosstab::ProgressEvent{phase, rows, 0, 0, true}, phase != crosstab::Phase::Saving);
  }

 private:
  py::object callback_;
  py::object type_;
};

py::object crosstab(py::object rows, py::object x, py::object y, py::object value, std::string op,
                    py::object subtotals, py::object heading, py::object formats, std::string params,
                    py::object sheet, py::object path, bool count, py::object names, std::string total_label,
                    py::object columns, py::object delimiter, bool header, bool readable_headings,
                    py::object progress, py::object measures, py::object order, bool sort_by_total, int top,
                    py::object show, py::object fill_value, bool measures_on_y, bool grand_totals_only,
                    bool totals_last, bool table, std::string other_label, py::object number_format,
                    bool drop_empty_keys, py::object into, py::object aggfunc) {
  // into= names the destination sheet as sheet= does (a live office's Worksheet included).
  if (!into.is_none()) sheet = into;
  PyObject* result = nullptr;
  try {
    run_deferred();
    ProgressRelay relay(progress);
    crosstab::CrosstabOptions options;
    options.combine = combine_of(op);
    options.subtotals = subtotals_of(subtotals);
    options.titles = texts_of(heading);
    options.count = count;
    options.names = texts_of(names);
    options.total_label = total_label;
    options.visualize_params = params;
    options.readable_headings = readable_headings;
    options.sort_by_total = sort_by_total;
    if (top < 0) raise_error(5, u"Invalid procedure call or argument: top is a positive number");
    options.top = top;
    options.other_label = other_label;
    options.measures_on_y = measures_on_y;
    options.grand_totals_only = grand_totals_only;
    options.totals_last = totals_last;
    options.drop_empty_keys = drop_empty_keys;
    if (!number_format.is_none()) options.number_format = text_of(number_format);
    if (!show.is_none() && !crosstab::parse_show(text_of(show), options.show))
      raise_error(5,
                  u"Invalid procedure call or argument: show is \"values\", \"percent-of-row\", "
                  u"\"percent-of-column\", \"percent-of-total\" or \"percent-of-parent\"");
    if (!fill_value.is_none()) options.fill_value = to_variant(fill_value.ptr());
    if (py::isinstance<py::str>(order)) {
      options.order = key_order_of(order);
    } else if (!order.is_none()) {
      for (py::handle item : order.attr("items")()) {
        py::tuple pair = py::reinterpret_borrow<py::object>(item);
        options.level_orders.emplace_back(text_of(pair[0]), key_order_of(pair[1]));
      }
    }
    if (!formats.is_none()) {
      if (!PyDict_Check(formats.ptr()) && !PyObject_HasAttrString(formats.ptr(), "items")) {
        PyErr_Format(PyExc_TypeError, "formats is a dict {pattern: format}, not %.100s",
                     Py_TYPE(formats.ptr())->tp_name);
        throw PythonError{};
      }
      for (py::handle item : formats.attr("items")()) {
        py::tuple pair = py::reinterpret_borrow<py::object>(item);
        if (pair.size() != 2) {
          PyErr_SetString(PyExc_ValueError, "formats.items() gives (pattern, format) pairs");
          throw PythonError{};
        }
        options.formats.push_back(crosstab::FormatRule{text_of(pair[0]), text_of(pair[1])});
      }
    }
    Object* target_sheet = nullptr;
    if (PyObject_TypeCheck(sheet.ptr(), &ObjectType)) {
      target_sheet = object_of(sheet.ptr());
      check_thread(reinterpret_cast<PyLvObject*>(sheet.ptr())->owner);
    } else if (!sheet.is_none()) {
      options.sheet_name = text_of(sheet);
    }

    std::unique_ptr<crosstab::RowSource> source;
    bool from_file = false;
    if (py::isinstance<py::str>(rows) || PyObject_HasAttrString(rows.ptr(), "__fspath__")) {
      crosstab::CsvOptions csv;
      csv.header = header;
      if (!delimiter.is_none()) {
        std::string d = text_of(delimiter);
        if (d.size() != 1)
          raise_error(5, u"Invalid procedure call or argument: the delimiter is one character");
        csv.delimiter = d[0];
      }
      std::string file = path_text(rows);
      source = std::make_unique<crosstab::CsvSource>(file, csv);
      from_file = true;
    } else {
      std::vector<std::string> cols = texts_of(columns);
      py::object iterable_rows = rows;
      // A DataFrame (no dependency on pandas itself): its column names, and its rows as plain tuples of the
      // columns the report uses, each column turned into Python values at once (iterating the frame's rows
      // would make a numpy scalar of every number).
      if (cols.empty() && PyObject_HasAttrString(rows.ptr(), "itertuples") &&
          PyObject_HasAttrString(rows.ptr(), "columns") && PyObject_HasAttrString(rows.ptr(), "iloc")) {
        for (py::handle c : rows.attr("columns")) cols.push_back(text_of(c));
        std::vector<std::string> needed;
        for (auto& n : column_names(x, cols)) needed.push_back(key_source(n, cols));
        for (auto& n : column_names(y, cols)) needed.push_back(key_source(n, cols));
        {
          crosstab::CrosstabOptions probe;
          apply_values(value, aggfunc, measures, op, cols, probe);
          if (!probe.value.empty()) needed.push_back(probe.value);
          for (auto& m : probe.measures) needed.push_back(m.column);
        }
        py::object repeat = py::module_::import("itertools").attr("repeat");
        py::list lists;
        py::object iloc = rows.attr("iloc");
        for (size_t i = 0; i < cols.size(); ++i) {
          bool used = std::find(needed.begin(), needed.end(), cols[i]) != needed.end();
          lists.append(
              used ? iloc[py::make_tuple(py::slice(py::none(), py::none(), py::none()), i)].attr("tolist")()
                   : repeat(py::none()));
        }
        iterable_rows = py::module_::import("builtins").attr("zip")(*lists);
      }
      py::iterator it = py::iter(iterable_rows);
      // The first row tells the columns when the caller did not: a dict's keys, a named tuple's fields.
      PyObject* first = PyIter_Next(it.ptr());
      if (!first && PyErr_Occurred()) throw PythonError{};
      py::object head = first ? py::reinterpret_steal<py::object>(first) : py::none();
      // A dict row's cell of each column: by the first dict's own keys when they name the columns, else by
      // the column names (also for a dict among rows of tuples).
      std::vector<py::object> keys;
      if (first && PyDict_Check(first) && cols.empty()) {
        for (auto kv : py::reinterpret_borrow<py::dict>(head)) {
          cols.push_back(text_of(kv.first));
          keys.push_back(py::reinterpret_borrow<py::object>(kv.first));
        }
      } else if (first && !PyDict_Check(first) && cols.empty()) {
        if (!PyList_Check(first) && !PyTuple_Check(first))
          raise_error(13, u"Type mismatch: a row is a dict, a tuple or a list, not a " +
                              utf16(Py_TYPE(first)->tp_name));
        if (PyObject_HasAttrString(first, "_fields")) {
          for (py::handle f : head.attr("_fields")) cols.push_back(text_of(f));
        } else {
          size_t n = static_cast<size_t>(py::len(head));
          for (size_t i = 1; i <= n; ++i) cols.push_back(std::to_string(i));
        }
      }
      if (keys.empty())
        for (auto& c : cols) keys.push_back(py::str(c));
      options.x = column_names(x, cols);
      options.y = column_names(y, cols);
      apply_values(value, aggfunc, measures, op, cols, options);
      std::vector<PythonRows::Role> roles(cols.size(), PythonRows::kUnused);
      auto mark = [&](const std::string& name, PythonRows::Role role) {
        for (size_t i = 0; i < cols.size(); ++i)
          if (cols[i] == name) roles[i] = role;
      };
      for (auto& n : options.x) mark(key_source(n, cols), PythonRows::kCoordinate);
      for (auto& n : options.y) mark(key_source(n, cols), PythonRows::kCoordinate);
      if (!options.value.empty() && !options.count) mark(options.value, PythonRows::kValue);
      for (auto& m : options.measures)
        if (!m.column.empty()) mark(m.column, PythonRows::kValue);
      int64_t total = PyObject_HasAttrString(rows.ptr(), "__len__") ? static_cast<int64_t>(py::len(rows)) : 0;
      // The first row goes back in front of the rest.
      py::object chain = py::module_::import("itertools").attr("chain");
      py::object all_rows = first ? py::object(py::iter(chain(py::make_tuple(head), it))) : py::object(it);
      source = std::make_unique<PythonRows>(all_rows, cols, std::move(keys), std::move(roles), total);
    }
    if (from_file) {
      std::vector<std::string> cols;
      {
        GilRelease released;
        cols = source->columns();
      }
      options.x = column_names(x, cols);
      options.y = column_names(y, cols);
      apply_values(value, aggfunc, measures, op, cols, options);
    }

    Ref<report::md_report> report;
    // An empty path is a path too (one that cannot be saved to), not the absence of one.
    const bool save = !path.is_none();
    const std::string out_path = save ? path_text(path) : std::string();
    if (save && out_path.empty()) crosstab::raise_work("the path to save the workbook to is empty");
    int64_t rows_read = 0;
    auto render_and_save = [&] {
      using crosstab::Phase;
      if (target_sheet) {
        Variant params16(utf16(crosstab::visualize_parameters(options)));
        relay.around(Phase::Rendering, rows_read, [&] {
          call(Variant(static_cast<Object*>(report.get())), u"Visualize", {Variant(target_sheet), params16});
        });
        if (save)
          relay.around(Phase::Saving, rows_read, [&] {
            relay.saving(rows_read, [&] {
              crosstab::save_workbook_atomically(get(Variant(target_sheet), u"Parent"), out_path);
            });
          });
      } else if (save || !options.sheet_name.empty()) {
        // The rendered workbook goes with the call that fails (a Ctrl-C seen at the end of rendering
        // included); without a path it stays in the host for the caller.
        Variant book;
        try {
          relay.around(Phase::Rendering, rows_read,
                       [&] { book = crosstab::render_workbook(*report, options); });
          if (save)
            relay.around(Phase::Saving, rows_read, [&] {
              relay.saving(rows_read, [&] {
                crosstab::write_report_output(
                    *report, book, out_path, options.titles.empty() ? "Cross-table" : options.titles.front());
              });
            });
        } catch (...) {
          if (!book.is_empty()) crosstab::close_workbook(book);
          throw;
        }
        if (save) crosstab::close_workbook(book);
      }
    };
    crosstab::CrossTable cross_table;
    crosstab::CrossTable* want_table = table ? &cross_table : nullptr;
    if (from_file) {
      GilRelease released;
      report = crosstab::load_report(*source, options, relay.fn(), &rows_read, want_table);
      render_and_save();
    } else {
      report = crosstab::load_report(*source, options, relay.fn(), &rows_read, want_table);
      GilRelease released;
      render_and_save();
    }
    result = wrap_object(report.get());
    if (result && table) {
      py::object wrapped = py::reinterpret_steal<py::object>(result);
      result = nullptr;
      py::tuple out =
          py::make_tuple(wrapped, table_of(cross_table), py::str(crosstab::visualize_parameters(options)));
      result = out.release().ptr();
    }
  } catch (const py::error_already_set&) {
    throw;
  } catch (...) {
    fail();
  }
  if (!result) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

// The report rendered on the first sheet of `book`, written to `path` as its extension says (.xlsx, .csv,
// .md or .html), as the command and crosstab(path=) write it.
void write_report(py::object report, py::object book, py::object path, std::string title) {
  try {
    run_deferred();
    auto object = [](py::handle o) -> Object* {
      if (!PyObject_TypeCheck(o.ptr(), &ObjectType)) return nullptr;
      check_thread(reinterpret_cast<PyLvObject*>(o.ptr())->owner);
      return object_of(o.ptr());
    };
    auto* r = dynamic_cast<report::md_report*>(object(report));
    Object* b = object(book);
    if (!r || !b)
      raise_error(13, u"Type mismatch: _write_report takes an md_report and the workbook it rendered");
    const std::string out = path_text(path);
    GilRelease released;
    crosstab::write_report_output(*r, Variant(b), out, title);
  } catch (const py::error_already_set&) {
    throw;
  } catch (...) {
    fail();
    throw py::error_already_set();
  }
}

}  // namespace

void define_crosstab(py::module_& m) {
  m.def("_write_report", &write_report, py::arg("report"), py::arg("book"), py::arg("path"),
        py::arg("title") = "Cross-table",
        "_write_report(report, book, path, title): the report rendered on the book's first sheet, saved as "
        "the path's extension says (.xlsx, .csv, .md, .html).");
  m.def(
      "crosstab", &crosstab, py::arg("rows"), py::arg("x"), py::arg("y"), py::arg("value") = py::none(),
      py::arg("op") = "add", py::arg("subtotals") = false, py::arg("heading") = py::none(),
      py::arg("formats") = py::none(), py::arg("params") = "", py::arg("sheet") = py::none(),
      py::arg("path") = py::none(), py::kw_only(), py::arg("count") = false, py::arg("names") = py::none(),
      py::arg("total_label") = "Total", py::arg("columns") = py::none(), py::arg("delimiter") = py::none(),
      py::arg("header") = true, py::arg("readable_headings") = true, py::arg("progress") = py::none(),
      py::arg("measures") = py::none(), py::arg("order") = py::none(), py::arg("sort_by_total") = false,
      py::arg("top") = 0, py::arg("show") = py::none(), py::arg("fill_value") = py::none(),
      py::arg("measures_on_y") = false, py::arg("grand_totals_only") = false, py::arg("totals_last") = false,
      py::arg("table") = false, py::arg("other_label") = "Other", py::arg("number_format") = py::none(),
      py::arg("drop_empty_keys") = false, py::arg("into") = py::none(), py::arg("aggfunc") = py::none(),
      R"doc(crosstab(rows, x, y, value=None, op="add", subtotals=False, heading=None, formats=None, params="",
         sheet=None, path=None, *, count=False, names=None, total_label="Total", columns=None,
         delimiter=None, header=True, readable_headings=True, progress=None, measures=None, order=None,
         sort_by_total=False, top=0, show=None, fill_value=None, measures_on_y=False, grand_totals_only=False,
         totals_last=False, table=False, other_label="Other", number_format=None, drop_empty_keys=False,
         into=None, aggfunc=None) -> md_report

Loads rows into an md_report in C++: each row's x and y columns (names, or 0-based positions) form its
coordinates, its value column is combined with op ("add", "replace", "keep"; count=True counts rows).
rows: a CSV/TSV path, a list of dicts or of tuples (columns= names them; named tuples name themselves), any
iterable of those, or a pandas DataFrame. subtotals: True (both axes), "x", "y" or False: the parent keys
get the sums of their children. heading: the heading lines; formats: {pattern: format string} for SetFormat
(pattern: comma-separated coordinate values, "*" any, empty field the parent key); params: Visualize's
parameters. sheet (or into): a Worksheet to render onto (of any host: lorvane.libreoffice.connect() gives a
running office's), or the name of the rendered sheet of a new workbook; path:
saves the rendered workbook there as its extension says: .xlsx, or the table it shows as .csv, .md or .html
(an existing file is replaced only when it succeeds; with sheet, an .xlsx of that sheet's workbook). Without
sheet and path nothing is rendered. progress: a callable given a lorvane.Progress (phase, rows, done,
total, finished) as loading goes and at the start and end of rendering and saving; if it raises, the call
stops with its exception (Ctrl-C stops a load too). x and y may name derived keys ("month(date)",
"bin(distance,500)"). measures: several measures instead of value/op, each "column:aggregation=label" or
(column, aggregation[, label[, number format]]); or aggfunc a name, a list of names or a dict per value
column, as pandas takes them, with value one column or a list; keys sorted by order ("asc", "desc", "first-seen", or a
dict per column), sort_by_total, top (N largest outermost y keys, the rest under other_label); show: a
percent view; fill_value for cells no row reaches. Returns the report, or with table=True (report,
{"columns", "index", "cells"}, visualization parameters).)doc");
}

}  // namespace lorvane::python
