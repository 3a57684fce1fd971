/*
 * Answers member calls on a Window and a PageSetup by name, through one dispatch table per class
 * that is built on first use and shared by its objects. The Window handlers work on the models:
 * freeze, split and selection belong to the active sheet, size and state to the workbook, and the
 * usable size to the application. The PageSetup handlers read and write the page settings of the
 * one sheet the object holds. Setters check a value before they store it, so a refused one changes
 * nothing.
 */
#include "host/address_resolver.h"
#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/sheet_engine.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

// Finds the sheet anew on each call, so a handler follows the workbook's current active sheet. It
// raises when the window has no workbook or the workbook has no sheets, and an active_sheet index
// past the end falls back to the last sheet.
SheetModel& Window::active() const {
  if (!book_) raise_host_error();
  check_open(*book_);
  WorkbookModel* b = book_.get();
  if (b->sheets.empty()) raise_host_error();
  return *b->sheets[std::min(b->active_sheet, b->sheets.size() - 1)];
}

void Window::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // A window without a workbook passes here. Members that need a sheet then fail in active(),
  // while UsableWidth and UsableHeight still answer from the application.
  if (book_) check_open(*book_);
  // The table outlives this call and serves every Window, so handlers take the object as a
  // parameter and must not capture it.
  static const DispatchTable<Window> table = [] {
    DispatchTable<Window> t;
    t.get(u"FreezePanes", [](Window& w, CallFrame& f) { f.result() = Variant(w.active().freeze); });
    t.put(u"FreezePanes", [](Window& w, CallFrame& f) {
      SheetModel& s = w.active();
      // Unfreezing also removes the split, so a later freeze starts again from the active cell.
      if (!bool_arg(f.value())) {
        s.freeze = false;
        s.split_row = s.split_col = 0;
        return;
      }
      // Freezing twice keeps the first split, even if the active cell has moved since.
      if (s.freeze) return;
      // Without a split, freezing takes the rows above and the columns left of the active cell.
      if (s.split_row == 0 && s.split_col == 0) {
        // The active cell is 1-based and the split is a count, hence the minus one: with C5
        // active, 4 rows and 2 columns are frozen.
        s.split_row = s.active_row - 1;
        s.split_col = s.active_col - 1;
      }
      // With A1 active both counts are 0, so there is nothing to freeze and the flag stays false.
      s.freeze = s.split_row > 0 || s.split_col > 0;
      changed(s);
    });
    t.get(u"SplitRow", [](Window& w, CallFrame& f) { f.result() = Variant(w.active().split_row); });
    t.put(u"SplitRow", [](Window& w, CallFrame& f) {
      int32_t n = long_arg(f.value());
      SheetModel& s = w.active();
      // At least one row must remain below the split, so the largest count is one less than the
      // rows of the grid.
      if (n < 0 || n >= s.cells.grid().rows) raise_unable_to_set(u"SplitRow", u"Window");
      s.split_row = n;
      // A freeze needs a split in at least one direction, so clearing the last one ends it.
      if (s.split_row == 0 && s.split_col == 0) s.freeze = false;
      changed(s);
    });
    t.get(u"SplitColumn", [](Window& w, CallFrame& f) { f.result() = Variant(w.active().split_col); });
    t.put(u"SplitColumn", [](Window& w, CallFrame& f) {
      int32_t n = long_arg(f.value());
      SheetModel& s = w.active();
      if (n < 0 || n >= s.cells.grid().cols) raise_unable_to_set(u"SplitColumn", u"Window");
      s.split_col = n;
      if (s.split_row == 0 && s.split_col == 0) s.freeze = false;
      changed(s);
    });
    t.get(u"Split", [](Window& w, CallFrame& f) {
      SheetModel& s = w.active();
      // Frozen panes use the same two counts, so the freeze flag has to be ruled out before they
      // are reported as a split.
      f.result() = Variant(!s.freeze && (s.split_row > 0 || s.split_col > 0));
    });
    // Builds the getter for Width or Height. The flag is captured by value because the handler
    // stays in the static table after this builder has returned.
    auto size_get = [](bool width) {
      return [width](Window& w, CallFrame& f) {
        AppModel& a = *w.app_;
        WorkbookModel& b = *w.active().book;
        bool max = b.window_state == -4137;
        double minimized = width ? 160 : 18;  // a minimised window is only its caption
        // The stored size is reported only when the window is neither minimised nor maximised. A
        // maximised window reports the application's usable size, and the stored one is kept for
        // later.
        f.result() = Variant(b.window_state == -4140 ? minimized
                             : width                 ? (max ? a.usable_width : b.window_width)
                                                     : (max ? a.usable_height : b.window_height));
      };
    };
    auto size_put = [](bool width) {
      return [width](Window& w, CallFrame& f) {
        AppModel& a = *w.app_;
        WorkbookModel& b = *w.active().book;
        double v = double_arg(f.value());
        // The size can be changed only in state -4143, the one accepted state that is neither
        // maximised nor minimised.
        if (b.window_state != -4143) raise_unable_to_set(width ? u"Width" : u"Height", u"Window");
        // The test is written as a negation so that NaN, which fails every comparison, is refused
        // too. With a usable width of 1000, values above 0 and up to 4000 pass.
        if (!(v > 0 && v <= (width ? a.usable_width : a.usable_height) * 4))
          raise_unable_to_set(width ? u"Width" : u"Height", u"Window");
        (width ? b.window_width : b.window_height) = v;
      };
    };
    t.get(u"Width", size_get(true));
    t.put(u"Width", size_put(true));
    t.get(u"Height", size_get(false));
    t.put(u"Height", size_put(false));
    t.get(u"UsableWidth", [](Window& w, CallFrame& f) { f.result() = Variant(w.app_->usable_width); });
    t.get(u"UsableHeight", [](Window& w, CallFrame& f) { f.result() = Variant(w.app_->usable_height); });
    t.get(u"WindowState",
          [](Window& w, CallFrame& f) { f.result() = Variant(w.active().book->window_state); });
    t.put(u"WindowState", [](Window& w, CallFrame& f) {
      int32_t x = long_arg(f.value());
      if (x != -4137 && x != -4140 && x != -4143) raise_unable_to_set(u"WindowState", u"Window");
      w.active().book->window_state = x;
    });
    t.get(u"ActiveCell", [](Window& w, CallFrame& f) {
      SheetModel& s = w.active();
      Rect cell{s.active_row, s.active_col, s.active_row, s.active_col};
      f.result() = Variant(make_range(w.app_, sheet_ptr(&s), {cell}).get());
    });
    t.get(u"ActiveSheet", [](Window& w, CallFrame& f) {
      SheetModel& s = w.active();
      f.result() = Variant(worksheet_object(w.app_, sheet_ptr(&s)).get());
    });
    t.get(u"Selection", [](Window& w, CallFrame& f) {
      SheetModel& s = w.active();
      f.result() = Variant(make_range(w.app_, sheet_ptr(&s), s.selection).get());
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

void PageSetup::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  check_alive(*sheet_);
  static const DispatchTable<PageSetup> table = [] {
    DispatchTable<PageSetup> t;
    // Builds the setter shared by both title properties; the flag picks the field, the error name
    // and the direction in which the range is widened.
    auto titles = [](bool rows) {
      return [rows](PageSetup& p, CallFrame& f) {
        const Variant& v = f.value();
        String& slot = rows ? p.sheet_->page.print_title_rows : p.sheet_->page.print_title_columns;
        // False clears the titles just as an empty text does; True is not caught here and goes on
        // as text.
        if (v.is(VarType::Boolean) && !v.boolean()) {
          slot.clear();
          return;
        }
        String text = text_arg(v);
        if (text.empty()) {
          slot.clear();
          return;
        }
        // The address is resolved against this sheet, and it must give exactly one area, because
        // the setting holds a single block of rows or columns.
        auto r = resolve_address(*p.sheet_->book, p.sheet_->id, text);
        if (!r || r->areas.size() != 1)
          raise_unable_to_set(rows ? u"PrintTitleRows" : u"PrintTitleColumns", u"PageSetup");
        // For rows, B2:D3 keeps rows 2 to 3 and is widened to columns 1 to g.cols; for columns, it
        // keeps columns 2 to 4 over all the rows.
        GridSize g = p.sheet_->cells.grid();
        Rect a = r->areas[0];
        // A part of a row stands for the whole rows.
        Rect whole = rows ? Rect{a.r1, 1, a.r2, g.cols} : Rect{1, a.c1, g.rows, a.c2};
        slot = a1_rect_text(whole, true, true, g);
        changed(*p.sheet_);
      };
    };
    t.get(u"PrintTitleRows",
          [](PageSetup& p, CallFrame& f) { f.result() = Variant(p.sheet_->page.print_title_rows); });
    t.put(u"PrintTitleRows", titles(true));
    t.get(u"PrintTitleColumns",
          [](PageSetup& p, CallFrame& f) { f.result() = Variant(p.sheet_->page.print_title_columns); });
    t.put(u"PrintTitleColumns", titles(false));
    // Registers a getter and a setter for one margin. t is captured by reference only for use
    // while the table is built; the stored handlers hold copies of what they need.
    auto margin = [&t](StringView name, double PageSetupModel::*field) {
      t.get(name, [field](PageSetup& p, CallFrame& f) { f.result() = Variant(p.sheet_->page.*field); });
      // The setter needs the name for its error long after this call, so it keeps its own String
      // and not the view.
      String n(name);
      t.put(name, [field, n](PageSetup& p, CallFrame& f) {
        double v = double_arg(f.value());
        // Margins run from 0 to just under 3528, and the negated test refuses NaN as well.
        if (!(v >= 0 && v < 49 * 72)) raise_unable_to_set(n, u"PageSetup");
        p.sheet_->page.*field = v;
        changed(*p.sheet_);
      });
    };
    margin(u"LeftMargin", &PageSetupModel::left_margin);
    margin(u"RightMargin", &PageSetupModel::right_margin);
    margin(u"TopMargin", &PageSetupModel::top_margin);
    margin(u"BottomMargin", &PageSetupModel::bottom_margin);
    margin(u"HeaderMargin", &PageSetupModel::header_margin);
    margin(u"FooterMargin", &PageSetupModel::footer_margin);
    t.get(u"Orientation",
          [](PageSetup& p, CallFrame& f) { f.result() = Variant(p.sheet_->page.orientation); });
    t.put(u"Orientation", [](PageSetup& p, CallFrame& f) {
      int32_t x = long_arg(f.value());
      if (x != 1 && x != 2) raise_unable_to_set(u"Orientation", u"PageSetup");
      p.sheet_->page.orientation = x;
      changed(*p.sheet_);
    });
    // Registers a setting that holds either False or a whole number from lo to hi, which is why
    // the field is a Variant.
    auto scaling = [&t](StringView name, Variant PageSetupModel::*field, int32_t lo, int32_t hi) {
      t.get(name, [field](PageSetup& p, CallFrame& f) { f.result() = p.sheet_->page.*field; });
      String n(name);
      t.put(name, [field, n, lo, hi](PageSetup& p, CallFrame& f) {
        const Variant& v = f.value();
        // Booleans are handled before the conversion to a number, so False is stored as a Boolean
        // and True is refused, not range-checked as a number.
        if (v.is(VarType::Boolean)) {
          if (v.boolean()) raise_unable_to_set(n, u"PageSetup");
          p.sheet_->page.*field = Variant(false);
        } else {
          int32_t x = long_arg(v);
          if (x < lo || x > hi) raise_unable_to_set(n, u"PageSetup");
          p.sheet_->page.*field = Variant(x);
        }
        changed(*p.sheet_);
      });
    };
    scaling(u"Zoom", &PageSetupModel::zoom, 10, 400);
    scaling(u"FitToPagesWide", &PageSetupModel::fit_wide, 1, 32767);
    scaling(u"FitToPagesTall", &PageSetupModel::fit_tall, 1, 32767);
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
