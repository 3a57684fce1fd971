// Range: structure (cells, rows, columns, areas, offsets), values and formulas in blocks, and the
// operations that move cells.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/CellDeleteMode.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/CellInsertMode.hpp>
#include <com/sun/star/sheet/FillDirection.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellSeries.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/range_format.h"
#include "livehost/uno_text.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

double double_arg(const Variant& v) {
  return runtime::to_double(v);
}
int32_t long_arg(const Variant& v) {
  return runtime::to_long(v);
}
bool bool_arg(const Variant& v) {
  return runtime::to_boolean(v);
}
String text_arg(const Variant& v) {
  return runtime::to_text(v);
}

Range::Range(AppPtr app, SheetPtr sheet, std::vector<CellRect> areas, Lines lines)
    : app_(std::move(app)), sheet_(std::move(sheet)), areas_(std::move(areas)), lines_(lines) {
  sheet_->ranges.push_back(this);
}

Range::~Range() {
  std::erase(sheet_->ranges, this);
}

const std::vector<CellRect>& Range::areas() const {
  if (dead_ || sheet_->removed || areas_.empty()) runtime::raise_runtime_error(runtime::kObjectRequired);
  BookPtr b = sheet_->book.lock();
  if (!b || b->closed) runtime::raise_runtime_error(runtime::kObjectRequired);
  return areas_;
}

std::vector<Reference<css::table::XCellRange>> Range::uno_areas() const {
  std::vector<Reference<css::table::XCellRange>> out;
  for (const CellRect& r : areas()) out.push_back(uno_range(*sheet_, r));
  return out;
}

Reference<css::beans::XPropertySet> Range::properties() const {
  const auto& as = areas();
  if (props_.is()) return props_;
  if (as.size() == 1) {
    props_.set(uno_range(*sheet_, as[0]), UNO_QUERY_THROW);
    return props_;
  }
  BookPtr book = book_of_sheet(*sheet_);
  Reference<css::lang::XMultiServiceFactory> f(book->doc, UNO_QUERY_THROW);
  Reference<css::sheet::XSheetCellRangeContainer> c(
      f->createInstance(ou(u"com.sun.star.sheet.SheetCellRanges")), UNO_QUERY_THROW);
  Reference<css::sheet::XCellRangeAddressable> sa(sheet_->sheet, UNO_QUERY_THROW);
  const sal_Int16 index = sa->getRangeAddress().Sheet;
  Sequence<css::table::CellRangeAddress> seq(static_cast<sal_Int32>(as.size()));
  for (size_t i = 0; i < as.size(); ++i)
    seq.getArray()[i] =
        css::table::CellRangeAddress(index, as[i].c1 - 1, as[i].r1 - 1, as[i].c2 - 1, as[i].r2 - 1);
  c->addRangeAddresses(seq, false);
  props_.set(c, UNO_QUERY_THROW);
  return props_;
}

void Range::displace(bool rows, int32_t first, int32_t count, int32_t band1, int32_t band2) {
  if (dead_) return;
  props_.clear();
  std::vector<CellRect> kept;
  for (CellRect a : areas_) {
    int32_t& lo = rows ? a.r1 : a.c1;
    int32_t& hi = rows ? a.r2 : a.c2;
    const int32_t o1 = rows ? a.c1 : a.r1, o2 = rows ? a.c2 : a.r2;
    if (o1 < band1 || o2 > band2) {
      kept.push_back(a);
      continue;
    }
    if (count > 0) {
      if (lo >= first)
        lo += count, hi += count;
      else if (hi >= first)
        hi += count;
    } else {
      const int32_t last = first - count - 1;
      const int32_t n1 = lo < first ? lo : (lo > last ? lo + count : first);
      const int32_t n2 = hi > last ? hi + count : first - 1;
      if (n2 < n1) continue;
      lo = n1, hi = n2;
    }
    kept.push_back(a);
  }
  areas_ = std::move(kept);
  if (areas_.empty()) dead_ = true;
}

Ref<Range> make_range(const AppPtr& app, const SheetPtr& sheet, std::vector<CellRect> areas,
                      Range::Lines lines) {
  return make_object<Range>(app, sheet, std::move(areas), lines);
}

Range* range_of(const Variant& v) {
  if (!v.is_object() || !v.object()) return nullptr;
  return dynamic_cast<Range*>(v.object());
}

namespace {

// Values across the boundary: the application's variants against the office's cell contents.
// An empty text empties a cell; a void would make it #N/A.
Any any_of_plain(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return Any(rtl::OUString());
    case VarType::String: {
      const String& s = v.string();
      if (s.empty()) return Any(rtl::OUString());
      return Any(ou(s[0] == u'\'' ? StringView(s).substr(1) : StringView(s)));
    }
    case VarType::Date:
      return Any(v.date().serial);
    default:
      return Any(runtime::to_double(v));
  }
}

