/*
 * Wraps objects so that chosen calls on them fail on demand. A call on a wrapper first goes to the
 * shared FailureControl, which logs it and may throw; otherwise the inner object is invoked with
 * unwrapped arguments. Objects it returns are wrapped with the same control, so rules and log also
 * cover objects reached through other objects.
 */
#include "failing_host.h"

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"

namespace lorvane::testing {

namespace {

class FailingWrapper final : public Object {
 public:
  FailingWrapper(ObjectRef inner, std::shared_ptr<FailureControl> control)
      : inner_(std::move(inner)), control_(std::move(control)) {}
  String type_name() const override { return inner_->type_name(); }
  Object* inner() const { return inner_.get(); }

  void invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) override {
    // Comes first so that an injected failure happens before the inner object is touched.
    control_->on_call(member, kind);
    // Arguments that are wrappers go to the inner object as the objects they wrap; by-reference
    // arguments stay by reference so that output parameters still reach the caller.
    Arguments forwarded;
    for (size_t i = 0; i < args.positional_count(); ++i) {
      Variant& a = args.positional(i);
      if (is_wrapper(a)) {
        forwarded.by_value(unwrap(a));
      } else {
        forwarded.add(args.positional_ref(i));  // keeps a typed variable typed
      }
    }
    for (size_t i = 0; i < args.named_count(); ++i) {
      Variant& a = args.named(i);
      if (is_wrapper(a)) {
        forwarded.named_by_value(args.name_of(i), unwrap(a));
      } else {
        forwarded.named_add(args.name_of(i), args.named_ref(i));
      }
    }
    Variant inner_result;
    inner_->invoke(member, kind, forwarded, inner_result);
    result = wrap(inner_result, control_);
  }

  static bool is_wrapper(const Variant& v) {
    return v.is_object() && v.object() && dynamic_cast<FailingWrapper*>(v.object()) != nullptr;
  }

 private:
  ObjectRef inner_;
  std::shared_ptr<FailureControl> control_;
};

String fold(StringView s) {
  return DispatchBinder::fold(s);
}

}  // namespace

// Returns the stored rule so that the caller can adjust it further, as fail_put does with the
// kind.
FailureRule& FailureControl::fail(StringView member, int nth) {
  FailureRule r;
  r.member = String(member);
  r.nth = nth;
  rules_.push_back(r);
  return rules_.back();
}

FailureRule& FailureControl::fail_put(StringView member, int nth) {
  FailureRule& r = fail(member, nth);
  r.kind = InvokeKind::PropertyPut;
  return r;
}

// Compares with the logged text exactly, so case matters here, unlike in rule matching. Puts are
// logged with a trailing "=" and must be asked for that way.
size_t FailureControl::count(StringView member) const {
  std::string m = utf8(member);
  size_t n = 0;
  for (const auto& e : log_) n += e == m;
  return n;
}

void FailureControl::on_call(StringView member, InvokeKind kind) {
  bool is_put = kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef;
  log_.push_back(utf8(member) + (is_put ? "=" : ""));
  String key = fold(member);
  for (auto& r : rules_) {
    if (fold(r.member) != key) continue;
    // A rule without a kind matches reads, calls and puts alike; one with a kind separates just
    // puts from the rest, so PropertyPut also covers PropertyPutRef.
    if (r.kind) {
      bool rule_put = *r.kind == InvokeKind::PropertyPut || *r.kind == InvokeKind::PropertyPutRef;
      if (rule_put != is_put) continue;
    }
    // Counts matching calls only. With nth = 2 the first passes, the second throws and the third
    // passes again unless and_after is set. A throw ends the loop, so later rules do not count
    // that call.
    ++r.seen;
    if (r.seen == r.nth || (r.and_after && r.seen > r.nth)) {
      throw AutomationError(r.number, u"lorvane_host", r.description);
    }
  }
}

Variant wrap(const Variant& v, const std::shared_ptr<FailureControl>& control) {
  // Returning existing wrappers unchanged keeps them from nesting, which matters because unwrap
  // removes a single layer.
  if (!v.is_object() || !v.object() || FailingWrapper::is_wrapper(v)) return v;
  return Variant(static_cast<Object*>(make_object<FailingWrapper>(ObjectRef(v.object()), control).get()));
}

Variant unwrap(const Variant& v) {
  if (!FailingWrapper::is_wrapper(v)) return v;
  return Variant(static_cast<FailingWrapper*>(v.object())->inner());
}

}  // namespace lorvane::testing
