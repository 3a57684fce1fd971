// How the library reaches its two outside components. The composition root plugs in the
// implementations; tests may plug in doubles.
#pragma once

#include <functional>

#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane::frame {

// Creates a companion object by its class name ("korvo_hash", "korvo", "conf_korvo", ...).
using CompanionFactory = std::function<ObjectRef(StringView class_name)>;
// Gives the running host application (the host's global object's Application).
using HostApplicationFactory = std::function<ObjectRef()>;

// Installing replaces the previous factory for every thread; the per-thread objects made by the old one
// are dropped on the calling thread.
void set_companion_factory(CompanionFactory factory);
void set_host_application_factory(HostApplicationFactory factory);

// A new companion object; raises "ActiveX component can't create object" (429) when the class is
// unknown or no companion is installed.
ObjectRef create_companion(StringView class_name);

// The calling thread's companion utility object (created on first use, kept for the thread's life).
ObjectRef companion_utility();

// The calling thread's host application (asked of the factory on first use, kept for the thread's life);
// raises 429 when no host is installed.
ObjectRef host_application();

}  // namespace lorvane::frame
