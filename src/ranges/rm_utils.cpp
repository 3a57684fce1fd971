/*
 * Offers the range functions of lorvane::ranges as methods of one object that can also be called
 * by member name. Each typed method forwards its arguments unchanged to the free function of the
 * same name. A call by name enters through invoke, which uses a table built on first use; the
 * matching lambda reads the arguments by position, checks or converts them, fills in defaults for
 * omitted ones and calls the typed method. The work on cells is thus done in the free functions,
 * after the arguments have been prepared here.
 */
#include "ranges/rm_utils.h"

#include "lorvane/dispatch.h"
#include "ranges/cell_form.h"
#include "ranges/formatting_operations.h"
#include "ranges/range_io.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::ranges {

void RmUtils::set_text_formatting(const Variant& rn, StringView formats) {
  // The ranges:: qualifier is needed here and in the forwarders below: the bare name would find
  // the member first, and the method would call itself without end.
  ranges::set_text_formatting(rn, formats);
}
void RmUtils::set_outline(const Variant& rn, int32_t Level) {
  ranges::set_outline(rn, Level);
}
void RmUtils::set_fill_color(const Variant& rn, const Variant& color_index) {
  ranges::set_fill_color(rn, color_index);
}
void RmUtils::set_text_color(const Variant& rn, const Variant& color_index) {
  ranges::set_text_color(rn, color_index);
}
void RmUtils::set_borders(const Variant& dest, int32_t settings, int32_t line_weight) {
  ranges::set_borders(dest, settings, line_weight);
}
void RmUtils::set_borders_style(const Variant& dest, int32_t settings, int32_t line_style) {
  ranges::set_borders_style(dest, settings, line_style);
}
void RmUtils::worksheet_preformat(Variant& x) {
  ranges::worksheet_preformat(x);
}
void RmUtils::create_range(Variant& retrn, const CreateRangeRequest& request) {
  ranges::create_range(retrn, request);
}
void RmUtils::read_range(bool linear_mode, const Variant& src, Variant& io_dest, bool read_formulas,
                         bool force_1cell_arrays) {
  ranges::read_range(linear_mode, src, io_dest, read_formulas, force_1cell_arrays);
}
void RmUtils::write_range(bool linear_mode, const Variant& src, const Variant& dest, bool preformat_values,
                          bool allow_formulas) {
  ranges::write_range(linear_mode, src, dest, preformat_values, allow_formulas);
}

