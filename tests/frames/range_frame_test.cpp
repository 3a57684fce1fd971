// range_frame: rectangle algebra and the list shape, called late-bound as clients call it.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "frames/range_frame.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::frames {
namespace {

using Fields = std::tuple<int32_t, int32_t, int32_t, int32_t>;

// Each call creates a new object through the factory and sets its fields by name, so frames passed
// as separate arguments never alias one another.
Variant frame(int32_t r, int32_t c, int32_t nr, int32_t nc) {
  Variant f(create_object(u"lorvane_1_1.range_frame").get());
  put(f, u"rowpos", r);
  put(f, u"colpos", c);
  put(f, u"nrows", nr);
  put(f, u"ncols", nc);
  return f;
}

Fields fields(const Variant& f) {
  return {runtime::to_long(get(f, u"rowpos")), runtime::to_long(get(f, u"colpos")),
          runtime::to_long(get(f, u"nrows")), runtime::to_long(get(f, u"ncols"))};
}

// Reads elements by their 1-based index. The size is taken once up front, and the loop stays
// within it because reading `el` past the end would grow the list.
std::vector<Fields> list_of(const Variant& f) {
  std::vector<Fields> out;
  int32_t n = runtime::to_long(get(f, u"size"));
  for (int32_t i = 1; i <= n; ++i) out.push_back(fields(get(f, u"el", {i})));
  return out;
}

bool yes(const Variant& v) {
  return runtime::to_boolean(v);
}

TEST(RangeFrame, NewFrameIsEmptyAndAloneInItsList) {
  Variant f(create_object(u"lorvane_1_1.range_frame").get());
  EXPECT_EQ(fields(f), Fields(0, 0, 0, 0));
  EXPECT_FALSE(yes(call(f, u"exists")));
  EXPECT_EQ(runtime::to_long(get(f, u"size")), 1);
  // Without an index `el` means element 1, which is the frame itself, so a new frame is already a
  // list of one.
  EXPECT_EQ(get(f, u"el").object(), f.object());
  EXPECT_EQ(get(f, u"last").object(), f.object());
}

// Expected outcome of a minus b, each tuple in the order rowpos, colpos, nrows, ncols.
struct SubtractCase {
  Fields a, b;
  std::vector<Fields> pieces;
};

// Pieces come as the full-width rows above b, the parts left and right of it, then the full-width
// rows below. In the first case b covers rows 3 to 4 and columns 3 to 4, giving rows 1 to 2,
// columns 1 to 2, columns 5 to 10 and rows 5 to 10. A bottom piece can have no rows: in the fourth
// case it starts at row 11 while a ends at row 4, so nrows is 4 - 11 + 1 = -6.
TEST(RangeFrame, SubtractGivesThePiecesInOrder) {
  const SubtractCase cases[] = {
      {{1, 1, 10, 10}, {3, 3, 2, 2}, {{1, 1, 2, 10}, {3, 1, 2, 2}, {3, 5, 2, 6}, {5, 1, 6, 10}}},
      {{1, 1, 10, 10}, {1, 1, 5, 5}, {{1, 6, 5, 5}, {6, 1, 5, 10}}},
      {{1, 1, 10, 10}, {5, 5, 6, 6}, {{1, 1, 4, 10}, {5, 1, 6, 4}, {11, 1, 0, 10}}},
      {{2, 2, 3, 3}, {1, 1, 10, 10}, {{11, 2, -6, 3}}},
      {{1, 1, 3, 3}, {1, 4, 3, 3}, {{1, 1, 3, 3}}},
  };
  for (const auto& c : cases) {
    auto [ar, ac, anr, anc] = c.a;
    auto [br, bc, bnr, bnc] = c.b;
    // Starts with non-zero fields because element 1 is the list itself, so its old values must be
    // overwritten too.
    Variant list = frame(7, 7, 7, 7);
    call(list, u"append1", {frame(1, 1, 1, 1)});  // a stale element that must go
    call(list, u"subtract", {frame(ar, ac, anr, anc), frame(br, bc, bnr, bnc)});
    EXPECT_EQ(list_of(list), c.pieces);
  }
}

TEST(RangeFrame, CoveredFrameLeavesOneEmptyElement) {
  Variant list(create_object(u"lorvane_1_1.range_frame").get());
  call(list, u"subtract", {frame(2, 2, 3, 3), frame(1, 1, 10, 10)});
  EXPECT_EQ(runtime::to_long(get(list, u"size")), 1);
  // The one remaining element has a non-positive row count, which is enough for `exists` to be
  // false.
  EXPECT_FALSE(yes(call(get(list, u"el", {1}), u"exists")));
}

TEST(RangeFrame, SubtractFromItselfStillComputesTheDifference) {
  Variant list = frame(1, 1, 10, 10);
  // The list is also the minuend, and the first piece is written into its own fields. The result
  // must match the one for separate objects, so the operands' values have to be taken before that
  // write.
  call(list, u"subtract", {list, frame(1, 1, 5, 5)});
  EXPECT_EQ(list_of(list), (std::vector<Fields>{{1, 6, 5, 5}, {6, 1, 5, 10}}));
}

TEST(RangeFrame, IncludesAndOverlapsLookWhereRangesStart) {
  EXPECT_TRUE(yes(call(frame(1, 1, 3, 3), u"includes", {frame(2, 2, 0, 0)})));
  // The argument starts inside but ends at row and column 4, past 3.
  EXPECT_FALSE(yes(call(frame(1, 1, 3, 3), u"includes", {frame(2, 2, 3, 3)})));
  EXPECT_TRUE(yes(call(frame(1, 1, 3, 3), u"includes", {frame(1, 1, 3, 3)})));
  // A frame without rows still overlaps when its start, row 1, lies within the other's rows 1 to
  // 3; starting at row 5 below, it does not.
  EXPECT_TRUE(yes(call(frame(1, 1, 0, 5), u"overlaps", {frame(1, 1, 3, 3)})));
  EXPECT_FALSE(yes(call(frame(5, 1, 0, 5), u"overlaps", {frame(1, 1, 3, 3)})));
  EXPECT_FALSE(yes(call(frame(1, 1, 3, 3), u"overlaps", {frame(1, 4, 3, 3)})));
}

TEST(RangeFrame, IntersectAndComprise) {
  Variant f = frame(2, 3, 5, 4);
  call(f, u"intersect", {frame(4, 1, 10, 4)});
  // Rows 2 to 6 meet rows 4 to 13 in 4 to 6, and columns 3 to 6 meet columns 1 to 4 in 3 to 4.
  EXPECT_EQ(fields(f), Fields(4, 3, 3, 2));
  call(f, u"intersect", {frame(20, 20, 1, 1)});
  EXPECT_FALSE(yes(call(f, u"exists")));
  Variant g = frame(2, 3, 1, 1);
  call(g, u"comprise", {frame(5, 1, 2, 2)});
  // The bounding block spans rows 2 to 6 and columns 1 to 3.
  EXPECT_EQ(fields(g), Fields(2, 1, 5, 3));
  Variant e(create_object(u"lorvane_1_1.range_frame").get());
  call(e, u"comprise", {frame(3, 3, 1, 1)});  // an empty frame takes part with its zeros
  EXPECT_EQ(fields(e), Fields(0, 0, 4, 4));
}

TEST(RangeFrame, ArithmeticBeyondTheLongRangeIsAnOverflow) {
  // The last row would be 2147483647 + 2 - 1, one above the largest 32-bit value; error 6 is the
  // runtime's Overflow.
  EXPECT_AUTOMATION_ERROR(call(frame(2147483647, 1, 2, 1), u"intersect", {frame(1, 1, 1, 1)}), 6);
  // Both ends fit here, but the row count from -2147483647 to 14 does not.
  EXPECT_AUTOMATION_ERROR(call(frame(-2147483647, 1, 1, 1), u"comprise", {frame(10, 1, 5, 1)}), 6);
}

TEST(RangeFrame, ListGrowsResizesAndReusesAnEmptyLast) {
  Variant f = frame(1, 1, 1, 1);
  call(f, u"append1", {frame(2, 2, 2, 2), true});
  EXPECT_EQ(runtime::to_long(get(f, u"size")), 2);
  call(f, u"resize", {4});
  EXPECT_EQ(list_of(f), (std::vector<Fields>{{1, 1, 1, 1}, {2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  call(f, u"append1", {frame(3, 3, 3, 3), true});  // the empty last element is reused
  EXPECT_EQ(runtime::to_long(get(f, u"size")), 4);
  EXPECT_EQ(fields(get(f, u"last")), Fields(3, 3, 3, 3));
  call(f, u"append1", {frame(4, 4, 4, 4)});  // without check: always a new element
  EXPECT_EQ(runtime::to_long(get(f, u"size")), 5);
  call(f, u"resize", {1});
  EXPECT_EQ(list_of(f), (std::vector<Fields>{{1, 1, 1, 1}}));
  // Element 1 cannot be removed, so resizing to 0 leaves it in place with its fields zeroed.
  call(f, u"resize", {0});
  EXPECT_EQ(list_of(f), (std::vector<Fields>{{0, 0, 0, 0}}));
}

TEST(RangeFrame, ElementsAreStoredByReferenceAndCreatedOnAccess) {
  Variant f(create_object(u"lorvane_1_1.range_frame").get());
  Variant g = frame(9, 9, 1, 1);
  put_ref(f, u"el", g, {3});
  EXPECT_EQ(runtime::to_long(get(f, u"size")), 3);
  EXPECT_EQ(get(f, u"el", {3}).object(), g.object());
  put_ref(f, u"el", g, {1});  // element 1 is the object itself and cannot be replaced
  EXPECT_EQ(get(f, u"el", {1}).object(), f.object());
  // Reading past the end extends the list to that index. Filling the gap with even one 8-byte
  // pointer per element would take 16 GB, so the storage has to be sparse.
  Variant far = get(f, u"el", {2000000000});
  EXPECT_EQ(runtime::to_long(get(f, u"size")), 2000000000);
  EXPECT_FALSE(yes(call(far, u"exists")));
  call(f, u"copy1", {g});
  EXPECT_EQ(fields(f), Fields(9, 9, 1, 1));
  EXPECT_EQ(runtime::to_long(get(f, u"size")), 2000000000);  // copy1 touches element 1 only
}

// Frames stored in frames can form a chain as long as the caller likes; dropping its head releases the
// whole chain without one nested release per link.
TEST(RangeFrame, LongChainOfStoredFramesIsReleasedWithoutDeepRecursion) {
  Variant head(create_object(u"lorvane_1_1.range_frame").get());
  Variant link = head;
  for (int i = 0; i < 200000; ++i) {
    Variant next(create_object(u"lorvane_1_1.range_frame").get());
    // Uses index 2 because element 1 is the frame itself and cannot hold a link.
    put_ref(link, u"el", next, {2});
    link = next;
  }
  put(link, u"rowpos", 7);
  EXPECT_EQ(runtime::to_long(get(get(get(head, u"el", {2}), u"el", {2}), u"size")), 2);
  // Dropped first so that `head` holds the last outside reference and clearing it releases all
  // 200000 links at once.
  link.clear();
  head.clear();  // must not exhaust the stack
}

TEST(RangeFrame, FrameArgumentsMustBeFrames) {
  Variant f(create_object(u"lorvane_1_1.range_frame").get());
  // The errors differ by argument: 424 for a value that is no object, 91 for Nothing, 13 for an
  // object of another class.
  EXPECT_AUTOMATION_ERROR(call(f, u"intersect", {int32_t(3)}), 424);
  EXPECT_AUTOMATION_ERROR(call(f, u"intersect", {Variant::nothing()}), 91);
  EXPECT_AUTOMATION_ERROR(call(f, u"intersect", {Variant(create_object(u"lorvane_1_1.rm_utils").get())}), 13);
}

TEST(RangeFrame, FramesComeFromAndGoBackToHostBlocks) {
  Variant app(host_application().get());
  Variant sh = call(get(call(get(app, u"Workbooks"), u"Add"), u"Worksheets"), u"Item", {1});
  Variant f(create_object(u"lorvane_1_1.range_frame").get());
  Variant same = call(f, u"get_frame", {call(sh, u"Range", {Variant(String(u"C4:E9,A1"))})});
  EXPECT_EQ(same.object(), f.object());
  // C4:E9 starts at row 4, column 3 and spans 6 rows and 3 columns.
  EXPECT_EQ(fields(f), Fields(4, 3, 6, 3));  // the first area
  Variant rn = call(f, u"rn", {sh});
  EXPECT_EQ(runtime::to_text(get(rn, u"Address")), u"$C$4:$E$9");
  call(f, u"clear1");
  EXPECT_ANY_THROW(call(f, u"rn", {sh}));  // no block for a frame that does not exist
}

TEST(RangeFrame, StackFramesUseTheListSafely) {
  RangeFrame a;
  a.rowpos = a.colpos = 1;
  a.nrows = a.ncols = 4;
  RangeFrame b;
  b.rowpos = b.colpos = 2;
  b.nrows = b.ncols = 2;
  RangeFrame list;
  list.subtract(a, b);
  EXPECT_EQ(list.size(), 4);
  // The list's own fields now hold the first piece, row 1 only, while b starts at row 2.
  EXPECT_TRUE(list.includes(b) == false);
}

}  // namespace
}  // namespace lorvane::frames
