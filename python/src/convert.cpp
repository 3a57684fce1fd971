#include "convert.h"

#include <datetime.h>

#include <cmath>
#include <string>
#include <vector>

#include "classes.h"
#include "lorvane/array.h"
#include "object_type.h"
#include "runtime/runtime_error.h"
#include "support.h"

namespace lorvane::python {

namespace {

// Arrays nest; Python lists can even hold themselves. Deeper than this is refused, not a stack overflow.
constexpr int kMaxDepth = 200;

// Counts one level of array nesting for as long as it lives. When the constructor throws, the
// destructor does not run, so the constructor takes its own increment back first; otherwise each
// refused array would permanently use up a level of this thread.
struct Depth {
  explicit Depth(int& d) : d_(d) {
    if (++d_ > kMaxDepth) {
      --d_;
      raise_error(28, u"Out of stack space: arrays nested more than 200 deep");
    }
  }
  ~Depth() { --d_; }
  int& d_;
};
// One counter per thread serves both directions: sequence_to_variant, array_to_variant and
// array_to_python all guard on it. A list that holds itself comes back through to_variant until
// the 201st level is refused.
thread_local int depth = 0;

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that the leap day is the last day of a year and month lengths
  // follow one formula. January and February therefore belong to the year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days, after which the calendar repeats. Subtracting 399 first
  // makes the division round down for negative years, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, y is 1969,
  // era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days that have passed before dividing by 365, so the last day of a leap
  // year does not spill into the next year. Day 0 gives doe 135080, then (135080 - 92 + 3 - 0) /
  // 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March as 0, so 10 and 11 are January and February, and the next line
  // moves those two back into the following civil year.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}
// Serial 0 is 1899-12-30.
constexpr int64_t kSerialEpoch = -25569;

Variant date_to_variant(PyObject* o) {
  int y = PyDateTime_GET_YEAR(o), m = PyDateTime_GET_MONTH(o), d = PyDateTime_GET_DAY(o);
  // Only the lower end needs a test, since Python's own dates stop at the year 9999.
  if (y < 100) raise_error(runtime::kOverflow, u"Overflow: a Date starts at the year 100");
  // Whole days from the serial epoch: 1900-01-01 is day -25567 from 1970, and -25567 + 25569 gives
  // serial 2. A plain date keeps time at 0 and so becomes midnight.
  double days = static_cast<double>(days_from_civil(y, m, d) - kSerialEpoch);
  double time = 0;
  if (PyDateTime_Check(o)) {
    PyObject* tz = PyDateTime_DATE_GET_TZINFO(o);
    if (tz != Py_None)
      raise_error(
          runtime::kTypeMismatch,
          u"Type mismatch: a Date holds no time zone; pass a naive datetime (e.g. dt.replace(tzinfo=None))");
    // The 60LL factor moves the arithmetic to 64 bits before the scaling to microseconds; a full
    // day is 86,400,000,000 of them, far beyond a 32-bit int.
    int64_t us = ((PyDateTime_DATE_GET_HOUR(o) * 60 + PyDateTime_DATE_GET_MINUTE(o)) * 60LL +
                  PyDateTime_DATE_GET_SECOND(o)) *
                     1000000LL +
                 PyDateTime_DATE_GET_MICROSECOND(o);
    time = static_cast<double>(us) / 86400e6;
  }
  // Before the epoch the day counts down while the time of day still counts up: -1.25 is 1899-12-29 06:00.
  return Variant(Date{days < 0 ? days - time : days + time});
}

// Returns a new datetime, also for a serial without a time part, so a Python date that makes the
// round trip comes back as a datetime at midnight.
PyObject* date_to_python(double serial) {
  if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
    raise_error(runtime::kOverflow, u"Overflow: the Date is outside the years 100 to 9999");
  // Truncating toward zero and taking the fraction as positive undoes the encoding used before the
  // epoch: -1.25 splits into day -1 and 0.25, which is 06:00 on 1899-12-29. Rounding down would
  // give day -2.
  double whole = std::trunc(serial);
  double frac = std::fabs(serial - whole);
  int64_t day = static_cast<int64_t>(whole);
  // Rounded to the precision the serial holds: a microsecond near today, coarser towards the year 9999.
  double magnitude = std::fabs(serial);
  // The gap to the next double, in microseconds, is the finest time this serial can express. Near
  // 45000 it is about 0.63, so step stays 1; near 70000 it is about 1.26, so step becomes 10 and
  // digits that are only noise are rounded off.
  double ulp_us = (std::nextafter(magnitude, INFINITY) - magnitude) * 86400e6;
  int64_t step = 1;
  while (static_cast<double>(step) < ulp_us) step *= 10;
  int64_t us = std::llround(frac * 86400e6 / static_cast<double>(step)) * step;
  // Rounding can reach a full 24 hours, which is midnight of the next day. This carry can also
  // push the last day of 9999 into the year 10000, hence the second year check below.
  if (us >= 86400000000LL) {
    us -= 86400000000LL;
    ++day;
  }
  int y, m, d;
  civil_from_days(day + kSerialEpoch, y, m, d);
  if (y > 9999) raise_error(runtime::kOverflow, u"Overflow: the Date is outside the years 100 to 9999");
  int64_t s = us / 1000000;
  return PyDateTime_FromDateAndTime(y, m, d, static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                                    static_cast<int>(s % 60), static_cast<int>(us % 1000000));
}

// Gives a Long when the integer fits 32 bits and a Double otherwise: 2147483647 stays a Long,
// 2147483648 becomes a Double. Integers beyond 2^53 may lose their low digits that way.
Variant long_to_variant(PyObject* o) {
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (v == -1 && PyErr_Occurred()) throw PythonError{};
  // An integer too large for long long also returns -1 but sets only the overflow flag and no
  // Python error, so the flag has to be tested along with the range.
  if (!overflow && v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  double d = PyLong_AsDouble(o);
  if (d == -1.0 && PyErr_Occurred()) {
    // Python's own OverflowError is dropped so that the caller sees the runtime's overflow error
    // and no stale exception stays pending.
    PyErr_Clear();
    raise_error(runtime::kOverflow, u"Overflow: the integer is beyond the range of a Double");
  }
  return Variant(d);
}

[[noreturn]] void type_mismatch(PyObject* o) {
  raise_error(runtime::kTypeMismatch,
              u"Type mismatch: a Python " + utf16(Py_TYPE(o)->tp_name) + u" has no automation value");
}

// An object goes only into calls on its own thread.
Variant object_value(PyObject* o) {
  // The cast is valid only because to_variant has already matched o against ObjectType.
  check_thread(reinterpret_cast<PyLvObject*>(o)->owner);
  return Variant(object_of(o));
}

// Only lists and tuples, with their subclasses, count. A str is a Python sequence too, but must
// stay a text instead of turning into an array of characters.
bool is_sequence(PyObject* o) {
  return PyList_Check(o) || PyTuple_Check(o);
}

// The elements of a list or tuple are read as stored, never through an overridden __len__ or __iter__ (a
// subclass may lie about its length), and each is held while it converts: a conversion can run Python
// code (__index__, __float__) that changes the list under it.
Py_ssize_t stored_size(PyObject* seq) {
  return PyList_Check(seq) ? PyList_GET_SIZE(seq) : PyTuple_GET_SIZE(seq);
}

PyObject* stored_borrowed(PyObject* seq, Py_ssize_t i) {
  return PyList_Check(seq) ? PyList_GET_ITEM(seq, i) : PyTuple_GET_ITEM(seq, i);
}

[[noreturn]] void changed_while_converted() {
  PyErr_SetString(PyExc_RuntimeError, "a list changed size while it was being converted");
  throw PythonError{};
}

// Element i of `seq`, which had `size` elements when the conversion began.
Owned stored_item(PyObject* seq, Py_ssize_t i, Py_ssize_t size) {
  if (stored_size(seq) != size) changed_while_converted();
  return Owned(Py_NewRef(stored_borrowed(seq, i)));
}

Variant sequence_to_variant(PyObject* o) {
  Depth guard(depth);
  const Py_ssize_t n = stored_size(o);
  // A list of equal-length lists is a two-dimensional array (rows first). No Python code runs here.
  Py_ssize_t width = -1;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = stored_borrowed(o, i);
    if (!is_sequence(item)) {
      width = -1;
      break;
    }
    Py_ssize_t w = stored_size(item);
    if (i == 0) {
      width = w;
    } else if (w != width) {
      width = -1;
      break;
    }
  }
  if (width >= 0) {
    if (n > INT32_MAX || width > INT32_MAX)
      raise_error(runtime::kOverflow, u"Overflow: the array is too large");
    Array a =
        Array::matrix(VarType::Variant, 0, static_cast<int32_t>(n - 1), 0, static_cast<int32_t>(width - 1));
    Variant* data = a.mutable_data();
    for (Py_ssize_t i = 0; i < n; ++i) {
      Owned row = stored_item(o, i, n);
      if (!is_sequence(row.get())) changed_while_converted();
      for (Py_ssize_t j = 0; j < width; ++j)
        data[i + j * n] = to_variant(stored_item(row.get(), j, width).get());
    }
    return Variant(std::move(a));
  }
  if (n > INT32_MAX) raise_error(runtime::kOverflow, u"Overflow: the array is too large");
  Array a = Array::vector(VarType::Variant, 0, static_cast<int32_t>(n - 1));
  Variant* data = n ? a.mutable_data() : nullptr;
  for (Py_ssize_t i = 0; i < n; ++i) data[i] = to_variant(stored_item(o, i, n).get());
  return Variant(std::move(a));
}

int32_t as_int32(PyObject* o, const char16_t* what) {
  Owned number(PyNumber_Index(o));
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(number.checked(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw PythonError{};
  if (overflow || v < INT32_MIN || v > INT32_MAX)
    raise_error(runtime::kOverflow, u"Overflow: " + String(what) + u" is a 32-bit number");
  return static_cast<int32_t>(v);
}

[[noreturn]] void elements_do_not_match() {
  raise_error(runtime::kInvalidProcedureCall,
              u"Invalid procedure call or argument: the array's elements do not match its bounds");
}

// Checks that the nested lists have the shape of the bounds before any storage is allocated for them (the
// bounds alone may ask for any amount). Level by level: no recursion, and no Python code runs.
void check_shape(PyObject* data, const std::vector<ArrayBound>& bounds) {
  std::vector<PyObject*> level{data}, next;
  for (const ArrayBound& b : bounds) {
    next.clear();
    for (PyObject* node : level) {
      if (!is_sequence(node) || stored_size(node) != b.count()) elements_do_not_match();
      for (Py_ssize_t i = 0; i < stored_size(node); ++i) next.push_back(stored_borrowed(node, i));
    }
    level.swap(next);
  }
}

void fill_array(Array& a, PyObject* node, std::vector<int32_t>& subscripts, size_t dim,
                const std::vector<ArrayBound>& bounds) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(bounds[dim].count());
  if (!is_sequence(node) || stored_size(node) != n) elements_do_not_match();
  for (Py_ssize_t i = 0; i < n; ++i) {
    subscripts[dim] = bounds[dim].lower + static_cast<int32_t>(i);
    Owned item = stored_item(node, i, n);
    if (dim + 1 < bounds.size()) {
      fill_array(a, item.get(), subscripts, dim + 1, bounds);
    } else {
      a.put(subscripts, to_variant(item.get()));
    }
  }
}

Variant array_to_variant(PyObject* o) {
  Depth guard(depth);
  Owned type(PyObject_GetAttr(o, classes.s_type));
  Owned bounds(PyObject_GetAttr(o, classes.s_bounds));
  Owned data(PyObject_GetAttr(o, classes.s_data));
  VarType vt = element_type_of(type.checked());
  if (!PyTuple_Check(bounds.checked())) type_mismatch(bounds.get());
  data.checked();
  std::vector<ArrayBound> dims;
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(bounds.get()); ++k) {
    PyObject* pair = PyTuple_GET_ITEM(bounds.get(), k);
    if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) type_mismatch(pair);
    dims.push_back(ArrayBound{as_int32(PyTuple_GET_ITEM(pair, 0), u"an array bound"),
                              as_int32(PyTuple_GET_ITEM(pair, 1), u"an array bound")});
  }
  if (dims.empty()) return Variant(Array(vt));
  check_shape(data.get(), dims);
  Array a(vt, dims);
  std::vector<int32_t> subscripts(dims.size());
  fill_array(a, data.get(), subscripts, 0, dims);
  return Variant(std::move(a));
}

Variant decimal_to_variant(PyObject* o) {
  Owned parts(PyObject_CallOneArg(classes.decimal_parts, o));
  parts.checked();
  // The tuple macros check neither type nor length, so decimal_parts must return a tuple holding
  // sign, scale, high 32 bits and low 64 bits, in that order. One error check after the four reads
  // is enough, as a failed read leaves its Python error set.
  int negative = PyObject_IsTrue(PyTuple_GET_ITEM(parts.get(), 0));
  long scale = PyLong_AsLong(PyTuple_GET_ITEM(parts.get(), 1));
  unsigned long hi = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(parts.get(), 2));
  unsigned long long lo = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(parts.get(), 3));
  if (PyErr_Occurred()) throw PythonError{};
  Decimal d;
  d.negative = negative != 0;
  d.scale = static_cast<uint8_t>(scale);
  d.hi = static_cast<uint32_t>(hi);
  d.lo = lo;
  return Variant(d);
}

