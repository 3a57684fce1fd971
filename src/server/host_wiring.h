// The host application the composition root hands to the frame.
#pragma once

#include "lorvane/object.h"

namespace lorvane::server {

// A new in-memory spreadsheet application for the calling thread.
ObjectRef new_host_application();

// Makes `application` (a running office's, say) the host of the members that reach the host without
// being handed one, for every thread; an empty reference goes back to the in-memory host. Members given
// a workbook, a sheet or a range work on that object's own host whatever is installed here.
void use_host_application(ObjectRef application);

}  // namespace lorvane::server
