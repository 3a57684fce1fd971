// Object handles of the C interface and the count of what the client holds.
//
// A lorvane_object* is the library's Object itself. Every reference the interface hands to the client
// (a created object, an object in a returned variant or array element, an add-ref) is counted, and so is
// every class factory and factory lock, so that the server can tell when it may be unloaded.
#pragma once

#include <cstdint>

#include "lorvane/lorvane.h"
#include "lorvane/object.h"

namespace lorvane::capi {

inline Object* object_of_handle(lorvane_object* h) noexcept {
  return reinterpret_cast<Object*>(h);
}

// A new counted reference for the client; nullptr stays nullptr (Nothing).
lorvane_object* hand_out(Object* object) noexcept;
// Gives a counted reference back (the last one deletes the object).
void take_back(lorvane_object* handle) noexcept;

// Class factories and server locks held by the client.
void count_in() noexcept;
void count_out() noexcept;

// References, factories and locks the client holds now.
int64_t client_holdings() noexcept;

}  // namespace lorvane::capi
