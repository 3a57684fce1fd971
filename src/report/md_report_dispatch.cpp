// The late-bound surface of md_report, in the type library's interface order.
#include <atomic>

#include "lorvane/dispatch.h"
#include "report/md_report.h"
#include "runtime/convert.h"

namespace lorvane::report {

namespace {

// Holds null until set_visualize_entry runs. The constant initialiser takes effect before any
// dynamic initialisation, so an entry installed from another unit's static constructor is not
// wiped afterwards. Being atomic, it can be installed on one thread and read on another without a
// data race.
std::atomic<VisualizeEntry> g_visualize{nullptr};

// Inlined into the handlers: a call to each of these cost as much as the test it makes.
[[gnu::always_inline]] inline bool bool_arg(const CallFrame& f, size_t i, bool dflt) {
  // The given test comes first, so an omitted argument takes the default and never reaches the
  // conversion.
  return f.given(i) ? runtime::to_boolean(f.arg(i)) : dflt;
}
[[gnu::always_inline]] inline int32_t long_arg(const CallFrame& f, size_t i, int32_t dflt) {
  return f.given(i) ? runtime::to_long(f.arg(i)) : dflt;
}
// Yields the address of the caller's argument, so writes through it reach the caller. Null stands
// for an omitted one, which GetCoordMap takes as an array not asked for and GetValue as a request
// to return the value instead.
[[gnu::always_inline]] inline Variant* opt_ref(const CallFrame& f, size_t i) {
  return f.given(i) ? &f.arg(i) : nullptr;
}

// SetValue with an anchor, IsAfter or op_kind given.
[[gnu::noinline]] void set_value_with_options(md_report& r, const CallFrame& f) {
  Variant omitted = Variant::missing();  // the anchor is only read when it is given
  r.SetValue(f.arg(0), f.in(1), f.given(2) ? f.arg(2) : omitted, bool_arg(f, 3, true), long_arg(f, 4, 0));
}

// Position i names dest[i] of md_report::xuget_data, which finds its data through kUgetDataOrder
// and treats dest[29], the last name, as the actuality flag. Moving a name here without changing
// that order would label the wrong data.
const char16_t* const kUgetParams[30] = {
    u"dest_zHeading",      u"dest_CoordNamesX", u"dest_CoordNamesY", u"dest_CVSize",
    u"dest_XSize",         u"dest_YSize",       u"dest_ArCVToKeyX",  u"dest_ArCVToKeyY",
    u"dest_ArKeyXToCV",    u"dest_ArKeyYToCV",  u"dest_zCoordMap",   u"dest_ValueMatrix",
    u"dest_HashKeyX",      u"dest_HashKeyY",    u"dest_HashFormats", u"dest_ListKeyX",
    u"dest_ListKeyY",      u"dest_ArKeyX",      u"dest_ArKeyY",      u"dest_ArIndToNumX",
    u"dest_ArIndToNumY",   u"dest_VMFreeIndX",  u"dest_VMFreeIndY",  u"dest_VMValueCountX",
    u"dest_VMValueCountY", u"dest_ArNumToIndX", u"dest_ArNumToIndY", u"dest_zRootToBegX",
    u"dest_zRootToBegY",   u"dest_zIsActual",
};

DispatchTable<md_report> build_table() {
  return [] {
    using R = md_report;
    using F = CallFrame;
    DispatchTable<R> d;
    d.method(u"SetCoordMap", {{u"cmap"}, {u"RootToBegX", true}, {u"RootToBegY", true}},
             [](R& r, F& f) { r.SetCoordMap(f.arg(0), bool_arg(f, 1, true), bool_arg(f, 2, true)); });
    d.method(
        u"RecomposeData",
        {{u"cmap"}, {u"RootToBegX", true}, {u"RootToBegY", true}, {u"CoordValueOrder", true}},
        [](R& r, F& f) { r.RecomposeData(f.arg(0), bool_arg(f, 1, true), bool_arg(f, 2, true), f.arg(3)); });
    d.method(u"SetValue", {{u"cv"}, {u"value"}, {u"anchor", true}, {u"IsAfter", true}, {u"op_kind", true}},
             [](R& r, F& f) {
               // The common call gives none of the optional parameters: nothing to convert, nothing
               // held across the call but the omitted anchor.
               if (!f.given(2) && !f.given(3) && !f.given(4)) [[likely]] {
                 Variant omitted = Variant::missing();
                 r.SetValue(f.arg(0), f.in(1), omitted, true, 0);
                 return;
               }
               set_value_with_options(r, f);
             });
    d.method(
        u"GetValue", {{u"cv"}, {u"default_value", true}, {u"except_no_value", true}, {u"retval", true}},
        [](R& r, F& f) { f.result() = r.GetValue(f.arg(0), f.in(1), bool_arg(f, 2, false), opt_ref(f, 3)); });
    d.method(u"DeleteValue", {{u"cv"}}, [](R& r, F& f) { f.result() = Variant(r.DeleteValue(f.arg(0))); });
    d.method(u"Select_", {{u"pattern"}, {u"select_kind"}, {u"retval"}, {u"axis_X", true}}, [](R& r, F& f) {
      r.Select_(f.arg(0), runtime::to_long(f.arg(1)), f.param(2), bool_arg(f, 3, true));
    });
    d.method(u"ConvertRefToCV", {{u"ref"}, {u"retcv"}},
             [](R& r, F& f) { r.ConvertRefToCV(f.arg(0), f.param(1)); });
    d.method(u"ConvertCVToRef", {{u"cv"}, {u"except_no_value", true}},
             [](R& r, F& f) { f.result() = Variant(r.ConvertCVToRef(f.arg(0), bool_arg(f, 1, false))); });
    d.method(u"SetFormat", {{u"pattern"}, {u"str_format"}},
             [](R& r, F& f) { r.SetFormat(f.arg(0), runtime::to_text(f.arg(1))); });
    d.method(u"Visualize", {{u"dest"}, {u"str_parameters", true}}, [](R& r, F& f) {
      VisualizeEntry entry = visualize_entry();
      if (!entry) raise_member_not_found();
      entry(r, f.arg(0), f.arg(1));
    });
    d.get(u"CrdEmpty", [](R& r, F& f) { f.result() = Variant(r.CrdEmpty()); });
    d.get(u"CrdAny", [](R& r, F& f) { f.result() = Variant(r.CrdAny()); });
    d.get(u"TabSymbolX1Y1", [](R& r, F& f) { f.result() = Variant(r.TabSymbolX1Y1()); });
    d.get(u"IsActual", [](R& r, F& f) { f.result() = Variant(r.IsActual()); });
    d.get(u"DimCountCV", [](R& r, F& f) { f.result() = Variant(r.DimCountCV()); });
    d.get(u"DimCountX", [](R& r, F& f) { f.result() = Variant(r.DimCountX()); });
    d.get(u"DimCountY", [](R& r, F& f) { f.result() = Variant(r.DimCountY()); });
    d.get(u"ValueCountX", [](R& r, F& f) { f.result() = Variant(r.ValueCountX()); });
    d.get(u"ValueCountY", [](R& r, F& f) { f.result() = Variant(r.ValueCountY()); });
    d.get(u"VisColCount", [](R& r, F& f) { f.result() = Variant(r.VisColCount()); });
    d.get(u"VisRowCount", [](R& r, F& f) { f.result() = Variant(r.VisRowCount()); });
    d.get(u"RootToBegX", [](R& r, F& f) { f.result() = Variant(r.RootToBegX()); });
    d.get(u"RootToBegY", [](R& r, F& f) { f.result() = Variant(r.RootToBegY()); });
    d.method(u"GetCoordMap",
             {{u"retCoordMap", true},
              {u"retArCVToKeyX", true},
              {u"retArCVToKeyY", true},
              {u"retArKeyXToCV", true},
              {u"retArKeyYToCV", true}},
             [](R& r, F& f) {
               r.GetCoordMap(opt_ref(f, 0), opt_ref(f, 1), opt_ref(f, 2), opt_ref(f, 3), opt_ref(f, 4));
             });
    d.get(u"Heading", [](R& r, F& f) { f.result() = r.Heading(); });
    d.method(u"GetCoordNames", {{u"retval"}}, [](R& r, F& f) { r.GetCoordNames(f.arg(0)); });
    d.method(u"GetFormats", {{u"retPatterns"}, {u"retFormats"}},
             [](R& r, F& f) { r.GetFormats(f.param(0), f.param(1)); });
    d.method(u"SetHeading", {{u"new_heading"}}, [](R& r, F& f) { r.SetHeading(f.arg(0)); });
    d.method(u"SetCoordNames", {{u"cnames"}}, [](R& r, F& f) { r.SetCoordNames(f.arg(0)); });
    d.method(u"DeleteFormat", {{u"pattern"}},
             [](R& r, F& f) { f.result() = Variant(r.DeleteFormat(f.arg(0))); });
    d.method(u"ClearFormats", {}, [](R& r, F&) { r.ClearFormats(); });
    d.get(u"ErrorCodeBase", [](R& r, F& f) { f.result() = Variant(r.ErrorCodeBase()); });
    d.put(u"ErrorCodeBase", [](R& r, F& f) { r.set_ErrorCodeBase(runtime::to_long(f.value())); });
    d.get(u"MaxErrorCode", [](R& r, F& f) { f.result() = Variant(r.MaxErrorCode()); });
    static const std::pair<const char16_t*, int32_t> codes[] = {
        {u"Err_CriticalExecutionError", frame::Err_CriticalExecutionError},
        {u"Err_ExecutionError", frame::Err_ExecutionError},
        {u"Err_IncorrectRef", frame::Err_IncorrectRef},
        {u"Err_IncorrectCVChars", frame::Err_IncorrectCVChars},
        {u"Err_IncorrectPattern", frame::Err_IncorrectPattern},
        {u"Err_IncorrectMap", frame::Err_IncorrectMap},
        {u"Err_IncorrectRetvalType", frame::Err_IncorrectRetvalType},
        {u"Err_VisParameters", frame::Err_VisParameters},
        {u"Err_VisSpace", frame::Err_VisSpace},
        {u"Err_VisDest", frame::Err_VisDest},
        {u"Err_VisFont", frame::Err_VisFont},
        {u"Err_NotActual", frame::Err_NotActual},
        {u"Err_ValueError", frame::Err_ValueError},
        {u"Err_ValueMissing", frame::Err_ValueMissing},
    };
    for (const auto& [name, code] : codes) {
      StringView n(name);
      int32_t c = code;
      d.get(n, [n, c](R& r, F& f) { f.result() = Variant(r.error_code_property(n, c)); });
    }
    d.method(u"redim_ar", {{u"dest"}, {u"new_size"}, {u"new_var_type", true}},
             [](R& r, F& f) { r.redim_ar(f.param(0), runtime::to_long(f.arg(1)), long_arg(f, 2, -1)); });
    d.method(u"sizeof_ar", {{u"src"}}, [](R& r, F& f) { f.result() = Variant(r.sizeof_ar(f.arg(0))); });
    d.method(u"iknewinstance", {}, [](R& r, F&) { r.iknewinstance(); });
    d.method(u"iknewinstance_get", {{u"odest"}}, [](R& r, F& f) { r.iknewinstance_get(f.arg(0)); });
    d.method(u"ikcopy1ex", {}, [](R& r, F&) { r.ikcopy1ex(); });
    d.method(u"ikcopy1ex_from", {{u"se"}, {u"oorig"}},
             [](R& r, F& f) { r.ikcopy1ex_from(f.arg(0), f.arg(1)); });
    std::vector<Param> uget;
    for (const char16_t* p : kUgetParams) uget.push_back(Param{String(p), false});
    d.method(u"xuget_data", std::move(uget), [](R& r, F& f) {
      Variant* dest[30];
      for (size_t i = 0; i < 30; ++i) dest[i] = &f.arg(i);
      r.xuget_data(dest);
    });
    d.method(u"ikline", {}, [](R& r, F&) { r.ikline(); });
    d.method(u"ikline_st", {{u"se"}}, [](R& r, F& f) { r.ikline_st(f.arg(0)); });
    d.method(u"ikline_rst", {{u"se"}}, [](R& r, F& f) { r.ikline_rst(f.arg(0)); });
    return d;
  }();
}

// Built once when the library loads, so that each call skips the guard of a function-local static.
// Building it needs only member ids, which are themselves made on first use.
const DispatchTable<md_report> g_table = build_table();

}  // namespace

// Replaces whatever was installed before; passing null makes a late-bound Visualize an unknown
// member again.
void set_visualize_entry(VisualizeEntry entry) noexcept {
  g_visualize.store(entry);
}
VisualizeEntry visualize_entry() noexcept {
  return g_visualize.load();
}

// The table is constant and shared, the instance comes in as *this, and whatever a handler returns
// to the caller leaves through result.
void md_report::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  g_table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::report
