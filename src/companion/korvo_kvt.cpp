#include "companion/korvo_kvt.h"

#include <algorithm>
#include <cmath>

#include "companion/call_args.h"
#include "companion/korvo_copy_context.h"
#include "companion/korvo_error.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::companion {

namespace {

constexpr size_t kMaxFill = 64;

double key_number(const Variant& k) {
  switch (k.type()) {
    case VarType::Long: return k.long_value();
    case VarType::Integer: return k.integer();
    case VarType::Byte: return k.byte();
    case VarType::Single: return k.single();
    case VarType::Double: return k.double_value();
    case VarType::Date: return k.date().serial;
    case VarType::Currency: return static_cast<double>(k.currency().scaled) / 10000.0;
    default: return runtime::to_double(k);
  }
}

}  // namespace

KorvoKvt::KorvoKvt() = default;
KorvoKvt::~KorvoKvt() = default;

bool KorvoKvt::valid_key(const Variant& key) {
  if (key.is_array()) return false;
  if (key.is_string()) return true;
  if (!key.is_number() && !key.is(VarType::Date)) return false;
  return !std::isnan(key_number(key));
}

int KorvoKvt::compare_keys(const Variant& a, const Variant& b) {
  if (a.is(VarType::Long) && b.is(VarType::Long)) {
    return a.long_value() < b.long_value() ? -1 : a.long_value() > b.long_value() ? 1 : 0;
  }
  bool at = a.is_string(), bt = b.is_string();
  if (at != bt) return at ? 1 : -1;
  if (at) {
    int c = a.string().compare(b.string());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  double x = key_number(a), y = key_number(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

KorvoKvt::Found KorvoKvt::kvt_find(const Variant& key, bool insert) {
  if (!valid_key(key)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"kvt_find",
                u"a key must be a number or a text, not " + runtime::type_name(key));
  }
  if (!root_) {
    if (!insert) return {};
    root_ = std::make_unique<Node>();
  }
  struct Step {
    Node* node;
    size_t index;
  };
  Step path[16];
  size_t depth = 0;
  size_t before = 0;  // entries that sort before the leaf reached
  Node* n = root_.get();
  while (!n->leaf) {
    auto first_greater = std::upper_bound(n->mins.begin() + 1, n->mins.end(), key,
                                          [](const Variant& k, const Variant& m) { return compare_keys(k, m) < 0; });
    size_t i = static_cast<size_t>(first_greater - n->mins.begin()) - 1;
    for (size_t j = 0; j < i; ++j) before += n->counts[j];
    path[depth++] = {n, i};
    n = n->kids[i].get();
  }
  auto it = std::lower_bound(n->entries.begin(), n->entries.end(), key,
                             [](const Entry& e, const Variant& k) { return compare_keys(e.key, k) < 0; });
  size_t j = static_cast<size_t>(it - n->entries.begin());
  if (it != n->entries.end() && compare_keys(it->key, key) == 0) {
    return {static_cast<int32_t>(before + j + 1), true};
  }
  if (!insert) return {};
  if (count_ >= static_cast<size_t>(INT32_MAX)) {
    raise_korvo(KorvoErrc::InvalidArgument, kClassName, u"kvt_find", u"the table cannot hold more keys");
  }
  n->entries.insert(it, Entry{key, Variant()});
  ++count_;
  for (size_t s = 0; s < depth; ++s) ++path[s].node->counts[path[s].index];

  // Split overfull nodes from the leaf upwards.
  Node* child = n;
  for (size_t s = depth;; --s) {
    size_t size = child->leaf ? child->entries.size() : child->kids.size();
    if (size <= kMaxFill) break;
    auto right = std::make_unique<Node>();
    right->leaf = child->leaf;
    size_t half = size / 2;
    uint32_t left_count = 0, right_count = 0;
    Variant right_min;
    if (child->leaf) {
      right->entries.assign(std::make_move_iterator(child->entries.begin() + half),
                            std::make_move_iterator(child->entries.end()));
      child->entries.resize(half);
      left_count = static_cast<uint32_t>(half);
      right_count = static_cast<uint32_t>(right->entries.size());
      right_min = right->entries.front().key;
    } else {
      right->kids.assign(std::make_move_iterator(child->kids.begin() + half),
                         std::make_move_iterator(child->kids.end()));
      right->counts.assign(child->counts.begin() + half, child->counts.end());
      right->mins.assign(child->mins.begin() + half, child->mins.end());
      child->kids.resize(half);
      child->counts.resize(half);
      child->mins.resize(half);
      for (uint32_t c : child->counts) left_count += c;
      for (uint32_t c : right->counts) right_count += c;
      right_min = right->mins.front();
    }
    if (s == 0) {
      auto top = std::make_unique<Node>();
      top->leaf = false;
      top->mins.push_back(Variant());
      top->mins.push_back(right_min);
      top->counts = {left_count, right_count};
      top->kids.push_back(std::move(root_));
      top->kids.push_back(std::move(right));
      root_ = std::move(top);
      break;
    }
    Node* parent = path[s - 1].node;
    size_t i = path[s - 1].index;
    parent->counts[i] = left_count;
    parent->counts.insert(parent->counts.begin() + i + 1, right_count);
    parent->mins.insert(parent->mins.begin() + i + 1, right_min);
    parent->kids.insert(parent->kids.begin() + i + 1, std::move(right));
    child = parent;
  }
  return {static_cast<int32_t>(before + j + 1), false};
}

const KorvoKvt::Entry& KorvoKvt::entry_at(int32_t position, StringView member) const {
  if (position < 1 || static_cast<size_t>(position) > count_) {
    raise_korvo(KorvoErrc::OutOfRange, kClassName, member,
                u"position " + decimal_text(position) + u" is outside 1.." + decimal_text(count_));
  }
  size_t p = static_cast<size_t>(position - 1);
  const Node* n = root_.get();
  while (!n->leaf) {
    size_t i = 0;
    while (p >= n->counts[i]) p -= n->counts[i++];
    n = n->kids[i].get();
  }
  return n->entries[p];
}

const Variant& KorvoKvt::kvt_value(int32_t position) const { return entry_at(position, u"kvt_value").value; }
const Variant& KorvoKvt::kvt_key(int32_t position) const { return entry_at(position, u"kvt_key").key; }

void KorvoKvt::kvt_set_value(int32_t position, Variant value) {
  const_cast<Entry&>(entry_at(position, u"kvt_set_value")).value = std::move(value);
}

void KorvoKvt::kvt_clear() {
  root_.reset();
  count_ = 0;
}

Ref<CompanionObject> KorvoKvt::new_empty() const { return make_object<KorvoKvt>(); }

void KorvoKvt::copy_contents(const CompanionObject& original, KorvoCopyContext& context) {
  const auto& from = static_cast<const KorvoKvt&>(original);
  kvt_clear();
  from.for_each([&](const Variant& key, const Variant& value) {
    Found f = kvt_find(key, true);
    kvt_set_value(f.position, context.copy_value(value));
  });
}

void KorvoKvt::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  static const DispatchTable<KorvoKvt> table = [] {
    DispatchTable<KorvoKvt> t;
    t.method(u"kvt_find", {{u"key"}, {u"insert", true}, {u"found_out", true}}, [](KorvoKvt& self, CallFrame& f) {
      bool insert = f.given(1) && to_flag(f.arg(1));
      Found r = self.kvt_find(f.arg(0), insert);
      if (f.given(2)) f.arg(2) = r.found;
      f.result() = r.position;
    });
    t.get(u"kvt_value", {{u"position"}}, [](KorvoKvt& self, CallFrame& f) {
      f.result() = self.kvt_value(to_position(f.arg(0)));
    });
    t.get(u"kvt_key", {{u"position"}}, [](KorvoKvt& self, CallFrame& f) {
      f.result() = self.kvt_key(to_position(f.arg(0)));
    });
    t.method(u"kvt_set_value", {{u"position"}, {u"value"}}, [](KorvoKvt& self, CallFrame& f) {
      self.kvt_set_value(to_position(f.arg(0)), f.arg(1));
    });
    t.put(u"kvt_value", {{u"position"}}, [](KorvoKvt& self, CallFrame& f) {
      self.kvt_set_value(to_position(f.arg(0)), f.value());
    });
    t.get(u"kvt_count", [](KorvoKvt& self, CallFrame& f) { f.result() = self.kvt_count(); });
    t.method(u"kvt_clear", {}, [](KorvoKvt& self, CallFrame&) { self.kvt_clear(); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::companion