// A text the application would keep as text when it is entered: not a number, a date, a logical value,
// an error or a formula. A leading apostrophe marks text and is not part of it.
bool plain_text(const String& s) {
  if (s.empty()) return true;
  if (s[0] == u'\'') return true;
  const char16_t c = s[0];
  if (c == u'=' || c == u'+' || c == u'-' || c == u'#' || c == u'(' || c == u'.' || c == u'$' || c == u' ' ||
      (c >= u'0' && c <= u'9'))
    return false;
  if (runtime::equal_ci(s, u"TRUE") || runtime::equal_ci(s, u"FALSE")) return false;
  const Variant v(s);
  return !runtime::is_numeric(v) && !runtime::is_date(v);
}

bool is_quoted_number(const Variant& v) {
  return v.is_string() && v.string().size() > 1 && v.string()[0] == u'\'' &&
         !plain_text(v.string().substr(1));
}

// A value the office takes as it is (a number, nothing, a text that stays text); Booleans, errors and
// texts the application would parse are entered as typed, so that the office parses them the same way.
bool plain(const Variant& v) {
  if (v.is_string()) return plain_text(v.string());
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Decimal:
    case VarType::Byte:
    case VarType::Date:
      return !v.is_array();
    default:
      return false;
  }
}

rtl::OUString typed_text(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return rtl::OUString();
    case VarType::Boolean:
      return v.boolean() ? ou(u"TRUE") : ou(u"FALSE");
    case VarType::Error: {
      switch (v.error().scode & 0xFFFF) {
        case 2000:
          return ou(u"#NULL!");
        case 2007:
          return ou(u"#DIV/0!");
        case 2015:
          return ou(u"#VALUE!");
        case 2023:
          return ou(u"#REF!");
        case 2029:
          return ou(u"#NAME?");
        case 2036:
          return ou(u"#NUM!");
        default:
          return ou(u"=NA()");
      }
    }
    case VarType::String:
      return ou(v.string());
    default: {
      if (v.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
      // The shortest text that reads back as the same double.
      char buf[40];
      const double d = v.type() == VarType::Date ? v.date().serial : runtime::to_double(v);
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return rtl::OUString::createFromAscii(std::string(buf, r.ptr).c_str());
    }
  }
}

int32_t error_code_of(sal_Int32 office_error) {
  switch (office_error) {
    case 532:
      return 2007;  // #DIV/0!
    case 519:
      return 2015;  // #VALUE!
    case 524:
      return 2023;  // #REF!
    case 525:
      return 2029;  // #NAME?
    case 503:
      return 2036;  // #NUM!
    case 521:
      return 2000;  // #NULL!
    default:
      return 2042;  // #N/A
  }
}

struct Block {
  int32_t rows = 0, cols = 0;
  std::vector<Variant> cells;  // row by row
};

// The block an assigned value stands for over an area: an array's own cells (a one-dimensional array is
// one row), or the value repeated.
bool block_of(const Variant& value, const CellRect& a, Block& b) {
  b.rows = a.rows(), b.cols = a.cols();
  b.cells.assign(size_t(b.rows) * b.cols, Variant());
  if (!value.is_array()) {
    std::fill(b.cells.begin(), b.cells.end(), value);
    return true;
  }
  const Array& arr = value.array();
  if (arr.dims() == 1) {
    const int32_t lo = arr.lbound(1), n = arr.ubound(1) - lo + 1;
    for (int32_t r = 0; r < b.rows; ++r)
      for (int32_t c = 0; c < b.cols; ++c)
        b.cells[size_t(r) * b.cols + c] = c < n ? arr(lo + c) : Variant(ErrorValue{int32_t(0x800A07FA)});
    return true;
  }
  if (arr.dims() != 2) return false;
  const int32_t l1 = arr.lbound(1), l2 = arr.lbound(2);
  const int32_t n1 = arr.ubound(1) - l1 + 1, n2 = arr.ubound(2) - l2 + 1;
  for (int32_t r = 0; r < b.rows; ++r)
    for (int32_t c = 0; c < b.cols; ++c)
      b.cells[size_t(r) * b.cols + c] =
          r < n1 && c < n2 ? arr(l1 + r, l2 + c) : Variant(ErrorValue{int32_t(0x800A07FA)});
  return true;
}

