// The Calc extension's component: the UNO service lorvane.Library, whose create(progid) gives one of the
// library's objects to Calc's macros. Every object handed to a macro is called late-bound through
// XInvocation: arguments by reference (changed ones go back through the out parameters), the office's
// sheets and ranges taken as the library's Worksheet and Range, the library's errors raised as Basic
// errors with its number and description.
#include <uno/lbnames.h>
#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/bridge/oleautomation/XAutomationObject.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/lang/XSingleComponentFactory.hpp>
#include <com/sun/star/reflection/InvocationTargetException.hpp>
#include <com/sun/star/script/BasicErrorException.hpp>
#include <com/sun/star/script/CannotConvertException.hpp>
#include <com/sun/star/script/Converter.hpp>
#include <com/sun/star/script/XInvocation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <cppuhelper/factory.hxx>
#include <cppuhelper/implbase3.hxx>
#include <cppuhelper/supportsservice.hxx>

#include <memory>
#include <mutex>
#include <vector>

#include "livehost/uno_bridge.h"
#include "livehost/uno_text.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "server/host_wiring.h"

namespace lorvane::livehost::extension {

namespace {

using css::uno::Any;
using css::uno::Sequence;
using css::uno::Type;
using css::uno::UNO_QUERY;

constexpr char16_t kImplementation[] = u"lorvane.LibraryImpl";
constexpr char16_t kService[] = u"lorvane.Library";

// The office's Application for the objects of this process, made on first use.
AppPtr office_app(const Reference<css::uno::XComponentContext>& context) {
  static std::mutex lock;
  static auto* app = new AppPtr();
  std::lock_guard<std::mutex> guard(lock);
  if (!*app) {
    *app = app_state_for(context);
    // The library's members that reach the host without being given one work on this office.
    server::use_host_application(application_of(*app));
  }
  return *app;
}

Any any_of(const Variant& v, const AppPtr& app);
Variant variant_of(const Any& a, const AppPtr& app);

// The automation-object mark makes Basic call these objects through their XInvocation alone, by the
// library's member names (not the names of their own UNO interfaces).
using ObjectBase = cppu::WeakImplHelper3<css::script::XInvocation, css::lang::XServiceInfo,
                                         css::bridge::oleautomation::XAutomationObject>;

// One of the library's objects, called late-bound from a macro.
class ObjectInvocation final : public ObjectBase {
 public:
  ObjectInvocation(ObjectRef object, AppPtr app) : object_(std::move(object)), app_(std::move(app)) {}
  const ObjectRef& object() const noexcept { return object_; }

  Reference<css::beans::XIntrospectionAccess> SAL_CALL getIntrospection() override { return nullptr; }

  Any SAL_CALL invoke(const rtl::OUString& name, const Sequence<Any>& params, Sequence<sal_Int16>& out_index,
                      Sequence<Any>& out_params) override {
    std::vector<Variant> vars;
    vars.reserve(size_t(params.getLength()));
    for (const Any& p : params) vars.push_back(variant_of(p, app_));
    const std::vector<Variant> before = vars;
    Variant result;
    run(name, [&] {
      Arguments args;
      for (Variant& v : vars) args.by_ref(v);
      object_->invoke(str(name), InvokeKind::Method, args, result);
    });
    // Arguments the member changed go back to the macro's variables. Basic takes the out values in
    // order, whatever their indexes say, so every argument up to the last changed one goes back (the
    // others with their own values): an argument by reference needs variables before it in the call.
    size_t last = 0;
    for (size_t i = 0; i < vars.size(); ++i)
      if ((before[i].is_empty() || before[i].is_array()) && !same(vars[i], before[i])) last = i + 1;
    out_index.realloc(sal_Int32(last));
    out_params.realloc(sal_Int32(last));
    for (size_t k = 0; k < last; ++k) {
      out_index.getArray()[k] = sal_Int16(k);
      out_params.getArray()[k] =
          k + 1 == last || !same(vars[k], before[k]) ? any_of(vars[k], app_) : params[sal_Int32(k)];
    }
    return any_of(result, app_);
  }

