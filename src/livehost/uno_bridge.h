// The live host seen from inside the office (the Calc extension): an Application over the office's own
// component context, and the office's sheet and range objects as the host's Worksheet and Range.
#pragma once

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <string>

#include "livehost/live_state.h"
#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane::livehost {

// The component context of the office on a connection (for a client that calls the office itself).
Reference<css::uno::XComponentContext> office_context(const std::string& connection);

// An Application over a component context of the office itself (documents shown as they are opened).
AppPtr app_state_for(const Reference<css::uno::XComponentContext>& context);
ObjectRef application_of(const AppPtr& app);
// The Worksheet of an office sheet (of any open spreadsheet document); nullptr when none holds it.
ObjectRef worksheet_for(const AppPtr& app, const Reference<css::sheet::XSpreadsheet>& sheet);
// The Range of an office cell range; nullptr when its sheet is not found.
ObjectRef range_for(const AppPtr& app, const Reference<css::table::XCellRange>& range);

}  // namespace lorvane::livehost