void write_block(const Reference<css::table::XCellRange>& range, const Block& b, bool as_typed) {
  std::vector<size_t> typed;   // cells the office must parse as typed entry
  std::vector<size_t> quoted;  // texts that would read as numbers
  for (size_t i = 0; i < b.cells.size(); ++i) {
    const Variant& v = b.cells[i];
    if (v.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
    const bool blank = v.is_empty() || (v.is_string() && v.string().empty());
    if (as_typed ? !blank : !plain(v)) typed.push_back(i);
    // A number kept as text: the office's block entry would give the cell the text format.
    else if (!as_typed && is_quoted_number(v))
      quoted.push_back(i);
  }
  // Few typed cells: the block as it is, then those cells one by one; many: the whole block typed.
  if (typed.size() + quoted.size() <= std::max<size_t>(16, b.cells.size() / 4)) {
    if (typed.size() < b.cells.size()) {
      Sequence<Sequence<Any>> rows(b.rows);
      for (int32_t r = 0; r < b.rows; ++r) {
        Sequence<Any> row(b.cols);
        Any* p = row.getArray();
        for (int32_t c = 0; c < b.cols; ++c) {
          const Variant& v = b.cells[size_t(r) * b.cols + c];
          p[c] = !as_typed && plain(v) && !is_quoted_number(v) ? any_of_plain(v) : Any(rtl::OUString());
        }
        rows.getArray()[r] = row;
      }
      Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(rows);
    }
    for (size_t i : typed) {
      const int32_t r = int32_t(i / size_t(b.cols)), c = int32_t(i % size_t(b.cols));
      range->getCellByPosition(c, r)->setFormula(typed_text(b.cells[i]));
    }
    for (size_t i : quoted) {
      const int32_t r = int32_t(i / size_t(b.cols)), c = int32_t(i % size_t(b.cols));
      Reference<css::table::XCell> cell = range->getCellByPosition(c, r);
      // The office gives such a cell the text format; the application keeps the cell's own.
      Reference<css::beans::XPropertySet> ps(cell, UNO_QUERY_THROW);
      const Any format = ps->getPropertyValue(ou(u"NumberFormat"));
      Reference<css::text::XText>(cell, UNO_QUERY_THROW)
          ->setString(ou(StringView(b.cells[i].string()).substr(1)));
      ps->setPropertyValue(ou(u"NumberFormat"), format);
    }
    return;
  }
  Sequence<Sequence<rtl::OUString>> rows(b.rows);
  for (int32_t r = 0; r < b.rows; ++r) {
    Sequence<rtl::OUString> row(b.cols);
    rtl::OUString* p = row.getArray();
    for (int32_t c = 0; c < b.cols; ++c) p[c] = typed_text(b.cells[size_t(r) * b.cols + c]);
    rows.getArray()[r] = row;
  }
  Reference<css::sheet::XCellRangeFormula>(range, UNO_QUERY_THROW)->setFormulaArray(rows);
}

Variant value_of_any(const Any& data, const rtl::OUString& formula,
                     const Reference<css::table::XCellRange>& range, int32_t r, int32_t c) {
  if (formula.isEmpty()) return Variant();
  double d;
  if (data >>= d) return Variant(d);
  rtl::OUString s;
  if (data >>= s) return Variant(str(s));
  Reference<css::table::XCell> cell = range->getCellByPosition(c, r);
  return Variant(ErrorValue{int32_t(0x800A0000) | error_code_of(cell->getError())});
}

}  // namespace

