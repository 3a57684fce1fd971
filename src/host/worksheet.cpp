#include <algorithm>

#include "host/address_resolver.h"
#include "host/formula/displace.h"
#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/name_rules.h"
#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "host/xlsx/kept_moves.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

ObjectRef worksheet_object(const AppPtr& app, const SheetPtr& sheet) {
  if (sheet->view) return ObjectRef(sheet->view);
  return ObjectRef(new Worksheet(app, sheet));
}

Worksheet::Worksheet(AppPtr app, SheetPtr sheet) : app_(std::move(app)), sheet_(std::move(sheet)) {
  sheet_->view = this;
}
Worksheet::~Worksheet() {
  if (sheet_->view == this) sheet_->view = nullptr;
}

void Worksheet::Name(const Variant& v) {
  String name = text_arg(v);
  WorkbookModel& book = *sheet_->book;
  if (book.protect_structure) raise_unable_to_set(u"Name", u"Worksheet");
  if (!valid_sheet_name(name)) raise_host_error(text::kInvalidSheetName);
  SheetModel* other = book.sheet_by_name(name);
  if (other && other != sheet_.get()) raise_host_error(text::kDuplicateSheetName);
  xlsx::rename_kept_refs(book, sheet_->name, name);
  sheet_->name = name;
  book.saved = false;
}

ObjectRef Worksheet::Parent() {
  check_alive(*sheet_);
  BookPtr book = book_ptr(app_, sheet_->book);
  if (!book) raise_object_gone();
  return workbook_object(app_, book);
}

ObjectRef Worksheet::Cells() {
  GridSize g = app_->grid;
  return make_range(app_, sheet_, {Rect{1, 1, g.rows, g.cols}});
}

Variant Worksheet::Range(const Variant& cell1, const Variant& cell2) {
  auto corner = [&](const Variant& v) -> std::vector<Rect> {
    if (v.is_object()) {
      host::Range* r = range_of(v);
      if (!r) runtime::raise_runtime_error(runtime::kTypeMismatch);
      if (&r->sheet() != sheet_.get()) raise_host_error(text::kRangeOfWorksheet);
      return r->areas();
    }
    if (!v.is_string()) raise_host_error(text::kRangeOfWorksheet);
    auto resolved = resolve_address(*sheet_->book, sheet_->id, v.string());
    if (!resolved || resolved->sheet != sheet_->id) raise_host_error(text::kRangeOfWorksheet);
    return resolved->areas;
  };
  std::vector<Rect> a = corner(cell1);
  if (!cell2.is_missing()) {
    std::vector<Rect> b = corner(cell2);
    Rect box = a.front();
    for (const Rect& r : a) box = bounding(box, r);
    for (const Rect& r : b) box = bounding(box, r);
    a = {box};
  }
  return Variant(make_range(app_, sheet_, a).get());
}

ObjectRef Worksheet::UsedRange() {
  auto box = sheet_->cells.used_bounds(sheet_->book->styles);
  return make_range(app_, sheet_, {box ? *box : Rect{}});
}

Variant Worksheet::Evaluate(const Variant& name) {
  if (!name.is_string()) return name;
  const String& text = name.string();
  if (text.size() > 255) return Variant(ErrorValue{kErrValue});
  EvalValue v;
  try {
    v = evaluate_text(*sheet_->book, sheet_->id, text);
  } catch (const FormulaSyntaxError&) {
    return Variant(ErrorValue{kErrName});
  }
  if (!v.is_ref()) return v.value;
  int32_t sid = v.areas[0].sheet;
  std::vector<Rect> rects;
  for (const auto& a : v.areas) {
    if (a.sheet != sid) return Variant(ErrorValue{kErrValue});
    rects.push_back(a.rect);
  }
  SheetModel* target = sheet_->book->sheet_by_id(sid);
  if (!target) return Variant(ErrorValue{kErrRef});
  return Variant(make_range(app_, sheet_ptr(target), rects).get());
}

void Worksheet::Protect(const Variant& password, const Variant& drawing, const Variant& contents,
                        const Variant& scenarios, const Variant& ui_only, const std::vector<Variant>& allow) {
  ProtectionModel& p = sheet_->protection;
  if (p.on && !p.password.empty() && (password.is_missing() || text_arg(password) != p.password))
    raise_host_error(text::kWrongPassword);
  if (p.on && p.password.empty() && p.verifier.present &&
      (password.is_missing() || !p.verifier.matches(text_arg(password))))
    raise_host_error(text::kWrongPassword);
  p.on = true;
  p.password = password.is_missing() || password.is_empty() ? String() : text_arg(password);
  p.verifier = PasswordVerifier{};
  p.drawing = opt_bool(drawing, true);
  p.contents = opt_bool(contents, true);
  p.scenarios = opt_bool(scenarios, true);
  p.ui_only = opt_bool(ui_only, false);
  auto allowed = [&](size_t i) { return i < allow.size() && opt_bool(allow[i], false); };
  p.format_cells = allowed(0);
  p.format_columns = allowed(1);
  p.format_rows = allowed(2);
  p.insert_columns = allowed(3);
  p.insert_rows = allowed(4);
  p.delete_columns = allowed(6);
  p.delete_rows = allowed(7);
  sheet_->book->saved = false;
}

