// Worksheet, its PageSetup, and the application's WorksheetFunction over the office's function access.
#include <cmath>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XProtectable.hpp>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/uno_text.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

bool valid_sheet_name(StringView n) {
  if (n.empty() || n.size() > 31 || n.front() == u'\'' || n.back() == u'\'') return false;
  for (char16_t c : n)
    if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']')
      return false;
  return true;
}

CellRect used_area(const SheetState& s) {
  Reference<css::sheet::XSheetCellCursor> cur = s.sheet->createCursor();
  Reference<css::sheet::XUsedAreaCursor> used(cur, UNO_QUERY_THROW);
  used->gotoStartOfUsedArea(false);
  used->gotoEndOfUsedArea(true);
  css::table::CellRangeAddress a =
      Reference<css::sheet::XCellRangeAddressable>(cur, UNO_QUERY_THROW)->getRangeAddress();
  return CellRect{a.StartRow + 1, a.StartColumn + 1, a.EndRow + 1, a.EndColumn + 1};
}

// Any other expression (a name standing for a formula, "=1+2") is computed by the office in the sheet's
// last cell, which is given back as it was: the office has no way to compute a formula outside a cell.
Variant evaluate_formula(const SheetPtr& sheet, const String& text) {
  const Variant not_a_name(ErrorValue{int32_t(0x800A0000) | 2029});
  BookPtr book = book_of_sheet(*sheet);
  Reference<css::table::XCell> cell =
      sheet->sheet->getCellByPosition(sheet->grid.cols - 1, sheet->grid.rows - 1);
  const rtl::OUString kept = cell->getFormula();
  Reference<css::beans::XPropertySet> ps(cell, UNO_QUERY_THROW);
  const Any format = ps->getPropertyValue(ou(u"NumberFormat"));
  css::table::CellAddress pos(sheet_index(sheet->sheet), sheet->grid.cols - 1, sheet->grid.rows - 1);
  Variant out = not_a_name;
  try {
    auto tokens =
        formula_parser(*book, false)
            ->parseFormula(
                ou(!text.empty() && text[0] == u'=' ? StringView(text).substr(1) : StringView(text)), pos);
    Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->setTokens(tokens);
    if (cell->getError() != 0) {
      out = not_a_name;
    } else if (cell->getType() == css::table::CellContentType_TEXT) {
      out = Variant(str(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString()));
    } else {
      out = Variant(cell->getValue());
    }
  } catch (const css::uno::Exception&) {
    out = not_a_name;
  }
  cell->setFormula(kept);
  ps->setPropertyValue(ou(u"NumberFormat"), format);
  return out;
}