namespace {

Variant read_values(const Range& range) {
  const CellRect& a = range.first();
  Reference<css::table::XCellRange> u = uno_range(*range.sheet(), a);
  Sequence<Sequence<Any>> data = Reference<css::sheet::XCellRangeData>(u, UNO_QUERY_THROW)->getDataArray();
  Sequence<Sequence<rtl::OUString>> formulas =
      Reference<css::sheet::XCellRangeFormula>(u, UNO_QUERY_THROW)->getFormulaArray();
  if (a.rows() == 1 && a.cols() == 1) return value_of_any(data[0][0], formulas[0][0], u, 0, 0);
  Array out = Array::matrix(VarType::Variant, 1, a.rows(), 1, a.cols());
  for (int32_t r = 0; r < a.rows(); ++r)
    for (int32_t c = 0; c < a.cols(); ++c)
      out.put({r + 1, c + 1}, value_of_any(data[r][c], formulas[r][c], u, r, c));
  return Variant(std::move(out));
}

Variant read_formulas(const Range& range) {
  const CellRect& a = range.first();
  Reference<css::table::XCellRange> u = uno_range(*range.sheet(), a);
  Sequence<Sequence<rtl::OUString>> formulas =
      Reference<css::sheet::XCellRangeFormula>(u, UNO_QUERY_THROW)->getFormulaArray();
  if (a.rows() == 1 && a.cols() == 1) return Variant(str(formulas[0][0]));
  Array out = Array::matrix(VarType::Variant, 1, a.rows(), 1, a.cols());
  for (int32_t r = 0; r < a.rows(); ++r)
    for (int32_t c = 0; c < a.cols(); ++c) out.put({r + 1, c + 1}, Variant(str(formulas[r][c])));
  return Variant(std::move(out));
}

css::table::CellAddress cell_address(const SheetState& sheet, int32_t row, int32_t col) {
  Reference<css::sheet::XCellRangeAddressable> sa(sheet.sheet, UNO_QUERY_THROW);
  return css::table::CellAddress(sa->getRangeAddress().Sheet, col - 1, row - 1);
}

// A formula in the application's own syntax (sheet references with "!", R1C1), through the document's
// parser, one cell at a time.
void write_parsed(const Range& range, const Variant& value, bool r1c1) {
  BookPtr book = book_of_sheet(*range.sheet());
  Reference<css::sheet::XFormulaParser> parser = formula_parser(*book, r1c1);
  for (const CellRect& a : range.areas()) {
    Block b;
    if (!block_of(value, a, b)) runtime::raise_runtime_error(runtime::kTypeMismatch);
    for (int32_t r = 0; r < b.rows; ++r)
      for (int32_t c = 0; c < b.cols; ++c) {
        const Variant& v = b.cells[size_t(r) * b.cols + c];
        Reference<css::table::XCell> cell =
            range.sheet()->sheet->getCellByPosition(a.c1 - 1 + c, a.r1 - 1 + r);
        const String text = v.is_string() ? v.string() : String();
        if (text.size() > 1 && text[0] == u'=') {
          auto pos = cell_address(*range.sheet(), a.r1 + r, a.c1 + c);
          auto tokens = parser->parseFormula(ou(StringView(text).substr(1)), pos);
          Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->setTokens(tokens);
        } else {
          cell->setFormula(typed_text(v));
        }
      }
  }
}

Variant read_r1c1(const Range& range) {
  const CellRect& a = range.first();
  BookPtr book = book_of_sheet(*range.sheet());
  Reference<css::sheet::XFormulaParser> parser = formula_parser(*book, true);
  auto one = [&](int32_t r, int32_t c) {
    Reference<css::table::XCell> cell = range.sheet()->sheet->getCellByPosition(c - 1, r - 1);
    rtl::OUString f = cell->getFormula();
    if (!f.startsWith("=")) return Variant(str(f));
    auto tokens = Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->getTokens();
    return Variant(u"=" + str(parser->printFormula(tokens, cell_address(*range.sheet(), r, c))));
  };
  if (a.rows() == 1 && a.cols() == 1) return one(a.r1, a.c1);
  Array out = Array::matrix(VarType::Variant, 1, a.rows(), 1, a.cols());
  for (int32_t r = 0; r < a.rows(); ++r)
    for (int32_t c = 0; c < a.cols(); ++c) out.put({r + 1, c + 1}, one(a.r1 + r, a.c1 + c));
  return Variant(std::move(out));
}

bool needs_parser(const Variant& value) {
  auto one = [](const Variant& v) {
    return v.is_string() && v.string().size() > 1 && v.string()[0] == u'=' &&
           v.string().find(u'!') != String::npos;
  };
  if (!value.is_array()) return one(value);
  const Array& a = value.array();
  for (size_t i = 0; i < a.size(); ++i)
    if (one(a.linear(i))) return true;
  return false;
}

void write_values(Range& range, const Variant& value, bool formulas) {
  if (needs_parser(value)) return write_parsed(range, value, false);
  for (const CellRect& a : range.areas()) {
    Block b;
    if (!block_of(value, a, b)) runtime::raise_runtime_error(runtime::kTypeMismatch);
    write_block(uno_range(*range.sheet(), a), b, formulas);
  }
}

String sheet_name(const SheetState& s) {
  return str(Reference<css::container::XNamed>(s.sheet, UNO_QUERY_THROW)->getName());
}

Reference<css::sheet::XSpreadsheetView> view_of(const BookState& book) {
  return Reference<css::sheet::XSpreadsheetView>(book.model->getCurrentController(), UNO_QUERY);
}

bool whole_rows(const CellRect& r, GridLimits g) {
  return r.c1 == 1 && r.c2 == g.cols;
}
bool whole_cols(const CellRect& r, GridLimits g) {
  return r.r1 == 1 && r.r2 == g.rows;
}

void move_cells(Range& range, bool insert, const Variant& shift) {
  const char16_t* method = insert ? u"Insert" : u"Delete";
  const CellRect a = range.first();
  const SheetPtr sheet = range.sheet();
  const GridLimits g = sheet->grid;
  bool rows;
  bool entire;
  if (whole_rows(a, g)) {
    rows = true, entire = true;
  } else if (whole_cols(a, g)) {
    rows = false, entire = true;
  } else {
    entire = false;
    if (shift.is_missing()) {
      rows = a.cols() >= a.rows();
    } else {
      const int32_t s = long_arg(shift);
      if (insert ? (s != xlShiftDown && s != xlShiftToRight) : (s != xlShiftUp && s != xlShiftToLeft))
        raise_method_failed(method);
      rows = s == xlShiftDown || s == xlShiftUp;
    }
  }
  Reference<css::sheet::XCellRangeAddressable> sa(sheet->sheet, UNO_QUERY_THROW);
  css::table::CellRangeAddress addr(sa->getRangeAddress().Sheet, a.c1 - 1, a.r1 - 1, a.c2 - 1, a.r2 - 1);
  Reference<css::sheet::XCellRangeMovement> mv(sheet->sheet, UNO_QUERY_THROW);
  try {
    if (insert) {
      mv->insertCells(addr,
                      entire ? (rows ? css::sheet::CellInsertMode_ROWS : css::sheet::CellInsertMode_COLUMNS)
                             : (rows ? css::sheet::CellInsertMode_DOWN : css::sheet::CellInsertMode_RIGHT));
    } else {
      mv->removeRange(addr,
                      entire ? (rows ? css::sheet::CellDeleteMode_ROWS : css::sheet::CellDeleteMode_COLUMNS)
                             : (rows ? css::sheet::CellDeleteMode_UP : css::sheet::CellDeleteMode_LEFT));
    }
  } catch (const css::uno::Exception&) {
    raise_method_failed(method);
  }
  const int32_t n = rows ? a.rows() : a.cols();
  const int32_t band1 = entire ? 1 : (rows ? a.c1 : a.r1);
  const int32_t band2 = entire ? (rows ? g.cols : g.rows) : (rows ? a.c2 : a.r2);
  std::vector<Range*> all = sheet->ranges;
  for (Range* r : all) r->displace(rows, rows ? a.r1 : a.c1, insert ? n : -n, band1, band2);
}

void clear_cells(Range& range, int32_t flags, bool unmerge) {
  for (const auto& u : range.uno_areas()) {
    if (unmerge) Reference<css::util::XMergeable>(u, UNO_QUERY_THROW)->merge(false);
    Reference<css::sheet::XSheetOperation>(u, UNO_QUERY_THROW)->clearContents(flags);
  }
}

void select(Range& range, bool activate_only) {
  BookPtr book = book_of_sheet(*range.sheet());
  auto view = view_of(*book);
  if (!view.is() || sheet_index(view->getActiveSheet()) != sheet_index(range.sheet()->sheet))
    raise_host_error(text::kSelectFailed);
  const CellRect& a = range.first();
  range.sheet()->active_cell = CellRect{a.r1, a.c1, a.r1, a.c1};
  if (activate_only) return;
  Reference<css::view::XSelectionSupplier> sel(view, UNO_QUERY_THROW);
  sel->select(Any(Reference<css::uno::XInterface>(range.properties(), UNO_QUERY)));
}

void auto_fill(Range& source, const Variant& destination, const Variant& type) {
  Range* dest = range_of(destination);
  if (!dest) runtime::raise_runtime_error(runtime::kTypeMismatch);
  if (dest->sheet() != source.sheet()) raise_method_failed(u"AutoFill");
  const CellRect s = source.first(), d = dest->first();
  const bool down = d.c1 == s.c1 && d.c2 == s.c2 && d.r1 == s.r1 && d.r2 >= s.r2;
  const bool right = d.r1 == s.r1 && d.r2 == s.r2 && d.c1 == s.c1 && d.c2 >= s.c2;
  if (!down && !right) raise_method_failed(u"AutoFill");
  const int32_t t = type.is_missing() ? 0 : long_arg(type);
  const SheetPtr sheet = source.sheet();
  if (t == 3) {  // xlFillFormats: the source's formats repeated over the destination, its contents kept
    Reference<css::sheet::XCellRangeAddressable> sa(sheet->sheet, UNO_QUERY_THROW);
    const sal_Int16 index = sa->getRangeAddress().Sheet;
    CellRect rest = down ? CellRect{s.r2 + 1, d.c1, d.r2, d.c2} : CellRect{d.r1, s.c2 + 1, d.r2, d.c2};
    if (rest.r1 > rest.r2 || rest.c1 > rest.c2) return;
    auto rest_range = uno_range(*sheet, rest);
    auto kept = Reference<css::sheet::XCellRangeFormula>(rest_range, UNO_QUERY_THROW)->getFormulaArray();
    Reference<css::sheet::XCellRangeMovement> mv(sheet->sheet, UNO_QUERY_THROW);
    css::table::CellRangeAddress src(index, s.c1 - 1, s.r1 - 1, s.c2 - 1, s.r2 - 1);
    const int32_t step = down ? s.rows() : s.cols();
    for (int32_t at = down ? rest.r1 : rest.c1; at <= (down ? rest.r2 : rest.c2); at += step) {
      const int32_t n = std::min(step, (down ? rest.r2 : rest.c2) - at + 1);
      css::table::CellRangeAddress part = src;
      if (down)
        part.EndRow = part.StartRow + n - 1;
      else
        part.EndColumn = part.StartColumn + n - 1;
      mv->copyRange(down ? css::table::CellAddress(index, s.c1 - 1, at - 1)
                         : css::table::CellAddress(index, at - 1, s.r1 - 1),
                    part);
    }
    Reference<css::sheet::XCellRangeFormula>(rest_range, UNO_QUERY_THROW)->setFormulaArray(kept);
    return;
  }
  const int32_t count = down ? s.rows() : s.cols();
  Reference<css::sheet::XCellSeries>(uno_range(*sheet, d), UNO_QUERY_THROW)
      ->fillAuto(down ? css::sheet::FillDirection_TO_BOTTOM : css::sheet::FillDirection_TO_RIGHT, count);
}

}  // namespace

