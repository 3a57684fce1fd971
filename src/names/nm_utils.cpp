/*
 * Finds, tests, evaluates and adds defined names through late-bound calls to the spreadsheet host.
 * Two lookups do the finding, local_name for one worksheet and global_name for the workbook, and
 * both check the scope of what the host returned by its Parent. NameExists and ValByName select by
 * locality, and x_Scalar reduces what was evaluated to a single value. RnByName and NameExists
 * turn an AutomationError into Nothing or a result code, while ValByName and EditName let it go on
 * to the caller.
 */
#include "names/nm_utils.h"

#include "frame/providers.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::names {

namespace {

constexpr int32_t xlA1 = 1;

Variant item(const Variant& collection, const Variant& index) {
  return call(collection, u"Item", {byval(index)});
}

// A Variant can be of object type and still hold a null pointer, so both are tested before the
// object is used.
bool holds_object(const Variant& v) {
  return v.is_object() && v.object() != nullptr;
}

bool is_range(const Variant& v) {
  return holds_object(v) && runtime::type_name(v) == u"Range";
}

// Evaluate can also give a number, text or an error value; these become Nothing, so callers
// receive a Range or Nothing.
Variant as_block(const Variant& v) {
  return is_range(v) ? v : Variant::nothing();
}

// The workbook's collection holds names of both scopes, so it serves the sheet-level lookup as
// well. sh must be a sheet object, since its Parent is taken as the workbook.
Variant workbook_names(const Variant& sh) {
  return get(get(sh, u"Parent"), u"Names");
}

String qualified(const Variant& sh, StringView namestr) {
  return NmUtils::sh_prefix(runtime::to_text(get(sh, u"Name")), namestr);
}

// The formula a name stands for, in the notation the application shows.
Variant formula_of(const Variant& sh, const Variant& name) {
  bool a1 = runtime::to_long(get(get(sh, u"Application"), u"ReferenceStyle")) == xlA1;
  return get(name, a1 ? u"RefersTo" : u"RefersToR1C1");
}

// The found Name's scope, by its Parent: the workbook for a workbook-level name, a worksheet otherwise.
bool is_workbook_level(const Variant& name) {
  return runtime::type_name(get(name, u"Parent")) == u"Workbook";
}

// The workbook-level name `namestr`. Looking up the bare text may give a sheet-level name of that text (the
// application prefers the active sheet's own); then the collection is searched for the workbook-level one.
Variant global_name(const Variant& sh, StringView namestr) {
  const Variant names = workbook_names(sh);
  // A failure here means no name of that text in any scope: the host's error goes on as raised.
  Variant found = item(names, Variant(String(namestr)));
  if (is_workbook_level(found)) return found;
  const int32_t n = runtime::to_long(get(names, u"Count"));
  for (int32_t i = 1; i <= n; ++i) {
    Variant candidate = item(names, Variant(i));
    // Scope is checked before text, so a sheet-level name with the same text cannot be returned.
    if (!is_workbook_level(candidate)) continue;
    if (runtime::equal_ci(runtime::to_text(get(candidate, u"Name")), namestr)) return candidate;
  }
  // Only sheet-level names of that text: the error the host gives for an unknown name.
  runtime::raise_runtime_error(runtime::kApplicationDefined);
}

// The sheet-level name `namestr` of `sh`, by its qualified text; a lookup that answers with a name of
// another scope counts as not found.
Variant local_name(const Variant& sh, StringView namestr) {
  Variant found = item(workbook_names(sh), Variant(qualified(sh, namestr)));
  const Variant parent = get(found, u"Parent");
  // Sheet names are unique within a workbook regardless of case, so equal text here means the same
  // sheet.
  if (runtime::type_name(parent) != u"Worksheet" ||
      !runtime::equal_ci(runtime::to_text(get(parent, u"Name")), runtime::to_text(get(sh, u"Name"))))
    runtime::raise_runtime_error(runtime::kApplicationDefined);
  return found;
}

bool scalar_equal(const Variant& a, const Variant& b) {
  // No conversion is made: an Integer 5 and a Double 5 have different type codes and count as
  // unequal.
  if (a.var_type_code() != b.var_type_code()) return false;
  // Null never compares equal, and arrays and objects cannot be compared as scalars.
  if (a.is_array() || a.is_object() || a.is_null()) return false;
  return same(a, b);
}

}  // namespace

String NmUtils::sh_prefix(StringView prefix, StringView address) {
  String s;
  // The extra 3 are two quotes and the exclamation mark: prefix Data and address A1 give
  // 'Data'!A1, 4 + 2 + 3 = 9 characters.
  s.reserve(prefix.size() + address.size() + 3);
  s += u'\'';
  s += prefix;
  s += u"'!";
  s += address;
  return s;
}

Variant NmUtils::RnByName(StringView namestr, const Variant& sheet, const Variant& book,
                          const Variant& appl) {
  try {
    // A sheet passed as an object decides alone; book and appl are not looked at.
    if (sheet.is_object()) return as_block(call(sheet, u"Evaluate", {Variant(String(namestr))}));
    Variant wb;
    if (book.is_object()) {
      wb = book;
    } else {
      // appl matters only when book is not an object and has to be looked up in Workbooks.
      Variant application = appl.is_missing() ? Variant(frame::host_application().get()) : appl;
      wb = item(get(application, u"Workbooks"), book);
    }
    if (sheet.is_missing()) {
      // RefersToRange raises for a name that stands for a constant or a formula without a range,
      // and the catch below turns that into Nothing.
      return as_block(get(item(get(wb, u"Names"), Variant(String(namestr))), u"RefersToRange"));
    }
    Variant ws = item(get(wb, u"Worksheets"), sheet);
    return as_block(call(ws, u"Evaluate", {Variant(String(namestr))}));
  } catch (const AutomationError&) {
    return Variant::nothing();
  }
}