PyObject* array_to_python(const Array& a);

// Builds the list for one dimension, where offset is the storage position fixed by the outer
// subscripts. In a 2 by 3 array the strides are 1 and 2, so the element at row 1, column 2 is
// found at 1 + 2 * 2 = 5.
PyObject* nested(const Variant* data, const std::vector<ArrayBound>& bounds,
                 const std::vector<size_t>& strides, size_t dim, size_t offset) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(bounds[dim].count());
  Owned list(PyList_New(n));
  list.checked();
  for (Py_ssize_t i = 0; i < n; ++i) {
    size_t at = offset + static_cast<size_t>(i) * strides[dim];
    PyObject* item =
        dim + 1 < bounds.size() ? nested(data, bounds, strides, dim + 1, at) : to_python(data[at]);
    // The list takes over the reference to item. A failure in the recursion throws instead of
    // returning null, so a finished list has no empty slots.
    PyList_SET_ITEM(list.get(), i, item);
  }
  return list.release();
}

PyObject* array_to_python(const Array& a) {
  Depth guard(depth);
  std::vector<ArrayBound> bounds = a.allocated() ? a.bounds() : std::vector<ArrayBound>{};
  Owned bounds_tuple(PyTuple_New(static_cast<Py_ssize_t>(bounds.size())));
  bounds_tuple.checked();
  std::vector<size_t> strides(bounds.size());
  size_t stride = 1;
  for (size_t k = 0; k < bounds.size(); ++k) {
    strides[k] = stride;  // the first subscript varies fastest in storage
    stride *= static_cast<size_t>(bounds[k].count());
    PyObject* pair = Py_BuildValue("(ii)", bounds[k].lower, bounds[k].upper);
    if (!pair) throw PythonError{};
    PyTuple_SET_ITEM(bounds_tuple.get(), static_cast<Py_ssize_t>(k), pair);
  }
  Owned data(bounds.empty() ? PyList_New(0) : nested(a.data(), bounds, strides, 0, 0));
  data.checked();
  Owned word(PyUnicode_FromString(element_type_word(a.element_type())));
  word.checked();
  PyObject* out =
      PyObject_CallFunctionObjArgs(classes.array_make, bounds_tuple.get(), data.get(), word.get(), nullptr);
  if (!out) throw PythonError{};
  return out;
}

}  // namespace

