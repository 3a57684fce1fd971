/*
 * Keeps a rectangle of cells as a start position and a size, and does set arithmetic on such
 * rectangles. A frame is also a list: the object itself is element 1, and more_ holds further
 * elements by index, created when first asked for. The arithmetic treats a side as running from
 * its position up to, but not including, position plus size, and raises Overflow where a sum
 * leaves 32 bits. Only subtract needs the list for its result, since a difference can take up to
 * four rectangles. Automation callers reach the same methods through the table in invoke, which
 * converts their arguments first.
 */
#include "frames/range_frame.h"

#include <algorithm>

#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::frames {

namespace {

// 32-bit arithmetic as the automation runtime does it: an overflow is an error, never a wrap.
int32_t add(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) runtime::raise_runtime_error(runtime::kOverflow);
  return r;
}
int32_t sub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) runtime::raise_runtime_error(runtime::kOverflow);
  return r;
}

// v lies in [a, a + n)
bool within(int32_t v, int32_t a, int32_t n) {
  // The end is excluded: with a = 3 and n = 2, 3 and 4 lie within and 5 does not. A zero or
  // negative n contains nothing, and the sum is computed only when v is not below a.
  return a <= v && v < add(a, n);
}

struct Rect {
  int32_t rowpos, colpos, nrows, ncols;
};

Rect fields(const RangeFrame& f) {
  return {f.rowpos, f.colpos, f.nrows, f.ncols};
}

RangeFrame& frame_arg(const Variant& v) {
  // The cast checks the actual class, so an object of another kind raises Type mismatch instead of
  // being read as a frame.
  auto* f = dynamic_cast<RangeFrame*>(&object_of(v));
  if (!f) runtime::raise_runtime_error(runtime::kTypeMismatch);
  return *f;
}

Variant as_variant(const Ref<RangeFrame>& f) {
  return Variant(static_cast<Object*>(f.get()));
}

}  // namespace

RangeFrame::~RangeFrame() {
  // Stored frames can hold frames in turn, in a chain as long as the caller built it. Those this list
  // holds last are emptied here, one after another, so that no release nests inside another.
  std::vector<Ref<RangeFrame>> pending;
  auto take = [&pending](std::map<int32_t, Ref<RangeFrame>>& elements) {
    for (auto& slot : elements)
      if (slot.second) pending.push_back(std::move(slot.second));
    elements.clear();
  };
  take(more_);
  while (!pending.empty()) {
    Ref<RangeFrame> frame = std::move(pending.back());
    pending.pop_back();
    // A count of 1 means this list is the last holder, so the frame's own elements are moved to
    // the list before it is released. A frame held elsewhere keeps its elements, because its other
    // holders still use them.
    if (frame->ref_count() == 1) take(frame->more_);
  }
}

RangeFrame& RangeFrame::get_frame(const Variant& src) {
  // All four values are fetched before any field is written, so a source that fails halfway leaves
  // the frame as it was.
  int32_t r = runtime::to_long(get(src, u"Row"));
  int32_t c = runtime::to_long(get(src, u"Column"));
  int32_t nr = runtime::to_long(get(get(src, u"Rows"), u"Count"));
  int32_t nc = runtime::to_long(get(get(src, u"Columns"), u"Count"));
  rowpos = r;
  colpos = c;
  nrows = nr;
  ncols = nc;
  return *this;
}

Variant RangeFrame::rn(const Variant& sh) const {
  return call(call(sh, u"Cells", {rowpos, colpos}), u"Resize", {nrows, ncols});
}

// Copies the rectangle only; the further elements and the size of both lists stay untouched.
void RangeFrame::copy1(const RangeFrame& x) noexcept {
  Rect r = fields(x);
  rowpos = r.rowpos;
  colpos = r.colpos;
  nrows = r.nrows;
  ncols = r.ncols;
}

void RangeFrame::append1(const RangeFrame& x, bool check) {
  Rect r = fields(x);  // x may be an element of this very list
  RangeFrame* target = element(size_);
  // With check set, a last element for which exists() is false is filled in place of adding one.
  // Without it the list always grows, so the first append to a fresh frame lands in element 2.
  if (!check || target->exists()) target = element(add(size_, 1));
  target->rowpos = r.rowpos;
  target->colpos = r.colpos;
  target->nrows = r.nrows;
  target->ncols = r.ncols;
}

