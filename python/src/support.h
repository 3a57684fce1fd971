// What every part of the binding shares: the Python error already set, the translation of the library's
// errors into lorvane.AutomationError, UTF-16 text, and the thread rule of the library's objects.
#pragma once

#include <Python.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "lorvane/error.h"
#include "lorvane/string.h"

namespace lorvane::python {

// Thrown when a Python exception is already set; the boundary returns NULL with it in place.
struct PythonError {};

// Source of the errors the binding itself raises (conversions, thread checks).
inline constexpr char16_t kBindingSource[] = u"lorvane";

// An automation error raised by the binding, with its number and description.
[[noreturn]] void raise_error(int32_t number, String description);

// Sets the Python exception for a C++ failure caught at the boundary (AutomationError, PythonError,
// bad_alloc, anything else); always returns nullptr so boundaries can `return fail();`.
PyObject* fail() noexcept;

// An event callback's KeyboardInterrupt or SystemExit (any exception that is not an Exception) must reach
// the caller of the library call that raised the event: hold_interrupt takes the Python error set now and
// keeps it for this thread; restore_held_interrupt sets it again (true) once the call is back at the
// boundary, over whatever the call itself ended with. fail() does that for failed calls.
void hold_interrupt() noexcept;
bool restore_held_interrupt() noexcept;

// Python text to UTF-16; a lone surrogate is refused with a clear error (there is no text to pass).
String to_utf16(PyObject* text);
PyObject* from_utf16(StringView text);

// The thread rule: the library's objects are used on the thread that made them.
unsigned long current_thread() noexcept;
// Raises the wrong-thread error unless `owner` is the calling thread.
void check_thread(unsigned long owner);
// Work that must run on `owner` (releasing an object, dropping an event connection) but was asked for on
// another thread: queued, and run by the owner at its next call into the module.
void run_on_owner(unsigned long owner, std::function<void()> work);
// Runs what other threads queued for the calling thread.
void run_deferred();

// Gives up the GIL for the scope (a long call); taken back on every way out.
class GilRelease {
 public:
  GilRelease() noexcept : state_(PyEval_SaveThread()) {}
  ~GilRelease() { PyEval_RestoreThread(state_); }
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;

 private:
  PyThreadState* state_;
};

// A zeroed static type object with its one reference, to fill in field by field.
inline PyTypeObject blank_type() noexcept {
  PyTypeObject t;
  std::memset(&t, 0, sizeof t);
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
  return t;
}

// An owned Python reference.
class Owned {
 public:
  Owned() noexcept = default;
  explicit Owned(PyObject* p) noexcept : p_(p) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Owned& operator=(Owned&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Owned() { Py_XDECREF(p_); }
  PyObject* get() const noexcept { return p_; }
  PyObject* release() noexcept {
    PyObject* p = p_;
    p_ = nullptr;
    return p;
  }
  // Throws PythonError when the call that produced it failed.
  PyObject* checked() const {
    if (!p_) throw PythonError{};
    return p_;
  }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

}  // namespace lorvane::python
