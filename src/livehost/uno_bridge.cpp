#include "livehost/uno_bridge.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>

#include "livehost/live_objects.h"
#include "livehost/uno_text.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

AppPtr app_state_for(const Reference<css::uno::XComponentContext>& context) {
  auto app = std::make_shared<AppState>();
  app->context = context;
  app->desktop = css::frame::Desktop::create(context);
  app->hidden_documents = false;
  return app;
}

ObjectRef application_of(const AppPtr& app) {
  return application_object(app);
}

namespace {

rtl::OUString name_of(const Reference<css::sheet::XSpreadsheet>& s) {
  return Reference<css::container::XNamed>(s, UNO_QUERY_THROW)->getName();
}

}  // namespace

ObjectRef worksheet_for(const AppPtr& app, const Reference<css::sheet::XSpreadsheet>& sheet) {
  // A sheet object does not tell its document: the documents with a sheet of that name at that place
  // are the candidates, and a mark made on the given sheet (its tab colour) tells them apart.
  const sal_Int16 index = sheet_index(sheet);
  const rtl::OUString name = name_of(sheet);
  std::vector<std::pair<BookPtr, Reference<css::sheet::XSpreadsheet>>> candidates;
  for (const BookPtr& b : open_books(app)) {
    Reference<css::container::XIndexAccess> sheets(b->doc->getSheets(), UNO_QUERY_THROW);
    if (index >= sheets->getCount()) continue;
    Reference<css::sheet::XSpreadsheet> s(sheets->getByIndex(index), UNO_QUERY_THROW);
    if (name_of(s) == name) candidates.push_back({b, s});
  }
  if (candidates.empty()) return nullptr;
  if (candidates.size() > 1) {
    Reference<css::beans::XPropertySet> ps(sheet, UNO_QUERY_THROW);
    const Any kept = ps->getPropertyValue(ou(u"TabColor"));
    const sal_Int32 mark = 0x123457;
    ps->setPropertyValue(ou(u"TabColor"), Any(mark));
    std::pair<BookPtr, Reference<css::sheet::XSpreadsheet>> found;
    for (auto& c : candidates) {
      sal_Int32 v = 0;
      Reference<css::beans::XPropertySet>(c.second, UNO_QUERY_THROW)->getPropertyValue(ou(u"TabColor")) >>= v;
      if (v == mark) found = c;
    }
    ps->setPropertyValue(ou(u"TabColor"), kept);
    if (!found.first) return nullptr;
    candidates = {found};
  }
  return worksheet_object(app, sheet_of(candidates[0].first, candidates[0].second));
}

ObjectRef range_for(const AppPtr& app, const Reference<css::table::XCellRange>& range) {
  Reference<css::sheet::XSheetCellRange> sr(range, UNO_QUERY);
  if (!sr.is()) return nullptr;
  ObjectRef ws = worksheet_for(app, sr->getSpreadsheet());
  if (!ws) return nullptr;
  css::table::CellRangeAddress a =
      Reference<css::sheet::XCellRangeAddressable>(range, UNO_QUERY_THROW)->getRangeAddress();
  Variant sheet(ws.get());
  Variant cells = get(sheet, u"Cells");
  Variant first = call(cells, u"Item", {int32_t(a.StartRow + 1), int32_t(a.StartColumn + 1)});
  Variant last = call(cells, u"Item", {int32_t(a.EndRow + 1), int32_t(a.EndColumn + 1)});
  Variant r = get(sheet, u"Range", {first, last});
  return ObjectRef(r.object());
}

}  // namespace lorvane::livehost