// Rows 2 to 5 (position 2, size 4) and rows 4 to 8 (position 4, size 5) start at max 4 and end
// before min(6, 9) = 6, which leaves size 2. Frames apart give a negative size: ends 3 and 9 with
// a start of 5 yield -2. The fields are written last, so A may be this frame and an overflow
// changes nothing.
void RangeFrame::intersect(const RangeFrame& A) {
  int32_t r0 = std::max(rowpos, A.rowpos);
  int32_t c0 = std::max(colpos, A.colpos);
  int32_t r1 = std::min(add(rowpos, nrows), add(A.rowpos, A.nrows));
  int32_t c1 = std::min(add(colpos, ncols), add(A.colpos, A.ncols));
  int32_t nr = sub(r1, r0);
  int32_t nc = sub(c1, c0);
  rowpos = r0;
  colpos = c0;
  nrows = nr;
  ncols = nc;
}

// The result is the bounding rectangle, gaps included: position 2 size 2 with position 7 size 1
// gives position 2 and size 8 - 2 = 6. A frame of size zero still pulls the bounds to its
// position.
void RangeFrame::comprise(const RangeFrame& A) {
  int32_t r0 = std::min(rowpos, A.rowpos);
  int32_t c0 = std::min(colpos, A.colpos);
  int32_t r1 = std::max(add(rowpos, nrows), add(A.rowpos, A.nrows));
  int32_t c1 = std::max(add(colpos, ncols), add(A.colpos, A.ncols));
  int32_t nr = sub(r1, r0);
  int32_t nc = sub(c1, c0);
  rowpos = r0;
  colpos = c0;
  nrows = nr;
  ncols = nc;
}

// Two ranges share a cell when either one starts inside the other, and both directions must be
// tried because neither frame is known to start first. Frames that merely touch do not overlap:
// rows 1 to 2 and rows 3 to 4 give 3 < 3, which is false.
bool RangeFrame::overlaps(const RangeFrame& A) const {
  bool rows = within(A.rowpos, rowpos, nrows) || within(rowpos, A.rowpos, A.nrows);
  bool cols = within(A.colpos, colpos, ncols) || within(colpos, A.colpos, A.ncols);
  return rows && cols;
}

bool RangeFrame::includes(const RangeFrame& A) const {
  if (!within(A.rowpos, rowpos, nrows) || !within(A.colpos, colpos, ncols)) return false;
  // The last row is position plus size minus 1, so A at 3 with size 3 ends at 5 and fits a frame
  // at 1 with size 5. An A without rows is judged by its position alone, and columns work
  // likewise.
  if (A.nrows > 0 && !within(sub(add(A.rowpos, A.nrows), 1), rowpos, nrows)) return false;
  if (A.ncols > 0 && !within(sub(add(A.colpos, A.ncols), 1), colpos, ncols)) return false;
  return true;
}

void RangeFrame::subtract(const RangeFrame& A, const RangeFrame& B) {
  // Both operands are read before this list is emptied, so A or B may be this object or one of its
  // elements and the result is still A minus B.
  RangeFrame a, b;
  a.copy1(A);
  b.copy1(B);
  if (!a.overlaps(b)) {
    resize(1);
    copy1(a);
    return;
  }
  // The pieces are the full-width strip above b, the parts left and right of it, and the
  // full-width strip below. For a at (1,1) sized 4x4 and b at (2,2) sized 2x2 they hold 4, 2, 2
  // and 4 cells, together 16 - 4 = 12, and none is counted twice.
  Rect pieces[4] = {
      {a.rowpos, a.colpos, sub(b.rowpos, a.rowpos), a.ncols},
      {b.rowpos, a.colpos, b.nrows, sub(b.colpos, a.colpos)},
      {b.rowpos, add(b.colpos, b.ncols), b.nrows, sub(add(a.colpos, a.ncols), add(b.colpos, b.ncols))},
      {add(b.rowpos, b.nrows), a.colpos, sub(add(a.rowpos, a.nrows), add(b.rowpos, b.nrows)), a.ncols},
  };
  resize(0);
  for (const Rect& p : pieces) {
    RangeFrame piece;
    piece.rowpos = p.rowpos;
    piece.colpos = p.colpos;
    piece.nrows = p.nrows;
    piece.ncols = p.ncols;
    // Where b sticks out of a, the side pieces reach beyond a as well, and clipping brings them
    // back inside.
    piece.intersect(a);
    // The check lets a piece take over a last element that does not exist, beginning with element
    // 1, which resize(0) has just cleared.
    append1(piece, true);
  }
}

// An index of 1 or less means this object. A larger index extends the list even when only reading:
// element(4) on a list of one sets the size to 4 but creates just that element, and 2 and 3 follow
// when asked for. The returned pointer is owned by the list.
RangeFrame* RangeFrame::element(int32_t i) {
  if (i <= 1) return this;
  if (i > size_) size_ = i;
  Ref<RangeFrame>& slot = more_[i];
  if (!slot) slot = make_object<RangeFrame>();
  return slot.get();
}