// The datetime macros work through a pointer that this import sets for this source file alone, so
// it has to be done here, before the first date check. On failure it returns false with the Python
// error set.
bool init_conversions() {
  PyDateTime_IMPORT;
  return PyDateTimeAPI != nullptr;
}

struct TypeWord {
  const char* word;
  VarType type;
};
// Read in both directions: element_type_of searches by word, ignoring case, and element_type_word
// by type. A type added here is known to both; one that is absent is reported as "Variant" by the
// latter.
constexpr TypeWord kTypeWords[] = {
    {"Variant", VarType::Variant}, {"Integer", VarType::Integer}, {"Long", VarType::Long},
    {"Single", VarType::Single},   {"Double", VarType::Double},   {"Currency", VarType::Currency},
    {"Date", VarType::Date},       {"String", VarType::String},   {"Object", VarType::Object},
    {"Boolean", VarType::Boolean}, {"Decimal", VarType::Decimal}, {"Byte", VarType::Byte},
    {"Error", VarType::Error},
};

// Something that is not a str and a word that is not in the table end in the same type mismatch.
VarType element_type_of(PyObject* word) {
  if (PyUnicode_Check(word)) {
    const char* s = PyUnicode_AsUTF8(word);
    if (!s) throw PythonError{};
    for (const auto& t : kTypeWords)
      if (strcasecmp(s, t.word) == 0) return t.type;
  }
  raise_error(runtime::kTypeMismatch,
              u"Type mismatch: not an element type word (Variant, String, Long, ...)");
}