namespace {

// Cell i of a range counted row by row across its first area (Cells(i)).
CellRect nth_cell(const CellRect& a, int32_t i) {
  const int32_t r = (i - 1) / a.cols(), c = (i - 1) % a.cols();
  return CellRect{a.r1 + r, a.c1 + c, a.r1 + r, a.c1 + c};
}

CellRect checked(const CellRect& r, GridLimits g) {
  if (r.r1 < 1 || r.c1 < 1 || r.r2 > g.rows || r.c2 > g.cols || r.r1 > r.r2 || r.c1 > r.c2)
    raise_host_error();
  return r;
}

}  // namespace

Variant range_item(Range& self, const Variant& row, const Variant& col) {
  const CellRect& a = self.first();
  const GridLimits g = self.sheet()->grid;
  if (self.lines() == Range::Lines::Rows) {
    const int32_t i = long_arg(row);
    return Variant(make_range(self.app(), self.sheet(),
                              {checked({a.r1 + i - 1, a.c1, a.r1 + i - 1, a.c2}, g)}, Range::Lines::Rows)
                       .get());
  }
  if (self.lines() == Range::Lines::Columns) {
    const int32_t i = long_arg(row);
    return Variant(make_range(self.app(), self.sheet(),
                              {checked({a.r1, a.c1 + i - 1, a.r2, a.c1 + i - 1}, g)}, Range::Lines::Columns)
                       .get());
  }
  CellRect c;
  if (col.is_missing()) {
    const int32_t i = long_arg(row);
    if (i < 1) raise_host_error();
    c = nth_cell(a, i);
  } else {
    const int32_t r = long_arg(row), k = long_arg(col);
    c = CellRect{a.r1 + r - 1, a.c1 + k - 1, a.r1 + r - 1, a.c1 + k - 1};
  }
  return Variant(make_range(self.app(), self.sheet(), {checked(c, g)}).get());
}

