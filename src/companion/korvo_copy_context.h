// korvo_copy_context: deep copies within one context. Each original object gets exactly one copy, so
// references that were shared in the originals (or cycles) stay shared in the copies. Companion objects
// are copied natively; other objects through the instance protocol (iknewinstance_get, then
// ikcopy1ex_from(context, original)); objects that offer neither (host ranges, say) are not copyable and
// stay shared references.
#pragma once

#include <unordered_map>

#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

class KorvoCopyContext final : public Object {
 public:
  static constexpr char16_t kClassName[] = u"korvo_copy_context";
  // Nesting of objects inside objects that one copy may descend.
  static constexpr int kMaxDepth = 200;

  // Replaces the object in `obj` by this context's copy of it (Nothing and non-objects stay as they are).
  void ikcopy_show_link(Variant& obj);
  // The copy of an object (made on first request).
  ObjectRef copy_object(Object* original);
  // A deep copy of a value: objects through the context, arrays element by element.
  Variant copy_value(const Variant& v);

  String type_name() const override { return kClassName; }
  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override;

 private:
  struct Copy {
    ObjectRef original;  // held so its address cannot be reused while the context lives
    ObjectRef copy;
  };
  std::unordered_map<const Object*, Copy> copies_;
  int depth_ = 0;
};

}  // namespace lorvane::companion
