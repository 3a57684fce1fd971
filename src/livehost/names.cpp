// Names and Name over the document's named ranges (workbook level) and each sheet's (sheet level),
// references written and read in the application's syntax through the document's formula parser.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeReferrer.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XNamedRange.hpp>
#include <com/sun/star/sheet/XNamedRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellAddress.hpp>

#include "livehost/deferred_formats.h"
#include "livehost/live_error.h"
#include "livehost/live_objects.h"
#include "livehost/uno_text.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::livehost {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

Reference<css::sheet::XNamedRanges> book_names(const BookState& b) {
  Reference<css::beans::XPropertySet> ps(b.doc, UNO_QUERY_THROW);
  return Reference<css::sheet::XNamedRanges>(ps->getPropertyValue(ou(u"NamedRanges")), UNO_QUERY_THROW);
}

Reference<css::sheet::XNamedRanges> sheet_names(const Reference<css::sheet::XSpreadsheet>& s) {
  Reference<css::beans::XPropertySet> ps(s, UNO_QUERY_THROW);
  return Reference<css::sheet::XNamedRanges>(ps->getPropertyValue(ou(u"NamedRanges")), UNO_QUERY_THROW);
}

String sheet_name_of(const Reference<css::sheet::XSpreadsheet>& s) {
  return str(Reference<css::container::XNamed>(s, UNO_QUERY_THROW)->getName());
}

Reference<css::sheet::XSpreadsheet> sheet_by_name(const BookState& b, StringView name) {
  Reference<css::container::XNameAccess> sheets(b.doc->getSheets(), UNO_QUERY_THROW);
  if (!sheets->hasByName(ou(name))) return nullptr;
  return Reference<css::sheet::XSpreadsheet>(sheets->getByName(ou(name)), UNO_QUERY);
}

// "Sheet1!x" -> the sheet part and the name part; no sheet part for a workbook-level name.
std::pair<String, String> split_scope(StringView full) {
  const size_t bang = full.rfind(u'!');
  if (bang == StringView::npos) return {String(), String(full)};
  String s(full.substr(0, bang));
  if (s.size() >= 2 && s.front() == u'\'' && s.back() == u'\'') s = s.substr(1, s.size() - 2);
  return {s, String(full.substr(bang + 1))};
}

String quoted_sheet(StringView name) {
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c > 0x7F))
      return u"'" + String(name) + u"'";
  return String(name);
}

class Name final : public Object {
 public:
  Name(AppPtr app, BookPtr book, Reference<css::sheet::XSpreadsheet> scope, String name)
      : app_(std::move(app)), book_(std::move(book)), scope_(std::move(scope)), name_(std::move(name)) {}
  String type_name() const override { return u"Name"; }

  Reference<css::sheet::XNamedRanges> container() const {
    return scope_.is() ? sheet_names(scope_) : book_names(*book_);
  }
  Reference<css::sheet::XNamedRange> named() const {
    auto c = container();
    if (!c->hasByName(ou(name_))) raise_host_error();
    return Reference<css::sheet::XNamedRange>(c->getByName(ou(name_)), UNO_QUERY_THROW);
  }
  String full_name() const {
    return scope_.is() ? quoted_sheet(sheet_name_of(scope_)) + u"!" + name_ : name_;
  }

  String refers_to(bool r1c1) const {
    auto n = named();
    auto tokens = Reference<css::sheet::XFormulaTokens>(n, UNO_QUERY_THROW)->getTokens();
    return u"=" + str(formula_parser(*book_, r1c1)->printFormula(tokens, n->getReferencePosition()));
  }

