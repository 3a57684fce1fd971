/*
 * Copies object graphs by remembering in copies_ which copy belongs to which original. copy_object
 * looks there first, then copies natively, copies by protocol or keeps the reference; copy_value
 * takes arrays apart and sends the objects in them back to copy_object. Both count their nesting
 * in depth_, and the map lives as long as the context, so later calls reuse earlier copies.
 */
#include "companion/korvo_copy_context.h"

#include "companion/companion_object.h"
#include "companion/korvo_error.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "runtime/runtime_error.h"

namespace lorvane::companion {

namespace {

// Level 200 is still allowed and 201 throws. The constructor takes its increment back before
// throwing because the destructor does not run for an object whose constructor failed.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) {
    if (++depth > KorvoCopyContext::kMaxDepth) {
      --depth;
      raise_korvo(KorvoErrc::NotStorable, KorvoCopyContext::kClassName, u"ikcopy_show_link",
                  u"objects are nested too deeply to copy");
    }
  }
  ~DepthGuard() { --depth; }
};

// True when the object announces the copy part of the instance protocol.
bool offers_copy(Object& o) {
  try {
    call(Variant(&o), u"ikcopy1ex");
    return true;
  } catch (const AutomationError& e) {
    // Only a missing member means no; another automation error raised by the call goes on to the
    // caller.
    if (e.number() == runtime::kMemberNotFound) return false;
    throw;
  }
}

}  // namespace

ObjectRef KorvoCopyContext::copy_object(Object* original) {
  if (!original) return ObjectRef();
  auto it = copies_.find(original);
  if (it != copies_.end()) return it->second.copy;
  DepthGuard guard(depth_);
  ObjectRef hold(original);
  if (auto* c = dynamic_cast<CompanionObject*>(original)) {
    Ref<CompanionObject> copy = c->new_empty();
    // Registered before the contents are copied: if A holds B and B holds A, copying B asks for A
    // again and gets the unfinished copy instead of recursing.
    copies_.emplace(original, Copy{hold, ObjectRef(copy.get())});
    copy->copy_contents(*c, *this);
    return ObjectRef(copy.get());
  }
  if (!offers_copy(*original)) {
    // Mapped to itself, so the object is not probed again in this context.
    copies_.emplace(original, Copy{hold, hold});
    return hold;
  }
  Variant made;
  call(Variant(original), u"iknewinstance_get", {made});
  ObjectRef copy(&object_of(made));
  copies_.emplace(original, Copy{hold, copy});
  call(Variant(copy.get()), u"ikcopy1ex_from", {Variant(this), Variant(original)});
  return copy;
}

Variant KorvoCopyContext::copy_value(const Variant& v) {
  if (v.is_object()) return Variant(copy_object(v.object()).get());
  if (!v.is_array()) return v;
  VarType t = v.type();
  if (t != VarType::Variant && t != VarType::Object) return v;  // shared until written, like any array copy
  const Variant* in = v.array().data();
  bool has_objects = false;
  for (size_t i = 0, n = v.array().size(); i < n && !has_objects; ++i) {
    has_objects = in[i].is_object() || in[i].is_array();
  }
  // Returning here avoids array_mut, so an array of plain values keeps sharing its storage.
  if (!has_objects) return v;
  DepthGuard guard(depth_);
  Variant out = v;
  Array& a = out.array_mut();
  Variant* data = a.mutable_data();
  for (size_t i = 0, n = a.size(); i < n; ++i) {
    if (data[i].is_object() || data[i].is_array()) data[i] = copy_value(data[i]);
  }
  return out;
}

void KorvoCopyContext::ikcopy_show_link(Variant& obj) {
  if (!obj.is_object() || !obj.object()) return;
  obj = Variant(copy_object(obj.object()).get());
}

void KorvoCopyContext::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoCopyContext> table = [] {
    DispatchTable<KorvoCopyContext> t;
    t.method(u"ikcopy_show_link", {{u"obj"}}, [](KorvoCopyContext& self, CallFrame& f) {
      self.ikcopy_show_link(f.arg(0));
      f.result() = f.arg(0);
    });
    t.method(u"ikcopy_value", {{u"value"}},
             [](KorvoCopyContext& self, CallFrame& f) { f.result() = self.copy_value(f.arg(0)); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