void Worksheet::Unprotect(const Variant& password) {
  ProtectionModel& p = sheet_->protection;
  if (!p.on) return;
  if (!p.password.empty() && (password.is_missing() || text_arg(password) != p.password))
    raise_host_error(text::kWrongPassword);
  if (p.password.empty() && p.verifier.present &&
      (password.is_missing() || !p.verifier.matches(text_arg(password))))
    raise_host_error(text::kWrongPassword);
  p = ProtectionModel{};
  sheet_->book->saved = false;
}

void Worksheet::Activate() {
  WorkbookModel& book = *sheet_->book;
  for (size_t i = 0; i < book.sheets.size(); ++i)
    if (book.sheets[i] == sheet_) book.active_sheet = i;
  for (size_t i = 0; i < app_->workbooks.size(); ++i)
    if (app_->workbooks[i].get() == &book) app_->active_workbook = i;
}

void Worksheet::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  check_alive(*sheet_);
  static const DispatchTable<Worksheet> table = [] {
    DispatchTable<Worksheet> t;
    t.get(u"Name", [](Worksheet& w, CallFrame& f) { f.result() = Variant(w.Name()); });
    t.put(u"Name", [](Worksheet& w, CallFrame& f) { w.Name(f.value()); });
    t.get(u"CodeName", [](Worksheet& w, CallFrame& f) { f.result() = Variant(w.Name()); });
    t.get(u"Parent", [](Worksheet& w, CallFrame& f) { f.result() = Variant(w.Parent().get()); });
    t.get(u"Application",
          [](Worksheet& w, CallFrame& f) { f.result() = Variant(application_object(w.app_).get()); });
    t.get(u"Index", [](Worksheet& w, CallFrame& f) {
      auto& s = w.sheet_->book->sheets;
      for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == w.sheet_) f.result() = Variant(int32_t(i + 1));
    });
    t.get(u"Cells", {{u"RowIndex", true}, {u"ColumnIndex", true}}, [](Worksheet& w, CallFrame& f) {
      ObjectRef all = w.Cells();
      if (!f.given(0) && !f.given(1)) {
        f.result() = Variant(all.get());
        return;
      }
      f.result() = Variant(static_cast<host::Range&>(*all).Cells(f.arg(0), f.arg(1)).get());
    });
    t.get(u"Rows", {{u"Index", true}}, [](Worksheet& w, CallFrame& f) {
      ObjectRef all = w.Cells();
      f.result() = Variant(static_cast<host::Range&>(*all).Rows(f.arg(0)).get());
    });
    t.get(u"Columns", {{u"Index", true}}, [](Worksheet& w, CallFrame& f) {
      ObjectRef all = w.Cells();
      f.result() = Variant(static_cast<host::Range&>(*all).Columns(f.arg(0)).get());
    });
    t.get(u"Range", {{u"Cell1"}, {u"Cell2", true}},
          [](Worksheet& w, CallFrame& f) { f.result() = w.Range(f.arg(0), f.arg(1)); });
    t.get(u"UsedRange", [](Worksheet& w, CallFrame& f) { f.result() = Variant(w.UsedRange().get()); });
    t.get(u"StandardWidth",
          [](Worksheet& w, CallFrame& f) { f.result() = Variant(w.sheet_->standard_width); });
    t.put(u"StandardWidth", [](Worksheet& w, CallFrame& f) {
      double v = double_arg(f.value());
      if (!(v >= 0 && v <= 255)) raise_unable_to_set(u"StandardWidth", u"Worksheet");
      check_unprotected(*w.sheet_, Permission::FormatColumns);
      w.sheet_->standard_width = col_chars(px_from_chars(v));
      changed(*w.sheet_);
    });
    t.get(u"StandardHeight", [](Worksheet&, CallFrame& f) { f.result() = Variant(kDefaultRowHeight); });
    t.method(u"Evaluate", {{u"Name"}}, [](Worksheet& w, CallFrame& f) { f.result() = w.Evaluate(f.arg(0)); });
    t.get(u"Visible", [](Worksheet& w, CallFrame& f) { f.result() = Variant(w.sheet_->visible); });
    t.put(u"Visible", [](Worksheet& w, CallFrame& f) {
      const Variant& v = f.value();
      int32_t x = v.is(VarType::Boolean) ? (v.boolean() ? -1 : 0) : long_arg(v);
      if (x != -1 && x != 0 && x != 2) raise_unable_to_set(u"Visible", u"Worksheet");
      WorkbookModel& book = *w.sheet_->book;
      if (book.protect_structure) raise_unable_to_set(u"Visible", u"Worksheet");
      if (x != -1) {
        int visible = 0;
        for (auto& s : book.sheets)
          if (s != w.sheet_ && s->visible == -1) ++visible;
        if (visible == 0) raise_unable_to_set(u"Visible", u"Worksheet");
      }
      w.sheet_->visible = x;
      book.saved = false;
    });
    t.method(u"Protect",
             {{u"Password", true},
              {u"DrawingObjects", true},
              {u"Contents", true},
              {u"Scenarios", true},
              {u"UserInterfaceOnly", true},
              {u"AllowFormattingCells", true},
              {u"AllowFormattingColumns", true},
              {u"AllowFormattingRows", true},
              {u"AllowInsertingColumns", true},
              {u"AllowInsertingRows", true},
              {u"AllowInsertingHyperlinks", true},
              {u"AllowDeletingColumns", true},
              {u"AllowDeletingRows", true},
              {u"AllowSorting", true},
              {u"AllowFiltering", true},
              {u"AllowUsingPivotTables", true}},
             [](Worksheet& w, CallFrame& f) {
               std::vector<Variant> allow;
               for (size_t i = 5; i < f.count(); ++i) allow.push_back(f.arg(i));
               w.Protect(f.arg(0), f.arg(1), f.arg(2), f.arg(3), f.arg(4), allow);
             });
    t.method(u"Unprotect", {{u"Password", true}}, [](Worksheet& w, CallFrame& f) { w.Unprotect(f.arg(0)); });
    t.get(u"ProtectContents", [](Worksheet& w, CallFrame& f) {
      f.result() = Variant(w.sheet_->protection.on && w.sheet_->protection.contents);
    });
    t.get(u"ProtectDrawingObjects", [](Worksheet& w, CallFrame& f) {
      f.result() = Variant(w.sheet_->protection.on && w.sheet_->protection.drawing);
    });
    t.get(u"ProtectScenarios", [](Worksheet& w, CallFrame& f) {
      f.result() = Variant(w.sheet_->protection.on && w.sheet_->protection.scenarios);
    });
    t.get(u"ProtectionMode", [](Worksheet& w, CallFrame& f) {
      f.result() = Variant(w.sheet_->protection.on && w.sheet_->protection.ui_only);
    });
    t.method(u"Activate", {}, [](Worksheet& w, CallFrame&) { w.Activate(); });
    t.method(u"Select", {{u"Replace", true}}, [](Worksheet& w, CallFrame&) { w.Activate(); });
    t.method(u"Calculate", {}, [](Worksheet& w, CallFrame&) { calculate(*w.sheet_->book); });
    t.get(u"PageSetup", [](Worksheet& w, CallFrame& f) {
      f.result() = Variant(ObjectRef(new PageSetup(w.app_, w.sheet_)).get());
    });
    t.get(u"Names", [](Worksheet& w, CallFrame& f) {
      f.result() = Variant(
          ObjectRef(new host::Names(w.app_, book_ptr(w.app_, w.sheet_->book), w.sheet_->id, w.sheet_)).get());
    });
    t.get(u"Type", [](Worksheet&, CallFrame& f) { f.result() = Variant(-4167); });
    t.method(u"Delete", {}, [](Worksheet& w, CallFrame& f) {
      WorkbookModel& book = *w.sheet_->book;
      if (book.protect_structure) raise_method_failed(u"Delete", u"Worksheet");
      int visible_others = 0;
      for (auto& s : book.sheets)
        if (s != w.sheet_ && s->visible == -1) ++visible_others;
      if (visible_others == 0) raise_method_failed(u"Delete", u"Worksheet");
      // References to the sheet turn to #REF!; its own names go with it.
      xlsx::forget_kept_sheet(book, *w.sheet_);
      const int32_t id = w.sheet_->id;
      // Only cells with entries can hold formulas: format blocks stay blocks.
      for (auto& s : book.sheets)
        for (auto& [r, row] : s->cells.entries())
          for (auto& cell : row.cells)
            if (cell.formula) forget_sheet(*cell.formula, id);
      auto& names = book.names;
      names.erase(
          std::remove_if(names.begin(), names.end(), [id](const NameDef& n) { return n.scope == id; }),
          names.end());
      for (auto& n : names)
        if (n.formula) forget_sheet(*n.formula, id);
      for (size_t i = 0; i < book.sheets.size(); ++i)
        if (book.sheets[i] == w.sheet_) {
          book.sheets.erase(book.sheets.begin() + i);
          w.sheet_->alive = false;
          if (book.active_sheet >= i && book.active_sheet > 0) --book.active_sheet;
          break;
        }
      ++book.epoch;
      book.saved = false;
      f.result() = Variant(true);
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
