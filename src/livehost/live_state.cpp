#include "livehost/live_state.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/MalformedNumberFormatException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/uno_text.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

BookPtr book_of(const AppPtr& app, const Reference<css::sheet::XSpreadsheetDocument>& doc) {
  for (const BookPtr& b : app->books)
    if (!b->closed && b->doc == doc) return b;
  auto b = std::make_shared<BookState>();
  b->doc = doc;
  b->model.set(doc, UNO_QUERY_THROW);
  Reference<css::util::XNumberFormatsSupplier> fs(doc, UNO_QUERY_THROW);
  b->formats = fs->getNumberFormats();
  app->books.push_back(b);
  apply_modes(*app, *b);
  return b;
}

std::vector<BookPtr> open_books(const AppPtr& app) {
  std::vector<Reference<css::sheet::XSpreadsheetDocument>> docs;
  Reference<css::container::XEnumeration> e = app->desktop->getComponents()->createEnumeration();
  while (e->hasMoreElements()) {
    Reference<css::sheet::XSpreadsheetDocument> d(e->nextElement(), UNO_QUERY);
    if (d.is()) docs.push_back(d);
  }
  // Documents closed meanwhile are dropped; those seen before keep their places.
  for (const BookPtr& b : app->books) {
    bool open = false;
    for (const auto& d : docs) open = open || d == b->doc;
    if (!open) b->closed = true;
  }
  std::erase_if(app->books, [](const BookPtr& b) { return b->closed; });
  for (const auto& d : docs) book_of(app, d);
  return app->books;
}

sal_Int16 sheet_index(const Reference<css::sheet::XSpreadsheet>& sheet) {
  return Reference<css::sheet::XCellRangeAddressable>(sheet, UNO_QUERY_THROW)->getRangeAddress().Sheet;
}

SheetPtr sheet_of(const BookPtr& book, const Reference<css::sheet::XSpreadsheet>& sheet) {
  // The office hands out a new object for a sheet each time it is asked: a sheet is known by its place.
  const sal_Int16 index = sheet_index(sheet);
  std::erase_if(book->sheets, [](const SheetPtr& s) { return s->removed; });
  for (const SheetPtr& s : book->sheets)
    if (sheet_index(s->sheet) == index) return s;
  auto s = std::make_shared<SheetState>();
  s->book = book;
  s->sheet = sheet;
  Reference<css::sheet::XCellRangeAddressable> a(sheet, UNO_QUERY);
  if (a.is()) {
    css::table::CellRangeAddress r = a->getRangeAddress();
    s->grid = GridLimits{r.EndRow + 1, r.EndColumn + 1};
  }
  book->sheets.push_back(s);
  return s;
}

BookPtr book_of_sheet(const SheetState& sheet) {
  BookPtr b = sheet.book.lock();
  if (!b || b->closed) raise_host_error();
  return b;
}

bool may_have_merges(SheetState& sheet) {
  if (sheet.merges < 0) {
    Reference<css::util::XMergeable> whole(
        sheet.sheet->getCellRangeByPosition(0, 0, sheet.grid.cols - 1, sheet.grid.rows - 1), UNO_QUERY_THROW);
    sheet.merges = whole->getIsMerged() ? 1 : 0;
  }
  return sheet.merges > 0;
}

void prepare_new_sheet(const Reference<css::sheet::XSpreadsheet>& sheet) {
  Reference<css::beans::XPropertySet> cols(
      Reference<css::table::XColumnRowRange>(sheet, UNO_QUERY_THROW)->getColumns(), UNO_QUERY_THROW);
  cols->setPropertyValue(ou(u"Width"), Any(sal_Int32(column_width_from_chars(kStandardWidthChars))));
}

void apply_modes(const AppState& app, BookState& book) {
  const bool lock = !app.screen_updating;
  if (lock != book.controllers_locked) {
    Reference<css::document::XActionLockable> al(book.doc, UNO_QUERY);
    if (lock) {
      book.model->lockControllers();
      if (al.is()) al->addActionLock();
    } else {
      if (al.is()) al->removeActionLock();
      book.model->unlockControllers();
    }
    book.controllers_locked = lock;
  }
  const bool off = app.calculation == xlCalculationManual;
  if (off != book.calculation_off) {
    Reference<css::sheet::XCalculatable> calc(book.doc, UNO_QUERY);
    if (calc.is()) {
      calc->enableAutomaticCalculation(!off);
      if (!off) calc->calculate();
    }
    book.calculation_off = off;
  }
}

AppState::~AppState() {
  try {
    flush_formats();
  } catch (...) {
    // The office is gone; nothing is left to apply what was kept back to.
  }
}

Reference<css::table::XCellRange> uno_range(const SheetState& sheet, const CellRect& r) {
  return sheet.sheet->getCellRangeByPosition(r.c1 - 1, r.r1 - 1, r.c2 - 1, r.r2 - 1);
}

namespace {

css::lang::Locale english() {
  return css::lang::Locale(ou(u"en"), ou(u"US"), rtl::OUString());
}

bool is_date_letter(char16_t c) {
  switch (c) {
    case u'D':
    case u'M':
    case u'Y':
    case u'H':
    case u'S':
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t number_format_key(BookState& book, StringView code) {
  auto it = book.format_keys.find(String(code));
  if (it != book.format_keys.end()) return it->second;
  const rtl::OUString c = ou(code);
  int32_t key = book.formats->queryKey(c, english(), false);
  if (key < 0) {
    try {
      key = book.formats->addNew(c, english());
    } catch (const css::util::MalformedNumberFormatException&) {
      raise_unable_to_set(u"NumberFormat");
    }
  }
  book.format_keys.emplace(String(code), key);
  return key;
}

String number_format_code(BookState& book, int32_t key) {
  Reference<css::beans::XPropertySet> f = book.formats->getByKey(key);
  rtl::OUString s;
  f->getPropertyValue(ou(u"FormatString")) >>= s;
  String code = str(s);
  // The office writes date and time letters in capitals; the application shows them in small letters
  // (AM/PM, quoted text and bracketed parts keep theirs).
  bool quoted = false;
  int bracket = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char16_t ch = code[i];
    if (ch == u'"') quoted = !quoted;
    if (quoted) continue;
    if (ch == u'\\') {
      ++i;
      continue;
    }
    if (ch == u'[') ++bracket;
    if (ch == u']' && bracket > 0) --bracket;
    if (bracket > 0) continue;
    if (code.compare(i, 5, u"AM/PM") == 0) {
      i += 4;
      continue;
    }
    if (is_date_letter(ch)) code[i] = char16_t(ch - u'A' + u'a');
  }
  return code;
}

Reference<css::sheet::XFormulaParser> formula_parser(BookState& book, bool r1c1) {
  Reference<css::sheet::XFormulaParser>& p = r1c1 ? book.parser_r1c1 : book.parser_a1;
  if (!p.is()) {
    Reference<css::lang::XMultiServiceFactory> f(book.doc, UNO_QUERY_THROW);
    p.set(f->createInstance(ou(u"com.sun.star.sheet.FormulaParser")), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> ps(p, UNO_QUERY_THROW);
    ps->setPropertyValue(ou(u"FormulaConvention"), Any(r1c1 ? css::sheet::AddressConvention::XL_R1C1
                                                            : css::sheet::AddressConvention::XL_A1));
    ps->setPropertyValue(ou(u"CompileEnglish"), Any(true));
  }
  return p;
}

}  // namespace lorvane::livehost
