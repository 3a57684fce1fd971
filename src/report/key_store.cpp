/*
 * Adds keys to the axes of a report and takes them off, keeping each axis as nested groups in one
 * flat list, and hands out the row and column indexes under which values are stored. A group is
 * enclosed by a begin and an end marker, with its parent key just before or just after the pair,
 * depending on root_to_beg. An insert finds the deepest enclosing group that exists, creates the
 * missing levels below it and allocates an index for the new key alone. Removal goes the other
 * way: the index is freed first, then the key is deleted along with enclosing groups left empty.
 */
#include "report/key_store.h"

#include <algorithm>

#include "frame/error_description.h"
#include "runtime/runtime_error.h"

namespace lorvane::report {

using frame::localized;
using frame::ReportOperation;
using frame::StructureChange;

namespace {

// The prefix of the empty-part subgroup of level i inside the group of the key's first i-1 parts.
String empty_prefix(StringView key, const KeyParts& kp, int i) {
  if (i < 2) return String();
  String s(kp.prefix(key, i - 1));
  s += kTab;
  return s;
}

String marker_begin_of_level(StringView key, const KeyParts& kp, int level) {
  return level == 0 ? String(1, kCR) : begin_marker(kp.prefix(key, level));
}
String marker_end_of_level(StringView key, const KeyParts& kp, int level) {
  return level == 0 ? String(1, kLF) : end_marker(kp.prefix(key, level));
}

}  // namespace

// Turns the two failures of split_key into errors, so callers can use out without a check. With n
// = 2, "a" is too short, and a text with two Tabs has one part too many.
void KeyStore::part_positions(StringView key, int n, KeyParts& out) {
  err_.run(u"xGetStrKeyPartPos", [&](ReportOperation&) {
    bool too_many = false;
    if (split_key(key, n, out, &too_many)) return;
    if (too_many)
      err_.raise_ExecutionError(u"xGetStrKeyPartPos",
                                runtime::runtime_error_text(runtime::kSubscriptOutOfRange));
    err_.raise_ExecutionError(u"xGetStrKeyPartPos",
                              localized(u"Ключ StrKey слишком короткий.", u"StrKey is too short."));
  });
}

// Returns the node after which a new first member of the group goes. If parents come first, a
// subgroup for an empty part i sits directly behind the begin marker and keeps that place, so the
// result is then its end marker.
int32_t KeyStore::group_start(Axis& ax, int32_t gb, int i, StringView key, const KeyParts& kp) {
  if (ax.root_to_beg && i < ax.positions()) {
    String ep = empty_prefix(key, kp, i);
    int32_t b = ax.find(begin_marker(ep));
    if (b && ax.next(gb) == b) {
      if (int32_t e = ax.find(end_marker(ep))) return e;
    }
  }
  return gb;
}

// Returns the node after which a new last member goes. It mirrors group_start: if parents come
// last, an empty-part subgroup stays at the very end, and new members go in front of its begin
// marker.
int32_t KeyStore::group_end(Axis& ax, int32_t ge, int i, StringView key, const KeyParts& kp) {
  if (!ax.root_to_beg && i >= 1 && i < ax.positions()) {
    String ep = empty_prefix(key, kp, i);
    int32_t e = ax.find(end_marker(ep));
    if (e && ax.prev(ge) == e) {
      if (int32_t b = ax.find(begin_marker(ep))) return ax.prev(b);
    }
  }
  return ax.prev(ge);
}

// Finds the node after which the level i0 unit goes, relative to anchor a. An anchor at the same
// level in the same group places it directly beside; an anchor that is an enclosing parent places
// it at the group's start or end, following root_to_beg. Other anchors have no effect, and the
// unit goes to the end of its group.
int32_t KeyStore::anchor_position(Axis& ax, int32_t a, int i0, StringView key, const KeyParts& kp, int32_t gb,
                                  int32_t ge, bool is_after) {
  const int n = ax.positions();
  const String& anchor = ax.key(a);
  KeyParts ap;
  // Markers and malformed texts are no anchors: the key goes where it would without one.
  if (is_marker_key(anchor) || !split_key(anchor, n, ap)) return group_end(ax, ge, i0, key, kp);
  auto start_or_end = [&] {
    return ax.root_to_beg ? group_start(ax, gb, i0, key, kp) : group_end(ax, ge, i0, key, kp);
  };
  if (i0 == n) {
    if (n == 1) {
      if (!anchor.empty()) return is_after ? a : ax.prev(a);
      return start_or_end();
    }
    if (ap.prefix(anchor, n - 1) == kp.prefix(key, n - 1)) {
      if (!ap.part(anchor, n).empty()) return is_after ? a : ax.prev(a);
      return start_or_end();
    }
    if (!ap.part(anchor, n).empty()) return group_end(ax, ge, i0, key, kp);
  }
  const int t = ap.depth;
  if (t == i0) {
    // An anchor of the same level in another group would break the nesting: treat it as absent.
    if (i0 >= 2 && ap.prefix(anchor, i0 - 1) != kp.prefix(key, i0 - 1)) return group_end(ax, ge, i0, key, kp);
    int32_t ab = ax.find(marker_begin_of_level(anchor, ap, t));
    int32_t ae = ax.find(marker_end_of_level(anchor, ap, t));
    if (!ab || !ae) return group_end(ax, ge, i0, key, kp);
    // An anchor with a group is a whole block: key, begin, members, end, or with parents last
    // begin, members, end, key. The new unit must land outside it, so "after" means behind the
    // block's last node and "before" means ahead of its first.
    if (ax.root_to_beg) return is_after ? ae : ax.prev(a);
    return is_after ? a : ax.prev(ab);
  }
  if (t < i0 && (t == 0 || ap.prefix(anchor, t) == kp.prefix(key, t))) return start_or_end();
  return group_end(ax, ge, i0, key, kp);
}

// Returns the value index of the new key, not its node number. With n = 2, parents first and an
// empty axis, inserting "a", Tab, "b" lists the root key, the root begin marker, the parent of a,
// the begin marker of a, the key itself, the end marker of a and the root end marker.
int32_t KeyStore::insert_axis_key(StringView key, bool is_x, InsertMode mode, const String* anchor,
                                  bool is_after, OrderContext* order) {
  return err_.run(u"xInsertAxisKey", [&](ReportOperation& op) -> int32_t {
    Axis& ax = d_.axis(is_x);
    const int n = ax.positions();
    KeyParts kp;
    part_positions(key, n, kp);
    const int d = (n == 1) ? (key.empty() ? 0 : 1) : kp.depth;

    int f = -1;
    int32_t gb = 0, ge = 0;
    // Searches from the innermost level outwards, so f is the deepest group already there and the
    // loop below creates levels f + 1 to d. If even the root group is missing, f stays -1 and
    // creation starts with the root.
    for (int lvl = d - 1; lvl >= 0; --lvl) {
      if (int32_t b = ax.find(marker_begin_of_level(key, kp, lvl))) {
        gb = b;
        ge = ax.find(marker_end_of_level(key, kp, lvl));
        f = lvl;
        break;
      }
    }
    if (f >= 0 && !ge)
      err_.raise_ExecutionError(u"xInsertAxisKey", localized(u"[1] Недопустимая ветвь выполнения.",
                                                             u"[1] Invalid branch of execution."));
    int32_t anchor_num = (mode == InsertMode::Anchored && anchor) ? ax.find(*anchor) : 0;

    StructureChange section(op);
    int32_t inserted = 0;
    for (int i = f + 1; i <= d; ++i) {
      bool has_key = true;
      String unit_key;
      if (i == 0) {
        unit_key = root_key(n);
      } else if (i == n) {
        unit_key = String(key);
      } else if (kp.part(key, i).empty()) {
        // An empty part gets markers but no parent key: for part 1 the parent text would be Tabs
        // alone, the same text as the root key.
        has_key = false;
      } else {
        unit_key = (i == d) ? String(key) : parent_key(kp.prefix(key, i), n, i);
      }
      if (has_key && i >= 1) {
        StringView p = kp.part(key, i);
        // A last part that is a lone CR or LF would give the key the same text as a group marker,
        // and the hash could not tell them apart.
        if (p.size() == 1 && (p[0] == kCR || p[0] == kLF)) err_.raise_IncorrectCVChars(u"xInsertAxisKey");
      }
      int32_t b = 0;
      if (has_key) {
        int32_t after;
        if (i == 0) {
          after = ax.last();
        } else if (mode == InsertMode::Anchored && i == f + 1 && anchor_num) {
          // The anchor counts only for the outermost new level; deeper levels start in a group
          // just created, which has no other members to be placed against.
          after = anchor_position(ax, anchor_num, i, key, kp, gb, ge, is_after);
        } else if (mode == InsertMode::Ordered && order) {
          StringView v = kp.part(key, i);
          KeyHash& oh = order->order[size_t(n + 1 - i)];
          auto found = oh.find(v);
          int32_t o;
          if (found == oh.end()) {
            // A value not seen before at this level ranks behind those already known: with three
            // known values it gets 4.
            o = int32_t(oh.size()) + 1;
            oh.emplace(String(v), o);
          } else {
            o = found->second;
          }
          String group_prefix = empty_prefix(key, kp, i);
          auto& table = order->groups[group_prefix];
          auto [row, fresh] = table.emplace(o, 0);
          if (!fresh)
            err_.raise_ExecutionError(u"xInsertAxisKey", localized(u"xk уже существует в cvo/cvmap.",
                                                                   u"xk already exists in cvo/cvmap."));
          // The neighbour is chosen by rank so that its key node is the near edge of its block.
          // With parents first, a new rank 2 between 1 and 3 goes directly before the key of 3;
          // with parents last it goes directly after the key of 1.
          if (ax.root_to_beg) {
            auto nx = std::next(row);
            after = nx == table.end() ? group_end(ax, ge, i, key, kp) : ax.prev(nx->second);
          } else {
            after = row == table.begin() ? group_start(ax, gb, i, key, kp) : std::prev(row)->second;
          }
          int32_t num = insert_after_num(after, unit_key, i == d, is_x);
          row->second = num;
          if (i == d) inserted = num;
          if (i < n) {
            // With parents last, the begin marker goes in front of the key and the end marker
            // behind it, which gives begin, end, key. The new pair then bounds the next level.
            b = insert_after_num(ax.root_to_beg ? num : ax.prev(num), marker_begin_of_level(key, kp, i),
                                 false, is_x);
            ge = insert_after_num(b, marker_end_of_level(key, kp, i), false, is_x);
            gb = b;
          }
          continue;
        } else {
          after = group_end(ax, ge, i, key, kp);
        }
        int32_t num = insert_after_num(after, unit_key, i == d, is_x);
        // Only the key asked for gets a value index; parents created on the way have none until
        // allocate_index is called for them.
        if (i == d) inserted = num;
        if (i < n) {
          String bm = i == 0 ? String(1, kCR) : begin_marker(kp.prefix(key, i));
          String em = i == 0 ? String(1, kLF) : end_marker(kp.prefix(key, i));
          b = insert_after_num(ax.root_to_beg ? num : ax.prev(num), bm, false, is_x);
          ge = insert_after_num(b, em, false, is_x);
          gb = b;
        }
      } else {
        int32_t after = ax.root_to_beg ? group_start(ax, gb, i, key, kp) : group_end(ax, ge, i, key, kp);
        b = insert_after_num(after, begin_marker(kp.prefix(key, i)), false, is_x);
        ge = insert_after_num(b, end_marker(kp.prefix(key, i)), false, is_x);
        gb = b;
      }
    }
    section.close();
    if (!inserted)
      err_.raise_ExecutionError(u"xInsertAxisKey", localized(u"[2] Недопустимая ветвь выполнения.",
                                                             u"[2] Invalid branch of execution."));
    return ax.num_to_ind(inserted);
  });
}

int32_t KeyStore::insert_after_num(int32_t after, StringView key, bool allocate, bool is_x) {
  return err_.run(u"xInsertAxisKeyAfterNum", [&](ReportOperation& op) -> int32_t {
    Axis& ax = d_.axis(is_x);
    StructureChange section(op);
    // Must come before the insert, because Axis::insert_after writes the key text without
    // enlarging its array.
    ax.reserve_for_insert();
    int32_t num = ax.insert_after(after, key);
    // Node numbers are reused and Axis::remove does not reset this entry, so it is cleared here.
    ax.set_num_to_ind(num, 0);
    section.close();
    if (allocate) ax.set_num_to_ind(num, allocate_index(num, is_x));
    return num;
  });
}

void KeyStore::grow(bool is_x) {
  Axis& ax = d_.axis(is_x);
  const int64_t c = is_x ? d_.vm.columns() : d_.vm.rows();
  const int64_t o = is_x ? d_.vm.rows() : d_.vm.columns();
  int64_t step = c;
  // Capacity normally doubles, but on a large table a step adds at most about 6000000 cells. With
  // c = 4000 and o = 2000 the step is 3000, giving 7000.
  if (c * o > 6000000) step = o > 0 ? 6000000 / o : c;
  step = std::max<int64_t>(step, 1);
  if (c + step > INT32_MAX / 2) runtime::raise_runtime_error(runtime::kOutOfMemory);
  const int32_t cap = int32_t(c + step);
  if (is_x) {
    d_.vm.set_columns(cap);
  } else {
    d_.vm.set_rows(cap);
  }
  ax.set_capacity(cap);
  auto& fl = ax.free_indexes();
  // Indexes are taken from the back of the list, so after growth from 4 to 8 the first one handed
  // out is 8.
  for (int32_t i = int32_t(c) + 1; i <= cap; ++i) fl.push_back(i);
}

int32_t KeyStore::allocate_index(int32_t num, bool is_x) {
  Axis& ax = d_.axis(is_x);
  // A key that already has an index keeps it, so asking again changes nothing.
  if (int32_t ind = ax.num_to_ind(num)) return ind;
  return err_.run(u"xAllocateVMInd", [&](ReportOperation& op) -> int32_t {
    StructureChange section(op);
    auto& fl = ax.free_indexes();
    if (fl.empty()) grow(is_x);
    int32_t ind = fl.back();
    fl.pop_back();
    ax.set_num_to_ind(num, ind);
    ax.set_ind_to_num(ind, num);
    ax.value_count_ref(ind) = 0;
    section.close();
    return ind;
  });
}

void KeyStore::free_index(int32_t ind, bool is_x) {
  err_.run(u"xFreeVMInd", [&](ReportOperation& op) {
    Axis& ax = d_.axis(is_x);
    if (ind < 1 || ind > ax.capacity() || ax.ind_to_num(ind) == 0)
      err_.raise_ExecutionError(u"xFreeVMInd", localized(u"Строка или столбец уже освобождены.",
                                                         u"Row or column is already freed."));
    if (ax.value_count(ind) != 0)
      err_.raise_ExecutionError(u"xFreeVMInd", localized(u"Нельзя освободить непустую строку или столбец.",
                                                         u"Non-empty row or column cannot be freed."));
    StructureChange section(op);
    ax.set_num_to_ind(ax.ind_to_num(ind), 0);
    ax.set_ind_to_num(ind, 0);
    auto& fl = ax.free_indexes();
    fl.push_back(ind);
    const int32_t c = ax.capacity();
    const int32_t r = int32_t(fl.size());
    // Shrinks once more than three quarters are free: with capacity 8, six free indexes are not
    // enough (24 > 24 fails), seven are, and the new capacity is 4. Indexes of other keys can
    // change here, so values read earlier through num_to_ind must be fetched again.
    if (int64_t(r) * 4 > int64_t(c) * 3 && c >= 5) {
      const int32_t nc = std::max(c / 2, 4);
      std::vector<int32_t> kept;
      kept.reserve(size_t(nc));
      for (int32_t i : fl)
        if (i <= nc) kept.push_back(i);
      fl.swap(kept);
      std::vector<int32_t> row_map;
      if (!is_x) row_map.assign(size_t(c) + 1, 0);
      for (int32_t u = nc + 1; u <= c; ++u) {
        int32_t owner = ax.ind_to_num(u);
        if (!owner) continue;
        // The list cannot run out: fewer than a quarter of the old indexes are in use, and the
        // lower part that is kept has room for all of them.
        int32_t t = fl.back();
        fl.pop_back();
        if (is_x) {
          d_.vm.move_column(u, t);
        } else {
          row_map[size_t(u)] = t;
        }
        ax.set_ind_to_num(t, owner);
        ax.set_num_to_ind(owner, t);
        ax.value_count_ref(t) = ax.value_count(u);
        ax.set_ind_to_num(u, 0);
        ax.value_count_ref(u) = 0;
      }
      if (is_x) {
        d_.vm.set_columns(nc);
      } else {
        // Row moves are collected in row_map, where 0 means not moved, and applied once per column
        // before the rows above nc are cut off.
        for (int32_t col = 1; col <= d_.vm.columns(); ++col) d_.vm.column(col).remap(row_map);
        d_.vm.set_rows(nc);
      }
      ax.set_capacity(nc);
    }
    section.close();
  });
}

bool KeyStore::delete_axis_key(int32_t num, bool is_x) {
  return err_.run(u"xDeleteAxisKey", [&](ReportOperation& op) -> bool {
    Axis& ax = d_.axis(is_x);
    // A key that still has a value index is not deleted; free_index has to come first.
    if (ax.num_to_ind(num) > 0) return false;
    const int n = ax.positions();
    // A copy is needed, because removing the node clears the stored text while the walk below
    // still cuts prefixes from it.
    const String k = ax.key(num);
    KeyParts kp;
    part_positions(k, n, kp);
    const int d = (n == 1) ? (k.empty() ? 0 : 1) : kp.depth;
    auto holds_index = [&](int32_t x) { return x > 0 && ax.num_to_ind(x) > 0; };

    int32_t prev = 0, next = 0;
    int start_level;
    if (d == n) {
      StructureChange section(op);
      prev = ax.prev(num);
      next = ax.remove(num);
      section.close();
      // A neighbour with a value index is not a marker, so the group still has a member and no
      // walk is needed.
      if (holds_index(prev) || holds_index(next)) return true;
      start_level = n - 1;
    } else {
      int32_t b = ax.find(marker_begin_of_level(k, kp, d));
      int32_t e = ax.find(marker_end_of_level(k, kp, d));
      // A parent key can go only when its markers are adjacent, that is, when its group has no
      // members.
      if (!b || !e || ax.next(b) != e) return false;
      StructureChange section(op);
      if (num == ax.prev(b)) {
        prev = ax.prev(num);
        ax.remove(num);
        ax.remove(b);
        next = ax.remove(e);
      } else if (num == ax.next(e)) {
        prev = ax.prev(b);
        ax.remove(b);
        ax.remove(e);
        next = ax.remove(num);
      } else {
        section.close();
        err_.raise_ExecutionError(u"xDeleteAxisKey", localized(u"[1] Некорректный порядок ключей оси.",
                                                               u"[1] Invalid axis key order."));
      }
      section.close();
      start_level = d - 1;
    }
    // Walk up while the enclosing groups have become empty; the root group stays.
    for (int l = start_level; l >= 1; --l) {
      // prev and next are the nodes on either side of the gap. If they are this group's own two
      // markers, the group is empty and goes too; otherwise the walk ends.
      int32_t b = ax.find(marker_begin_of_level(k, kp, l));
      int32_t e = ax.find(marker_end_of_level(k, kp, l));
      if (!b || !e || b != prev || e != next) break;
      StructureChange section(op);
      if (kp.part(k, l).empty()) {
        prev = ax.prev(b);
        ax.remove(b);
        next = ax.remove(e);
        section.close();
        continue;
      }
      int32_t p = ax.find(parent_key(kp.prefix(k, l), n, l));
      // A parent with a value index of its own stays, together with its empty marker pair.
      if (!p || holds_index(p)) {
        section.close();
        break;
      }
      if (p == ax.prev(b)) {
        // The outer neighbour is read before the removals, since Axis::remove resets the links of
        // a removed node to 0.
        prev = ax.prev(p);
        ax.remove(p);
        ax.remove(b);
        next = ax.remove(e);
      } else if (p == ax.next(e)) {
        prev = ax.prev(b);
        ax.remove(b);
        ax.remove(e);
        next = ax.remove(p);
      } else {
        err_.raise_ExecutionError(u"xDeleteAxisKey", localized(u"[2] Некорректный порядок ключей оси.",
                                                               u"[2] Invalid axis key order."));
      }
      section.close();
    }
    return true;
  });
}

}  // namespace lorvane::report
