// The host application the composition root hands to the frame.
#pragma once

#include "lorvane/object.h"

namespace lorvane::server {

// A new in-memory spreadsheet application for the calling thread.
ObjectRef new_host_application();

}  // namespace lorvane::server
