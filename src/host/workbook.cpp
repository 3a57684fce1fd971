/*
 * Implements the scripting objects for an open workbook and its collection of sheets. Both are
 * thin wrappers that share the application and workbook models, so a change made through one
 * wrapper is seen through the others. Member calls arrive at invoke, which checks that the
 * workbook is still open and then looks the name up in a static table whose handlers call the
 * methods here. Those methods edit the model and, where the content or protection changes, clear
 * its saved flag.
 */
#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/name_rules.h"
#include "host/sheet_engine.h"
#include "host/xlsx/xlsx_writer.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

// Returns the wrapper that already exists for this workbook, if there is one, so repeated requests
// yield the same object; otherwise it makes one, whose constructor registers itself in view.
ObjectRef workbook_object(const AppPtr& app, const BookPtr& book) {
  if (book->view) return ObjectRef(book->view);
  return ObjectRef(new Workbook(app, book));
}

Workbook::Workbook(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {
  book_->view = this;
}
// view does not keep the wrapper alive, so it has to be cleared here or workbook_object would hand
// out a destroyed object. The comparison leaves the entry alone when a newer wrapper has replaced
// this one.
Workbook::~Workbook() {
  if (book_->view == this) book_->view = nullptr;
}

ObjectRef Workbook::Worksheets() {
  return ObjectRef(new Sheets(app_, book_));
}
ObjectRef Workbook::Names() {
  return ObjectRef(new host::Names(app_, book_, kNoSheet));
}

// Each call replaces the whole protection state: an omitted structure or windows argument turns
// that part off, and an omitted or Empty password removes an earlier one.
void Workbook::Protect(const Variant& password, const Variant& structure, const Variant& windows) {
  book_->protect_structure = opt_bool(structure, false);
  book_->protect_windows = opt_bool(windows, false);
  book_->password_set = !password.is_missing() && !password.is_empty();
  book_->password = book_->password_set ? text_arg(password) : String();
  book_->saved = false;
}

void Workbook::Unprotect(const Variant& password) {
  // Unprotecting a workbook that is not protected succeeds quietly, whatever password is passed,
  // and leaves the saved flag alone.
  if (!book_->protect_structure && !book_->protect_windows) return;
  // A missing password is tested first, so text_arg is not asked to convert an absent argument.
  // Without a stored password, the argument is ignored.
  if (book_->password_set) {
    if (password.is_missing() || text_arg(password) != book_->password)
      raise_host_error(text::kWrongPassword);
  }
  // Flags and password are cleared together, so no old password remains to be asked for after a
  // later Protect without one.
  book_->protect_structure = book_->protect_windows = false;
  book_->password_set = false;
  book_->password.clear();
  book_->saved = false;
}

void Workbook::SaveAs(const Variant& filename) {
  // invoke has made this check for calls by name; it is repeated for callers that use the method
  // directly.
  check_open(*book_);
  if (filename.is_missing() || filename.is_empty()) raise_host_error();
  String path = text_arg(filename);
  // The file is written before the model is renamed, so if the save raises, the workbook keeps its
  // old name, path and saved flag.
  save_xlsx(*book_, path);
  // The workbook takes the file's name, as the application renames it on saving.
  size_t slash = path.find_last_of(u'/');
  // For /data/q1/Sales.xlsx the name becomes Sales.xlsx and the path /data/q1. A text without a
  // slash becomes the name, with an empty path.
  book_->name = slash == String::npos ? path : path.substr(slash + 1);
  book_->path = slash == String::npos ? String() : path.substr(0, slash);
  book_->saved = true;
}

void Workbook::Activate() {
  // Workbooks are matched by identity and not by name. One that is no longer in the list leaves
  // the active index unchanged.
  for (size_t i = 0; i < app_->workbooks.size(); ++i)
    if (app_->workbooks[i] == book_) app_->active_workbook = i;
}

void Workbook::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  check_open(*book_);
  static const DispatchTable<Workbook> table = [] {
    DispatchTable<Workbook> t;
    t.get(u"Name", [](Workbook& w, CallFrame& f) { f.result() = Variant(w.Name()); });
    t.get(u"FullName", [](Workbook& w, CallFrame& f) {
      // A workbook with no path has only its name to give, so no leading slash is added.
      f.result() = Variant(w.book_->path.empty() ? w.book_->name : w.book_->path + u"/" + w.book_->name);
    });
    t.get(u"Path", [](Workbook& w, CallFrame& f) { f.result() = Variant(w.book_->path); });
    // Serves both Worksheets and Sheets: with an index it returns that one sheet, and without one
    // the collection itself.
    auto sheets = [](Workbook& w, CallFrame& f) {
      ObjectRef s = w.Worksheets();
      f.result() = f.given(0) ? Variant(static_cast<Sheets&>(*s).Item(f.arg(0)).get()) : Variant(s.get());
    };
    t.get(u"Worksheets", {{u"Index", true}}, sheets);
    t.get(u"Sheets", {{u"Index", true}}, sheets);
    t.get(u"Names", {{u"Index", true}}, [](Workbook& w, CallFrame& f) {
      ObjectRef n = w.Names();
      f.result() = f.given(0)
                       ? Variant(static_cast<host::Names&>(*n).Item(f.arg(0), Variant::missing()).get())
                       : Variant(n.get());
    });
    t.method(u"Protect", {{u"Password", true}, {u"Structure", true}, {u"Windows", true}},
             [](Workbook& w, CallFrame& f) { w.Protect(f.arg(0), f.arg(1), f.arg(2)); });
    t.method(u"Unprotect", {{u"Password", true}}, [](Workbook& w, CallFrame& f) { w.Unprotect(f.arg(0)); });
    t.get(u"ProtectStructure",
          [](Workbook& w, CallFrame& f) { f.result() = Variant(w.book_->protect_structure); });
    t.get(u"ProtectWindows",
          [](Workbook& w, CallFrame& f) { f.result() = Variant(w.book_->protect_windows); });
    t.get(u"Saved", [](Workbook& w, CallFrame& f) { f.result() = Variant(w.Saved()); });
    t.put(u"Saved", [](Workbook& w, CallFrame& f) { w.book_->saved = bool_arg(f.value()); });
    t.method(u"SaveAs",
             {{u"Filename", true},
              {u"FileFormat", true},
              {u"Password", true},
              {u"WriteResPassword", true},
              {u"ReadOnlyRecommended", true},
              {u"CreateBackup", true},
              {u"AccessMode", true},
              {u"ConflictResolution", true},
              {u"AddToMru", true},
              {u"TextCodepage", true},
              {u"TextVisualLayout", true},
              {u"Local", true}},
             [](Workbook& w, CallFrame& f) {
               // The format is checked before SaveAs runs, so an unsupported one raises before any
               // file is written.
               if (f.given(1)) {
                 int32_t fmt = long_arg(f.arg(1));
                 if (fmt != 51) raise_host_error();  // only the .xlsx format is written
               }
               w.SaveAs(f.arg(0));
             });
    t.method(u"Activate", {}, [](Workbook& w, CallFrame&) { w.Activate(); });
    t.get(u"ActiveSheet", [](Workbook& w, CallFrame& f) {
      // A workbook without sheets answers Nothing here. Otherwise the index is held to the last
      // sheet, as the active sheet of a window is.
      auto& s = w.book_->sheets;
      f.result() =
          s.empty()
              ? Variant::nothing()
              : Variant(worksheet_object(w.app_, s[std::min(w.book_->active_sheet, s.size() - 1)]).get());
    });
    t.get(u"Application",
          [](Workbook& w, CallFrame& f) { f.result() = Variant(application_object(w.app_).get()); });
    t.get(u"Parent",
          [](Workbook& w, CallFrame& f) { f.result() = Variant(application_object(w.app_).get()); });
    t.method(u"Close", {{u"SaveChanges", true}, {u"Filename", true}}, [](Workbook& w, CallFrame&) {
      auto& books = w.app_->workbooks;
      for (size_t i = 0; i < books.size(); ++i)
        if (books[i] == w.book_) {
          // The loop has to stop after the erase, because the positions behind it have shifted.
          books.erase(books.begin() + i);
          break;
        }
      // This wrapper's own book_ still holds the model after it has left the list, so there is
      // something left to close.
      w.book_->close();
      // Keeps the active index inside the shorter list: with three workbooks and index 2, closing
      // one moves it to 1. The empty case is separate because size() - 1 would wrap around.
      if (w.app_->active_workbook >= books.size())
        w.app_->active_workbook = books.empty() ? 0 : books.size() - 1;
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

// ---- Sheets

ObjectRef Sheets::Item(const Variant& index) {
  // Text is looked up only as a sheet name, so the string "2" means a sheet called 2 and not the
  // second sheet.
  if (index.is_string()) {
    SheetModel* s = book_->sheet_by_name(index.string());
    if (!s) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
    return worksheet_object(app_, sheet_ptr(s));
  }
  int32_t i = long_arg(index);
  // Indexes start at 1. Testing for values below 1 first keeps a negative number from becoming a
  // huge size_t in the cast.
  if (i < 1 || size_t(i) > book_->sheets.size()) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
  return worksheet_object(app_, book_->sheets[i - 1]);
}

// Inserts count new sheets at one position and returns the last one created. before wins when both
// before and after are given; with neither, the sheets go in front of the active one.
ObjectRef Sheets::Add(const Variant& before, const Variant& after, const Variant& count) {
  if (book_->protect_structure) raise_method_failed(u"Add", u"Sheets");
  int32_t n = count.is_missing() ? 1 : long_arg(count);
  if (n < 1 || n > 255) raise_host_error();
  size_t pos = 0;
  // Turns a sheet argument into its index in this workbook. Objects that are not worksheets give a
  // type mismatch, and a worksheet of another workbook is not found and raises.
  auto position_of = [&](const Variant& v) -> size_t {
    Object& o = object_of(v);
    auto* ws = dynamic_cast<Worksheet*>(&o);
    if (!ws) runtime::raise_runtime_error(runtime::kTypeMismatch);
    for (size_t i = 0; i < book_->sheets.size(); ++i)
      if (book_->sheets[i] == ws->model()) return i;
    raise_host_error();
  };
  if (!before.is_missing())
    pos = position_of(before);
  else if (!after.is_missing())
    pos = position_of(after) + 1;
  else
    pos = std::min(book_->active_sheet, book_->sheets.size());  // before the active sheet
  // n is at least 1, so this is set by the time the loop ends.
  SheetPtr last;
  for (int32_t k = 0; k < n; ++k) {
    // The search for a free name starts one past the sheet count and counts up. With Sheet1 and
    // Sheet3 present it tries Sheet3, finds it taken and settles on Sheet4.
    int32_t number = static_cast<int32_t>(book_->sheets.size()) + 1;
    String name;
    for (;; ++number) {
      std::string s = "Sheet" + std::to_string(number);
      name = String(s.begin(), s.end());
      if (!book_->sheet_by_name(name)) break;
    }
    // Ids come from a workbook counter and not from the position, so inserting a sheet does not
    // renumber the others. The sheet gets a plain pointer to its workbook, which owns it through
    // the list.
    last = std::make_shared<SheetModel>(book_->next_sheet_id++, name, book_.get(), app_->grid);
    // begin() is taken again on each pass because an insert may move the vector's storage, while
    // the index pos stays usable.
    book_->sheets.insert(book_->sheets.begin() + pos, last);
  }
  book_->active_sheet = pos + n - 1;
  book_->saved = false;
  return worksheet_object(app_, last);
}

void Sheets::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  check_open(*book_);
  static const DispatchTable<Sheets> table = [] {
    DispatchTable<Sheets> t;
    auto item = [](Sheets& s, CallFrame& f) { f.result() = Variant(s.Item(f.arg(0)).get()); };
    // The same handler is registered under three names, so an explicit Item call and an index
    // applied straight to the collection give the same result.
    t.get(u"Item", {{u"Index"}}, item);
    t.get(u"_Default", {{u"Index"}}, item);
    t.get(u"", {{u"Index"}}, item);
    t.get(u"Count", [](Sheets& s, CallFrame& f) { f.result() = Variant(s.Count()); });
    t.method(u"Add", {{u"Before", true}, {u"After", true}, {u"Count", true}, {u"Type", true}},
             [](Sheets& s, CallFrame& f) {
               // Type may be left out; if given, -4167 is the only value accepted.
               if (f.given(3) && long_arg(f.arg(3)) != -4167) raise_host_error();
               f.result() = Variant(s.Add(f.arg(0), f.arg(1), f.arg(2)).get());
             });
    t.get(u"Application",
          [](Sheets& s, CallFrame& f) { f.result() = Variant(application_object(s.app_).get()); });
    // Going through workbook_object returns the workbook's existing wrapper when one is alive.
    t.get(u"Parent",
          [](Sheets& s, CallFrame& f) { f.result() = Variant(workbook_object(s.app_, s.book_).get()); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
