// The state the live host keeps beside the office: the connection, the documents and sheets it has
// handed out, the application's modes (the office has no counterpart for some), and the ranges to move
// when the host itself inserts or deletes cells.
#pragma once

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XFunctionAccess.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "livehost/cell_rect.h"
#include "livehost/units.h"
#include "lorvane/string.h"

namespace lorvane::livehost {

namespace css = com::sun::star;
using css::uno::Reference;

class Range;
struct BookState;

struct SheetState {
  std::weak_ptr<BookState> book;
  Reference<css::sheet::XSpreadsheet> sheet;
  GridLimits grid;
  // The ranges handed out on this sheet, moved when the host inserts or deletes cells.
  std::vector<Range*> ranges;
  CellRect active_cell{1, 1, 1, 1};
  bool removed = false;
  // The sheet's columns and rows, asked for once.
  Reference<css::container::XIndexAccess> columns, rows;
  // Whether cells of the sheet may be merged: unknown (-1) until asked, then set when the host merges.
  int merges = -1;
};
using SheetPtr = std::shared_ptr<SheetState>;

struct BookState {
  Reference<css::sheet::XSpreadsheetDocument> doc;
  Reference<css::frame::XModel> model;
  Reference<css::util::XNumberFormats> formats;
  std::unordered_map<String, int32_t> format_keys;  // number format code -> the document's key
  Reference<css::sheet::XFormulaParser> parser_a1, parser_r1c1;
  std::vector<SheetPtr> sheets;  // those handed out, matched by interface identity
  bool controllers_locked = false;
  bool calculation_off = false;
  int32_t window_state = xlNormal;
  bool closed = false;
};
using BookPtr = std::shared_ptr<BookState>;

struct AppState {
  Reference<css::uno::XComponentContext> context;
  Reference<css::frame::XDesktop2> desktop;
  Reference<css::sheet::XFunctionAccess> functions;
  bool hidden_documents = true;
  bool screen_updating = true;
  bool display_alerts = true;
  bool enable_events = true;
  bool interactive = true;
  int32_t calculation = xlCalculationAutomatic;
  int32_t cancel_key = 1;
  int32_t window_state = xlNormal;
  int32_t reference_style = xlA1;
  std::vector<BookPtr> books;  // in the order they were first seen
  // Applies what was kept back for the document before the application goes.
  ~AppState();
};
using AppPtr = std::shared_ptr<AppState>;

// The book state of a document (made on first sight); the documents closed since are dropped.
BookPtr book_of(const AppPtr& app, const Reference<css::sheet::XSpreadsheetDocument>& doc);
// The spreadsheet documents open in the office, in a stable order.
std::vector<BookPtr> open_books(const AppPtr& app);
SheetPtr sheet_of(const BookPtr& book, const Reference<css::sheet::XSpreadsheet>& sheet);
// The sheet's place in its document (0-based).
sal_Int16 sheet_index(const Reference<css::sheet::XSpreadsheet>& sheet);
BookPtr book_of_sheet(const SheetState& sheet);

// A new sheet given the application's standard column width.
void prepare_new_sheet(const Reference<css::sheet::XSpreadsheet>& sheet);

// Whether the sheet may hold merged cells (asked of the office once; the host's own merges noted since).
bool may_have_merges(SheetState& sheet);

// Applies the application's ScreenUpdating and Calculation to one document.
void apply_modes(const AppState& app, BookState& book);

// The office's range for one rectangle of a sheet.
Reference<css::table::XCellRange> uno_range(const SheetState& sheet, const CellRect& r);
// The document's number format key for a code of the application (added when new); raises 1004 for a
// code the office refuses.
int32_t number_format_key(BookState& book, StringView code);
// The code the application shows for a key of the document.
String number_format_code(BookState& book, int32_t key);
// A formula parser of the document for A1 or R1C1 references in the application's syntax.
Reference<css::sheet::XFormulaParser> formula_parser(BookState& book, bool r1c1);

}  // namespace lorvane::livehost