const char* element_type_word(VarType type) {
  for (const auto& t : kTypeWords)
    if (t.type == type) return t.word;
  return "Variant";
}

Variant to_variant(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  if (o == Py_None) return Variant();
  if (t == &PyUnicode_Type) return Variant(to_utf16(o));
  if (t == &PyBool_Type) return Variant(o == Py_True);
  if (t == &PyLong_Type) return long_to_variant(o);
  if (t == &PyFloat_Type) return Variant(PyFloat_AS_DOUBLE(o));
  if (t == &PyList_Type || t == &PyTuple_Type) return sequence_to_variant(o);
  if (t == &ObjectType) return object_value(o);
  if (o == classes.null) return Variant::null();
  if (o == classes.missing) return Variant::missing();
  if (o == classes.nothing) return Variant::nothing();
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.array))) return array_to_variant(o);
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.currency))) {
    Owned scaled(PyObject_GetAttr(o, classes.s_scaled));
    long long v = PyLong_AsLongLong(scaled.checked());
    if (v == -1 && PyErr_Occurred()) throw PythonError{};
    return Variant(Currency{v});
  }
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.error_value))) {
    Owned code(PyObject_GetAttr(o, classes.s_code));
    return Variant(ErrorValue{as_int32(code.checked(), u"an error code")});
  }
  if (PyDate_Check(o)) return date_to_variant(o);  // datetime.datetime is a date too
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.decimal))) return decimal_to_variant(o);
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.ref)))
    raise_error(runtime::kTypeMismatch,
                u"Type mismatch: a lorvane.Ref is an argument of a call, not a value");
  if (PyObject_TypeCheck(o, &ObjectType)) return object_value(o);
  // The automation types Python has none for, as int and float subclasses that hold a value in range.
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.integer)))
    return Variant(static_cast<int16_t>(PyLong_AsLong(o)));
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.byte)))
    return Variant(static_cast<uint8_t>(PyLong_AsLong(o)));
  if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(classes.single)))
    return Variant(static_cast<float>(PyFloat_AsDouble(o)));
  if (PyUnicode_Check(o)) return Variant(to_utf16(o));
  if (PyBool_Check(o)) return Variant(o == Py_True);
  if (PyLong_Check(o)) return long_to_variant(o);
  if (PyFloat_Check(o)) return Variant(PyFloat_AsDouble(o));
  if (is_sequence(o)) return sequence_to_variant(o);
  // Other integer and floating types (numpy's, for one: DataFrame rows hold them).
  if (PyIndex_Check(o)) {
    Owned i(PyNumber_Index(o));
    return long_to_variant(i.checked());
  }
  if (t->tp_as_number && t->tp_as_number->nb_float) {
    double d = PyFloat_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) throw PythonError{};
    return Variant(d);
  }
  type_mismatch(o);
}

