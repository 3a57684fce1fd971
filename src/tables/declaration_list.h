// The list shape riuColumn and riuKey share: the object a client holds is the list head and element 1;
// elements 2..size are objects of the same class owned by the head, each slot empty until first asked for.
// An element's parent is a back reference that does not keep the head alive: it reads Nothing once the
// head is gone.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "lorvane/dispatch.h"
#include "lorvane/object.h"
#include "lorvane/variant.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::tables {

// A list that can hand over the lists it owns, so that a chain of them (each the element or field of the
// one before, as deep as a caller builds it) is released one link after another instead of one release
// nesting inside the next.
class ChainedList {
 public:
  virtual void give_up_owned(std::vector<ObjectRef>& out) noexcept = 0;

 protected:
  ~ChainedList() = default;
  // Releases the objects in `pending`; a list held only there first gives up what it owns in turn.
  static void release_in_turn(std::vector<ObjectRef>& pending) noexcept {
    while (!pending.empty()) {
      ObjectRef o = std::move(pending.back());
      pending.pop_back();
      if (o->ref_count() != 1) continue;
      if (auto* list = dynamic_cast<ChainedList*>(o.get())) list->give_up_owned(pending);
    }
  }
};

template <class Derived, size_t FieldCount>
class DeclarationList : public Object, public ChainedList {
 public:
  DeclarationList() = default;
  ~DeclarationList() override {
    // Elements that still name this head as parent read Nothing from now on.
    self_->alive = nullptr;
    std::vector<ObjectRef> pending;
    give_up_owned(pending);
    release_in_turn(pending);
  }

  // The elements and the lists held by reference in fields move to `out`.
  void give_up_owned(std::vector<ObjectRef>& out) noexcept override {
    for (auto& slot : more_) {
      if (slot.second) out.emplace_back(slot.second.get());
    }
    more_.clear();
    for (Variant& v : fields_) {
      if (holds_object(v) && dynamic_cast<ChainedList*>(v.object())) {
        out.emplace_back(v.object());
        v = Variant();
      }
    }
  }

  int32_t size() const noexcept { return size_; }

  // Element i: i <= 1 is the head; beyond size the list grows to i; an empty slot gets a new element.
  Ref<Derived> el(int32_t i = 1) {
    if (i <= 1) return Ref<Derived>(head());
    if (i > size_) resize(i);
    Ref<Derived>& slot = more_[i];
    if (!slot) slot = make_object<Derived>();
    if (slot.get() != head()) slot->set_parent(head());
    return slot;
  }

  // Stores x in slot i (i < 2 is ignored), growing the list to i when needed.
  void set_el(int32_t i, Ref<Derived> x) {
    if (i < 2) return;
    if (i > size_) resize(i);
    Ref<Derived>& slot = more_[i];
    if (slot && slot != x && slot->parent_head() == this) slot->set_parent(nullptr);
    slot = std::move(x);
    if (slot) slot->set_parent(head());
  }

  Derived& resize(int32_t new_size = 1) {
    if (new_size > 1) {
      drop_slots_after(new_size);
      size_ = new_size;
    } else {
      drop_slots_after(1);
      size_ = 1;
      if (new_size <= 0) fields_.fill(Variant());
    }
    return *head();
  }
  Derived& clear() { return resize(0); }
  Ref<Derived> last() { return el(size_); }

  // The head this element belongs to, or null.
  Derived* parent_head() const noexcept {
    return parent_ && parent_->alive ? static_cast<Derived*>(parent_->alive) : nullptr;
  }
  void set_parent(Derived* head) noexcept {
    if (head) {
      parent_ = head->self_;
    } else {
      parent_.reset();
    }
  }
  Variant parent() const { return Variant(static_cast<Object*>(parent_head())); }

  const Variant& field(size_t k) const noexcept { return fields_[k]; }
  // Stores a value; an object stands for its default value.
  void set_field(size_t k, const Variant& v) { fields_[k] = holds_object(v) ? get(v, u"Value") : v; }
  void set_field_ref(size_t k, const Variant& v) { fields_[k] = v; }

