// Application and Workbooks over the office's desktop.
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/uno_text.h"
#include "runtime/runtime_error.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// A new document made to look like the application's new workbook: its standard font (Arial 10, shown by
// the office with the metric-compatible Liberation Sans), the application's standard column width, and a
// window with a size, without which the office does not freeze panes.
void prepare_new_document(const AppState& app, BookState& book) {
  Reference<css::style::XStyleFamiliesSupplier> fs(book.doc, UNO_QUERY_THROW);
  Reference<css::container::XNameAccess> cells(fs->getStyleFamilies()->getByName(ou(u"CellStyles")),
                                               UNO_QUERY_THROW);
  Reference<css::beans::XPropertySet> standard(cells->getByName(ou(u"Default")), UNO_QUERY_THROW);
  standard->setPropertyValue(ou(u"CharFontName"), Any(ou(u"Arial")));
  standard->setPropertyValue(ou(u"CharHeight"), Any(float(10)));
  Reference<css::container::XIndexAccess> sheets(book.doc->getSheets(), UNO_QUERY_THROW);
  for (sal_Int32 i = 0; i < sheets->getCount(); ++i)
    prepare_new_sheet(Reference<css::sheet::XSpreadsheet>(sheets->getByIndex(i), UNO_QUERY_THROW));
  if (app.hidden_documents) {
    Reference<css::frame::XController> c = book.model->getCurrentController();
    if (c.is() && c->getFrame().is()) {
      Reference<css::awt::XWindow> win = c->getFrame()->getContainerWindow();
      if (win.is()) win->setPosSize(0, 0, 1280, 800, css::awt::PosSize::POSSIZE);
    }
  }
}

BookPtr active_book(const AppPtr& app) {
  Reference<css::sheet::XSpreadsheetDocument> doc(app->desktop->getCurrentComponent(), UNO_QUERY);
  if (doc.is()) return book_of(app, doc);
  auto books = open_books(app);
  if (books.empty()) return nullptr;
  return books.back();
}

void set_modes(const AppPtr& app) {
  for (const BookPtr& b : open_books(app)) apply_modes(*app, *b);
}

