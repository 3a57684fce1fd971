// The edge of the C interface: every exported function runs its body through guarded(), which turns
// every C++ exception into a status and the calling thread's error record. Nothing is thrown across.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

#include "lorvane/error.h"
#include "lorvane/lorvane.h"
#include "lorvane/string.h"

namespace lorvane::capi {

// Records a failure of this interface itself (a bad argument, a locked array, ...): number = status,
// source "lorvane". Returns the status.
lorvane_status fail(lorvane_status status, std::u16string_view description);
// Records an automation error the library raised.
void record(const AutomationError& error);

// The status of an automation error that left a conversion (13, 6) or anything else.
lorvane_status status_of_conversion(const AutomationError& error);

// Thrown inside the interface to leave with a status of its own (caught by guarded).
struct StatusError {
  lorvane_status status;
  std::u16string_view description;
};

lorvane_status status_of_current_exception() noexcept;

template <class F>
lorvane_status guarded(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return status_of_current_exception();
  }
}

// The same for functions whose automation errors are conversions (change type, array element stores).
template <class F>
lorvane_status guarded_conversion(F&& body) noexcept {
  try {
    return body();
  } catch (const AutomationError& e) {
    try {
      record(e);
    } catch (...) {
    }
    return status_of_conversion(e);
  } catch (...) {
    return status_of_current_exception();
  }
}

}  // namespace lorvane::capi
