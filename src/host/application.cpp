/*
 * Puts the application object and its workbook collection on top of one shared AppModel. Script
 * calls arrive in invoke, which looks the member up by name in a table built once per class; the
 * handlers convert arguments and call the C++ methods, and these wrap models in host objects on
 * the way out. State lives in the model, not in the wrappers, so wrappers can be made on demand.
 * The model also remembers the current Application through a bare pointer, which the constructor
 * sets and the destructor clears.
 */
#include "host/address_resolver.h"
#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/sheet_engine.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

int32_t long_arg(const Variant& v) {
  return runtime::to_long(v);
}
double double_arg(const Variant& v) {
  return runtime::to_double(v);
}
bool bool_arg(const Variant& v) {
  return runtime::to_boolean(v);
}
String text_arg(const Variant& v) {
  return runtime::to_text(v);
}

namespace {
// Reads an application constant from a value; raises the host's error for anything not in `allowed`.
int32_t constant_arg(const Variant& v, std::initializer_list<int32_t> allowed) {
  // Conversion comes first, so a value that cannot become a Long fails with the conversion's own
  // error, not the host's.
  int32_t x = long_arg(v);
  for (int32_t a : allowed)
    if (a == x) return x;
  raise_host_error();
}
}  // namespace

ObjectRef application_object(const AppPtr& app) {
  // Hands out the registered object while one lives, so repeated lookups give the same identity;
  // otherwise the new Application registers itself in its constructor.
  if (app->view) return ObjectRef(app->view);
  return ObjectRef(new Application(app));
}

// Finds the owning pointer for a bare one by scanning the open workbooks; null when the book is
// not in the list.
BookPtr book_ptr(const AppPtr& app, const WorkbookModel* book) {
  for (const auto& b : app->workbooks)
    if (b.get() == book) return b;
  return nullptr;
}

SheetPtr sheet_ptr(const SheetModel* sheet) {
  // The alive test has to come before sheet->book is followed; a dead sheet gives null like a null
  // pointer does.
  if (!sheet || !sheet->alive) return nullptr;
  for (const auto& s : sheet->book->sheets)
    if (s.get() == sheet) return s;
  return nullptr;
}

// Null covers a non-object, Nothing and an object of another class alike; Intersect and Union look
// at the value again to choose the error.
Range* range_of(const Variant& v) {
  if (!v.is_object() || !v.object()) return nullptr;
  return dynamic_cast<Range*>(v.object());
}

Application::Application(AppPtr app) : app_(std::move(app)) {
  // The view does not own the object, and only the first Application takes the place; later ones
  // leave it alone.
  if (!app_->view) app_->view = this;
}
Application::~Application() {
  // Without the comparison, the end of a second Application would unregister the one still in use.
  if (app_->view == this) app_->view = nullptr;
}

Ref<Application> new_application(GridSize grid) {
  auto app = std::make_shared<AppModel>();
  app->grid = grid;
  app->self = app;
  return Ref<Application>(new Application(app));
}

ObjectRef Application::Workbooks() {
  return ObjectRef(new host::Workbooks(app_));
}

Variant Application::ActiveWorkbook() {
  WorkbookModel* b = app_->active_book();
  if (!b) return Variant::nothing();
  return Variant(workbook_object(app_, book_ptr(app_, b)).get());
}

Variant Application::ActiveSheet() {
  WorkbookModel* b = app_->active_book();
  if (!b || b->sheets.empty()) return Variant::nothing();
  // The stored index may lie past the end of the list, so it is held to the last sheet: index 3
  // with two sheets gives element 1. The empty test must come first, since size() - 1 would wrap
  // around at zero.
  return Variant(worksheet_object(app_, b->sheets[std::min(b->active_sheet, b->sheets.size() - 1)]).get());
}

Variant Application::ActiveWindow() {
  if (!app_->active_book()) return Variant::nothing();
  return Variant(ObjectRef(new Window(app_, book_ptr(app_, app_->active_book()))).get());
}

Variant Application::ActiveCell() {
  WorkbookModel* b = app_->active_book();
  // With no sheet this raises an error, while ActiveSheet and Selection answer Nothing.
  if (!b || b->sheets.empty()) raise_host_error();
  auto& s = b->sheets[std::min(b->active_sheet, b->sheets.size() - 1)];
  return Variant(
      make_range(app_, s, {Rect{s->active_row, s->active_col, s->active_row, s->active_col}}).get());
}

