// Object handles of the C interface and the count of what the client holds.
//
// A lorvane_object* is not a pointer: it is a checked handle into a table (a slot index, a generation
// and a tag), so that a released handle, a second release and a value that was never a handle are
// answered with LORVANE_E_HANDLE instead of reaching freed memory. An object has one handle while the
// client holds it (the same value every time it is handed out, so handles compare as the objects do);
// the client's references are counted on the handle, and the handle holds one reference to the object.
// When the client's last reference goes, the handle dies (its slot gets a new generation), its event
// connections end and the object loses the handle's reference.
//
// A handle belongs to the thread it was first handed out on, as an apartment object does: a call, a
// copy or a release from another thread is refused with LORVANE_E_WRONG_THREAD.
//
// Class factories and server locks are counted too, so that the server can tell when it may be unloaded.
#pragma once

#include <cstdint>

#include "lorvane/events.h"
#include "lorvane/lorvane.h"
#include "lorvane/object.h"

namespace lorvane::capi {

// The object behind a live handle of this thread; throws StatusError with LORVANE_E_POINTER for NULL,
// LORVANE_E_HANDLE for a value that is not a live handle, LORVANE_E_WRONG_THREAD for another thread's.
Object& resolve(lorvane_object* handle);
// The same, but NULL (Nothing) gives nullptr.
Object* resolve_or_nothing(lorvane_object* handle);

// A new counted reference for the client; nullptr stays nullptr (Nothing). Throws StatusError
// (LORVANE_E_WRONG_THREAD) when the object's handle belongs to another thread.
lorvane_object* hand_out(Object* object);
// Another reference on a live handle; returns the client's count on it. Throws as resolve does.
uint32_t add_ref(lorvane_object* handle);
// Gives a counted reference back; returns the client's count left on the handle (0: the handle died and
// released the object). Throws as resolve does.
uint32_t take_back(lorvane_object* handle);
// take_back for cleanup paths: a handle that cannot be taken back (not live, another thread's) is left
// alone.
void take_back_quietly(lorvane_object* handle) noexcept;

// An event connection made through the handle: it ends (the subscription is removed) when the handle
// dies. forget_connection drops it from the handle when the client disconnects.
void note_connection(lorvane_object* handle, uint64_t cookie);
void forget_connection(lorvane_object* handle, uint64_t cookie) noexcept;

// Class factories and server locks held by the client.
void count_in() noexcept;
void count_out() noexcept;

// References, factories and locks the client holds now.
int64_t client_holdings() noexcept;

}  // namespace lorvane::capi