namespace {

// A parameter declared as a host Range: an object (Nothing included), anything else a type mismatch.
const Variant& range_arg(const CallFrame& f, size_t i) {
  const Variant& v = f.arg(i);
  // Tests for an object of any class, so a plain value such as a text or number stops here, before
  // the typed method runs.
  if (!v.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
  return v;
}

bool bool_arg(const CallFrame& f, size_t i, bool dflt) {
  // The default replaces an omitted argument only; a given False is converted and kept even where
  // dflt is true. long_arg and text_arg follow the same rule.
  return f.given(i) ? runtime::to_boolean(f.arg(i)) : dflt;
}
int32_t long_arg(const CallFrame& f, size_t i, int32_t dflt) {
  return f.given(i) ? runtime::to_long(f.arg(i)) : dflt;
}
String text_arg(const CallFrame& f, size_t i, StringView dflt) {
  return f.given(i) ? runtime::to_text(f.arg(i)) : String(dflt);
}

}  // namespace

void RmUtils::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // Built once, on the first call, and shared by all instances; this works because the lambdas
  // capture nothing and receive the object as self.
  static const DispatchTable<RmUtils> table = [] {
    DispatchTable<RmUtils> t;
    t.method(u"set_text_formatting", {{u"rn"}, {u"formats"}}, [](RmUtils& self, CallFrame& f) {
      self.set_text_formatting(range_arg(f, 0), runtime::to_text(f.arg(1)));
    });
    t.method(u"set_outline", {{u"rn"}, {u"Level"}}, [](RmUtils& self, CallFrame& f) {
      self.set_outline(range_arg(f, 0), runtime::to_long(f.arg(1)));
    });
    // An omitted color_index gets no default here; the argument slot is handed on as it is, and
    // the formatting function decides what it means.
    t.method(u"set_fill_color", {{u"rn"}, {u"color_index", true}},
             [](RmUtils& self, CallFrame& f) { self.set_fill_color(range_arg(f, 0), f.arg(1)); });
    t.method(u"set_text_color", {{u"rn"}, {u"color_index", true}},
             [](RmUtils& self, CallFrame& f) { self.set_text_color(range_arg(f, 0), f.arg(1)); });
    t.method(u"set_borders", {{u"dest"}, {u"settings"}, {u"line_weight", true}},
             [](RmUtils& self, CallFrame& f) {
               // The 1 repeats the default that the class declares for direct C++ calls, so both
               // have to change together.
               self.set_borders(range_arg(f, 0), runtime::to_long(f.arg(1)), long_arg(f, 2, 1));
             });
    t.method(u"set_borders_style", {{u"dest"}, {u"settings"}, {u"line_style", true}},
             [](RmUtils& self, CallFrame& f) {
               self.set_borders_style(range_arg(f, 0), runtime::to_long(f.arg(1)), long_arg(f, 2, 1));
             });
    t.method(u"worksheet_preformat", {{u"x"}},
             [](RmUtils& self, CallFrame& f) { self.worksheet_preformat(f.arg(0)); });
    t.method(u"create_range",
             {{u"retrn"},
              {u"address_A1"},
              {u"anchor"},
              {u"insert_type"},
              {u"range_name"},
              {u"local_range_name", true},
              {u"edit_range_name", true},
              {u"insert_size", true},
              {u"rows_offset", true},
              {u"cols_offset", true},
              {u"locked_cells", true},
              {u"number_format", true},
              {u"font_name", true},
              {u"text_formatting", true},
              {u"outline", true},
              {u"fill_color_index", true},
              {u"text_color_index", true}},
             [](RmUtils& self, CallFrame& f) {
               // The numbers below are positions in the parameter list above: 0 is retrn, 5 the
               // first optional one. A parameter added in the middle shifts all later positions.
               // The request is filled completely before create_range runs, so a failing
               // conversion leaves no range half made.
               CreateRangeRequest q;
               q.address_A1 = runtime::to_text(f.arg(1));
               q.anchor = range_arg(f, 2);
               q.insert_type = runtime::to_long(f.arg(3));
               q.range_name = runtime::to_text(f.arg(4));
               q.local_range_name = bool_arg(f, 5, true);
               q.edit_range_name = bool_arg(f, 6, false);
               q.insert_size = long_arg(f, 7, 0);
               q.rows_offset = long_arg(f, 8, 0);
               q.cols_offset = long_arg(f, 9, 0);
               q.locked_cells = bool_arg(f, 10, true);
               q.number_format = text_arg(f, 11, u"");
               q.font_name = text_arg(f, 12, u"Arial Cyr");
               q.text_formatting = text_arg(f, 13, u"s8 a00 o0 t0");
               q.outline = long_arg(f, 14, 0);
               q.fill_color_index = f.arg(15);
               q.text_color_index = f.arg(16);
               // Argument 0 is passed as the slot itself, not as a converted copy, because
               // create_range takes it by non-const reference to hand back its result.
               self.create_range(f.arg(0), q);
             });
    t.method(u"read_range",
             {{u"linear_mode"}, {u"src"}, {u"io_dest"}, {u"read_formulas"}, {u"force_1cell_arrays", true}},
             [](RmUtils& self, CallFrame& f) {
               // Only src has to be an object. io_dest goes through unchecked because it may hold
               // a plain value or a companion value, and it is filled in place.
               self.read_range(runtime::to_boolean(f.arg(0)), range_arg(f, 1), f.arg(2),
                               runtime::to_boolean(f.arg(3)), bool_arg(f, 4, false));
             });
    t.method(u"write_range",
             {{u"linear_mode"}, {u"src"}, {u"dest"}, {u"preformat_values"}, {u"allow_formulas"}},
             [](RmUtils& self, CallFrame& f) {
               // The roles are reversed compared with read_range: dest must be the object, while
               // src may be any value.
               self.write_range(runtime::to_boolean(f.arg(0)), f.arg(1), range_arg(f, 2),
                                runtime::to_boolean(f.arg(3)), runtime::to_boolean(f.arg(4)));
             });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::ranges
