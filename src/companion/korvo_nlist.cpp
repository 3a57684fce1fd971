/*
 * Keeps a doubly linked list in three parallel arrays indexed by node number, so links are numbers
 * and not pointers. Slot 0 closes the list into a ring: inserting at the front, after the last
 * node or into an empty list all run the same four link writes. Numbers given up by a removal go
 * to free_ and are taken from there before the arrays grow. The arrays have equal length
 * throughout, and a number below that length is either marked in used_ or held in free_.
 */
#include "companion/korvo_nlist.h"

#include <algorithm>

#include "companion/call_args.h"
#include "companion/korvo_error.h"
#include "lorvane/dispatch.h"

namespace lorvane::companion {

// Zero is accepted where it can stand for the ring's slot 0. nl_remove passes false, because
// unlinking slot 0 would lose both ends of the list.
void KorvoNodeList::check_node(int32_t n, bool zero_allowed, StringView member) const {
  if ((zero_allowed && n == 0) || is_node(n)) return;
  raise_korvo(KorvoErrc::OutOfRange, kClassName, member, decimal_text(n) + u" is not a node of the list");
}

int32_t KorvoNodeList::nl_next(int32_t n) const {
  check_node(n, true, u"nl_next");
  return next_[n];
}

int32_t KorvoNodeList::nl_prev(int32_t n) const {
  check_node(n, true, u"nl_prev");
  return prev_[n];
}

int32_t KorvoNodeList::take_number() {
  if (!free_.empty()) {
    uint32_t n = free_.min();
    free_.erase(n);
    return static_cast<int32_t>(n);
  }
  // used_.size() is the number about to be given out, so it must still fit an int32_t.
  if (used_.size() > static_cast<size_t>(INT32_MAX)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"nl_insertAfter",
                u"the list cannot hold more nodes");
  }
  next_.push_back(0);
  prev_.push_back(0);
  used_.push_back(0);
  // free_ must cover the new number now, since nl_remove later inserts it without growing the set.
  free_.grow_to(static_cast<uint32_t>(used_.size()));
  return static_cast<int32_t>(used_.size() - 1);
}

// Example: with the list 1, 2, a call with n = 1 takes number 3 and sets next_[3] = 2, prev_[3] =
// 1, next_[1] = 3 and prev_[2] = 3, giving 1, 3, 2. On an empty list, n and after are both 0, so
// slot 0 points to the new node both ways.
int32_t KorvoNodeList::nl_insertAfter(int32_t n) {
  check_node(n, true, u"nl_insertAfter");
  int32_t k = take_number();
  int32_t after = next_[n];
  next_[k] = after;
  prev_[k] = n;
  next_[n] = k;
  prev_[after] = k;
  used_[k] = 1;
  ++count_;
  return k;
}

int32_t KorvoNodeList::nl_remove(int32_t n) {
  check_node(n, false, u"nl_remove");
  // Both neighbours are read first because the node's own links are zeroed below, and after is
  // still needed as the result.
  int32_t before = prev_[n], after = next_[n];
  next_[before] = after;
  prev_[after] = before;
  next_[n] = prev_[n] = 0;
  used_[n] = 0;
  free_.insert(static_cast<uint32_t>(n));
  --count_;
  return after;
}

void KorvoNodeList::nl_clear() {
  next_.assign(1, 0);
  prev_.assign(1, 0);
  used_.assign(1, 0);
  free_.clear();
  count_ = 0;
}

// Builds everything in local arrays and moves them in at the end, so an error raised for a bad
// number leaves the present list as it was. Example: the order 3, 1 gives top = 3, next = {3, 0,
// 0, 1}, prev = {1, 3, 0, 0} and 2 as the one free number.
void KorvoNodeList::assign(const std::vector<int32_t>& order) {
  int32_t top = 0;
  for (int32_t n : order) {
    if (n <= 0) {
      raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"", u"node numbers must be positive");
    }
    top = std::max(top, n);
  }
  std::vector<int32_t> next(size_t(top) + 1, 0), prev(size_t(top) + 1, 0);
  std::vector<uint8_t> used(size_t(top) + 1, 0);
  int32_t last = 0;
  for (int32_t n : order) {
    if (used[n]) raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"", u"a node number occurs twice");
    used[n] = 1;
    next[last] = n;
    prev[n] = last;
    last = n;
  }
  next[last] = 0;
  prev[0] = last;
  MinFreeSet free;
  free.grow_to(static_cast<uint32_t>(top) + 1);
  for (int32_t k = 1; k <= top; ++k)
    if (!used[k]) free.insert(static_cast<uint32_t>(k));
  next_ = std::move(next);
  prev_ = std::move(prev);
  used_ = std::move(used);
  free_ = std::move(free);
  count_ = static_cast<int32_t>(order.size());
}

Ref<CompanionObject> KorvoNodeList::new_empty() const {
  return make_object<KorvoNodeList>();
}

// The contents are plain numbers, so the copy context is not needed. Copying free_ as well makes
// the copy give out the same numbers next as the original would. The original must be a
// KorvoNodeList, as the cast does not check.
void KorvoNodeList::copy_contents(const CompanionObject& original, KorvoCopyContext&) {
  const auto& from = static_cast<const KorvoNodeList&>(original);
  next_ = from.next_;
  prev_ = from.prev_;
  used_ = from.used_;
  free_ = from.free_;
  count_ = from.count_;
}

void KorvoNodeList::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoNodeList> table = [] {
    DispatchTable<KorvoNodeList> t;
    t.get(u"nl_count", [](KorvoNodeList& self, CallFrame& f) { f.result() = self.nl_count(); });
    t.method(u"nl_next", {{u"n"}},
             [](KorvoNodeList& self, CallFrame& f) { f.result() = self.nl_next(to_position(f.arg(0))); });
    t.method(u"nl_prev", {{u"n"}},
             [](KorvoNodeList& self, CallFrame& f) { f.result() = self.nl_prev(to_position(f.arg(0))); });
    t.method(u"nl_insertAfter", {{u"n"}}, [](KorvoNodeList& self, CallFrame& f) {
      f.result() = self.nl_insertAfter(to_position(f.arg(0)));
    });
    t.method(u"nl_remove", {{u"n"}},
             [](KorvoNodeList& self, CallFrame& f) { f.result() = self.nl_remove(to_position(f.arg(0))); });
    t.method(u"nl_clear", {}, [](KorvoNodeList& self, CallFrame&) { self.nl_clear(); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
