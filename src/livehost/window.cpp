// Window over the document's controller: frozen panes and splits, the visible size, the zoom.
#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XViewFreezable.hpp>
#include <com/sun/star/sheet/XViewSplitable.hpp>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/uno_text.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// A hidden document's window has no size of its own; the size of the application's normal window is
// given instead, so that what depends on the visible area behaves as in a window on a screen.
constexpr double kHiddenWidth = 600, kHiddenHeight = 400;

class Window final : public Object {
 public:
  Window(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
  String type_name() const override { return u"Window"; }
  Reference<css::frame::XController> controller() const {
    if (book_->closed) raise_host_error();
    Reference<css::frame::XController> c = book_->model->getCurrentController();
    if (!c.is()) raise_unsupported(u"Window", u"Window");
    return c;
  }
  Reference<css::sheet::XViewFreezable> freezable() const {
    return Reference<css::sheet::XViewFreezable>(controller(), UNO_QUERY_THROW);
  }
  Reference<css::sheet::XViewSplitable> splitable() const {
    return Reference<css::sheet::XViewSplitable>(controller(), UNO_QUERY_THROW);
  }
  SheetPtr active_sheet() const {
    Reference<css::sheet::XSpreadsheetView> v(controller(), UNO_QUERY_THROW);
    return sheet_of(book_, v->getActiveSheet());
  }
  double visible(bool width) const {
    Reference<css::beans::XPropertySet> ps(controller(), UNO_QUERY);
    css::awt::Rectangle r;
    if (ps.is()) ps->getPropertyValue(ou(u"VisibleArea")) >>= r;
    const double v = points_from_100mm(width ? r.Width : r.Height);
    if (app_->hidden_documents && v < (width ? kHiddenWidth : kHiddenHeight))
      return width ? kHiddenWidth : kHiddenHeight;
    return v;
  }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Window> table = [] {
      DispatchTable<Window> t;
      t.get(u"FreezePanes",
            [](Window& w, CallFrame& f) { f.result() = bool(w.freezable()->hasFrozenPanes()); });
      t.put(u"FreezePanes", [](Window& w, CallFrame& f) {
        if (bool_arg(f.value())) {
          const CellRect a = w.active_sheet()->active_cell;
          w.freezable()->freezeAtPosition(a.c1 - 1, a.r1 - 1);
        } else if (w.freezable()->hasFrozenPanes()) {
          w.freezable()->freezeAtPosition(0, 0);
        }
      });
      t.get(u"SplitRow", [](Window& w, CallFrame& f) { f.result() = int32_t(w.splitable()->getSplitRow()); });
      t.get(u"SplitColumn",
            [](Window& w, CallFrame& f) { f.result() = int32_t(w.splitable()->getSplitColumn()); });
      auto split = [](Window& w, bool row, int32_t n) {
        if (n < 0) raise_unable_to_set(row ? u"SplitRow" : u"SplitColumn", u"Window");
        auto s = w.splitable();
        const int32_t other = row ? s->getSplitColumn() : s->getSplitRow();
        if (n == 0 && other == 0) {
          if (w.freezable()->hasFrozenPanes()) w.freezable()->freezeAtPosition(0, 0);
          s->splitAtPosition(0, 0);
          return;
        }
        // A split in lines is a freeze in the office's terms; the office splits only at pixels.
        w.freezable()->freezeAtPosition(row ? other : n, row ? n : other);
      };
      t.put(u"SplitRow", [split](Window& w, CallFrame& f) { split(w, true, long_arg(f.value())); });
      t.put(u"SplitColumn", [split](Window& w, CallFrame& f) { split(w, false, long_arg(f.value())); });
      t.get(u"Width", [](Window& w, CallFrame& f) { f.result() = w.visible(true); });
      t.get(u"Height", [](Window& w, CallFrame& f) { f.result() = w.visible(false); });
      t.get(u"UsableWidth", [](Window& w, CallFrame& f) { f.result() = w.visible(true); });
      t.get(u"UsableHeight", [](Window& w, CallFrame& f) { f.result() = w.visible(false); });
      t.get(u"WindowState", [](Window& w, CallFrame& f) { f.result() = w.book_->window_state; });
      t.put(u"WindowState", [](Window& w, CallFrame& f) { w.book_->window_state = long_arg(f.value()); });
      t.get(u"Zoom", [](Window& w, CallFrame& f) {
        sal_Int16 z = 100;
        Reference<css::beans::XPropertySet>(w.controller(), UNO_QUERY_THROW)
            ->getPropertyValue(ou(u"ZoomValue")) >>= z;
        f.result() = double(z);
      });
      t.put(u"Zoom", [](Window& w, CallFrame& f) {
        Reference<css::beans::XPropertySet>(w.controller(), UNO_QUERY_THROW)
            ->setPropertyValue(ou(u"ZoomValue"), Any(sal_Int16(long_arg(f.value()))));
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Window", str(e.Message));
    }
  }

 private:
  AppPtr app_;
  BookPtr book_;
};

}  // namespace

ObjectRef window_object(const AppPtr& app, const BookPtr& book) {
  return ObjectRef(make_object<Window>(app, book).get());
}

}  // namespace lorvane::livehost
