/*
 * Checks an axis's key list by parsing it, and the value indexes and cells by counting them from
 * both sides. AxisParser walks the linked list once from its first node, recursing one level per
 * axis position, and tests each node it passes against the text expected there and against the
 * hash. The value check first proves that index numbers and key numbers point at each other, then
 * compares the stored cells with the per-index counts. Both stop at the first violation and write
 * it to `why` when the caller passed one.
 */
#include "report/structure_check.h"

#include <string>

namespace lorvane::report {

namespace {

// A part that is exactly one CR or LF would read as a marker, and a Tab would shift the level
// count. CR or LF inside a longer part is accepted.
bool plain_part(StringView v) {
  if (v.empty() || v.find(kTab) != StringView::npos) return false;
  return !(v.size() == 1 && (v[0] == kCR || v[0] == kLF));
}

// With two positions, the key "A Tab x" and root_to_beg set, the accepted list is: root key, CR,
// "A Tab", "A Tab CR", "A Tab x", "A Tab LF", LF. Without root_to_beg, "A Tab" follows "A Tab LF"
// and the root key comes last.
class AxisParser {
 public:
  AxisParser(const Axis& ax, String* why) : ax_(ax), n_(ax.positions()), why_(why) {}

  bool run() {
    if (ax_.count() == 0) return ax_.first() == 0 && ax_.hash().empty();
    // Equal sizes, together with the lookup of each node in expect, leave no room for a hash entry
    // whose key is missing from the list.
    if (int32_t(ax_.hash().size()) != ax_.count()) return fail("hash and list differ in size");
    int32_t node = ax_.first();
    const String rk = root_key(n_);
    if (ax_.root_to_beg) {
      if (!expect(node, rk)) return false;
      node = ax_.next(node);
    }
    if (!expect(node, String(1, kCR))) return false;
    int32_t end = 0;
    // The group starts after its opening marker and hands back its end marker in `end`, so the
    // walk resumes behind it.
    if (!group(1, String(), ax_.next(node), end)) return false;
    node = ax_.next(end);
    if (!ax_.root_to_beg) {
      if (!expect(node, rk)) return false;
      node = ax_.next(node);
    }
    if (node != 0) return fail("nodes after the root unit");
    if (visited_ != ax_.count()) return fail("list count differs from its nodes");
    return true;
  }

 private:
  bool fail(const char* what) {
    if (why_) *why_ = utf16(what);
    return false;
  }
  bool expect(int32_t node, StringView text) {
    if (!node) return fail("list ends too early");
    // The count also bounds the walk: each pass of the loop in group goes through expect before it
    // advances, so a list that links back to itself fails here instead of looping forever.
    if (++visited_ > ax_.count()) return fail("list longer than its count");
    if (ax_.key(node) != text) return fail("key out of order");
    // The hash yields one node per text, so a second node with the same key fails here, which also
    // rules out the same part twice within a group.
    if (ax_.find(text) != node) return fail("hash disagrees with the list");
    return true;
  }
  // Members of the group of level b - 1 whose keys begin with `prefix`, from `node` to the end marker.
  bool group(int b, const String& prefix, int32_t node, int32_t& end_out) {
    const String end = prefix.empty() ? String(1, kLF) : prefix + kLF;
    bool empty_unit_seen = false;
    int members = 0;
    for (;;) {
      if (!node) return fail("group without end marker");
      const String& k = ax_.key(node);
      if (k == end) {
        if (!expect(node, end)) return false;
        end_out = node;
        return true;
      }
      // With the root at the end, the empty-part unit must close its group, so a further member
      // after it is an error. With the root first, the matching test is that no member precedes
      // it.
      if (empty_unit_seen && !ax_.root_to_beg) return fail("empty-part unit is not last");
      // A match proves the key is at least as long as the prefix, which the substr below relies
      // on.
      if (k.compare(0, prefix.size(), prefix) != 0) return fail("key outside its group");
      StringView rest = StringView(k).substr(prefix.size());
      if (b == n_) {
        if (!plain_part(rest)) return fail("malformed leaf key");
        if (!expect(node, k)) return false;
        node = ax_.next(node);
        ++members;
        continue;
      }
      // A parent key is padded to the full number of positions: with n_ = 3 and b = 1, part "A"
      // gives "A" followed by two Tabs.
      const String tail(size_t(n_ - b), kTab);
      // An empty part has a begin marker and a group but no parent key of its own, so it is
      // recognised before the forms that need a non-empty part.
      if (rest == StringView(u"\t\r")) {
        if (ax_.root_to_beg && members > 0) return fail("empty-part unit is not first");
        if (!expect(node, k)) return false;
        int32_t e = 0;
        if (!group(b + 1, prefix + kTab, ax_.next(node), e)) return false;
        node = ax_.next(e);
        empty_unit_seen = true;
        ++members;
        continue;
      }
      String v;
      if (ax_.root_to_beg) {
        if (rest.size() <= tail.size() || rest.substr(rest.size() - tail.size()) != tail)
          return fail("malformed parent key");
        v = String(rest.substr(0, rest.size() - tail.size()));
        if (!plain_part(v)) return fail("malformed parent key");
        if (!expect(node, k)) return false;
        node = ax_.next(node);
        if (!expect(node, prefix + v + kTab + kCR)) return false;
        int32_t e = 0;
        if (!group(b + 1, prefix + v + kTab, ax_.next(node), e)) return false;
        node = ax_.next(e);
      } else {
        // Three characters are the least possible: one for the part, then Tab and CR.
        if (rest.size() < 3 || rest.substr(rest.size() - 2) != StringView(u"\t\r"))
          return fail("malformed group");
        v = String(rest.substr(0, rest.size() - 2));
        if (!plain_part(v)) return fail("malformed group");
        if (!expect(node, k)) return false;
        int32_t e = 0;
        if (!group(b + 1, prefix + v + kTab, ax_.next(node), e)) return false;
        node = ax_.next(e);
        if (!expect(node, prefix + v + tail)) return false;
        node = ax_.next(node);
      }
      ++members;
    }
  }

