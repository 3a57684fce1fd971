// Obtaining the library's classes: creatable classes by ProgID, global classes without an instance.
#pragma once

#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane {

// Creates an instance by ProgID, "lorvane_1_1.md_report" for example (the companion's classes are
// "korvo_1_1.<class>"). Raises "ActiveX component can't create object" (429) for an unknown ProgID and
// for classes that cannot be created (global classes, emm_state).
ObjectRef create_object(StringView prog_id);

// The calling thread's instance of a global class: "emm_utils", "RangeIteratorUtils",
// "korvo_utils_excel" (with or without the "lorvane_1_1." prefix). Raises 429 for any other name.
ObjectRef global_object(StringView class_name);

// The calling thread's host application (the in-memory spreadsheet host unless a client plugged in
// another one), as the host's global object gives it.
ObjectRef host_application();

}  // namespace lorvane