class Worksheet final : public Object {
 public:
  Worksheet(AppPtr app, SheetPtr sheet) : app_(std::move(app)), sheet_(std::move(sheet)) {}
  String type_name() const override { return u"Worksheet"; }
  const SheetState& sheet() const {
    if (sheet_->removed) runtime::raise_runtime_error(runtime::kObjectRequired);
    book_of_sheet(*sheet_);
    return *sheet_;
  }
  Variant whole(Range::Lines lines, CallFrame& f) const {
    sheet();
    Ref<Range> all = make_range(app_, sheet_, {CellRect{1, 1, sheet_->grid.rows, sheet_->grid.cols}}, lines);
    return f.given(0) ? range_item(*all, f.in(0), f.in(1)) : Variant(all.get());
  }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Worksheet> table = [] {
      DispatchTable<Worksheet> t;
      t.get(u"Name", [](Worksheet& w, CallFrame& f) {
        f.result() = str(Reference<css::container::XNamed>(w.sheet().sheet, UNO_QUERY_THROW)->getName());
      });
      t.put(u"Name", [](Worksheet& w, CallFrame& f) {
        const String n = text_arg(f.value());
        if (!valid_sheet_name(n)) raise_host_error(text::kInvalidSheetName);
        try {
          Reference<css::container::XNamed>(w.sheet().sheet, UNO_QUERY_THROW)->setName(ou(n));
        } catch (const css::uno::RuntimeException&) {
          raise_host_error(u"That name is already taken. Try a different one.");
        }
      });
      t.get(u"Parent", [](Worksheet& w, CallFrame& f) {
        f.result() = Variant(workbook_object(w.app_, book_of_sheet(w.sheet())).get());
      });
      t.get(u"Application",
            [](Worksheet& w, CallFrame& f) { f.result() = Variant(application_object(w.app_).get()); });
      t.get(u"Index", [](Worksheet& w, CallFrame& f) {
        f.result() = int32_t(Reference<css::sheet::XCellRangeAddressable>(w.sheet().sheet, UNO_QUERY_THROW)
                                 ->getRangeAddress()
                                 .Sheet +
                             1);
      });
      t.get(u"Cells", {{u"RowIndex", true}, {u"ColumnIndex", true}},
            [](Worksheet& w, CallFrame& f) { f.result() = w.whole(Range::Lines::Cells, f); });
      t.get(u"Rows", {{u"RowIndex", true}},
            [](Worksheet& w, CallFrame& f) { f.result() = w.whole(Range::Lines::Rows, f); });
      t.get(u"Columns", {{u"ColumnIndex", true}},
            [](Worksheet& w, CallFrame& f) { f.result() = w.whole(Range::Lines::Columns, f); });
      t.get(u"Range", {{u"Cell1"}, {u"Cell2", true}}, [](Worksheet& w, CallFrame& f) {
        w.sheet();
        std::vector<CellRect> a = range_argument(w.app_, w.sheet_, f.in(0));
        if (f.given(1)) {
          std::vector<CellRect> b = range_argument(w.app_, w.sheet_, f.in(1));
          CellRect box = a.front();
          for (const CellRect& x : a) box = bounding(box, x);
          for (const CellRect& x : b) box = bounding(box, x);
          a = {box};
        }
        f.result() = Variant(make_range(w.app_, w.sheet_, std::move(a)).get());
      });
      t.get(u"UsedRange", [](Worksheet& w, CallFrame& f) {
        f.result() = Variant(make_range(w.app_, w.sheet_, {used_area(w.sheet())}).get());
      });
      t.get(u"StandardWidth", [](Worksheet& w, CallFrame& f) {
        // The last column is the one least likely to have a width of its own.
        const CellRect last{1, w.sheet_->grid.cols, 1, w.sheet_->grid.cols};
        Reference<css::beans::XPropertySet> col(
            Reference<css::table::XColumnRowRange>(uno_range(w.sheet(), last), UNO_QUERY_THROW)->getColumns(),
            UNO_QUERY_THROW);
        sal_Int32 width = 0;
        col->getPropertyValue(ou(u"Width")) >>= width;
        f.result() = column_chars_from_width(width);
      });
      t.put(u"StandardWidth", [](Worksheet& w, CallFrame& f) {
        const double chars = double_arg(f.value());
        if (!(chars >= 0 && chars <= 255)) raise_unable_to_set(u"StandardWidth", u"Worksheet");
        Reference<css::beans::XPropertySet> cols(
            Reference<css::table::XColumnRowRange>(w.sheet().sheet, UNO_QUERY_THROW)->getColumns(),
            UNO_QUERY_THROW);
        cols->setPropertyValue(ou(u"Width"), Any(sal_Int32(column_width_from_chars(chars))));
      });
      t.method(u"Evaluate", {{u"Name"}}, [](Worksheet& w, CallFrame& f) {
        w.sheet();
        const String text = text_arg(f.in(0));
        if (auto a = resolve_name(w.app_, w.sheet_, text)) {
          f.result() = Variant(make_range(w.app_, w.sheet_, *a).get());
        } else if (auto b = parse_areas(text, w.sheet_->grid)) {
          f.result() = Variant(make_range(w.app_, w.sheet_, *b).get());
        } else {
          f.result() = evaluate_formula(w.sheet_, text);
        }
      });
      t.get(u"Visible", [](Worksheet& w, CallFrame& f) {
        bool v = true;
        Reference<css::beans::XPropertySet>(w.sheet().sheet, UNO_QUERY_THROW)
            ->getPropertyValue(ou(u"IsVisible")) >>= v;
        f.result() = Variant(int32_t(v ? -1 : 0));
      });
      t.put(u"Visible", [](Worksheet& w, CallFrame& f) {
        Reference<css::beans::XPropertySet>(w.sheet().sheet, UNO_QUERY_THROW)
            ->setPropertyValue(ou(u"IsVisible"), Any(bool_arg(f.value())));
      });
      t.method(u"Protect",
               {{u"Password", true},
                {u"DrawingObjects", true},
                {u"Contents", true},
                {u"Scenarios", true},
                {u"UserInterfaceOnly", true}},
               [](Worksheet& w, CallFrame& f) {
                 Reference<css::util::XProtectable>(w.sheet().sheet, UNO_QUERY_THROW)
                     ->protect(f.given(0) ? ou(text_arg(f.in(0))) : rtl::OUString());
               });
      t.method(u"Unprotect", {{u"Password", true}}, [](Worksheet& w, CallFrame& f) {
        Reference<css::util::XProtectable> p(w.sheet().sheet, UNO_QUERY_THROW);
        if (!p->isProtected()) return;
        try {
          p->unprotect(f.given(0) ? ou(text_arg(f.in(0))) : rtl::OUString());
        } catch (const css::lang::IllegalArgumentException&) {
          raise_host_error(text::kWrongPassword);
        }
      });
      t.get(u"ProtectContents", [](Worksheet& w, CallFrame& f) {
        f.result() =
            bool(Reference<css::util::XProtectable>(w.sheet().sheet, UNO_QUERY_THROW)->isProtected());
      });
      t.method(u"Activate", {}, [](Worksheet& w, CallFrame&) {
        BookPtr b = book_of_sheet(w.sheet());
        Reference<css::sheet::XSpreadsheetView> v(b->model->getCurrentController(), UNO_QUERY_THROW);
        v->setActiveSheet(w.sheet_->sheet);
      });
      t.method(u"Select", {}, [](Worksheet& w, CallFrame&) {
        BookPtr b = book_of_sheet(w.sheet());
        Reference<css::sheet::XSpreadsheetView> v(b->model->getCurrentController(), UNO_QUERY_THROW);
        v->setActiveSheet(w.sheet_->sheet);
      });
      t.get(u"PageSetup", [](Worksheet& w, CallFrame& f) {
        w.sheet();
        f.result() = Variant(page_setup_object(w.app_, w.sheet_).get());
      });
      t.get(u"Names", [](Worksheet& w, CallFrame& f) {
        f.result() = Variant(names_object(w.app_, book_of_sheet(w.sheet())).get());
      });
      t.method(u"Delete", {}, [](Worksheet& w, CallFrame& f) {
        BookPtr b = book_of_sheet(w.sheet());
        const rtl::OUString n =
            Reference<css::container::XNamed>(w.sheet_->sheet, UNO_QUERY_THROW)->getName();
        b->doc->getSheets()->removeByName(n);
        w.sheet_->removed = true;
        f.result() = true;
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Worksheet", str(e.Message));
    }
  }

 private:
  AppPtr app_;
  SheetPtr sheet_;
};

// The sheet's page style; the office shares a page style between the sheets that use it.
class PageSetup final : public Object {
 public:
  PageSetup(AppPtr app, SheetPtr sheet) : app_(std::move(app)), sheet_(std::move(sheet)) {}
  String type_name() const override { return u"PageSetup"; }
  Reference<css::beans::XPropertySet> style() const {
    BookPtr b = book_of_sheet(*sheet_);
    rtl::OUString name;
    Reference<css::beans::XPropertySet>(sheet_->sheet, UNO_QUERY_THROW)
        ->getPropertyValue(ou(u"PageStyle")) >>= name;
    Reference<css::style::XStyleFamiliesSupplier> fs(b->doc, UNO_QUERY_THROW);
    Reference<css::container::XNameAccess> pages(fs->getStyleFamilies()->getByName(ou(u"PageStyles")),
                                                 UNO_QUERY_THROW);
    return Reference<css::beans::XPropertySet>(pages->getByName(name), UNO_QUERY_THROW);
  }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<PageSetup> table = [] {
      DispatchTable<PageSetup> t;
      auto margin = [&t](const char16_t* name, const char16_t* prop) {
        t.get(name, [prop](PageSetup& p, CallFrame& f) {
          sal_Int32 v = 0;
          p.style()->getPropertyValue(ou(prop)) >>= v;
          f.result() = std::round(points_from_100mm(v) * 100) / 100;
        });
        t.put(name, [prop](PageSetup& p, CallFrame& f) {
          p.style()->setPropertyValue(ou(prop),
                                      Any(sal_Int32(hundredth_mm_from_points(double_arg(f.value())))));
        });
      };
      margin(u"LeftMargin", u"LeftMargin");
      margin(u"RightMargin", u"RightMargin");
      margin(u"TopMargin", u"TopMargin");
      margin(u"BottomMargin", u"BottomMargin");
      t.get(u"Orientation", [](PageSetup& p, CallFrame& f) {
        bool landscape = false;
        p.style()->getPropertyValue(ou(u"IsLandscape")) >>= landscape;
        f.result() = int32_t(landscape ? xlLandscape : xlPortrait);
      });
      t.put(u"Orientation", [](PageSetup& p, CallFrame& f) {
        const int32_t o = long_arg(f.value());
        if (o != xlLandscape && o != xlPortrait) raise_unable_to_set(u"Orientation", u"PageSetup");
        auto s = p.style();
        const bool landscape = o == xlLandscape;
        bool now = false;
        s->getPropertyValue(ou(u"IsLandscape")) >>= now;
        if (now == landscape) return;
        sal_Int32 w = 0, h = 0;
        s->getPropertyValue(ou(u"Width")) >>= w;
        s->getPropertyValue(ou(u"Height")) >>= h;
        s->setPropertyValue(ou(u"IsLandscape"), Any(landscape));
        s->setPropertyValue(ou(u"Width"), Any(h));
        s->setPropertyValue(ou(u"Height"), Any(w));
      });
      auto fit = [&t](const char16_t* name, const char16_t* prop) {
        t.get(name, [prop](PageSetup& p, CallFrame& f) {
          sal_Int16 v = 0;
          p.style()->getPropertyValue(ou(prop)) >>= v;
          f.result() = v == 0 ? Variant(false) : Variant(int32_t(v));
        });
        t.put(name, [prop](PageSetup& p, CallFrame& f) {
          const Variant& v = f.value();
          const sal_Int16 n =
              v.is(VarType::Boolean) ? sal_Int16(v.boolean() ? 1 : 0) : sal_Int16(long_arg(v));
          p.style()->setPropertyValue(ou(prop), Any(n));
        });
      };
      fit(u"FitToPagesWide", u"ScaleToPagesX");
      fit(u"FitToPagesTall", u"ScaleToPagesY");
      t.get(u"PrintTitleRows", [](PageSetup& p, CallFrame& f) {
        Reference<css::sheet::XPrintAreas> pa(p.sheet_->sheet, UNO_QUERY_THROW);
        if (!pa->getPrintTitleRows()) {
          f.result() = String();
          return;
        }
        css::table::CellRangeAddress a = pa->getTitleRows();
        f.result() =
            area_address({a.StartRow + 1, 1, a.EndRow + 1, p.sheet_->grid.cols}, true, true, p.sheet_->grid);
      });
      t.put(u"PrintTitleRows", [](PageSetup& p, CallFrame& f) {
        Reference<css::sheet::XPrintAreas> pa(p.sheet_->sheet, UNO_QUERY_THROW);
        const String text = text_arg(f.value());
        if (text.empty()) {
          pa->setPrintTitleRows(false);
          return;
        }
        auto areas = parse_areas(text, p.sheet_->grid);
        if (!areas || areas->size() != 1) raise_unable_to_set(u"PrintTitleRows", u"PageSetup");
        const CellRect& r = areas->front();
        Reference<css::sheet::XCellRangeAddressable> sa(p.sheet_->sheet, UNO_QUERY_THROW);
        pa->setTitleRows(css::table::CellRangeAddress(sa->getRangeAddress().Sheet, 0, r.r1 - 1, 0, r.r2 - 1));
        pa->setPrintTitleRows(true);
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"PageSetup", str(e.Message));
    }
  }