Variant Application::Selection() {
  WorkbookModel* b = app_->active_book();
  if (!b || b->sheets.empty()) return Variant::nothing();
  // The same clamping as in ActiveSheet, so that the selection belongs to the sheet reported as
  // active.
  auto& s = b->sheets[std::min(b->active_sheet, b->sheets.size() - 1)];
  return Variant(make_range(app_, s, s->selection).get());
}

Variant Application::Intersect(const std::vector<Variant>& args) {
  std::vector<Range*> ranges;
  for (const auto& a : args) {
    // Omitted arguments are skipped here and do not count towards the two ranges required below.
    if (a.is_missing()) continue;
    Range* r = range_of(a);
    // Nothing and a value of the wrong type raise different errors.
    if (!r)
      runtime::raise_runtime_error(a.is_nothing() ? runtime::kObjectVariableNotSet : runtime::kTypeMismatch);
    ranges.push_back(r);
  }
  if (ranges.size() < 2) runtime::raise_runtime_error(runtime::kArgumentNotOptional);
  // Sheets are compared by address, and all of them before any cutting, so a foreign sheet is an
  // error even when the earlier ranges have no cell in common.
  for (Range* r : ranges)
    if (&r->sheet() != &ranges[0]->sheet()) raise_method_failed(u"Intersect", u"_Application");
  std::vector<Rect> acc = ranges[0]->areas();
  // The running result is cut with one range at a time, each of its areas against each area of
  // that range. A1:B2,D4 with B2:D4 leaves the two areas B2 and D4. Pieces are not merged, so
  // overlapping input areas can give overlapping pieces.
  for (size_t i = 1; i < ranges.size(); ++i) {
    std::vector<Rect> next;
    for (const Rect& a : acc)
      for (const Rect& b : ranges[i]->areas())
        if (auto x = intersect(a, b)) next.push_back(*x);
    acc = std::move(next);
    // Once nothing is left, later ranges cannot add cells, and make_range is not called with an
    // empty list.
    if (acc.empty()) return Variant::nothing();
  }
  return Variant(make_range(app_, ranges[0]->sheet_ptr(), acc).get());
}

Variant Application::Union(const std::vector<Variant>& args) {
  std::vector<Range*> ranges;
  for (const auto& a : args) {
    if (a.is_missing()) continue;
    Range* r = range_of(a);
    if (!r)
      runtime::raise_runtime_error(a.is_nothing() ? runtime::kObjectVariableNotSet : runtime::kTypeMismatch);
    ranges.push_back(r);
  }
  if (ranges.size() < 2) runtime::raise_runtime_error(runtime::kArgumentNotOptional);
  std::vector<Rect> acc;
  for (Range* r : ranges) {
    if (&r->sheet() != &ranges[0]->sheet()) raise_method_failed(u"Union", u"_Application");
    // Areas are strung together in argument order without merging, so a cell covered by two
    // arguments is listed in both areas.
    for (const Rect& a : r->areas()) acc.push_back(a);
  }
  return Variant(make_range(app_, ranges[0]->sheet_ptr(), acc).get());
}

ObjectRef Application::WorksheetFunction() {
  return ObjectRef(new host::WorksheetFunction(app_));
}

Variant Application::Evaluate(const Variant& name) {
  Variant sheet = ActiveSheet();
  if (sheet.is_nothing()) raise_host_error();
  // ActiveSheet gives Nothing or a worksheet object, so after the test above the cast holds. The
  // local variant keeps the object at hand during the call.
  return static_cast<Worksheet*>(sheet.object())->Evaluate(name);
}

void Application::Calculate() {
  // Runs over every open workbook and does not look at the calculation mode; the mode only decides
  // whether the Calculation setter calls this.
  for (auto& b : app_->workbooks) calculate(*b);
}