  Variant refers_to_range() const {
    Reference<css::sheet::XCellRangeReferrer> ref(named(), UNO_QUERY_THROW);
    Reference<css::table::XCellRange> cells = ref->getReferredCells();
    if (!cells.is()) raise_host_error();
    css::table::CellRangeAddress a =
        Reference<css::sheet::XCellRangeAddressable>(cells, UNO_QUERY_THROW)->getRangeAddress();
    Reference<css::container::XIndexAccess> sheets(book_->doc->getSheets(), UNO_QUERY_THROW);
    Reference<css::sheet::XSpreadsheet> s(sheets->getByIndex(a.Sheet), UNO_QUERY_THROW);
    return Variant(make_range(app_, sheet_of(book_, s),
                              {CellRect{a.StartRow + 1, a.StartColumn + 1, a.EndRow + 1, a.EndColumn + 1}})
                       .get());
  }

  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Name> table = [] {
      DispatchTable<Name> t;
      t.get(u"Name", [](Name& n, CallFrame& f) {
        n.named();
        f.result() = n.full_name();
      });
      t.get(u"NameLocal", [](Name& n, CallFrame& f) { f.result() = n.full_name(); });
      t.get(u"RefersTo", [](Name& n, CallFrame& f) { f.result() = n.refers_to(false); });
      t.get(u"Value", [](Name& n, CallFrame& f) { f.result() = n.refers_to(false); });
      t.get(u"RefersToR1C1", [](Name& n, CallFrame& f) { f.result() = n.refers_to(true); });
      t.get(u"RefersToRange", [](Name& n, CallFrame& f) { f.result() = n.refers_to_range(); });
      t.get(u"Visible", [](Name&, CallFrame& f) { f.result() = true; });
      t.put(u"RefersTo", [](Name& n, CallFrame& f) { set_refers_to(n, f.value(), false); });
      t.put(u"RefersToR1C1", [](Name& n, CallFrame& f) { set_refers_to(n, f.value(), true); });
      t.method(u"Delete", {}, [](Name& n, CallFrame&) {
        n.named();
        n.container()->removeByName(ou(n.name_));
      });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Name", str(e.Message));
    }
  }

  static void set_refers_to(Name& n, const Variant& v, bool r1c1) {
    auto named = n.named();
    String text = refers_text(n.app_, v);
    if (!text.empty() && text[0] == u'=') text.erase(0, 1);
    auto tokens = formula_parser(*n.book_, r1c1)->parseFormula(ou(text), named->getReferencePosition());
    Reference<css::sheet::XFormulaTokens>(named, UNO_QUERY_THROW)->setTokens(tokens);
  }

  static String refers_text(const AppPtr& app, const Variant& v) {
    if (Range* r = range_of(v)) {
      String s = u"=";
      bool first = true;
      for (const CellRect& a : r->areas()) {
        if (!first) s += u",";
        first = false;
        s += quoted_sheet(sheet_name_of(r->sheet()->sheet)) + u"!" +
             area_address(a, true, true, r->sheet()->grid);
      }
      return s;
    }
    if (v.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
    String s = runtime::to_text(v);
    if (s.empty() || s[0] != u'=') s = u"=\"" + s + u"\"";
    return s;
  }

  AppPtr app_;
  BookPtr book_;
  Reference<css::sheet::XSpreadsheet> scope_;
  String name_;
};