  void SAL_CALL setValue(const rtl::OUString& name, const Any& value) override {
    Variant v = variant_of(value, app_);
    run(name, [&] {
      Arguments args;
      args.by_value(v);
      Variant ignored;
      object_->invoke(str(name), v.is_object() ? InvokeKind::PropertyPutRef : InvokeKind::PropertyPut, args,
                      ignored);
    });
  }

  Any SAL_CALL getValue(const rtl::OUString& name) override {
    Variant result;
    run(name, [&] {
      Arguments args;
      object_->invoke(str(name), InvokeKind::PropertyGet, args, result);
    });
    return any_of(result, app_);
  }

  // A member's kinds as the object declares them; an object that does not tell answers yes to both.
  sal_Bool SAL_CALL hasMethod(const rtl::OUString& name) override {
    const uint8_t k = kinds(name);
    return k == kMemberKindsUnknown ||
           (k & (uint8_t(InvokeKind::Method) | uint8_t(InvokeKind::PropertyGet))) != 0;
  }
  sal_Bool SAL_CALL hasProperty(const rtl::OUString& name) override {
    const uint8_t k = kinds(name);
    return k != kMemberKindsUnknown &&
           (k & (uint8_t(InvokeKind::PropertyGet) | uint8_t(InvokeKind::PropertyPut))) != 0 &&
           (k & uint8_t(InvokeKind::Method)) == 0;
  }

  rtl::OUString SAL_CALL getImplementationName() override { return ou(u"lorvane.ObjectImpl"); }
  sal_Bool SAL_CALL supportsService(const rtl::OUString& name) override {
    return cppu::supportsService(this, name);
  }
  Sequence<rtl::OUString> SAL_CALL getSupportedServiceNames() override {
    Sequence<rtl::OUString> s(1);
    s.getArray()[0] = ou(object_->type_name());
    return s;
  }

 private:
  uint8_t kinds(const rtl::OUString& name) {
    try {
      return object_->member_kinds(member_id(str(name)));
    } catch (const std::exception&) {
      return kMemberKindsUnknown;
    }
  }

  // The library's error as a Basic error: Basic keeps no automation error number of its own (its Err is
  // 1 for every exception of an object), so the number goes into the text with the source and the
  // description: Error$ reads "... Message: md_report: md_report.Visualize: (9) ... (-2147211495)".
  template <class F>
  void run(const rtl::OUString& name, F&& body) {
    try {
      body();
    } catch (const AutomationError& e) {
      throw css::uno::RuntimeException(
          ou(e.source() + u": " + e.description() + u" (" + utf16(std::to_string(e.number())) + u")"));
    } catch (const css::uno::Exception&) {
      throw;
    } catch (const std::exception& e) {
      throw css::uno::RuntimeException(ou(utf16(e.what())));
    }
  }

  ObjectRef object_;
  AppPtr app_;
};

// The service: create(progid) and nothing else.
class Library final : public ObjectBase {
 public:
  explicit Library(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}

  Reference<css::beans::XIntrospectionAccess> SAL_CALL getIntrospection() override { return nullptr; }
  Any SAL_CALL invoke(const rtl::OUString& name, const Sequence<Any>& params, Sequence<sal_Int16>& out_index,
                      Sequence<Any>& out_params) override {
    out_index.realloc(0);
    out_params.realloc(0);
    const String member = str(name);
    if (!runtime::equal_ci(member, u"create") && !runtime::equal_ci(member, u"global"))
      throw css::script::BasicErrorException(ou(u"lorvane.Library has create(progid) and global(name)"),
                                             nullptr, 438,
                                             ou(u"Object doesn't support this property or method"));
    rtl::OUString progid;
    if (params.getLength() != 1 || !(params[0] >>= progid))
      throw css::script::BasicErrorException(ou(u"create(progid): one text"), nullptr, 450,
                                             ou(u"Wrong number of arguments or invalid property assignment"));
    AppPtr app = office_app(context_);
    try {
      ObjectRef o =
          runtime::equal_ci(member, u"create") ? create_object(str(progid)) : global_object(str(progid));
      return Any(Reference<css::script::XInvocation>(new ObjectInvocation(o, app)));
    } catch (const AutomationError& e) {
      throw css::uno::RuntimeException(
          ou(e.source() + u": " + e.description() + u" (" + utf16(std::to_string(e.number())) + u")"));
    }
  }
  void SAL_CALL setValue(const rtl::OUString&, const Any&) override {
    throw css::beans::UnknownPropertyException(ou(u"lorvane.Library has no properties"));
  }
  Any SAL_CALL getValue(const rtl::OUString&) override {
    throw css::beans::UnknownPropertyException(ou(u"lorvane.Library has no properties"));
  }
  sal_Bool SAL_CALL hasMethod(const rtl::OUString& name) override {
    return runtime::equal_ci(str(name), u"create") || runtime::equal_ci(str(name), u"global");
  }
  sal_Bool SAL_CALL hasProperty(const rtl::OUString&) override { return false; }