  // Sets each given field; missing arguments (Variant::missing()) leave a field unchanged.
  Derived& set_fields(const std::array<Variant, FieldCount>& values) {
    for (size_t k = 0; k < FieldCount; ++k) {
      if (!values[k].is_missing()) set_field(k, values[k]);
    }
    return *head();
  }
  // Appends an element, applies setx to it and returns the head.
  Derived& add_fields(const std::array<Variant, FieldCount>& values) {
    if (size_ == INT32_MAX) runtime::raise_runtime_error(runtime::kOverflow);
    el(size_ + 1)->set_fields(values);
    return *head();
  }

 protected:
  // The member table entries common to both classes; field names in the order of the fields.
  static void add_list_members(DispatchTable<Derived>& t,
                               const std::array<const char16_t*, FieldCount>& names,
                               const std::array<const char16_t*, FieldCount>& arg_names) {
    for (size_t k = 0; k < FieldCount; ++k) {
      t.get(names[k], [k](Derived& s, CallFrame& f) { f.result() = s.field(k); });
      t.put(names[k], [k](Derived& s, CallFrame& f) { s.set_field(k, f.value()); });
      t.put_ref(names[k], {}, [k](Derived& s, CallFrame& f) { s.set_field_ref(k, f.value()); });
    }
    t.get(u"size", [](Derived& s, CallFrame& f) { f.result() = s.size(); });
    t.get(u"el", {{u"i", true}}, [](Derived& s, CallFrame& f) {
      f.result() = Variant(static_cast<Object*>(s.el(f.given(0) ? runtime::to_long(f.arg(0)) : 1).get()));
    });
    t.put_ref(u"el", {{u"i"}}, [](Derived& s, CallFrame& f) {
      s.set_el(runtime::to_long(f.arg(0)), Ref<Derived>(&element_of(f.value())));
    });
    t.method(u"resize", {{u"new_size", true}}, [](Derived& s, CallFrame& f) {
      f.result() = Variant(static_cast<Object*>(&s.resize(f.given(0) ? runtime::to_long(f.arg(0)) : 1)));
    });
    t.method(u"clear", {},
             [](Derived& s, CallFrame& f) { f.result() = Variant(static_cast<Object*>(&s.clear())); });
    t.get(u"parent", [](Derived& s, CallFrame& f) { f.result() = s.parent(); });
    t.put_ref(u"parent", {}, [](Derived& s, CallFrame& f) {
      const Variant& v = f.value();
      s.set_parent(v.is_nothing() ? nullptr : &element_of(v));
    });
    std::vector<Param> params;
    for (size_t k = 0; k < FieldCount; ++k) params.push_back({arg_names[k], true});
    auto values_of = [](CallFrame& f) {
      std::array<Variant, FieldCount> values;
      for (size_t k = 0; k < FieldCount; ++k) values[k] = f.given(k) ? f.arg(k) : Variant::missing();
      return values;
    };
    t.method(u"setx", params, [values_of](Derived& s, CallFrame& f) {
      f.result() = Variant(static_cast<Object*>(&s.set_fields(values_of(f))));
    });
    t.method(u"addx", params, [values_of](Derived& s, CallFrame& f) {
      f.result() = Variant(static_cast<Object*>(&s.add_fields(values_of(f))));
    });
    t.method(u"last", {},
             [](Derived& s, CallFrame& f) { f.result() = Variant(static_cast<Object*>(s.last().get())); });
  }

  // The element held by a Variant: 424 without an object, 91 for Nothing, 13 for another class.
  static Derived& element_of(const Variant& v) {
    auto* d = dynamic_cast<Derived*>(&object_of(v));
    if (!d) runtime::raise_runtime_error(runtime::kTypeMismatch);
    return *d;
  }

 private:
  // Holds the base: the anchor is made while the derived part is not yet constructed.
  struct Anchor {
    DeclarationList* alive;
  };
  static bool holds_object(const Variant& v) { return v.is_object() && v.object() != nullptr; }
  Derived* head() noexcept { return static_cast<Derived*>(this); }
  void drop_slots_after(int32_t keep) {
    for (auto it = more_.upper_bound(keep); it != more_.end();) {
      if (it->second && it->second->parent_head() == this) it->second->set_parent(nullptr);
      it = more_.erase(it);
    }
  }

  std::array<Variant, FieldCount> fields_;
  std::shared_ptr<Anchor> self_ = std::make_shared<Anchor>(Anchor{this});
  std::shared_ptr<Anchor> parent_;
  std::map<int32_t, Ref<Derived>> more_;
  int32_t size_ = 1;
};

}  // namespace lorvane::tables
