/*
 * Keeps one failure record per thread and maps C++ exceptions to status codes. The guard templates
 * call status_of_current_exception from their catch blocks; it stores number, source and
 * description and returns the status. The client then fetches copies of the texts with
 * lorvane_last_error and frees them with lorvane_error_clear. A successful call does not reset the
 * record, so it means something only after a failing status.
 */
#include <exception>
#include <optional>

#include "capi/boundary.h"
#include "capi/strings.h"
#include "runtime/runtime_error.h"

namespace lorvane::capi {

namespace {

struct Record {
  int32_t number = 0;
  String source;
  String description;
};

// The calling thread's last failure, as the automation runtime keeps one error object per thread.
thread_local std::optional<Record> last_error;

// Must not throw, since it runs while another exception is being handled. If copying the texts
// fails, a record with empty texts still carries the number.
void store(int32_t number, StringView source, StringView description) noexcept {
  try {
    last_error = Record{number, String(source), String(description)};
  } catch (...) {
    // No memory for the texts: keep the number at least.
    last_error.reset();
    try {
      last_error.emplace();
      last_error->number = number;
    } catch (...) {
    }
  }
}

}  // namespace

lorvane_status fail(lorvane_status status, std::u16string_view description) {
  store(status, u"lorvane", description);
  return status;
}

void record(const AutomationError& error) {
  store(error.number(), error.source(), error.description());
}

// Conversion failures get a status of their own so that a caller can tell them apart without
// reading the record; other numbers fall back to the general exception status.
lorvane_status status_of_conversion(const AutomationError& error) {
  switch (error.number()) {
    case runtime::kTypeMismatch:
      return LORVANE_E_TYPEMISMATCH;
    case runtime::kOverflow:
      return LORVANE_E_OVERFLOW;
    case runtime::kSubscriptOutOfRange:
      return LORVANE_E_BADINDEX;
    default:
      return LORVANE_E_EXCEPTION;
  }
}

// Valid only inside a catch block, because it rethrows the current exception to sort it by type.
// bad_alloc is tested before its base std::exception.
lorvane_status status_of_current_exception() noexcept {
  try {
    throw;
  } catch (const StatusError& e) {
    return fail(e.status, e.description);
  } catch (const AutomationError& e) {
    record(e);
    return LORVANE_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    store(runtime::kOutOfMemory, u"lorvane", u"Out of memory");
    return LORVANE_E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    // An internal fault: report it with its text rather than let it cross the boundary.
    String text;
    try {
      text = u"Internal error: " + utf16(e.what());
    } catch (...) {
    }
    store(LORVANE_E_UNEXPECTED, u"lorvane", text);
    return LORVANE_E_UNEXPECTED;
  } catch (...) {
    store(LORVANE_E_UNEXPECTED, u"lorvane", u"Internal error");
    return LORVANE_E_UNEXPECTED;
  }
}

}  // namespace lorvane::capi

using namespace lorvane;

extern "C" {

lorvane_status lorvane_last_error(lorvane_error* out) {
  if (!out) return capi::fail(LORVANE_E_POINTER, u"lorvane_last_error: out is NULL");
  *out = lorvane_error{};
  if (!capi::last_error) return LORVANE_S_FALSE;
  out->number = capi::last_error->number;
  out->source = capi::new_string(capi::last_error->source);
  out->description = capi::new_string(capi::last_error->description);
  // A null string for a non-empty text means the allocation failed. Clearing out then frees
  // whichever of the two did succeed.
  if ((!out->source && !capi::last_error->source.empty()) ||
      (!out->description && !capi::last_error->description.empty())) {
    lorvane_error_clear(out);
    return LORVANE_E_OUTOFMEMORY;
  }
  return LORVANE_OK;
}

void lorvane_error_clear(lorvane_error* error) {
  if (!error) return;
  lorvane_string_free(error->source);
  lorvane_string_free(error->description);
  *error = lorvane_error{};
}

}  // extern "C"
