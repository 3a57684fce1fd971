/*
 * Holds objects in a vector and lets callers address them by positions from 1. The methods that
 * bring in an element first test that it is an object, and those that take a position turn it into
 * an index through one shared bounds check. Both checks raise before items_ is touched, so a
 * refused call leaves the list unchanged. Taking an element out and putting it back at the same
 * position restores the order.
 */
#include "companion/korvo_rlist.h"

#include "companion/call_args.h"
#include "companion/korvo_copy_context.h"
#include "companion/korvo_error.h"
#include "lorvane/dispatch.h"

namespace lorvane::companion {

// Refuses values that are not objects and also an object variant holding no object.
void KorvoRangeList::check_range(const Variant& range, StringView member) const {
  if (!range.is_object() || !range.object()) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, member, u"an element must be an object");
  }
}

// Returns the index from 0. The caller sets the limit: the count to reach an existing element, or
// the count plus one for an insertion, where the extra position means after the last.
size_t KorvoRangeList::checked(int32_t position, size_t limit, StringView member) const {
  if (position < 1 || static_cast<size_t>(position) > limit) {
    raise_korvo(KorvoErrc::OutOfRange, kClassName, member,
                u"position " + decimal_text(position) + u" is outside 1.." + decimal_text(limit));
  }
  return static_cast<size_t>(position - 1);
}

int32_t KorvoRangeList::rl_add(const Variant& range) {
  check_range(range, u"rl_add");
  items_.push_back(range);
  return rl_count();
}

Variant KorvoRangeList::rl_take(int32_t position) {
  size_t i = checked(position, items_.size(), u"rl_take");
  // The value is moved out before the erase, which destroys the slot and shifts later elements
  // down by one position.
  Variant v = std::move(items_[i]);
  items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
  return v;
}

void KorvoRangeList::rl_put_back(const Variant& range, int32_t position) {
  check_range(range, u"rl_put_back");
  // With A, B in the list, position 1 gives C, A, B and position 3 gives A, B, C; position 4
  // raises.
  size_t i = checked(position, items_.size() + 1, u"rl_put_back");
  items_.insert(items_.begin() + static_cast<ptrdiff_t>(i), range);
}

Variant KorvoRangeList::rl_first() const {
  return items_.empty() ? Variant::nothing() : items_.front();
}

// The reference points into items_, so adding, taking, putting back or clearing may end its life.
const Variant& KorvoRangeList::rl_item(int32_t position) const {
  return items_[checked(position, items_.size(), u"rl_item")];
}

Ref<CompanionObject> KorvoRangeList::new_empty() const {
  return make_object<KorvoRangeList>();
}

// Elements go through the context one by one, in order, instead of being assigned as a whole
// vector, so the context decides what each copied element becomes.
void KorvoRangeList::copy_contents(const CompanionObject& original, KorvoCopyContext& context) {
  const auto& from = static_cast<const KorvoRangeList&>(original);
  items_.clear();
  for (const Variant& v : from.items_) items_.push_back(context.copy_value(v));
}

void KorvoRangeList::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoRangeList> table = [] {
    DispatchTable<KorvoRangeList> t;
    t.method(u"rl_add", {{u"range"}},
             [](KorvoRangeList& self, CallFrame& f) { f.result() = self.rl_add(f.arg(0)); });
    t.method(u"rl_take", {{u"position"}},
             [](KorvoRangeList& self, CallFrame& f) { f.result() = self.rl_take(to_position(f.arg(0))); });
    t.method(u"rl_put_back", {{u"range"}, {u"position", true}}, [](KorvoRangeList& self, CallFrame& f) {
      // The default position is repeated here because the C++ default argument does not apply when
      // a value is passed explicitly.
      self.rl_put_back(f.arg(0), f.given(1) ? to_position(f.arg(1)) : 1);
    });
    t.get(u"rl_first", [](KorvoRangeList& self, CallFrame& f) { f.result() = self.rl_first(); });
    t.get(u"rl_item", {{u"position"}},
          [](KorvoRangeList& self, CallFrame& f) { f.result() = self.rl_item(to_position(f.arg(0))); });
    t.get(u"rl_count", [](KorvoRangeList& self, CallFrame& f) { f.result() = self.rl_count(); });
    t.method(u"rl_clear", {}, [](KorvoRangeList& self, CallFrame&) { self.rl_clear(); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