class Names final : public Object {
 public:
  Names(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
  String type_name() const override { return u"Names"; }

  std::vector<Ref<Name>> all() const {
    std::vector<Ref<Name>> out;
    auto add = [&](const Reference<css::sheet::XNamedRanges>& c,
                   const Reference<css::sheet::XSpreadsheet>& scope) {
      Reference<css::container::XIndexAccess> ia(c, UNO_QUERY_THROW);
      for (sal_Int32 i = 0; i < ia->getCount(); ++i) {
        Reference<css::container::XNamed> n(ia->getByIndex(i), UNO_QUERY_THROW);
        out.push_back(make_object<Name>(app_, book_, scope, str(n->getName())));
      }
    };
    add(book_names(*book_), nullptr);
    Reference<css::container::XIndexAccess> sheets(book_->doc->getSheets(), UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
      Reference<css::sheet::XSpreadsheet> s(sheets->getByIndex(i), UNO_QUERY_THROW);
      add(sheet_names(s), s);
    }
    return out;
  }

  Ref<Name> find(StringView full) const {
    auto [sheet, name] = split_scope(full);
    Reference<css::sheet::XSpreadsheet> scope;
    if (!sheet.empty()) {
      scope = sheet_by_name(*book_, sheet);
      if (!scope.is()) return nullptr;
    }
    auto c = scope.is() ? sheet_names(scope) : book_names(*book_);
    Reference<css::container::XIndexAccess> ia(c, UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < ia->getCount(); ++i) {
      String n = str(Reference<css::container::XNamed>(ia->getByIndex(i), UNO_QUERY_THROW)->getName());
      if (runtime::equal_ci(n, name)) return make_object<Name>(app_, book_, scope, n);
    }
    return nullptr;
  }

  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    enter_host_member(type_name(), member, kind);
    static const DispatchTable<Names> table = [] {
      DispatchTable<Names> t;
      t.get(u"Count", [](Names& n, CallFrame& f) { f.result() = int32_t(n.all().size()); });
      auto item = [](Names& n, CallFrame& f) {
        const Variant& i = f.given(0) ? f.in(0) : f.in(1);
        if (i.is_string()) {
          Ref<Name> x = n.find(i.string());
          if (!x) raise_host_error();
          f.result() = Variant(x.get());
          return;
        }
        auto all = n.all();
        const int32_t k = long_arg(i);
        if (k < 1 || size_t(k) > all.size()) raise_host_error();
        f.result() = Variant(all[size_t(k) - 1].get());
      };
      t.get(u"Item", {{u"Index", true}, {u"IndexLocal", true}, {u"RefersTo", true}}, item);
      t.get(u"_Default", {{u"Index", true}, {u"IndexLocal", true}, {u"RefersTo", true}}, item);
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
               [](Names& n, CallFrame& f) { f.result() = Variant(n.add(f).get()); });
      return t;
    }();
    try {
      table.invoke(*this, member, kind, args, result);
    } catch (const css::uno::Exception& e) {
      raise_office_failure(member, u"Names", str(e.Message));
    }
  }

  Ref<Name> add(CallFrame& f) {
    const String full = text_arg(f.given(0) ? f.in(0) : f.in(6));
    auto [sheet, name] = split_scope(full);
    if (name.empty()) raise_host_error(text::kInvalidName);
    Reference<css::sheet::XSpreadsheet> scope;
    if (!sheet.empty()) {
      scope = sheet_by_name(*book_, sheet);
      if (!scope.is()) raise_host_error(text::kInvalidName);
    }
    const bool r1c1 = !f.given(1) && !f.given(7) && (f.given(9) || f.given(10));
    const Variant& target = f.given(1) ? f.in(1) : f.given(7) ? f.in(7) : f.given(9) ? f.in(9) : f.in(10);
    String text = Name::refers_text(app_, target);
    text.erase(0, 1);
    auto c = scope.is() ? sheet_names(scope) : book_names(*book_);
    // A name of the same text and scope is replaced.
    Reference<css::container::XIndexAccess> ia(c, UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < ia->getCount(); ++i) {
      String n = str(Reference<css::container::XNamed>(ia->getByIndex(i), UNO_QUERY_THROW)->getName());
      if (runtime::equal_ci(n, name)) {
        c->removeByName(ou(n));
        break;
      }
    }
    css::table::CellAddress pos(0, 0, 0);
    auto tokens = formula_parser(*book_, r1c1)->parseFormula(ou(text), pos);
    try {
      c->addNewByName(ou(name), ou(u"0"), pos, 0);
    } catch (const css::uno::RuntimeException&) {
      raise_host_error(text::kInvalidName);
    }
    auto named = Reference<css::sheet::XNamedRange>(c->getByName(ou(name)), UNO_QUERY_THROW);
    Reference<css::sheet::XFormulaTokens>(named, UNO_QUERY_THROW)->setTokens(tokens);
    return make_object<Name>(app_, book_, scope, name);
  }

 private:
  AppPtr app_;
  BookPtr book_;
};

}  // namespace

ObjectRef names_object(const AppPtr& app, const BookPtr& book) {
  return ObjectRef(make_object<Names>(app, book).get());
}

std::optional<std::vector<CellRect>> resolve_name(const AppPtr& app, const SheetPtr& sheet, StringView name) {
  BookPtr book = book_of_sheet(*sheet);
  auto names = make_object<Names>(app, book);
  Ref<Name> n = names->find(quoted_sheet(sheet_name_of(sheet->sheet)) + u"!" + String(name));
  if (!n) n = names->find(name);
  if (!n) return std::nullopt;
  Variant r;
  try {
    r = n->refers_to_range();
  } catch (const AutomationError&) {
    return std::nullopt;
  }
  Range* range = range_of(r);
  if (!range || range->sheet() != sheet) return std::nullopt;
  return range->areas();
}

std::vector<CellRect> range_argument(const AppPtr& app, const SheetPtr& sheet, const Variant& v) {
  if (Range* r = range_of(v)) {
    if (r->sheet() != sheet) raise_host_error(text::kRangeOfWorksheet);
    return r->areas();
  }
  if (!v.is_string()) raise_host_error(text::kRangeOfWorksheet);
  if (auto a = parse_areas(v.string(), sheet->grid)) return *a;
  if (auto a = resolve_name(app, sheet, v.string())) return *a;
  raise_host_error(text::kRangeOfWorksheet);
}

}  // namespace lorvane::livehost