Ref<RangeFrame> RangeFrame::el(int32_t i) {
  return Ref<RangeFrame>(element(i));
}

void RangeFrame::set_el(int32_t i, Ref<RangeFrame> frame) {
  // Element 1 is this object and cannot be replaced, so such an index is ignored.
  if (i < 2) return;
  if (i > size_) size_ = i;
  more_[i] = std::move(frame);
}

void RangeFrame::resize(int32_t new_size) {
  // Zero or less empties the list to one cleared element, so the size never falls below 1.
  if (new_size <= 0) {
    more_.clear();
    size_ = 1;
    clear1();
    return;
  }
  // Cuts elements above the new size: with 2, element 2 stays and 3 onwards go. Growing stores
  // nothing, as element creates them later.
  more_.erase(more_.upper_bound(new_size), more_.end());
  size_ = new_size;
}

void RangeFrame::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  // The table is built once, on the first call, and then shared by all frames, so the handlers
  // take the frame as self and capture no instance.
  static const DispatchTable<RangeFrame> table = [] {
    DispatchTable<RangeFrame> t;
    auto field = [&t](const char16_t* name, int32_t RangeFrame::*m) {
      t.get(name, [m](RangeFrame& self, CallFrame& f) { f.result() = self.*m; });
      t.put(name, [m](RangeFrame& self, CallFrame& f) { self.*m = runtime::to_long(f.value()); });
    };
    field(u"rowpos", &RangeFrame::rowpos);
    field(u"colpos", &RangeFrame::colpos);
    field(u"nrows", &RangeFrame::nrows);
    field(u"ncols", &RangeFrame::ncols);
    t.method(u"get_frame", {{u"src"}}, [](RangeFrame& self, CallFrame& f) {
      self.get_frame(f.arg(0));
      f.result() = Variant(static_cast<Object*>(&self));
    });
    t.method(u"rn", {{u"sh"}}, [](RangeFrame& self, CallFrame& f) { f.result() = self.rn(f.arg(0)); });
    t.method(u"exists", {}, [](RangeFrame& self, CallFrame& f) { f.result() = self.exists(); });
    t.method(u"clear1", {}, [](RangeFrame& self, CallFrame&) { self.clear1(); });
    t.method(u"copy1", {{u"x"}}, [](RangeFrame& self, CallFrame& f) { self.copy1(frame_arg(f.arg(0))); });
    t.method(u"append1", {{u"x"}, {u"check", true}}, [](RangeFrame& self, CallFrame& f) {
      RangeFrame& x = frame_arg(f.arg(0));
      // An omitted check counts as false, so appending then always adds an element.
      self.append1(x, f.given(1) && runtime::to_boolean(f.arg(1)));
    });
    t.method(u"intersect", {{u"A"}},
             [](RangeFrame& self, CallFrame& f) { self.intersect(frame_arg(f.arg(0))); });
    t.method(u"subtract", {{u"A"}, {u"B"}},
             [](RangeFrame& self, CallFrame& f) { self.subtract(frame_arg(f.arg(0)), frame_arg(f.arg(1))); });
    t.method(u"comprise", {{u"A"}},
             [](RangeFrame& self, CallFrame& f) { self.comprise(frame_arg(f.arg(0))); });
    t.method(u"overlaps", {{u"A"}},
             [](RangeFrame& self, CallFrame& f) { f.result() = self.overlaps(frame_arg(f.arg(0))); });
    t.method(u"includes", {{u"A"}},
             [](RangeFrame& self, CallFrame& f) { f.result() = self.includes(frame_arg(f.arg(0))); });
    t.get(u"size", [](RangeFrame& self, CallFrame& f) { f.result() = self.size(); });
    t.get(u"el", {{u"i", true}}, [](RangeFrame& self, CallFrame& f) {
      f.result() = as_variant(self.el(f.given(0) ? runtime::to_long(f.arg(0)) : 1));
    });
    t.get(u"last", [](RangeFrame& self, CallFrame& f) { f.result() = as_variant(self.last()); });
    t.put_ref(u"el", {{u"i"}}, [](RangeFrame& self, CallFrame& f) {
      int32_t i = runtime::to_long(f.arg(0));
      // The value is checked before the index is looked at, so a wrong type raises even where
      // set_el would ignore the call.
      Ref<RangeFrame> frame(&frame_arg(f.value()));
      self.set_el(i, frame);
    });
    t.method(u"resize", {{u"new_size", true}}, [](RangeFrame& self, CallFrame& f) {
      self.resize(f.given(0) ? runtime::to_long(f.arg(0)) : 1);
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::frames