 private:
  AppPtr app_;
  SheetPtr sheet_;
};

// Match and CountA, computed by the office's own functions.
class WorksheetFunction final : public Object {
 public:
  explicit WorksheetFunction(AppPtr app) : app_(std::move(app)) {}
  String type_name() const override { return u"WorksheetFunction"; }
  Reference<css::sheet::XFunctionAccess> functions() {
    if (!app_->functions.is()) {
      app_->functions.set(app_->context->getServiceManager()->createInstanceWithContext(
                              ou(u"com.sun.star.sheet.FunctionAccess"), app_->context),
                          UNO_QUERY_THROW);
    }
    return app_->functions;
  }
  static Any arg_of(const Variant& v) {
    if (Range* r = range_of(v)) return Any(uno_range(*r->sheet(), r->first()));
    if (v.is_string()) return Any(ou(v.string()));
    if (v.is(VarType::Boolean)) return Any(v.boolean());
    if (v.is_empty() || v.is_missing()) return Any();
    if (v.is_array()) {
      const Array& a = v.array();
      const int32_t n = int32_t(a.size());
      Sequence<Sequence<Any>> rows(1);
      Sequence<Any> row(n);
      for (int32_t i = 0; i < n; ++i) row.getArray()[i] = arg_of(a.linear(size_t(i)));
      rows.getArray()[0] = row;
      return Any(rows);
    }
    return Any(runtime::to_double(v));
  }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<WorksheetFunction> table = [] {
      DispatchTable<WorksheetFunction> t;
      t.method(u"Match", {{u"Arg1"}, {u"Arg2"}, {u"Arg3", true}}, [](WorksheetFunction& w, CallFrame& f) {
        Sequence<Any> a(f.given(2) ? 3 : 2);
        a.getArray()[0] = arg_of(f.in(0));
        a.getArray()[1] = arg_of(f.in(1));
        if (f.given(2)) a.getArray()[2] = Any(runtime::to_double(f.in(2)));
        try {
          double d = 0;
          w.functions()->callFunction(ou(u"MATCH"), a) >>= d;
          f.result() = d;
        } catch (const css::uno::Exception&) {
          raise_unable_to_get(u"Match", u"WorksheetFunction");
        }
      });
      std::vector<Param> many;
      for (int i = 1; i <= 30; ++i) many.push_back({u"Arg" + utf16(std::to_string(i)), i > 1});
      t.method(u"CountA", many, [](WorksheetFunction& w, CallFrame& f) {
        std::vector<Any> parts;
        for (size_t i = 0; i < f.count(); ++i)
          if (f.given(i)) parts.push_back(arg_of(f.in(i)));
        Sequence<Any> a(sal_Int32(parts.size()));
        for (size_t i = 0; i < parts.size(); ++i) a.getArray()[i] = parts[i];
        try {
          double d = 0;
          w.functions()->callFunction(ou(u"COUNTA"), a) >>= d;
          f.result() = d;
        } catch (const css::uno::Exception&) {
          raise_unable_to_get(u"CountA", u"WorksheetFunction");
        }
      });
      return t;
    }();
    table.invoke(*this, member, kind, args, result);
  }

 private:
  AppPtr app_;
};

}  // namespace

ObjectRef worksheet_object(const AppPtr& app, const SheetPtr& sheet) {
  return ObjectRef(make_object<Worksheet>(app, sheet).get());
}

ObjectRef page_setup_object(const AppPtr& app, const SheetPtr& sheet) {
  return ObjectRef(make_object<PageSetup>(app, sheet).get());
}

ObjectRef worksheet_function_object(const AppPtr& app) {
  return ObjectRef(make_object<WorksheetFunction>(app).get());
}

}  // namespace lorvane::livehost