void Application::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // Built on the first call and shared by all instances, so handlers must take the object from
  // their parameter and not capture it.
  static const DispatchTable<Application> table = [] {
    DispatchTable<Application> t;
    std::vector<Param> thirty;
    // Intersect and Union share this list: the first two arguments are required, Arg3 to Arg30 are
    // optional.
    thirty.push_back({u"Arg1"});
    thirty.push_back({u"Arg2"});
    for (int i = 3; i <= 30; ++i) {
      std::string s = "Arg" + std::to_string(i);
      thirty.push_back({String(s.begin(), s.end()), true});
    }
    auto all_args = [](CallFrame& f) {
      std::vector<Variant> v;
      for (size_t i = 0; i < f.count(); ++i) v.push_back(f.arg(i));
      return v;
    };
    t.get(u"Application", [](Application& a, CallFrame& f) { f.result() = Variant(&a); });
    t.get(u"Parent", [](Application& a, CallFrame& f) { f.result() = Variant(&a); });
    t.get(u"Name", [](Application&, CallFrame& f) { f.result() = Variant(u"Microsoft Excel"); });
    t.get(u"Workbooks", {{u"Index", true}}, [](Application& a, CallFrame& f) {
      ObjectRef w = a.Workbooks();
      // With an index this acts as Item on the collection, without one it returns the collection
      // itself.
      f.result() =
          f.given(0) ? Variant(static_cast<host::Workbooks&>(*w).Item(f.arg(0)).get()) : Variant(w.get());
    });
    t.get(u"ActiveWorkbook", [](Application& a, CallFrame& f) { f.result() = a.ActiveWorkbook(); });
    t.get(u"ActiveSheet", [](Application& a, CallFrame& f) { f.result() = a.ActiveSheet(); });
    t.get(u"ActiveWindow", [](Application& a, CallFrame& f) { f.result() = a.ActiveWindow(); });
    t.get(u"ActiveCell", [](Application& a, CallFrame& f) { f.result() = a.ActiveCell(); });
    t.get(u"Selection", [](Application& a, CallFrame& f) { f.result() = a.Selection(); });
    t.get(u"Calculation", [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->calculation); });
    t.put(u"Calculation", [](Application& a, CallFrame& f) {
      int32_t mode = constant_arg(f.value(), {-4105, -4135, 2});
      // Must be worked out before the new mode is stored, because automatic() describes the old
      // state. Going from a non-automatic mode to anything but -4135 recalculates once; setting a
      // mode while already automatic does not.
      bool to_auto = mode != -4135 && !a.app_->automatic();
      a.app_->calculation = mode;
      // Runs after the store, so the recalculation already sees the new mode.
      if (to_auto) a.Calculate();
    });
    t.method(u"Calculate", {}, [](Application& a, CallFrame&) { a.Calculate(); });
    t.get(u"DisplayAlerts",
          [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->display_alerts); });
    t.put(u"DisplayAlerts",
          [](Application& a, CallFrame& f) { a.app_->display_alerts = bool_arg(f.value()); });
    t.get(u"EnableCancelKey",
          [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->enable_cancel_key); });
    t.put(u"EnableCancelKey", [](Application& a, CallFrame& f) {
      // True arrives as -1; the application takes it as the default, xlInterrupt.
      int32_t mode = constant_arg(f.value(), {-1, 0, 1, 2});
      a.app_->enable_cancel_key = mode == -1 ? 1 : mode;
    });
    t.get(u"ScreenUpdating",
          [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->screen_updating); });
    t.put(u"ScreenUpdating",
          [](Application& a, CallFrame& f) { a.app_->screen_updating = bool_arg(f.value()); });
    t.get(u"EnableEvents", [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->enable_events); });
    t.put(u"EnableEvents", [](Application& a, CallFrame& f) { a.app_->enable_events = bool_arg(f.value()); });
    t.get(u"WindowState", [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->window_state); });
    t.put(u"WindowState", [](Application& a, CallFrame& f) {
      a.app_->window_state = constant_arg(f.value(), {-4137, -4140, -4143});
    });
    t.get(u"ReferenceStyle",
          [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->reference_style); });
    t.put(u"ReferenceStyle", [](Application& a, CallFrame& f) {
      a.app_->reference_style = constant_arg(f.value(), {1, -4150});
    });
    t.get(u"SheetsInNewWorkbook",
          [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->sheets_in_new_workbook); });
    t.put(u"SheetsInNewWorkbook", [](Application& a, CallFrame& f) {
      int32_t n = long_arg(f.value());
      // Checked before the store, so a refused value leaves the old setting in place.
      // Workbooks::Add uses the number as its loop bound and relies on it being at least 1.
      if (n < 1 || n > 255) raise_host_error();
      a.app_->sheets_in_new_workbook = n;
    });
    t.method(u"Intersect", thirty,
             [all_args](Application& a, CallFrame& f) { f.result() = a.Intersect(all_args(f)); });
    t.method(u"Union", thirty,
             [all_args](Application& a, CallFrame& f) { f.result() = a.Union(all_args(f)); });
    t.get(u"WorksheetFunction",
          [](Application& a, CallFrame& f) { f.result() = Variant(a.WorksheetFunction().get()); });
    t.method(u"Evaluate", {{u"Name"}},
             [](Application& a, CallFrame& f) { f.result() = a.Evaluate(f.arg(0)); });
    // Works on the active sheet, but failures must read as coming from the global Range. Only the
    // worksheet's own Range message is swapped for the global one; other automation errors pass
    // through unchanged.
    t.method(u"Range", {{u"Cell1"}, {u"Cell2", true}}, [](Application& a, CallFrame& f) {
      Variant sheet = a.ActiveSheet();
      if (sheet.is_nothing()) raise_host_error(text::kRangeOfGlobal);
      try {
        f.result() = static_cast<Worksheet*>(sheet.object())
                         ->Range(f.arg(0), f.given(1) ? f.arg(1) : Variant::missing());
      } catch (const AutomationError& e) {
        if (e.description() == text::kRangeOfWorksheet) raise_host_error(text::kRangeOfGlobal);
        throw;
      }
    });
    t.method(u"InchesToPoints", {{u"Inches"}},
             [](Application&, CallFrame& f) { f.result() = Variant(double_arg(f.arg(0)) * 72); });
    // An inch is 72 points and 2.54 centimeters, so 5.08 centimeters give 144 points.
    t.method(u"CentimetersToPoints", {{u"Centimeters"}},
             [](Application&, CallFrame& f) { f.result() = Variant(double_arg(f.arg(0)) * 72 / 2.54); });
    t.get(u"UsableWidth", [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->usable_width); });
    t.get(u"UsableHeight", [](Application& a, CallFrame& f) { f.result() = Variant(a.app_->usable_height); });
    // Yields the row count of the grid as a Double, not a range object.
    t.get(u"Rows", [](Application& a, CallFrame& f) { f.result() = Variant(double(a.app_->grid.rows)); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

// ---- Workbooks

ObjectRef Workbooks::Add(const Variant& tmpl) {
  // Missing and Empty both mean no template, and the sheet count then comes from
  // SheetsInNewWorkbook.
  if (!tmpl.is_missing() && !tmpl.is_empty()) {
    if (tmpl.is_string()) raise_host_error();  // no templates on file in this host
    // Called only for its check: any other constant raises the error before a workbook is created
    // or the counter moves.
    constant_arg(tmpl, {-4167});
  }
  auto book = std::make_shared<WorkbookModel>();
  // A bare back pointer: the application model owns its workbooks through the list, and an owning
  // pointer here would form a cycle.
  book->app = app_.get();
  // The number comes from a running counter, not from the list size, so a list that has become
  // shorter does not bring an old name back.
  std::string n = "Book" + std::to_string(++app_->books_created);
  book->name = String(n.begin(), n.end());
  // An accepted template constant gives exactly one sheet, whatever the setting says.
  int32_t count = tmpl.is_missing() || tmpl.is_empty() ? app_->sheets_in_new_workbook : 1;
  for (int32_t i = 1; i <= count; ++i) {
    std::string s = "Sheet" + std::to_string(i);
    book->sheets.push_back(std::make_shared<SheetModel>(book->next_sheet_id++, String(s.begin(), s.end()),
                                                        book.get(), app_->grid));
  }
  app_->workbooks.push_back(book);
  // The index is taken after the push, so it points at the new workbook, which becomes the active
  // one.
  app_->active_workbook = app_->workbooks.size() - 1;
  return workbook_object(app_, book);
}

ObjectRef Workbooks::Item(const Variant& index) {
  // A string is matched as a name, ignoring case, and never read as a number: "2" looks for a
  // workbook called 2.
  if (index.is_string()) {
    for (const auto& b : app_->workbooks)
      if (runtime::equal_ci(b->name, index.string())) return workbook_object(app_, b);
    runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  }
  int32_t i = long_arg(index);
  // Positions count from 1. The lower bound is tested first, so a negative number does not reach
  // the unsigned cast, where it would turn huge.
  if (i < 1 || size_t(i) > app_->workbooks.size())
    runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  return workbook_object(app_, app_->workbooks[i - 1]);
}

int32_t Workbooks::Count() const {
  return static_cast<int32_t>(app_->workbooks.size());
}

void Workbooks::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<Workbooks> table = [] {
    DispatchTable<Workbooks> t;
    t.method(u"Add", {{u"Template", true}},
             [](Workbooks& w, CallFrame& f) { f.result() = Variant(w.Add(f.arg(0)).get()); });
    t.get(u"Item", {{u"Index"}},
          [](Workbooks& w, CallFrame& f) { f.result() = Variant(w.Item(f.arg(0)).get()); });
    t.get(u"_Default", {{u"Index"}},
          [](Workbooks& w, CallFrame& f) { f.result() = Variant(w.Item(f.arg(0)).get()); });
    t.get(u"Count", [](Workbooks& w, CallFrame& f) { f.result() = Variant(w.Count()); });
    t.get(u"Application",
          [](Workbooks& w, CallFrame& f) { f.result() = Variant(application_object(w.app_).get()); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