  const Axis& ax_;
  const int n_;
  String* why_;
  int32_t visited_ = 0;
};

bool fail(String* why, const char* what) {
  if (why) *why = utf16(what);
  return false;
}

// Each index from 1 to the capacity must be either owned by a key or listed once as free. With
// capacity 4 and free indexes 2 and 4, indexes 1 and 3 need owners.
bool check_indexes(const Axis& ax, String* why) {
  const int32_t cap = ax.capacity();
  std::vector<uint8_t> free_mark(size_t(cap) + 1, 0);
  for (int32_t i : ax.free_indexes()) {
    if (i < 1 || i > cap || free_mark[size_t(i)]) return fail(why, "bad free index");
    free_mark[size_t(i)] = 1;
  }
  int32_t used = 0;
  for (int32_t i = 1; i <= cap; ++i) {
    int32_t num = ax.ind_to_num(i);
    if (!num) {
      if (!free_mark[size_t(i)]) return fail(why, "index neither used nor free");
      if (ax.value_count(i) != 0) return fail(why, "free index with values");
      continue;
    }
    if (free_mark[size_t(i)]) return fail(why, "used index in the free list");
    // The range tests come first because the number is then used to look up the node and its
    // index.
    if (num < 1 || num > ax.key_capacity() || !ax.is_node(num) || ax.num_to_ind(num) != i)
      return fail(why, "index owner disagrees");
    if (is_marker_key(ax.key(num))) return fail(why, "marker key holds values");
    if (ax.value_count(i) < 0) return fail(why, "negative value count");
    ++used;
  }
  // The loop above went from indexes to keys. This one goes back, and catches a key number that
  // claims an index owned by another number or by none.
  for (int32_t num = 1; num <= ax.key_capacity(); ++num) {
    int32_t ind = ax.num_to_ind(num);
    if (!ind) continue;
    if (ind < 0 || ind > cap || ax.ind_to_num(ind) != num) return fail(why, "key index disagrees");
  }
  if (used + int32_t(ax.free_indexes().size()) != cap) return fail(why, "free list size");
  return true;
}

}  // namespace

bool check_axis_structure(const Axis& ax, String* why) {
  return AxisParser(ax, why).run();
}

bool check_value_structure(const ReportData& d, String* why) {
  // The loops below use the axis capacities and the matrix sizes interchangeably, so they have to
  // agree first.
  if (d.vm.columns() != d.x.capacity() || d.vm.rows() != d.y.capacity()) return fail(why, "matrix size");
  if (!check_indexes(d.x, why) || !check_indexes(d.y, why)) return false;
  std::vector<int32_t> rows(size_t(d.y.capacity()) + 1, 0);
  for (int32_t ix = 1; ix <= d.vm.columns(); ++ix) {
    const CellColumn& col = d.vm.column(ix);
    // A free X index has count 0 after check_indexes, so its column must be empty too.
    if (col.size() != d.x.value_count(ix)) return fail(why, "column count");
    bool ok = true;
    // for_each cannot be stopped, so a bad cell sets `ok` and returns before it can index `rows`
    // out of range. A stored null is refused because an absent cell already means null.
    col.for_each([&](int32_t iy, const Variant& v) {
      if (iy < 1 || iy > d.y.capacity() || !d.y.ind_to_num(iy) || v.is_null() || v.is_object()) {
        ok = false;
        return;
      }
      ++rows[size_t(iy)];
    });
    if (!ok) return fail(why, "cell outside the used rows");
  }
  // Cells in rows 2 and 3 of one column and row 2 of another give rows[2] = 2 and rows[3] = 1,
  // which the Y counts must match.
  for (int32_t iy = 1; iy <= d.y.capacity(); ++iy)
    if (rows[size_t(iy)] != d.y.value_count(iy)) return fail(why, "row count");
  return true;
}

}  // namespace lorvane::report
