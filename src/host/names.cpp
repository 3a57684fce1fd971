#include <algorithm>

#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/name_rules.h"
#include "host/sheet_engine.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

namespace {

// References written without a sheet belong to the sheet the name is defined against.
void bind_sheet(Node& n, int32_t sheet) {
  // A reference that already carries a sheet keeps it; just the unbound ones are filled in.
  if (n.kind == NodeKind::Ref && n.ref.sheet == kNoSheet) n.ref.sheet = sheet;
  // An argument slot can be null, so it is tested before the recursion.
  for (auto& a : n.args)
    if (a) bind_sheet(*a, sheet);
}

// Clamps the active index to the last sheet. The empty test must come first, since size() - 1 on
// an empty list would wrap to a huge index.
int32_t active_sheet_id(const WorkbookModel& book) {
  if (book.sheets.empty()) return kNoSheet;
  return book.sheets[std::min(book.active_sheet, book.sheets.size() - 1)]->id;
}

// "Sheet1!Sales" and "'My Sheet'!Sales" name a sheet-level name.
bool split_qualified(const WorkbookModel& book, StringView text, int32_t& scope, String& name) {
  // The last "!" is the separator, so a quoted sheet name may hold one itself: "'A!B'!Sales"
  // splits into 'A!B' and Sales.
  size_t bang = text.rfind(u'!');
  if (bang == StringView::npos) {
    // Without a sheet part, scope keeps the value the caller put in it, which acts as the default.
    name = String(text);
    return true;
  }
  StringView sheet = text.substr(0, bang);
  if (sheet.size() >= 2 && sheet.front() == u'\'' && sheet.back() == u'\'') {
    String unq;
    // Walks between the outer quotes and turns a doubled apostrophe into one: 'It''s' gives It's.
    // The i + 2 bound keeps the closing quote from being taken as the second half of a pair.
    for (size_t i = 1; i + 1 < sheet.size(); ++i) {
      unq += sheet[i];
      if (sheet[i] == u'\'' && i + 2 < sheet.size() && sheet[i + 1] == u'\'') ++i;
    }
    SheetModel* s = book.sheet_by_name(unq);
    if (!s) return false;
    scope = s->id;
  } else {
    SheetModel* s = book.sheet_by_name(sheet);
    if (!s) return false;
    scope = s->id;
  }
  name = String(text.substr(bang + 1));
  return true;
}

// Builds the formula tree a name stores from a Range, a formula text, or a constant. It raises on
// unusable input and leaves the name list alone, so callers can run it before changing a
// definition. References without a sheet are bound to bind_to.
NodePtr name_formula(WorkbookModel& book, const Variant& refers_to, bool r1c1, int32_t bind_to) {
  NodePtr tree;
  if (Range* r = range_of(refers_to)) {
    if (r->sheet().book != &book) raise_host_error();
    // A range stands for its own absolute address.
    String text;
    // Areas are joined by commas with the sheet on each one, as in Sheet1!$A$1:$B$2,Sheet1!$D$4,
    // so the parsed tree needs no binding afterwards.
    for (const Rect& a : r->areas()) {
      if (!text.empty()) text += u',';
      text += quote_sheet_name(r->sheet().name, book.app ? book.app->grid : kGridXlsx) + u"!" +
              a1_rect_text(a, true, true, book.app ? book.app->grid : kGridXlsx);
    }
    tree = parse_formula(text, parse_options(book, false, 1, 1, true));
    return tree;
  }
  // Range objects were taken above, so an object that gets here has no formula form.
  if (refers_to.is_object() || refers_to.is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
  if (refers_to.is_string()) {
    const String& s = refers_to.string();
    if (!s.empty() && s[0] == u'=') {
      try {
        tree = parse_formula(StringView(s).substr(1), parse_options(book, r1c1, 1, 1, true));
      } catch (const FormulaSyntaxError&) {
        raise_host_error();
      }
      bind_sheet(*tree, bind_to);
      bind_sheet_names(*tree, book, bind_to);
      return tree;
    }
    // Text without a leading "=" is a constant: "A1" is stored as the two characters, not as a
    // reference.
    tree = std::make_unique<Node>();
    tree->kind = NodeKind::Text;
    tree->text = s;
    return tree;
  }
  tree = std::make_unique<Node>();
  if (refers_to.is(VarType::Boolean)) {
    tree->kind = NodeKind::Boolean;
    tree->boolean = refers_to.boolean();
  } else if (refers_to.is_error()) {
    tree->kind = NodeKind::Error;
    tree->error = refers_to.error().scode;
  } else {
    // The remaining kinds go through double_arg, which has to produce a number from them.
    tree->kind = NodeKind::Number;
    tree->number = double_arg(refers_to);
  }
  return tree;
}

}  // namespace

// The pointers point into the book's vector, so they hold until a name is added or deleted. A
// workbook-level collection lists the sheet-level names as well.
std::vector<NameDef*> Names::listed() const {
  std::vector<NameDef*> out;
  for (auto& n : book_->names)
    if (scope_ == kNoSheet || n.scope == scope_) out.push_back(&n);
  // Listed alphabetically, without regard to case; sheet-level names by their listing form.
  auto key = [this](const NameDef* n) {
    // The sheet follows the name in the key, so Sales on Sheet1 sorts as "sales!sheet1", right
    // behind a workbook-level "sales".
    String k = runtime::fold_case(n->name);
    if (n->scope != kNoSheet)
      if (SheetModel* s = book_->sheet_by_id(n->scope)) k += u"!" + runtime::fold_case(s->name);
    return k;
  };
  std::stable_sort(out.begin(), out.end(), [&](NameDef* a, NameDef* b) { return key(a) < key(b); });
  return out;
}

// Counts the same filtered list that Item indexes, so the two agree on the highest index.
int32_t Names::Count() const {
  return static_cast<int32_t>(listed().size());
}

// Validates the name and builds the tree before the list changes, so a refused call leaves the
// names as they were. A name that exists in the same scope is redefined in place.
Variant Names::Add(const Variant& name, const Variant& refers_to, const Variant& visible,
                   const Variant& r1c1_refers) {
  if (name.is_missing()) runtime::raise_runtime_error(runtime::kArgumentNotOptional);
  if (refers_to.is_missing() && r1c1_refers.is_missing())
    runtime::raise_runtime_error(runtime::kArgumentNotOptional);
  int32_t scope = scope_;
  String text;
  if (!split_qualified(*book_, text_arg(name), scope, text)) raise_host_error(text::kInvalidName);
  // A sheet's own collection accepts a qualified name if it names that same sheet.
  if (scope_ != kNoSheet && scope != scope_) raise_host_error(text::kInvalidName);
  if (!valid_defined_name(text, app_->grid)) raise_host_error(text::kInvalidName);
  int32_t bind_to = scope != kNoSheet ? scope : active_sheet_id(*book_);
  // RefersTo wins when both it and the R1C1 form are given.
  NodePtr tree = refers_to.is_missing() ? name_formula(*book_, r1c1_refers, true, bind_to)
                                        : name_formula(*book_, refers_to, false, bind_to);
  NameDef* def = find_name(*book_, text, scope);
  if (!def) {
    book_->names.push_back(NameDef{});
    // The pointer is taken after the push, because push_back may move the whole vector.
    def = &book_->names.back();
    def->name = text;
    def->scope = scope;
  }
  def->formula = std::move(tree);
  // Redefining a name without the Visible argument makes it visible again.
  def->visible = opt_bool(visible, true);
  book_->saved = false;
  return Variant(ObjectRef(new host::Name(app_, book_, scope, def->name)).get());
}

// Finds a name by its formula when just RefersTo is given, by its text when the index is a string,
// and otherwise by a 1-based position in the alphabetical list.
ObjectRef Names::Item(const Variant& index, const Variant& refers_to) {
  if (index.is_missing() && !refers_to.is_missing()) {
    String want = text_arg(refers_to);
    for (NameDef* n : listed()) {
      FormatOptions fo = format_options(*book_, false);
      fo.home_sheet = n->scope;
      String have = u"=" + format_formula(*n->formula, fo);
      // The match is on formula text in A1 form apart from case, and the first hit in listing
      // order wins.
      if (runtime::equal_ci(have, want)) return ObjectRef(new host::Name(app_, book_, n->scope, n->name));
    }
    raise_host_error();
  }
  if (index.is_string()) {
    int32_t scope = kNoSheet;
    String text;
    // split_qualified does not report whether a sheet was written, so that is noted here; it
    // decides which of the lookups below applies.
    bool qualified = index.string().find(u'!') != String::npos;
    if (!split_qualified(*book_, index.string(), scope, text)) raise_host_error();
    NameDef* def = nullptr;
    if (qualified) {
      def = find_name(*book_, text, scope);
    } else if (scope_ != kNoSheet) {
      def = find_name(*book_, text, scope_);
    } else {
      // The active sheet's view is tried first; failing that, the first name of that text in any
      // scope is taken.
      def = lookup_name(*book_, text, active_sheet_id(*book_));
      if (!def)
        for (auto& n : book_->names)
          if (runtime::equal_ci(n.name, text)) {
            def = &n;
            break;
          }
    }
    if (!def) raise_host_error();
    return ObjectRef(new host::Name(app_, book_, def->scope, def->name));
  }
  int32_t i = long_arg(index);
  auto all = listed();
  // The test against 1 comes first, so a negative index is not converted to size_t.
  if (i < 1 || size_t(i) > all.size()) raise_host_error();
  return ObjectRef(new host::Name(app_, book_, all[i - 1]->scope, all[i - 1]->name));
}

void Names::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  check_open(*book_);
  if (sheet_) check_alive(*sheet_);
  // Built once and shared by all Names objects, which is why the handlers receive the object as a
  // parameter and capture nothing.
  static const DispatchTable<Names> table = [] {
    DispatchTable<Names> t;
    t.method(u"Add",
             {{u"Name", true},
              {u"RefersTo", true},
              {u"Visible", true},
              {u"MacroType", true},
              {u"ShortcutKey", true},
              {u"Category", true},
              {u"NameLocal", true},
              {u"RefersToLocal", true},
              {u"CategoryLocal", true},
              {u"RefersToR1C1", true},
              {u"RefersToR1C1Local", true}},
             [](Names& n, CallFrame& f) {
               // The Local variants stand in when the plain argument is absent. MacroType,
               // ShortcutKey and both Category arguments are accepted so that calls bind, but are
               // not used.
               const Variant& name = f.given(0) ? f.arg(0) : f.arg(6);
               const Variant& refers = f.given(1) ? f.arg(1) : f.arg(7);
               const Variant& r1c1 = f.given(9) ? f.arg(9) : f.arg(10);
               f.result() = n.Add(name, refers, f.arg(2), r1c1);
             });
    auto item = [](Names& n, CallFrame& f) {
      const Variant& index = f.given(0) ? f.arg(0) : f.arg(1);
      f.result() = Variant(n.Item(index, f.arg(2)).get());
    };
    t.method(u"Item", {{u"Index", true}, {u"IndexLocal", true}, {u"RefersTo", true}}, item);
    t.method(u"_Default", {{u"Index", true}, {u"IndexLocal", true}, {u"RefersTo", true}}, item);
    t.method(u"", {{u"Index", true}, {u"IndexLocal", true}, {u"RefersTo", true}}, item);
    t.get(u"Count", [](Names& n, CallFrame& f) { f.result() = Variant(n.Count()); });
    t.get(u"Application",
          [](Names& n, CallFrame& f) { f.result() = Variant(application_object(n.app_).get()); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

// ---- Name

Name::Name(AppPtr app, BookPtr book, int32_t scope, String name)
    : app_(std::move(app)), book_(std::move(book)), scope_(scope), name_(std::move(name)) {
  // For a workbook-level name sheet_ stays null, and invoke then skips the test that the sheet is
  // alive.
  if (scope_ != kNoSheet) sheet_ = host::sheet_ptr(book_->sheet_by_id(scope_));
}

// Raises when the name was deleted or renamed through another object. The reference holds until
// the name list changes.
NameDef& Name::def() const {
  NameDef* d = find_name(*book_, name_, scope_);
  if (!d) raise_host_error();
  return *d;
}

// A sheet-level name comes back qualified, such as Sheet1!Sales, the form split_qualified can read
// back.
String Name::NameText() const {
  const NameDef& d = def();
  if (d.scope == kNoSheet) return d.name;
  SheetModel* s = book_->sheet_by_id(d.scope);
  return (s ? quote_sheet_name(s->name, app_->grid) : String(u"#REF")) + u"!" + d.name;
}

String Name::RefersTo(bool r1c1) const {
  const NameDef& d = def();
  FormatOptions fo = format_options(*book_, r1c1);
  fo.home_sheet = d.scope;
  return u"=" + format_formula(*d.formula, fo);
}

// The new tree is complete before the assignment, so a syntax error leaves the old formula in
// place. Binding follows the same rule as Names::Add.
void Name::RefersTo(const Variant& v, bool r1c1) {
  NameDef& d = def();
  int32_t bind_to = d.scope != kNoSheet
                        ? d.scope
                        : (book_->sheets.empty()
                               ? kNoSheet
                               : book_->sheets[std::min(book_->active_sheet, book_->sheets.size() - 1)]->id);
  d.formula = name_formula(*book_, v, r1c1, bind_to);
  book_->saved = false;
}

// Evaluates the formula and accepts a reference whose areas lie on one sheet; constants and
// calculated values raise.
ObjectRef Name::RefersToRange() const {
  const NameDef& d = def();
  EvalValue v = evaluate_tree(*book_, d.scope, *d.formula);
  if (!v.is_ref()) raise_host_error();
  std::vector<Rect> rects;
  for (const auto& a : v.areas) {
    if (a.sheet != v.areas[0].sheet) raise_host_error();
    rects.push_back(a.rect);
  }
  SheetModel* s = book_->sheet_by_id(v.areas[0].sheet);
  if (!s) raise_host_error();
  return ObjectRef(make_range(app_, sheet_ptr(s), rects).get());
}

void Name::Delete() {
  NameDef& d = def();
  auto& names = book_->names;
  // def() returns a reference into this same vector, so the pointer difference is its index. The
  // reference must not be used after the erase.
  names.erase(names.begin() + (&d - names.data()));
  book_->saved = false;
}

void Name::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  check_open(*book_);
  if (sheet_) check_alive(*sheet_);
  static const DispatchTable<Name> table = [] {
    DispatchTable<Name> t;
    t.get(u"Name", [](Name& n, CallFrame& f) { f.result() = Variant(n.NameText()); });
    t.put(u"Name", [](Name& n, CallFrame& f) {
      String text = text_arg(f.value());
      if (!valid_defined_name(text, n.app_->grid)) raise_host_error(text::kInvalidName);
      NameDef& d = n.def();
      NameDef* other = find_name(*n.book_, text, d.scope);
      if (other && other != &d) raise_host_error(text::kInvalidName);
      d.name = text;
      n.book_->names.renamed();
      n.name_ = text;
      n.book_->saved = false;
    });
    t.get(u"RefersTo", [](Name& n, CallFrame& f) { f.result() = Variant(n.RefersTo(false)); });
    t.put(u"RefersTo", [](Name& n, CallFrame& f) { n.RefersTo(f.value(), false); });
    t.get(u"Value", [](Name& n, CallFrame& f) { f.result() = Variant(n.RefersTo(false)); });
    t.put(u"Value", [](Name& n, CallFrame& f) { n.RefersTo(f.value(), false); });
    t.get(u"RefersToR1C1", [](Name& n, CallFrame& f) { f.result() = Variant(n.RefersTo(true)); });
    t.put(u"RefersToR1C1", [](Name& n, CallFrame& f) { n.RefersTo(f.value(), true); });
    t.get(u"RefersToRange", [](Name& n, CallFrame& f) { f.result() = Variant(n.RefersToRange().get()); });
    t.get(u"Visible", [](Name& n, CallFrame& f) { f.result() = Variant(n.def().visible); });
    t.put(u"Visible", [](Name& n, CallFrame& f) { n.def().visible = bool_arg(f.value()); });
    t.method(u"Delete", {}, [](Name& n, CallFrame&) { n.Delete(); });
    t.get(u"Parent", [](Name& n, CallFrame& f) {
      const NameDef& d = n.def();
      SheetModel* s = d.scope != kNoSheet ? n.book_->sheet_by_id(d.scope) : nullptr;
      f.result() = s ? Variant(worksheet_object(n.app_, sheet_ptr(s)).get())
                     : Variant(workbook_object(n.app_, n.book_).get());
    });
    t.get(u"Application",
          [](Name& n, CallFrame& f) { f.result() = Variant(application_object(n.app_).get()); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