// Returns a new reference and never null: cases that call Python leave their result in out, and a
// null there becomes a PythonError at the end. Integer and Byte both become int and Single becomes
// float, so converting back yields a Long and a Double.
PyObject* to_python(const Variant& v) {
  if (v.is_array()) return array_to_python(v.array());
  PyObject* out = nullptr;
  switch (v.type()) {
    case VarType::Empty:
      Py_RETURN_NONE;
    case VarType::Null:
      return Py_NewRef(classes.null);
    case VarType::Integer:
      out = PyLong_FromLong(v.integer());
      break;
    case VarType::Long:
      out = PyLong_FromLong(v.long_value());
      break;
    case VarType::Byte:
      out = PyLong_FromLong(v.byte());
      break;
    case VarType::Single:
      out = PyFloat_FromDouble(v.single());
      break;
    case VarType::Double:
      out = PyFloat_FromDouble(v.double_value());
      break;
    case VarType::Boolean:
      return PyBool_FromLong(v.boolean());
    case VarType::String:
      out = from_utf16(v.string());
      break;
    case VarType::Date:
      out = date_to_python(v.date().serial);
      break;
    case VarType::Currency: {
      Owned scaled(PyLong_FromLongLong(v.currency().scaled));
      out = PyObject_CallOneArg(classes.currency_from_scaled, scaled.checked());
      break;
    }
    case VarType::Error:
      // The marker for an omitted argument is itself an Error value, so it must be picked out
      // before the general case.
      if (v.is_missing()) return Py_NewRef(classes.missing);
      out = PyObject_CallFunction(classes.error_value, "i", static_cast<int>(v.error().scode));
      break;
    case VarType::Decimal: {
      Decimal d = v.decimal();
      // Variadic arguments are not converted to match the format, so hi has to be widened to the
      // unsigned long long that K reads.
      out = PyObject_CallFunction(classes.decimal_from_parts, "OiKK", d.negative ? Py_True : Py_False,
                                  static_cast<int>(d.scale), static_cast<unsigned long long>(d.hi),
                                  static_cast<unsigned long long>(d.lo));
      break;
    }
    case VarType::Object:
      // An Object variant without an object is Nothing, which has its own Python singleton and is
      // distinct from None, the form of Empty.
      if (!v.object()) return Py_NewRef(classes.nothing);
      out = wrap_object(v.object());
      break;
    default:
      raise_error(runtime::kTypeMismatch, u"Type mismatch: a value of VarType " +
                                              utf16(std::to_string(v.var_type_code())) +
                                              u" has no Python form");
  }
  if (!out) throw PythonError{};
  return out;
}

}  // namespace lorvane::python
