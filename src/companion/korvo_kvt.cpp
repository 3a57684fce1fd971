/*
 * Keeps keys sorted by routing them through a counted B+ tree, while the keys and values
 * themselves sit in pool_ in insertion order. A lookup turns the key into a Probe, descends by
 * comparing it with Slots and adds up the counts of the children it passes, which yields the
 * 1-based position; an insertion appends to pool_, puts a slot in the leaf and splits full nodes
 * upwards. Access by position walks the same counts down to a slot and its pool index. Inserting
 * shifts the positions of larger keys, so a position holds only until the next insertion or clear.
 */
#include "companion/korvo_kvt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "companion/call_args.h"
#include "companion/korvo_copy_context.h"
#include "companion/korvo_error.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::companion {

namespace {

// Nodes may briefly hold one more than this: an insertion goes in first and the split follows,
// which is why the arrays have kMaxFill + 1 places.
constexpr uint32_t kMaxFill = 64;

// Maps each numeric type to a double so that keys of different types meet on one scale; a Currency
// with scaled 15000 becomes 1.5 and equals a Double 1.5.
double key_number(const Variant& k) {
  switch (k.type()) {
    case VarType::Long:
      return k.long_value();
    case VarType::Integer:
      return k.integer();
    case VarType::Byte:
      return k.byte();
    case VarType::Single:
      return k.single();
    case VarType::Double:
      return k.double_value();
    case VarType::Date:
      return k.date().serial;
    case VarType::Currency:
      return static_cast<double>(k.currency().scaled) / 10000.0;
    default:
      return runtime::to_double(k);
  }
}

}  // namespace

// There is no virtual destructor, so `leaf` decides which type a node must be cast to before use
// or deletion.
struct KorvoKvt::Node {
  bool leaf;
  uint32_t n = 0;
  Slot slots[kMaxFill + 1];  // leaf: the keys; inner: the smallest key below each child (slot 0 unused)
};

struct KorvoKvt::Leaf : Node {
  Leaf* next = nullptr;
  Leaf() { leaf = true; }
};

// counts[i] is the number of entries in the whole subtree under kids[i], not its number of
// children; positions depend on it being exact.
struct KorvoKvt::Inner : Node {
  uint32_t counts[kMaxFill + 1];
  Node* kids[kMaxFill + 1];
  Inner() { leaf = false; }
};

// The search key in the form slots are compared in. `text` points into the caller's key, so a
// probe must not outlive that key.
struct KorvoKvt::Probe {
  double num;
  uint64_t prefix[2];
  uint32_t text_length;  // as Slot::text
  const String* text;    // nullptr for a number
};

namespace {
// The first eight code units, missing ones as 0, in two numbers whose order is the texts' order as far
// as those units go.
constexpr size_t kPrefixUnits = 8;
// Earlier units land in higher bits, so an integer comparison orders like the text: "AB" gives
// 0x0041004200000000 and then 0.
void text_prefix(const String& s, uint64_t (&prefix)[2]) {
  for (size_t w = 0; w < 2; ++w) {
    uint64_t p = 0;
    for (size_t i = w * 4; i < w * 4 + 4; ++i) p = (p << 16) | (i < s.size() ? s[i] : 0);
    prefix[w] = p;
  }
}
// The added 1 keeps 0 free to mean a number, so an empty text has tag 1. Capping is harmless to
// the order because tags only decide between texts when one has at most eight units.
uint32_t text_length_tag(const String& s) {
  return s.size() >= UINT32_MAX - 1 ? UINT32_MAX : static_cast<uint32_t>(s.size() + 1);
}
}  // namespace

KorvoKvt::KorvoKvt() = default;
KorvoKvt::~KorvoKvt() {
  destroy(root_);
}

// Recurses through kids only; the leaf chain is not followed, since each leaf is already reached
// from its parent.
void KorvoKvt::destroy(Node* n) noexcept {
  if (!n) return;
  if (n->leaf) {
    delete static_cast<Leaf*>(n);
    return;
  }
  auto* in = static_cast<Inner*>(n);
  for (uint32_t i = 0; i < in->n; ++i) destroy(in->kids[i]);
  delete in;
}

