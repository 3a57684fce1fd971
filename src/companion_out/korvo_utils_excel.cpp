/*
 * Takes requests to write companion tables and rasters, checks their arguments and hands them to
 * write_coltable or write_raster. Late-bound calls enter through invoke, which fills in omitted
 * arguments and forwards to the typed methods; C++ callers can use those directly. Inside them,
 * as_automation surrounds both the checks and the writing, so errors from either leave as
 * AutomationError. The two variants of an output differ only in whether the application is passed
 * in or taken from the library.
 */
#include "companion_out/korvo_utils_excel.h"

#include "companion_out/coltable_output.h"
#include "companion_out/raster_output.h"
#include "frame/companion_api.h"
#include "frame/providers.h"
#include "frame/report_errors.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::companion_out {

namespace {

Variant library_application() {
  return Variant(frame::host_application().get());
}

// The typed object parameters: Nothing passes, an object of another class or a non-object does not, as a
// typed parameter refuses them.
const Variant& companion_value_arg(const Variant& v) {
  if (v.is_nothing()) return v;
  if (!v.is_object() || runtime::type_name(v) != frame::companion::kValueClass)
    runtime::raise_runtime_error(runtime::kTypeMismatch);
  return v;
}

// Checks only that the value is an object, not its class, so a wrong class shows up later, when a
// member is called.
const Variant& object_arg(const Variant& v) {
  if (!v.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
  return v;
}

// An omitted optional object parameter is Nothing.
Variant optional_object(const CallFrame& f, size_t i) {
  return f.given(i) ? f.arg(i) : Variant::nothing();
}

int32_t long_or(const CallFrame& f, size_t i, int32_t dflt) {
  return f.given(i) ? runtime::to_long(f.arg(i)) : dflt;
}

ColtableRequest coltable_request(int32_t design, int32_t norm_col_w, int32_t max_col_w,
                                 const Variant& col_w) {
  ColtableRequest r;
  r.design = design;
  r.norm_col_w = norm_col_w;
  r.max_col_w = max_col_w;
  // The conditional yields a temporary and companion_value_arg returns a reference to it; the copy
  // is made within the same statement, before the temporary dies.
  r.col_w = companion_value_arg(col_w.is_missing() ? Variant::nothing() : col_w);
  return r;
}

// Runs one method; anything that is not an automation error yet (running out of memory) leaves as one.
template <class F>
void as_automation(F&& work) {
  try {
    work();
  } catch (const AutomationError&) {
    // Rethrown as it is, so its number, source and description survive.
    throw;
  } catch (...) {
    throw frame::as_automation_error(std::current_exception());
  }
}

}  // namespace

void KorvoUtilsExcel::kexColtableW(const Variant& src, int32_t design, int32_t norm_col_w, int32_t max_col_w,
                                   const Variant& col_w) {
  as_automation([&] {
    // All argument checks finish before write_coltable starts, so a type mismatch leaves no new
    // workbook behind.
    ColtableRequest request = coltable_request(design, norm_col_w, max_col_w, col_w);
    write_coltable(library_application(), companion_value_arg(src), request);
  });
}

void KorvoUtilsExcel::kexColtableW_DLL(const Variant& appl, const Variant& src, int32_t design,
                                       int32_t norm_col_w, int32_t max_col_w, const Variant& col_w) {
  as_automation([&] {
    ColtableRequest request = coltable_request(design, norm_col_w, max_col_w, col_w);
    write_coltable(object_arg(appl), companion_value_arg(src), request);
  });
}

void KorvoUtilsExcel::kexRasterW(const Variant& src, const Variant& server) {
  as_automation([&] {
    // src goes on unchecked, since a raster can be made of any value; a missing server becomes
    // Nothing, which makes write_raster create one.
    write_raster(library_application(), src, object_arg(server.is_missing() ? Variant::nothing() : server));
  });
}

void KorvoUtilsExcel::kexRasterW_DLL(const Variant& appl, const Variant& src, const Variant& server) {
  as_automation([&] {
    write_raster(object_arg(appl), src, object_arg(server.is_missing() ? Variant::nothing() : server));
  });
}

void KorvoUtilsExcel::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // Built on the first call and shared by all instances.
  static const DispatchTable<KorvoUtilsExcel> table = [] {
    DispatchTable<KorvoUtilsExcel> t;
    const std::vector<Param> coltable = {
        {u"src"}, {u"design", true}, {u"norm_col_w", true}, {u"max_col_w", true}, {u"col_w", true}};
    // The leading appl moves the other arguments one place on: design is argument 1 in
    // kexColtableW and 2 here.
    std::vector<Param> coltable_dll = {{u"appl"}};
    coltable_dll.insert(coltable_dll.end(), coltable.begin(), coltable.end());
    t.method(u"kexColtableW", coltable, [](KorvoUtilsExcel& self, CallFrame& f) {
      // C++ default arguments do not apply to late-bound calls, so 122, 10 and 30 are repeated
      // here; keep them equal to the header's.
      self.kexColtableW(f.arg(0), long_or(f, 1, 122), long_or(f, 2, 10), long_or(f, 3, 30),
                        optional_object(f, 4));
    });
    t.method(u"kexColtableW_DLL", coltable_dll, [](KorvoUtilsExcel& self, CallFrame& f) {
      self.kexColtableW_DLL(f.arg(0), f.arg(1), long_or(f, 2, 122), long_or(f, 3, 10), long_or(f, 4, 30),
                            optional_object(f, 5));
    });
    t.method(u"kexRasterW", {{u"src"}, {u"server", true}},
             [](KorvoUtilsExcel& self, CallFrame& f) { self.kexRasterW(f.arg(0), optional_object(f, 1)); });
    t.method(u"kexRasterW_DLL", {{u"appl"}, {u"src"}, {u"server", true}},
             [](KorvoUtilsExcel& self, CallFrame& f) {
               self.kexRasterW_DLL(f.arg(0), f.arg(1), optional_object(f, 2));
             });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion_out