nm_utils_ENameExists NmUtils::NameExists(const Variant& sh, StringView namestr, int32_t locality,
                                         const Variant& scalar_value) {
  nm_utils_ENameExists result = nm_utilsNEAbsent;
  try {
    // Catches the failure of a single lookup, so that one scope without the name does not end the
    // whole test.
    auto found = [&](Variant (*lookup)(const Variant&, StringView)) {
      try {
        lookup(sh, namestr);
        return true;
      } catch (const AutomationError&) {
        return false;
      }
    };
    bool exists = false;
    switch (locality) {
      case nm_utilsNTLocal:
        exists = found(local_name);
        break;
      case nm_utilsNTGlobal:
        exists = found(global_name);
        break;
      case nm_utilsNTAny:
        // The sheet is searched only when the workbook-level lookup fails, so a name defined just
        // on sh is still found.
        exists = found(global_name) || found(local_name);
        break;
      default:
        return nm_utilsNEAbsent;
    }
    if (!exists) return nm_utilsNEAbsent;
    // Set before the value is read: if evaluating the name raises an AutomationError, the outer
    // catch leaves this result, and the name still counts as existing.
    result = nm_utilsNEExists;
    if (!scalar_value.is_missing() && scalar_equal(ValByName(sh, namestr, locality), scalar_value))
      result = nm_utilsNEScalarEqual;
  } catch (const AutomationError&) {
  }
  return result;
}

// For a fixed scope the name is looked up first and its formula evaluated on sh, because
// evaluating the bare text could pick a name of the other scope. nm_utilsNTAny leaves that choice
// to Evaluate. An unknown locality gives an empty Variant.
Variant NmUtils::ValByName(const Variant& sh, StringView namestr, int32_t locality) {
  Variant value;
  switch (locality) {
    case nm_utilsNTLocal:
      value = call(sh, u"Evaluate", {formula_of(sh, local_name(sh, namestr))});
      break;
    case nm_utilsNTGlobal:
      value = call(sh, u"Evaluate", {formula_of(sh, global_name(sh, namestr))});
      break;
    case nm_utilsNTAny:
      value = call(sh, u"Evaluate", {Variant(String(namestr))});
      break;
    default:
      return Variant();
  }
  return x_Scalar(value);
}

void NmUtils::EditName(StringView namestr, const Variant& destination, bool local_name,
                       const Variant& refers_to) {
  // The qualified text, such as 'Data'!Rate, makes Add create a sheet-level name although the
  // collection belongs to the workbook; the bare text gives a workbook-level one. Add also
  // redefines a name that exists, so nothing is deleted first.
  String text = local_name ? qualified(destination, namestr) : String(namestr);
  call(workbook_names(destination), u"Add", {Variant(text), byval(refers_to)});
}

Variant NmUtils::x_Scalar(const Variant& x) {
  if (x.is_array()) {
    const Array& a = x.array();
    if (a.dims() == 0) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
    std::vector<int32_t> first;
    // Lower bounds need not be 0, so each dimension is asked for its own: an array dimensioned (1
    // To 3, 0 To 4) is read at (1, 0).
    for (int d = 1; d <= a.dims(); ++d) first.push_back(a.lbound(d));
    return a.at(std::span<const int32_t>(first.data(), first.size()));
  }
  if (!x.is_object()) return x;
  // Value of several cells would be an array, so only the top left cell is read: A1:B3 has Count 6
  // and gives the value of A1. A single cell goes on to the last line.
  if (is_range(x) && runtime::to_long(get(x, u"Count")) > 1) {
    return get(call(x, u"Cells", {1, 1}), u"Value");
  }
  // An object stands for its default value.
  return get(x, u"Value");
}

void NmUtils::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<NmUtils> table = [] {
    DispatchTable<NmUtils> t;
    // Omitted arguments are passed on as they are, because RnByName itself tests sheet and appl
    // with is_missing.
    t.method(u"RnByName", {{u"namestr"}, {u"sheet", true}, {u"book", true}, {u"appl", true}},
             [](NmUtils& self, CallFrame& f) {
               f.result() = self.RnByName(runtime::to_text(f.arg(0)), f.arg(1), f.arg(2), f.arg(3));
             });
    t.method(u"NameExists", {{u"sh"}, {u"namestr"}, {u"locality"}, {u"scalar_value", true}},
             [](NmUtils& self, CallFrame& f) {
               f.result() = int32_t(self.NameExists(f.arg(0), runtime::to_text(f.arg(1)),
                                                    runtime::to_long(f.arg(2)), f.arg(3)));
             });
    t.method(u"ValByName", {{u"sh"}, {u"namestr"}, {u"locality"}}, [](NmUtils& self, CallFrame& f) {
      f.result() = self.ValByName(f.arg(0), runtime::to_text(f.arg(1)), runtime::to_long(f.arg(2)));
    });
    t.method(u"EditName", {{u"namestr"}, {u"destination"}, {u"local_name"}, {u"refers_to"}},
             [](NmUtils& self, CallFrame& f) {
               self.EditName(runtime::to_text(f.arg(0)), f.arg(1), runtime::to_boolean(f.arg(2)), f.arg(3));
             });
    t.method(u"x_Scalar", {{u"x"}},
             [](NmUtils& self, CallFrame& f) { f.result() = self.x_Scalar(f.arg(0)); });
    t.method(u"sh_prefix", {{u"prefix"}, {u"address"}}, [](NmUtils&, CallFrame& f) {
      f.result() = NmUtils::sh_prefix(runtime::to_text(f.arg(0)), runtime::to_text(f.arg(1)));
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::names
