#include "lorvane/dispatch.h"

#include "runtime/runtime_error.h"

namespace lorvane {

void raise_member_not_found() {
  runtime::raise_runtime_error(runtime::kMemberNotFound);
}

String DispatchBinder::fold(StringView name) {
  String key(name);
  for (auto& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return key;
}

void DispatchBinder::bind(const Entry& entry, CallFrame& frame) {
  Arguments& args = frame.args_;
  size_t positional = args.positional_count();
  bool is_put = frame.kind_ == InvokeKind::PropertyPut || frame.kind_ == InvokeKind::PropertyPutRef;
  if (is_put) {
    if (positional == 0) runtime::raise_runtime_error(runtime::kWrongArgumentCount);
    frame.put_value_ = &args.positional(positional - 1);
    --positional;
  }
  const size_t n = entry.params.size();
  if (positional > n) runtime::raise_runtime_error(runtime::kWrongArgumentCount);
  frame.slots_.assign(n, nullptr);
  for (size_t i = 0; i < positional; ++i) frame.slots_[i] = &args.positional(i);
  for (size_t k = 0; k < args.named_count(); ++k) {
    String key = fold(args.name_of(k));
    size_t found = n;
    for (size_t i = 0; i < n; ++i) {
      if (fold(entry.params[i].name) == key) {
        found = i;
        break;
      }
    }
    if (found == n) runtime::raise_runtime_error(runtime::kNamedArgumentNotFound);
    if (frame.slots_[found]) runtime::raise_runtime_error(runtime::kWrongArgumentCount);
    frame.slots_[found] = &args.named(k);
  }
  for (size_t i = 0; i < n; ++i) {
    if (frame.slots_[i] && !frame.slots_[i]->is_missing()) continue;
    if (!entry.params[i].optional) runtime::raise_runtime_error(runtime::kArgumentNotOptional);
    if (!frame.slots_[i]) frame.slots_[i] = &frame.missing_.emplace_back(Variant::missing());
  }
}

Object& object_of(const Variant& v) {
  if (!v.is_object()) runtime::raise_runtime_error(runtime::kObjectRequired);
  if (!v.object()) runtime::raise_runtime_error(runtime::kObjectVariableNotSet);
  return *v.object();
}

namespace {
void fill(Arguments& a, std::initializer_list<Arg> args, std::initializer_list<NamedArg> named_args) {
  for (const Arg& x : args) {
    if (x.ref) {
      a.by_ref(*x.ref);
    } else {
      a.by_value(x.value);
    }
  }
  for (const NamedArg& x : named_args) {
    if (x.arg.ref) {
      a.named_by_ref(x.name, *x.arg.ref);
    } else {
      a.named_by_value(x.name, x.arg.value);
    }
  }
}
}  // namespace

Variant invoke(Object& target, StringView member, InvokeKind kind, std::initializer_list<Arg> args,
               std::initializer_list<NamedArg> named_args) {
  Arguments a;
  fill(a, args, named_args);
  Variant result;
  ObjectRef hold(&target);  // the call may drop the caller's last other reference
  target.invoke(member, kind, a, result);
  return result;
}

Variant invoke(const Variant& target, StringView member, InvokeKind kind, std::initializer_list<Arg> args,
               std::initializer_list<NamedArg> named_args) {
  return invoke(object_of(target), member, kind, args, named_args);
}

namespace {
void put_with(InvokeKind kind, const Variant& target, StringView member, const Variant& value,
              std::initializer_list<Arg> args) {
  Object& o = object_of(target);
  Arguments a;
  fill(a, args, {});
  a.by_value(value);
  Variant result;
  ObjectRef hold(&o);
  o.invoke(member, kind, a, result);
}
}  // namespace

void put(const Variant& target, StringView member, const Variant& value, std::initializer_list<Arg> args) {
  put_with(InvokeKind::PropertyPut, target, member, value, args);
}

void put_ref(const Variant& target, StringView member, const Variant& value,
             std::initializer_list<Arg> args) {
  put_with(InvokeKind::PropertyPutRef, target, member, value, args);
}

}  // namespace lorvane