// NaN is refused because it is neither below nor above any number, so the comparisons here would
// report it equal to whichever number it met.
bool KorvoKvt::valid_key(const Variant& key) {
  if (key.is_array()) return false;
  if (key.is_string()) return true;
  if (!key.is_number() && !key.is(VarType::Date)) return false;
  return !std::isnan(key_number(key));
}

int KorvoKvt::compare_keys(const Variant& a, const Variant& b) {
  bool at = a.is_string(), bt = b.is_string();
  if (at != bt) return at ? 1 : -1;
  if (at) {
    int c = a.string().compare(b.string());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  double x = key_number(a), y = key_number(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Must give the same order as compare_keys, but settles most of it from the slot and reads the
// pool only for texts that share their first eight units and are both longer than that. "ab" and
// "ab" followed by a zero unit have equal prefixes; their tags 3 and 4 put the shorter first.
inline int KorvoKvt::compare(const Probe& p, const Slot& s) const {
  if (!p.text) {
    if (s.text) return -1;
    return p.num < s.num ? -1 : p.num > s.num ? 1 : 0;
  }
  if (!s.text) return 1;
  if (p.prefix[0] != s.prefix[0]) return p.prefix[0] < s.prefix[0] ? -1 : 1;
  if (p.prefix[1] != s.prefix[1]) return p.prefix[1] < s.prefix[1] ? -1 : 1;
  // Equal first units: when one text has no more than those, it is the start of the other (the zeros
  // that pad it are the other's units), so the lengths decide.
  if (std::min(p.text_length, s.text) <= kPrefixUnits + 1) {
    return p.text_length < s.text ? -1 : p.text_length > s.text ? 1 : 0;
  }
  int c = p.text->compare(pool_[s.entry].key.string());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// One descent serves both lookup and insertion. `before` collects the entries left of the path and
// `path` records the nodes and child indexes taken, which the insertion needs to raise counts and
// to split.
KorvoKvt::Found KorvoKvt::kvt_find(const Variant& key, bool insert) {
  if (!valid_key(key)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"kvt_find",
                u"a key must be a number or a text, not " + runtime::type_name(key));
  }
  const bool is_text = key.is_string();
  Probe probe{};
  if (is_text) {
    text_prefix(key.string(), probe.prefix);
    probe.text_length = text_length_tag(key.string());
    probe.text = &key.string();
  } else {
    probe.num = key_number(key);
  }
  if (!root_) {
    // A lookup in an empty table allocates nothing and answers position 0.
    if (!insert) return {};
    first_leaf_ = new Leaf();
    root_ = first_leaf_;
  }
  struct Step {
    Inner* node;
    uint32_t index;
  };
  // Apart from the root, nodes keep at least 32 items after a split, so INT32_MAX entries need far
  // fewer inner levels than 24.
  Step path[24];
  size_t depth = 0;
  size_t before = 0;  // entries that sort before the leaf reached
  Node* n = root_;
  while (!n->leaf) {
    auto* in = static_cast<Inner*>(n);
    // The last child whose smallest key is not above the probe (child 0 when all are).
    uint32_t lo = 1, hi = in->n;
    // With separators 10 and 20 in slots 1 and 2, a probe of 15 ends at lo = 2 and takes child 1.
    // A probe equal to a separator goes right, to the child that holds that key.
    while (lo < hi) {
      uint32_t mid = (lo + hi) / 2;
      if (compare(probe, in->slots[mid]) < 0) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    uint32_t i = lo - 1;
    for (uint32_t j = 0; j < i; ++j) before += in->counts[j];
    path[depth++] = {in, i};
    n = in->kids[i];
  }
  auto* leaf = static_cast<Leaf*>(n);
  uint32_t lo = 0, hi = leaf->n;
  // Finds the first slot not below the probe: either the key itself or the place where it belongs.
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (compare(probe, leaf->slots[mid]) > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const uint32_t j = lo;
  // With 32 entries before the leaf and j = 4 the position is 37. A match keeps the stored key as
  // it was first inserted, so finding 2.0 does not replace a stored 2.
  if (j < leaf->n && compare(probe, leaf->slots[j]) == 0) return {static_cast<int32_t>(before + j + 1), true};
  if (!insert) return {};
  // Positions are int32_t, so the count must stay within that range.
  if (count_ >= static_cast<size_t>(INT32_MAX)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"kvt_find", u"the table cannot hold more keys");
  }
  pool_.push_back(Entry{key, Variant()});
  Slot slot;
  if (is_text) {
    slot.prefix[0] = probe.prefix[0];
    slot.prefix[1] = probe.prefix[1];
  } else {
    slot.num = probe.num;
  }
  slot.entry = static_cast<uint32_t>(pool_.size() - 1);
  slot.text = is_text ? probe.text_length : 0u;
  std::memmove(&leaf->slots[j + 1], &leaf->slots[j], (leaf->n - j) * sizeof(Slot));
  leaf->slots[j] = slot;
  ++leaf->n;
  ++count_;
  // Counts along the path rise before any split. Ancestors above the last split then stay right,
  // because splitting moves entries without changing their total.
  for (size_t s = 0; s < depth; ++s) ++path[s].node->counts[path[s].index];

  // Split overfull nodes from the leaf upwards.
  Node* child = leaf;
  // `s` is the number of ancestors above `child`; at 0 the child is the root. An overfull node has
  // 65 items and leaves 32 on the left and 33 on the right.
  for (size_t s = depth; child->n > kMaxFill; --s) {
    const uint32_t half = child->n / 2;
    Node* right;
    uint32_t left_count = 0, right_count = 0;
    if (child->leaf) {
      auto* l = static_cast<Leaf*>(child);
      auto* r = new Leaf();
      r->n = l->n - half;
      std::memcpy(r->slots, l->slots + half, r->n * sizeof(Slot));
      l->n = half;
      r->next = l->next;
      l->next = r;
      left_count = l->n;
      right_count = r->n;
      right = r;
    } else {
      auto* l = static_cast<Inner*>(child);
      auto* r = new Inner();
      r->n = l->n - half;
      std::memcpy(r->slots, l->slots + half, r->n * sizeof(Slot));
      std::memcpy(r->counts, l->counts + half, r->n * sizeof(uint32_t));
      std::memcpy(r->kids, l->kids + half, r->n * sizeof(Node*));
      l->n = half;
      for (uint32_t k = 0; k < l->n; ++k) left_count += l->counts[k];
      for (uint32_t k = 0; k < r->n; ++k) right_count += r->counts[k];
      right = r;
    }
    // Also valid for an inner node: its slot 0 is copied from the middle of the left node, where
    // it was a real separator. It must move up, as slot 0 is not consulted in searches.
    const Slot right_min = right->slots[0];
    if (s == 0) {
      auto* top = new Inner();
      top->n = 2;
      top->slots[1] = right_min;
      top->counts[0] = left_count;
      top->counts[1] = right_count;
      top->kids[0] = child;
      top->kids[1] = right;
      root_ = top;
      break;
    }
    Inner* parent = path[s - 1].node;
    const uint32_t i = path[s - 1].index;
    // Children to the right of the split one move up a place; slots, counts and kids must shift
    // together to stay aligned.
    const uint32_t tail = parent->n - (i + 1);
    std::memmove(&parent->slots[i + 2], &parent->slots[i + 1], tail * sizeof(Slot));
    std::memmove(&parent->counts[i + 2], &parent->counts[i + 1], tail * sizeof(uint32_t));
    std::memmove(&parent->kids[i + 2], &parent->kids[i + 1], tail * sizeof(Node*));
    parent->slots[i + 1] = right_min;
    parent->counts[i] = left_count;
    parent->counts[i + 1] = right_count;
    parent->kids[i + 1] = right;
    ++parent->n;
    child = parent;
  }
  // Splits do not change key order, so the position worked out before them still holds.
  return {static_cast<int32_t>(before + j + 1), false};
}

// Descends by subtracting the counts of skipped children: position 40 gives p = 39, and with
// counts 32 and 33 it takes child 1 with p = 7. The range check comes first because it rules out a
// null root and keeps the inner loop within the children.
uint32_t KorvoKvt::entry_index(int32_t position, StringView member) const {
  if (position < 1 || static_cast<size_t>(position) > count_) {
    raise_korvo(KorvoErrc::OutOfRange, kClassName, member,
                u"position " + decimal_text(position) + u" is outside 1.." + decimal_text(count_));
  }
  size_t p = static_cast<size_t>(position - 1);
  const Node* n = root_;
  while (!n->leaf) {
    const auto* in = static_cast<const Inner*>(n);
    uint32_t i = 0;
    while (p >= in->counts[i]) p -= in->counts[i++];
    n = in->kids[i];
  }
  return n->slots[p].entry;
}

// The reference points into pool_, so an insertion, which may reallocate the vector, or a clear
// invalidates it.
const Variant& KorvoKvt::kvt_value(int32_t position) const {
  return pool_[entry_index(position, u"kvt_value")].value;
}
const Variant& KorvoKvt::kvt_key(int32_t position) const {
  return pool_[entry_index(position, u"kvt_key")].key;
}

void KorvoKvt::kvt_set_value(int32_t position, Variant value) {
  pool_[entry_index(position, u"kvt_set_value")].value = std::move(value);
}

void KorvoKvt::kvt_clear() {
  destroy(root_);
  root_ = nullptr;
  first_leaf_ = nullptr;
  count_ = 0;
  for (Entry& e : pool_) release_value(e.value);
  pool_.clear();
}

// The callback receives references into pool_ and must not insert into or clear this table while
// the visit runs.
void KorvoKvt::visit_in_order(const std::function<void(const Variant&, const Variant&)>& f) const {
  for (const Leaf* l = first_leaf_; l; l = l->next) {
    for (uint32_t i = 0; i < l->n; ++i) {
      const Entry& e = pool_[l->slots[i].entry];
      f(e.key, e.value);
    }
  }
}

Ref<CompanionObject> KorvoKvt::new_empty() const {
  return make_object<KorvoKvt>();
}

// `original` must be another KorvoKvt, since this table is emptied before reading it. Keys arrive
// in ascending order, so the copy's pool ends up sorted even if the source's was not.
void KorvoKvt::copy_contents(const CompanionObject& original, KorvoCopyContext& context) {
  const auto& from = static_cast<const KorvoKvt&>(original);
  kvt_clear();
  from.for_each([&](const Variant& key, const Variant& value) {
    Found f = kvt_find(key, true);
    kvt_set_value(f.position, context.copy_value(value));
  });
}

// The table of members is built on the first call and shared by all instances.
void KorvoKvt::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoKvt> table = [] {
    DispatchTable<KorvoKvt> t;
    t.method(u"kvt_find", {{u"key"}, {u"insert", true}, {u"found_out", true}},
             [](KorvoKvt& self, CallFrame& f) {
               // Without the insert argument the call is a pure lookup, and an absent key gives 0.
               bool insert = f.given(1) && to_flag(f.arg(1));
               Found r = self.kvt_find(f.arg(0), insert);
               if (f.given(2)) f.arg(2) = r.found;
               f.result() = r.position;
             });
    t.get(u"kvt_value", {{u"position"}},
          [](KorvoKvt& self, CallFrame& f) { f.result() = self.kvt_value(to_position(f.arg(0))); });
    t.get(u"kvt_key", {{u"position"}},
          [](KorvoKvt& self, CallFrame& f) { f.result() = self.kvt_key(to_position(f.arg(0))); });
    t.method(u"kvt_set_value", {{u"position"}, {u"value"}},
             [](KorvoKvt& self, CallFrame& f) { self.kvt_set_value(to_position(f.arg(0)), f.arg(1)); });
    // Assigning to kvt_value does the same as calling kvt_set_value; neither can add a key,
    // because the position must already exist.
    t.put(u"kvt_value", {{u"position"}},
          [](KorvoKvt& self, CallFrame& f) { self.kvt_set_value(to_position(f.arg(0)), f.value()); });
    t.get(u"kvt_count", [](KorvoKvt& self, CallFrame& f) { f.result() = self.kvt_count(); });
    t.method(u"kvt_clear", {}, [](KorvoKvt& self, CallFrame&) { self.kvt_clear(); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
