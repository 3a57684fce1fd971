// Workbook and its Worksheets over a spreadsheet document.
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <filesystem>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/uno_text.h"
#include "lorvane/string.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

String file_url(StringView path) {
  std::string p = utf8(path);
  std::filesystem::path abs = std::filesystem::absolute(p);
  std::string s = "file://";
  for (unsigned char c : abs.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      s += char(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      s += buf;
    }
  }
  return utf16(s);
}

class Workbook final : public Object {
 public:
  Workbook(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
  String type_name() const override { return u"Workbook"; }
  const BookState& book() const {
    if (book_->closed) runtime::raise_runtime_error(runtime::kObjectRequired);
    return *book_;
  }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Workbook> table = [] {
      DispatchTable<Workbook> t;
      t.get(u"Name", [](Workbook& w, CallFrame& f) {
        Reference<css::frame::XTitle> title(w.book().model, UNO_QUERY);
        f.result() = title.is() ? str(title->getTitle()) : String(u"Book");
      });
      t.get(u"Application",
            [](Workbook& w, CallFrame& f) { f.result() = Variant(application_object(w.app_).get()); });
      t.get(u"Names",
            [](Workbook& w, CallFrame& f) { f.result() = Variant(names_object(w.app_, w.book_).get()); });
      auto sheets = [](Workbook& w, CallFrame& f) {
        f.result() = Variant(sheets_object(w.app_, w.book_).get());
      };
      t.get(u"Worksheets", sheets);
      t.get(u"Sheets", sheets);
      t.get(u"Saved", [](Workbook& w, CallFrame& f) {
        Reference<css::util::XModifiable> m(w.book().doc, UNO_QUERY);
        f.result() = !(m.is() && m->isModified());
      });
      t.put(u"Saved", [](Workbook& w, CallFrame& f) {
        Reference<css::util::XModifiable> m(w.book().doc, UNO_QUERY);
        if (m.is()) m->setModified(!bool_arg(f.value()));
      });
      t.method(u"Protect", {{u"Password", true}, {u"Structure", true}, {u"Windows", true}},
               [](Workbook& w, CallFrame& f) {
                 Reference<css::util::XProtectable> p(w.book().doc, UNO_QUERY_THROW);
                 p->protect(f.given(0) ? ou(text_arg(f.in(0))) : rtl::OUString());
               });
      t.method(u"Unprotect", {{u"Password", true}}, [](Workbook& w, CallFrame& f) {
        Reference<css::util::XProtectable> p(w.book().doc, UNO_QUERY_THROW);
        if (!p->isProtected()) return;
        try {
          p->unprotect(f.given(0) ? ou(text_arg(f.in(0))) : rtl::OUString());
        } catch (const css::lang::IllegalArgumentException&) {
          raise_host_error(text::kWrongPassword);
        }
      });
      t.method(u"Activate", {}, [](Workbook&, CallFrame&) {});
      t.get(u"ActiveSheet", [](Workbook& w, CallFrame& f) {
        Reference<css::sheet::XSpreadsheetView> v(w.book().model->getCurrentController(), UNO_QUERY_THROW);
        f.result() = Variant(worksheet_object(w.app_, sheet_of(w.book_, v->getActiveSheet())).get());
      });
      t.method(u"SaveAs", {{u"Filename"}, {u"FileFormat", true}}, [](Workbook& w, CallFrame& f) {
        const String path = text_arg(f.in(0));
        const bool ods =
            path.size() > 4 && runtime::equal_ci(StringView(path).substr(path.size() - 4), u".ods");
        Sequence<css::beans::PropertyValue> props(2);
        props.getArray()[0].Name = ou(u"FilterName");
        props.getArray()[0].Value <<= ods ? ou(u"calc8") : ou(u"Calc MS Excel 2007 XML");
        props.getArray()[1].Name = ou(u"Overwrite");
        props.getArray()[1].Value <<= true;
        Reference<css::frame::XStorable> st(w.book().doc, UNO_QUERY_THROW);
        try {
          st->storeToURL(ou(file_url(path)), props);
        } catch (const css::uno::Exception&) {
          raise_method_failed(u"SaveAs", u"_Workbook");
        }
        Reference<css::util::XModifiable> m(w.book().doc, UNO_QUERY);
        if (m.is()) m->setModified(false);
      });
      // A PDF of the document (xlTypePDF, 0), each sheet on one page: how a picture of a live document is
      // made without a screen.
      t.method(u"ExportAsFixedFormat", {{u"Type"}, {u"Filename", true}}, [](Workbook& w, CallFrame& f) {
        if (long_arg(f.in(0)) != 0) raise_unsupported(u"ExportAsFixedFormat of that type", u"Workbook");
        const String path = text_arg(f.in(1));
        Sequence<css::beans::PropertyValue> filter_data(1);
        filter_data.getArray()[0].Name = ou(u"SinglePageSheets");
        filter_data.getArray()[0].Value <<= true;
        Sequence<css::beans::PropertyValue> props(2);
        props.getArray()[0].Name = ou(u"FilterName");
        props.getArray()[0].Value <<= ou(u"calc_pdf_Export");
        props.getArray()[1].Name = ou(u"FilterData");
        props.getArray()[1].Value <<= filter_data;
        Reference<css::frame::XStorable> st(w.book().doc, UNO_QUERY_THROW);
        try {
          st->storeToURL(ou(file_url(path)), props);
        } catch (const css::uno::Exception&) {
          raise_method_failed(u"ExportAsFixedFormat", u"_Workbook");
        }
      });
      t.method(u"Close", {{u"SaveChanges", true}}, [](Workbook& w, CallFrame&) {
        Reference<css::util::XCloseable> c(w.book().doc, UNO_QUERY_THROW);
        w.book_->closed = true;
        c->close(true);
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Workbook", str(e.Message));
    }
  }

 private:
  AppPtr app_;
  BookPtr book_;
};

class Sheets final : public Object {
 public:
  Sheets(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
  String type_name() const override { return u"Sheets"; }
  Reference<css::container::XIndexAccess> index() const {
    if (book_->closed) runtime::raise_runtime_error(runtime::kObjectRequired);
    return Reference<css::container::XIndexAccess>(book_->doc->getSheets(), UNO_QUERY_THROW);
  }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Sheets> table = [] {
      DispatchTable<Sheets> t;
      t.get(u"Count", [](Sheets& s, CallFrame& f) { f.result() = int32_t(s.index()->getCount()); });
      auto item = [](Sheets& s, CallFrame& f) {
        auto ia = s.index();
        const Variant& i = f.in(0);
        Reference<css::sheet::XSpreadsheet> sheet;
        if (i.is_string()) {
          for (sal_Int32 k = 0; k < ia->getCount() && !sheet.is(); ++k) {
            Reference<css::sheet::XSpreadsheet> x(ia->getByIndex(k), UNO_QUERY_THROW);
            if (runtime::equal_ci(str(Reference<css::container::XNamed>(x, UNO_QUERY_THROW)->getName()),
                                  i.string()))
              sheet = x;
          }
        } else {
          const int32_t n = long_arg(i);
          if (n >= 1 && n <= ia->getCount()) sheet.set(ia->getByIndex(n - 1), UNO_QUERY_THROW);
        }
        if (!sheet.is()) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
        f.result() = Variant(worksheet_object(s.app_, sheet_of(s.book_, sheet)).get());
      };
      t.get(u"Item", {{u"Index"}}, item);
      t.get(u"_Default", {{u"Index"}}, item);
      t.method(
          u"Add", {{u"Before", true}, {u"After", true}, {u"Count", true}, {u"Type", true}},
          [](Sheets& s, CallFrame& f) {
            auto ia = s.index();
            Reference<css::container::XNameAccess> na(ia, UNO_QUERY_THROW);
            sal_Int32 n = ia->getCount() + 1;
            String name;
            do {
              name = u"Sheet" + utf16(std::to_string(n++));
            } while (na->hasByName(ou(name)));
            // Before the active sheet unless told otherwise, as the application adds.
            sal_Int16 pos = 0;
            auto position_of = [&](const Variant& v) -> sal_Int16 {
              Variant nm = get(v, u"Name");
              for (sal_Int32 k = 0; k < ia->getCount(); ++k)
                if (str(Reference<css::container::XNamed>(ia->getByIndex(k), UNO_QUERY_THROW)->getName()) ==
                    text_arg(nm))
                  return sal_Int16(k);
              raise_host_error();
            };
            if (f.given(0))
              pos = position_of(f.in(0));
            else if (f.given(1))
              pos = sal_Int16(position_of(f.in(1)) + 1);
            else {
              Reference<css::sheet::XSpreadsheetView> v(s.book_->model->getCurrentController(), UNO_QUERY);
              if (v.is()) {
                String active =
                    str(Reference<css::container::XNamed>(v->getActiveSheet(), UNO_QUERY_THROW)->getName());
                for (sal_Int32 k = 0; k < ia->getCount(); ++k)
                  if (str(Reference<css::container::XNamed>(ia->getByIndex(k), UNO_QUERY_THROW)->getName()) ==
                      active)
                    pos = sal_Int16(k);
              }
            }
            s.book_->doc->getSheets()->insertNewByName(ou(name), pos);
            Reference<css::sheet::XSpreadsheet> sheet(na->getByName(ou(name)), UNO_QUERY_THROW);
            Reference<css::sheet::XSpreadsheetView> v(s.book_->model->getCurrentController(), UNO_QUERY);
            if (v.is()) v->setActiveSheet(sheet);
            f.result() = Variant(worksheet_object(s.app_, sheet_of(s.book_, sheet)).get());
          });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Sheets", str(e.Message));
    }
  }

 private:
  AppPtr app_;
  BookPtr book_;
};

}  // namespace

ObjectRef workbook_object(const AppPtr& app, const BookPtr& book) {
  return ObjectRef(make_object<Workbook>(app, book).get());
}

ObjectRef sheets_object(const AppPtr& app, const BookPtr& book) {
  return ObjectRef(make_object<Sheets>(app, book).get());
}

}  // namespace lorvane::livehost