namespace {

int64_t count(const Range& self) {
  int64_t n = 0;
  for (const CellRect& a : self.areas())
    n += self.lines() == Range::Lines::Rows      ? a.rows()
         : self.lines() == Range::Lines::Columns ? a.cols()
                                                 : a.cells();
  return n;
}

class Areas final : public Object {
 public:
  explicit Areas(Ref<Range> r) : range_(std::move(r)) {}
  String type_name() const override { return u"Areas"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Areas> table = [] {
      DispatchTable<Areas> t;
      t.get(u"Count", [](Areas& s, CallFrame& f) { f.result() = int32_t(s.range_->areas().size()); });
      auto item = [](Areas& s, CallFrame& f) {
        const int32_t i = long_arg(f.in(0));
        const auto& as = s.range_->areas();
        if (i < 1 || size_t(i) > as.size()) raise_host_error();
        f.result() = Variant(make_range(s.range_->app(), s.range_->sheet(), {as[size_t(i) - 1]}).get());
      };
      t.get(u"Item", {{u"Index"}}, item);
      t.get(u"_Default", {{u"Index"}}, item);
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }

 private:
  Ref<Range> range_;
};

Variant address(Range& self, CallFrame& f) {
  const bool row_abs = f.given(0) ? bool_arg(f.in(0)) : true;
  const bool col_abs = f.given(1) ? bool_arg(f.in(1)) : true;
  if (f.given(2) && long_arg(f.in(2)) == xlR1C1) raise_unsupported(u"Address in R1C1 style", u"Range");
  const bool external = f.given(3) && bool_arg(f.in(3));
  String s;
  for (const CellRect& a : self.areas()) {
    if (!s.empty()) s += u",";
    s += area_address(a, row_abs, col_abs, self.sheet()->grid);
  }
  if (external) {
    BookPtr book = book_of_sheet(*self.sheet());
    Variant name = get(Variant(workbook_object(self.app(), book).get()), u"Name");
    s = u"[" + text_arg(name) + u"]" + sheet_name(*self.sheet()) + u"!" + s;
  }
  return Variant(s);
}

// The Name object whose reference is exactly this range.
Variant name_of(Range& self) {
  BookPtr book = book_of_sheet(*self.sheet());
  Variant names = names_object(self.app(), book).get();
  const int32_t n = long_arg(get(names, u"Count"));
  for (int32_t i = 1; i <= n; ++i) {
    Variant nm = call(names, u"Item", {i});
    Variant target;
    try {
      target = get(nm, u"RefersToRange");
    } catch (const AutomationError&) {
      continue;
    }
    Range* r = range_of(target);
    if (r && r->sheet() == self.sheet() && r->areas() == self.areas()) return nm;
  }
  raise_host_error();
}

CellRect merge_area_of(const Range& self) {
  const CellRect& a = self.first();
  Reference<css::sheet::XSheetCellCursor> cur =
      self.sheet()->sheet->createCursorByRange(Reference<css::sheet::XSheetCellRange>(
          uno_range(*self.sheet(), CellRect{a.r1, a.c1, a.r1, a.c1}), UNO_QUERY_THROW));
  cur->collapseToMergedArea();
  css::table::CellRangeAddress m =
      Reference<css::sheet::XCellRangeAddressable>(cur, UNO_QUERY_THROW)->getRangeAddress();
  return CellRect{m.StartRow + 1, m.StartColumn + 1, m.EndRow + 1, m.EndColumn + 1};
}

Variant merge_cells(const Range& self) {
  const CellRect& a = self.first();
  const CellRect m = merge_area_of(self);
  const bool merged = m.rows() > 1 || m.cols() > 1;
  if (merged && a.r2 <= m.r2 && a.c2 <= m.c2) return Variant(true);
  const bool any =
      Reference<css::util::XMergeable>(uno_range(*self.sheet(), a), UNO_QUERY_THROW)->getIsMerged();
  if (!merged && !any) return Variant(false);
  return Variant::null();
}

void merge(Range& self, bool across) {
  self.sheet()->merges = 1;
  for (const CellRect& a : self.areas()) {
    if (across) {
      for (int32_t r = a.r1; r <= a.r2; ++r)
        Reference<css::util::XMergeable>(uno_range(*self.sheet(), {r, a.c1, r, a.c2}), UNO_QUERY_THROW)
            ->merge(true);
    } else {
      Reference<css::util::XMergeable>(uno_range(*self.sheet(), a), UNO_QUERY_THROW)->merge(true);
    }
  }
}

Variant text_of(const Range& self) {
  const CellRect& a = self.first();
  Variant out;
  for (int32_t r = a.r1; r <= a.r2; ++r)
    for (int32_t c = a.c1; c <= a.c2; ++c) {
      Reference<css::text::XText> t(self.sheet()->sheet->getCellByPosition(c - 1, r - 1), UNO_QUERY_THROW);
      Variant v(str(t->getString()));
      if (r == a.r1 && c == a.c1)
        out = v;
      else if (out.string() != v.string())
        return Variant::null();
    }
  return out;
}

}  // namespace

void Range::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  enter_host_member(u"Range", member, kind);
  static const DispatchTable<Range> table = [] {
    DispatchTable<Range> t;
    auto self_ref = [](Range& r) { return Variant(&r); };
    // Values and formulas, a block at a time.
    t.get(u"Value", {{u"RangeValueDataType", true}},
          [](Range& r, CallFrame& f) { f.result() = read_values(r); });
    t.put(u"Value", {{u"RangeValueDataType", true}},
          [](Range& r, CallFrame& f) { write_values(r, f.value(), false); });
    t.get(u"Value2", [](Range& r, CallFrame& f) { f.result() = read_values(r); });
    t.put(u"Value2", [](Range& r, CallFrame& f) { write_values(r, f.value(), false); });
    t.get(u"Formula", [](Range& r, CallFrame& f) { f.result() = read_formulas(r); });
    t.put(u"Formula", [](Range& r, CallFrame& f) { write_values(r, f.value(), true); });
    t.get(u"FormulaR1C1", [](Range& r, CallFrame& f) { f.result() = read_r1c1(r); });
    t.put(u"FormulaR1C1", [](Range& r, CallFrame& f) { write_parsed(r, f.value(), true); });
    t.get(u"Text", [](Range& r, CallFrame& f) { f.result() = text_of(r); });
    // Structure.
    t.get(u"Row", [](Range& r, CallFrame& f) { f.result() = r.first().r1; });
    t.get(u"Column", [](Range& r, CallFrame& f) { f.result() = r.first().c1; });
    t.get(u"Count", [](Range& r, CallFrame& f) {
      const int64_t n = count(r);
      f.result() = n > INT32_MAX ? Variant(double(n)) : Variant(int32_t(n));
    });
    t.get(u"CountLarge", [](Range& r, CallFrame& f) { f.result() = double(count(r)); });
    // Rows(i), Columns(i) and Cells(r, c) are the collection's item.
    auto lines = [](Lines kind) {
      return [kind](Range& r, CallFrame& f) {
        Ref<Range> all = make_range(r.app(), r.sheet(), r.areas(), kind);
        f.result() = f.given(0) ? range_item(*all, f.in(0), f.in(1)) : Variant(all.get());
      };
    };
    t.get(u"Rows", {{u"RowIndex", true}}, lines(Lines::Rows));
    t.get(u"Columns", {{u"ColumnIndex", true}}, lines(Lines::Columns));
    t.get(u"Cells", {{u"RowIndex", true}, {u"ColumnIndex", true}}, lines(Lines::Cells));
    t.get(u"Item", {{u"RowIndex"}, {u"ColumnIndex", true}},
          [](Range& r, CallFrame& f) { f.result() = range_item(r, f.in(0), f.in(1)); });
    t.get(u"_Default", {{u"RowIndex", true}, {u"ColumnIndex", true}}, [](Range& r, CallFrame& f) {
      f.result() = f.given(0) ? range_item(r, f.in(0), f.in(1)) : read_values(r);
    });
    t.put(u"_Default", [](Range& r, CallFrame& f) { write_values(r, f.value(), false); });
    t.get(u"Areas",
          [](Range& r, CallFrame& f) { f.result() = Variant(make_object<Areas>(Ref<Range>(&r)).get()); });
    t.get(u"Address",
          {{u"RowAbsolute", true},
           {u"ColumnAbsolute", true},
           {u"ReferenceStyle", true},
           {u"External", true},
           {u"RelativeTo", true}},
          [](Range& r, CallFrame& f) { f.result() = address(r, f); });
    t.get(u"Worksheet",
          [](Range& r, CallFrame& f) { f.result() = Variant(worksheet_object(r.app(), r.sheet()).get()); });
    t.get(u"Parent",
          [](Range& r, CallFrame& f) { f.result() = Variant(worksheet_object(r.app(), r.sheet()).get()); });
    t.get(u"Application",
          [](Range& r, CallFrame& f) { f.result() = Variant(application_object(r.app()).get()); });
    t.get(u"Name", [](Range& r, CallFrame& f) { f.result() = name_of(r); });
    t.get(u"Offset", {{u"RowOffset", true}, {u"ColumnOffset", true}}, [](Range& r, CallFrame& f) {
      const int32_t dr = f.given(0) ? long_arg(f.in(0)) : 0, dc = f.given(1) ? long_arg(f.in(1)) : 0;
      std::vector<CellRect> as;
      for (CellRect a : r.areas())
        as.push_back(checked({a.r1 + dr, a.c1 + dc, a.r2 + dr, a.c2 + dc}, r.sheet()->grid));
      f.result() = Variant(make_range(r.app(), r.sheet(), std::move(as), r.lines()).get());
    });
    t.get(u"Resize", {{u"RowSize", true}, {u"ColumnSize", true}}, [](Range& r, CallFrame& f) {
      CellRect a = r.first();
      if (f.given(0)) {
        const int32_t n = long_arg(f.in(0));
        if (n < 1) raise_host_error();
        a.r2 = a.r1 + n - 1;
      }
      if (f.given(1)) {
        const int32_t n = long_arg(f.in(1));
        if (n < 1) raise_host_error();
        a.c2 = a.c1 + n - 1;
      }
      f.result() = Variant(make_range(r.app(), r.sheet(), {checked(a, r.sheet()->grid)}, r.lines()).get());
    });
    t.get(u"EntireRow", [](Range& r, CallFrame& f) {
      std::vector<CellRect> as;
      for (CellRect a : r.areas()) as.push_back({a.r1, 1, a.r2, r.sheet()->grid.cols});
      f.result() = Variant(make_range(r.app(), r.sheet(), std::move(as), Lines::Rows).get());
    });
    t.get(u"EntireColumn", [](Range& r, CallFrame& f) {
      std::vector<CellRect> as;
      for (CellRect a : r.areas()) as.push_back({1, a.c1, r.sheet()->grid.rows, a.c2});
      f.result() = Variant(make_range(r.app(), r.sheet(), std::move(as), Lines::Columns).get());
    });
    t.get(u"MergeCells", [](Range& r, CallFrame& f) { f.result() = merge_cells(r); });
    t.put(u"MergeCells", [](Range& r, CallFrame& f) {
      if (bool_arg(f.value()))
        merge(r, false);
      else
        for (const auto& u : r.uno_areas())
          Reference<css::util::XMergeable>(u, UNO_QUERY_THROW)->merge(false);
    });
    t.get(u"MergeArea", [](Range& r, CallFrame& f) {
      f.result() = Variant(make_range(r.app(), r.sheet(), {merge_area_of(r)}).get());
    });
    t.method(u"Merge", {{u"Across", true}},
             [](Range& r, CallFrame& f) { merge(r, f.given(0) && bool_arg(f.in(0))); });
    t.method(u"UnMerge", {}, [](Range& r, CallFrame&) {
      for (const auto& u : r.uno_areas()) Reference<css::util::XMergeable>(u, UNO_QUERY_THROW)->merge(false);
    });
    t.method(u"Select", {}, [](Range& r, CallFrame& f) {
      select(r, false);
      f.result() = true;
    });
    t.method(u"Activate", {}, [](Range& r, CallFrame& f) {
      select(r, true);
      f.result() = true;
    });
    t.method(u"Insert", {{u"Shift", true}, {u"CopyOrigin", true}}, [](Range& r, CallFrame& f) {
      move_cells(r, true, f.in(0));
      f.result() = true;
    });
    t.method(u"Delete", {{u"Shift", true}}, [](Range& r, CallFrame& f) {
      move_cells(r, false, f.in(0));
      f.result() = true;
    });
    namespace F = css::sheet::CellFlags;
    t.method(u"Clear", {}, [](Range& r, CallFrame& f) {
      clear_cells(r,
                  F::VALUE | F::DATETIME | F::STRING | F::ANNOTATION | F::FORMULA | F::HARDATTR | F::STYLES |
                      F::EDITATTR | F::FORMATTED,
                  true);
      f.result() = true;
    });
    t.method(u"ClearContents", {}, [](Range& r, CallFrame& f) {
      clear_cells(r, F::VALUE | F::DATETIME | F::STRING | F::FORMULA, false);
      f.result() = true;
    });
    t.method(u"ClearFormats", {}, [](Range& r, CallFrame& f) {
      clear_cells(r, F::HARDATTR | F::STYLES | F::EDITATTR | F::FORMATTED, true);
      f.result() = true;
    });
    t.method(u"AutoFill", {{u"Destination"}, {u"Type", true}}, [](Range& r, CallFrame& f) {
      auto_fill(r, f.in(0), f.in(1));
      f.result() = true;
    });
    add_format_members(t);
    (void)self_ref;
    return t;
  }();
  try {
    table.invoke(*this, member, kind, args, result);
  } catch (const css::uno::Exception& e) {
    raise_office_failure(member, u"Range", str(e.Message));
  }
}

}  // namespace lorvane::livehost
