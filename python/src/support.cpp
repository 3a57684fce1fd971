#include "support.h"

#include <pythread.h>

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "classes.h"
#include "runtime/runtime_error.h"

namespace lorvane::python {

Classes classes;

bool load_classes(PyObject* m) {
  // Once, by the package: a second call would replace the classes every conversion relies on.
  if (classes.automation_error) {
    PyErr_SetString(PyExc_RuntimeError, "lorvane is already set up");
    return false;
  }
  auto attr = [m](const char* name) -> PyObject* { return PyObject_GetAttrString(m, name); };
  classes.automation_error = attr("AutomationError");
  classes.member_not_found = attr("MemberNotFound");
  classes.null = attr("Null");
  classes.missing = attr("Missing");
  classes.nothing = attr("Nothing");
  classes.error_value = attr("ErrorValue");
  classes.currency = attr("Currency");
  classes.array = attr("Array");
  classes.ref = attr("Ref");
  classes.integer = attr("Integer");
  classes.single = attr("Single");
  classes.byte = attr("Byte");
  classes.bind_value = attr("_bind_value");
  classes.decimal_parts = attr("_decimal_parts");
  classes.decimal_from_parts = attr("_decimal_from_parts");
  if (!classes.automation_error || !classes.member_not_found || !classes.null || !classes.missing ||
      !classes.nothing || !classes.error_value || !classes.currency || !classes.array || !classes.ref ||
      !classes.decimal_parts || !classes.decimal_from_parts || !classes.integer || !classes.single ||
      !classes.byte || !classes.bind_value)
    return false;
  classes.currency_from_scaled = PyObject_GetAttrString(classes.currency, "_from_scaled");
  classes.array_make = PyObject_GetAttrString(classes.array, "_make");
  PyObject* decimal_module = PyImport_ImportModule("decimal");
  if (!decimal_module) return false;
  classes.decimal = PyObject_GetAttrString(decimal_module, "Decimal");
  Py_DECREF(decimal_module);
  classes.s_value = PyUnicode_InternFromString("value");
  classes.s_type = PyUnicode_InternFromString("type");
  classes.s_scaled = PyUnicode_InternFromString("scaled");
  classes.s_code = PyUnicode_InternFromString("code");
  classes.s_bounds = PyUnicode_InternFromString("_bounds");
  classes.s_data = PyUnicode_InternFromString("_data");
  return classes.currency_from_scaled && classes.array_make && classes.decimal;
}

void raise_error(int32_t number, String description) {
  throw AutomationError(number, String(kBindingSource), std::move(description));
}

namespace {

void set_automation_error(const AutomationError& e) {
  // Until load_classes has stored the AutomationError class there is nothing to instantiate, so
  // the failure goes out as a plain RuntimeError.
  if (!classes.automation_error) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return;
  }
  Owned source(from_utf16(e.source()));
  Owned description(from_utf16(e.description()));
  // A failed conversion has already set a Python error of its own, and that one is left standing.
  if (!source || !description) return;
  PyObject* type =
      e.number() == runtime::kMemberNotFound ? classes.member_not_found : classes.automation_error;
  // The exception is built as an instance first, so the class's constructor receives number,
  // source and description as separate arguments. If the constructor itself fails, its error is
  // the one Python sees.
  Owned error(
      PyObject_CallFunction(type, "iOO", static_cast<int>(e.number()), source.get(), description.get()));
  if (error) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

}  // namespace

namespace {
// An exception that is not an Exception (KeyboardInterrupt, SystemExit), raised by an event callback,
// kept until the library call that raised the event returns to Python.
struct HeldInterrupt {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
};
thread_local HeldInterrupt held_interrupt;
}  // namespace

void hold_interrupt() noexcept {
  HeldInterrupt e;
  PyErr_Fetch(&e.type, &e.value, &e.traceback);
  if (held_interrupt.type) {
    // The first one wins, as Python itself stops at the first.
    Py_XDECREF(e.type);
    Py_XDECREF(e.value);
    Py_XDECREF(e.traceback);
    return;
  }
  held_interrupt = e;
}

bool restore_held_interrupt() noexcept {
  if (!held_interrupt.type) return false;
  PyErr_Restore(held_interrupt.type, held_interrupt.value, held_interrupt.traceback);
  held_interrupt = HeldInterrupt{};
  return true;
}

PyObject* fail() noexcept {
  try {
    throw;
  } catch (const PythonError&) {
    if (restore_held_interrupt()) return nullptr;
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "lorvane: failure without an error");
  } catch (const AutomationError& e) {
    if (restore_held_interrupt()) return nullptr;
    set_automation_error(e);
  } catch (const std::bad_alloc&) {
    set_automation_error(runtime::runtime_error(runtime::kOutOfMemory));
  } catch (const std::exception& e) {
    set_automation_error(
        AutomationError(runtime::kApplicationDefined, String(kBindingSource), utf16(e.what())));
  } catch (...) {
    set_automation_error(runtime::runtime_error(runtime::kApplicationDefined));
  }
  return nullptr;
}