  rtl::OUString SAL_CALL getImplementationName() override { return ou(kImplementation); }
  sal_Bool SAL_CALL supportsService(const rtl::OUString& name) override {
    return cppu::supportsService(this, name);
  }
  Sequence<rtl::OUString> SAL_CALL getSupportedServiceNames() override {
    Sequence<rtl::OUString> s(1);
    s.getArray()[0] = ou(kService);
    return s;
  }

 private:
  Reference<css::uno::XComponentContext> context_;
};

Any array_any(const Array& a, const AppPtr& app) {
  if (a.dims() == 2) {
    const int32_t l1 = a.lbound(1), u1 = a.ubound(1), l2 = a.lbound(2), u2 = a.ubound(2);
    Sequence<Sequence<Any>> rows(u1 - l1 + 1);
    for (int32_t r = l1; r <= u1; ++r) {
      Sequence<Any> row(u2 - l2 + 1);
      for (int32_t c = l2; c <= u2; ++c) row.getArray()[c - l2] = any_of(a(r, c), app);
      rows.getArray()[r - l1] = row;
    }
    return Any(rows);
  }
  if (a.dims() != 1) return Any();
  Sequence<Any> s(a.ubound(1) - a.lbound(1) + 1);
  for (int32_t i = a.lbound(1); i <= a.ubound(1); ++i) s.getArray()[i - a.lbound(1)] = any_of(a(i), app);
  return Any(s);
}

Any any_of(const Variant& v, const AppPtr& app) {
  if (v.is_array()) return array_any(v.array(), app);
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return Any();
    case VarType::Integer:
      return Any(sal_Int16(v.integer()));
    case VarType::Long:
      return Any(sal_Int32(v.long_value()));
    case VarType::Single:
      return Any(v.single());
    case VarType::Boolean:
      return Any(v.boolean());
    case VarType::String:
      return Any(ou(v.string()));
    case VarType::Object:
      if (!v.object()) return Any(Reference<css::uno::XInterface>());
      return Any(Reference<css::script::XInvocation>(new ObjectInvocation(ObjectRef(v.object()), app)));
    case VarType::Error:
      return v.is_missing() ? Any() : Any(sal_Int32(v.error().scode));
    default:
      return Any(runtime::to_double(v));
  }
}

Variant array_of(const Sequence<Any>& s, const AppPtr& app) {
  // A sequence of sequences of one length is a two-dimensional array, as Basic passes one.
  bool matrix = s.getLength() > 0;
  sal_Int32 cols = -1;
  for (const Any& e : s) {
    Sequence<Any> row;
    if (!(e >>= row) || (cols >= 0 && row.getLength() != cols)) {
      matrix = false;
      break;
    }
    cols = row.getLength();
  }
  if (matrix && cols > 0) {
    Array a = Array::matrix(VarType::Variant, 0, s.getLength() - 1, 0, cols - 1);
    for (sal_Int32 r = 0; r < s.getLength(); ++r) {
      Sequence<Any> row;
      s[r] >>= row;
      for (sal_Int32 c = 0; c < cols; ++c) a.put({r, c}, variant_of(row[c], app));
    }
    return Variant(std::move(a));
  }
  Array a = Array::vector(VarType::Variant, 0, s.getLength() - 1);
  for (sal_Int32 i = 0; i < s.getLength(); ++i) a.put({i}, variant_of(s[i], app));
  return Variant(std::move(a));
}

Variant variant_of(const Any& a, const AppPtr& app) {
  switch (a.getValueTypeClass()) {
    case css::uno::TypeClass_VOID:
      return Variant();
    case css::uno::TypeClass_BOOLEAN:
      return Variant(bool(*static_cast<const sal_Bool*>(a.getValue())));
    case css::uno::TypeClass_BYTE:
    case css::uno::TypeClass_SHORT:
    case css::uno::TypeClass_UNSIGNED_SHORT: {
      sal_Int16 v = 0;
      a >>= v;
      return Variant(int16_t(v));
    }
    case css::uno::TypeClass_LONG:
    case css::uno::TypeClass_UNSIGNED_LONG: {
      sal_Int32 v = 0;
      a >>= v;
      return Variant(int32_t(v));
    }
    case css::uno::TypeClass_FLOAT: {
      float v = 0;
      a >>= v;
      return Variant(v);
    }
    case css::uno::TypeClass_HYPER:
    case css::uno::TypeClass_DOUBLE: {
      double v = 0;
      a >>= v;
      return Variant(v);
    }
    case css::uno::TypeClass_STRING: {
      rtl::OUString s;
      a >>= s;
      return Variant(str(s));
    }
    case css::uno::TypeClass_SEQUENCE: {
      // Basic passes an array of one type as a sequence of that type: made a sequence of anys.
      Sequence<Any> s;
      if (!(a >>= s))
        css::script::Converter::create(app->context)->convertTo(a, cppu::UnoType<Sequence<Any>>::get()) >>= s;
      return array_of(s, app);
    }
    case css::uno::TypeClass_INTERFACE: {
      Reference<css::uno::XInterface> x;
      a >>= x;
      if (!x.is()) return Variant::nothing();
      if (auto* mine =
              dynamic_cast<ObjectInvocation*>(Reference<css::script::XInvocation>(x, UNO_QUERY).get()))
        return Variant(mine->object().get());
      if (Reference<css::sheet::XSpreadsheet> s{x, UNO_QUERY}; s.is())
        if (ObjectRef ws = worksheet_for(app, s)) return Variant(ws.get());
      if (Reference<css::table::XCellRange> r{x, UNO_QUERY}; r.is())
        if (ObjectRef rg = range_for(app, r)) return Variant(rg.get());
      throw css::script::BasicErrorException(ou(u"an office object the library does not take"), nullptr, 13,
                                             ou(u"Type mismatch"));
    }
    default:
      throw css::script::BasicErrorException(ou(u"a value the library does not take"), nullptr, 13,
                                             ou(u"Type mismatch"));
  }
}

Reference<css::uno::XInterface> SAL_CALL
create_library(const Reference<css::uno::XComponentContext>& context) {
  return static_cast<cppu::OWeakObject*>(new Library(context));
}

}  // namespace

}  // namespace lorvane::livehost::extension

extern "C" SAL_DLLPUBLIC_EXPORT void* SAL_CALL component_getFactory(const char* name, void*, void*) {
  using namespace lorvane::livehost;
  if (rtl::OUString::createFromAscii(name) != ou(lorvane::livehost::extension::kImplementation))
    return nullptr;
  css::uno::Sequence<rtl::OUString> services(1);
  services.getArray()[0] = ou(lorvane::livehost::extension::kService);
  Reference<css::lang::XSingleComponentFactory> f =
      cppu::createSingleComponentFactory(lorvane::livehost::extension::create_library,
                                         ou(lorvane::livehost::extension::kImplementation), services);
  if (!f.is()) return nullptr;
  f->acquire();
  return f.get();
}

extern "C" SAL_DLLPUBLIC_EXPORT void SAL_CALL component_getImplementationEnvironment(const char** env,
                                                                                     void*) {
  *env = CPPU_CURRENT_LANGUAGE_BINDING_NAME;
}