class Application final : public Object {
 public:
  explicit Application(AppPtr app) : app_(std::move(app)) {}
  String type_name() const override { return u"Application"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Application> table = [] {
      DispatchTable<Application> t;
      t.get(u"Workbooks",
            [](Application& a, CallFrame& f) { f.result() = Variant(workbooks_object(a.app_).get()); });
      t.get(u"Application", [](Application& a, CallFrame& f) { f.result() = Variant(&a); });
      t.get(u"Name", [](Application&, CallFrame& f) { f.result() = Variant(u"LibreOffice Calc"); });
      t.get(u"ActiveWorkbook", [](Application& a, CallFrame& f) {
        BookPtr b = active_book(a.app_);
        f.result() = b ? Variant(workbook_object(a.app_, b).get()) : Variant::nothing();
      });
      t.get(u"ActiveSheet", [](Application& a, CallFrame& f) {
        BookPtr b = active_book(a.app_);
        if (!b) {
          f.result() = Variant::nothing();
          return;
        }
        Reference<css::sheet::XSpreadsheetView> v(b->model->getCurrentController(), UNO_QUERY);
        f.result() = v.is() ? Variant(worksheet_object(a.app_, sheet_of(b, v->getActiveSheet())).get())
                            : Variant::nothing();
      });
      t.get(u"ActiveWindow", [](Application& a, CallFrame& f) {
        BookPtr b = active_book(a.app_);
        f.result() = b ? Variant(window_object(a.app_, b).get()) : Variant::nothing();
      });
      t.get(u"ScreenUpdating", [](Application& a, CallFrame& f) { f.result() = a.app_->screen_updating; });
      t.put(u"ScreenUpdating", [](Application& a, CallFrame& f) {
        a.app_->screen_updating = bool_arg(f.value());
        set_modes(a.app_);
      });
      t.get(u"Calculation", [](Application& a, CallFrame& f) { f.result() = a.app_->calculation; });
      t.put(u"Calculation", [](Application& a, CallFrame& f) {
        const int32_t c = long_arg(f.value());
        if (c != xlCalculationAutomatic && c != xlCalculationManual && c != xlCalculationSemiautomatic)
          raise_unable_to_set(u"Calculation", u"Application");
        a.app_->calculation = c;
        set_modes(a.app_);
      });
      auto flag = [&t](const char16_t* name, bool AppState::*field) {
        t.get(name, [field](Application& a, CallFrame& f) { f.result() = (*a.app_).*field; });
        t.put(name, [field](Application& a, CallFrame& f) { (*a.app_).*field = bool_arg(f.value()); });
      };
      flag(u"DisplayAlerts", &AppState::display_alerts);
      flag(u"EnableEvents", &AppState::enable_events);
      flag(u"Interactive", &AppState::interactive);
      auto number = [&t](const char16_t* name, int32_t AppState::*field) {
        t.get(name, [field](Application& a, CallFrame& f) { f.result() = (*a.app_).*field; });
        t.put(name, [field](Application& a, CallFrame& f) { (*a.app_).*field = long_arg(f.value()); });
      };
      number(u"EnableCancelKey", &AppState::cancel_key);
      number(u"WindowState", &AppState::window_state);
      number(u"ReferenceStyle", &AppState::reference_style);
      t.method(u"Intersect", {{u"Arg1"}, {u"Arg2"}, {u"Arg3", true}, {u"Arg4", true}},
               [](Application& a, CallFrame& f) {
                 Range* first = nullptr;
                 std::vector<CellRect> acc;
                 for (size_t i = 0; i < f.count(); ++i) {
                   if (!f.given(i)) continue;
                   Range* r = range_of(f.in(i));
                   if (!r) runtime::raise_runtime_error(runtime::kTypeMismatch);
                   if (!first) {
                     first = r;
                     acc = r->areas();
                     continue;
                   }
                   if (r->sheet() != first->sheet()) raise_method_failed(u"Intersect", u"_Application");
                   std::vector<CellRect> next;
                   for (const CellRect& x : acc)
                     for (const CellRect& y : r->areas())
                       if (auto z = intersection(x, y)) next.push_back(*z);
                   acc = std::move(next);
                 }
                 f.result() = acc.empty() ? Variant::nothing()
                                          : Variant(make_range(a.app_, first->sheet(), std::move(acc)).get());
               });
      t.method(u"Union",
               {{u"Arg1"},
                {u"Arg2"},
                {u"Arg3", true},
                {u"Arg4", true},
                {u"Arg5", true},
                {u"Arg6", true},
                {u"Arg7", true},
                {u"Arg8", true}},
               [](Application& a, CallFrame& f) {
                 Range* first = nullptr;
                 std::vector<CellRect> acc;
                 for (size_t i = 0; i < f.count(); ++i) {
                   if (!f.given(i)) continue;
                   Range* r = range_of(f.in(i));
                   if (!r) runtime::raise_runtime_error(runtime::kTypeMismatch);
                   if (!first) first = r;
                   if (r->sheet() != first->sheet()) raise_method_failed(u"Union", u"_Application");
                   for (const CellRect& x : r->areas()) acc.push_back(x);
                 }
                 f.result() = Variant(make_range(a.app_, first->sheet(), std::move(acc)).get());
               });
      t.get(u"WorksheetFunction", [](Application& a, CallFrame& f) {
        f.result() = Variant(worksheet_function_object(a.app_).get());
      });
      // Ends the office (the application's Quit), its documents closed without saving.
      t.method(u"Quit", {}, [](Application& a, CallFrame&) {
        try {
          a.app_->desktop->terminate();
        } catch (const css::uno::RuntimeException&) {
          // The bridge goes with the office.
        }
      });
      t.method(u"Calculate", {}, [](Application& a, CallFrame&) {
        for (const BookPtr& b : open_books(a.app_)) {
          Reference<css::sheet::XCalculatable> c(b->doc, UNO_QUERY);
          if (c.is()) c->calculateAll();
        }
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Application", str(e.Message));
    }
  }

 private:
  AppPtr app_;
};

class Workbooks final : public Object {
 public:
  explicit Workbooks(AppPtr app) : app_(std::move(app)) {}
  String type_name() const override { return u"Workbooks"; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Workbooks> table = [] {
      DispatchTable<Workbooks> t;
      t.get(u"Count", [](Workbooks& w, CallFrame& f) { f.result() = int32_t(open_books(w.app_).size()); });
      auto item = [](Workbooks& w, CallFrame& f) {
        auto books = open_books(w.app_);
        const Variant& i = f.in(0);
        if (i.is_string()) {
          for (const BookPtr& b : books) {
            Variant bo = workbook_object(w.app_, b).get();
            if (text_arg(get(bo, u"Name")) == i.string()) {
              f.result() = bo;
              return;
            }
          }
          runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
        }
        const int32_t n = long_arg(i);
        if (n < 1 || size_t(n) > books.size()) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
        f.result() = Variant(workbook_object(w.app_, books[size_t(n) - 1]).get());
      };
      t.get(u"Item", {{u"Index"}}, item);
      t.get(u"_Default", {{u"Index"}}, item);
      t.method(u"Add", {{u"Template", true}}, [](Workbooks& w, CallFrame& f) {
        Reference<css::frame::XComponentLoader> loader(w.app_->desktop, UNO_QUERY_THROW);
        Sequence<css::beans::PropertyValue> props(1);
        props.getArray()[0].Name = ou(u"Hidden");
        props.getArray()[0].Value <<= w.app_->hidden_documents;
        Reference<css::sheet::XSpreadsheetDocument> doc(
            loader->loadComponentFromURL(ou(u"private:factory/scalc"), ou(u"_blank"), 0, props),
            UNO_QUERY_THROW);
        BookPtr book = book_of(w.app_, doc);
        prepare_new_document(*w.app_, *book);
        f.result() = Variant(workbook_object(w.app_, book).get());
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Workbooks", str(e.Message));
    }
  }

 private:
  AppPtr app_;
};

}  // namespace

ObjectRef application_object(const AppPtr& app) {
  return ObjectRef(make_object<Application>(app).get());
}

ObjectRef workbooks_object(const AppPtr& app) {
  return ObjectRef(make_object<Workbooks>(app).get());
}

}  // namespace lorvane::livehost