String to_utf16(PyObject* text) {
  if (PyUnicode_READY(text) < 0) throw PythonError{};
  const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  String out;
  if (kind == PyUnicode_1BYTE_KIND) {
    const auto* p = static_cast<const Py_UCS1*>(data);
    // One-byte strings hold code points up to U+00FF, each equal to its UTF-16 unit, so they widen
    // directly and cannot contain a surrogate.
    out.assign(p, p + n);
    return out;
  }
  // Does not return, because raise_error throws; the loops below rely on that to keep a lone
  // surrogate out of the result. The index it reports counts Python characters, not UTF-16 units.
  auto lone = [](Py_ssize_t i, Py_UCS4 c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    raise_error(runtime::kInvalidProcedureCall,
                u"Invalid procedure call or argument: the text holds a lone surrogate (U+" + utf16(hex) +
                    u" at index " + utf16(std::to_string(i)) +
                    u"), which is not a character and cannot be passed");
  };
  if (kind == PyUnicode_2BYTE_KIND) {
    const auto* p = static_cast<const Py_UCS2*>(data);
    out.resize(n);
    for (Py_ssize_t i = 0; i < n; ++i) {
      Py_UCS2 c = p[i];
      if (c >= 0xD800 && c <= 0xDFFF) lone(i, c);
      out[i] = static_cast<char16_t>(c);
    }
    return out;
  }
  const auto* p = static_cast<const Py_UCS4*>(data);
  out.reserve(n + 8);
  for (Py_ssize_t i = 0; i < n; ++i) {
    Py_UCS4 c = p[i];
    if (c >= 0x10000) {
      // Splits a character above U+FFFF into a surrogate pair. For U+1F600 the remainder is
      // 0xF600: its high bits give 0xD800 + 0x3D = 0xD83D, its low ten bits 0xDC00 + 0x200 =
      // 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      if (c >= 0xD800 && c <= 0xDFFF) lone(i, c);
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

PyObject* from_utf16(StringView text) {
  // The library's texts may hold lone surrogates of their own: they come through as such.
  bool ascii = true;
  for (char16_t c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (!s) return nullptr;
    Py_UCS1* p = PyUnicode_1BYTE_DATA(s);
    for (size_t i = 0; i < text.size(); ++i) p[i] = static_cast<Py_UCS1>(text[i]);
    return s;
  }
  // -1 fixes the order as little-endian, so a leading U+FEFF stays in the text instead of being
  // consumed as a byte order mark.
  int byteorder = -1;
  return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.data()),
                               static_cast<Py_ssize_t>(text.size() * 2), "surrogatepass", &byteorder);
}

unsigned long current_thread() noexcept {
  return PyThread_get_thread_ident();
}

void check_thread(unsigned long owner) {
  if (owner != current_thread())
    // RPC_E_WRONG_THREAD: what an automation client gets from an apartment object called off its thread.
    raise_error(static_cast<int32_t>(0x8001010Eu),
                u"The object was made on another thread; the library's objects are called only from the "
                u"thread that made them");
}

namespace {
std::mutex deferred_mutex;
std::unordered_map<unsigned long, std::vector<std::function<void()>>> deferred;
// Total of queued items over all threads, changed only under the mutex but read without it, so
// that run_deferred costs one atomic load when nothing waits.
std::atomic<size_t> deferred_count{0};
}  // namespace

// On the owner's thread the work runs at once, inside this call; otherwise it is only queued, and
// the caller must not count on it having happened on return.
void run_on_owner(unsigned long owner, std::function<void()> work) {
  if (owner == current_thread()) {
    work();
    return;
  }
  std::lock_guard lock(deferred_mutex);
  deferred[owner].push_back(std::move(work));
  deferred_count.fetch_add(1, std::memory_order_release);
}

void run_deferred() {
  if (deferred_count.load(std::memory_order_acquire) == 0) return;
  std::vector<std::function<void()>> mine;
  {
    std::lock_guard lock(deferred_mutex);
    auto it = deferred.find(current_thread());
    if (it == deferred.end()) return;
    // The queue is taken out under the lock and run after it is released, so the work may take its
    // time or reach run_on_owner again without deadlocking on the mutex.
    mine.swap(it->second);
    deferred.erase(it);
    deferred_count.fetch_sub(mine.size(), std::memory_order_release);
  }
  for (auto& work : mine) work();
}

}  // namespace lorvane::python
