// Unbounded and colour-delimited tables: riuUnbInit, riuUnbAdjust, riuCuInit, riuCuAdjust.
#include "support/failing_host.h"
#include "table_fixture.h"
#include "tables/range_iterator_utils.h"

namespace lorvane::tables {
namespace {

// Exercises the utilities that turn a plain data range, or a run of equally filled cells, into a
// RangeIterator, and those that carry the table's later size back into names and fills. An init
// call fills the Variant passed first, riuSetSize changes the number of rows, and the matching
// adjust call updates the name or colours. An init that cannot succeed raises no error but leaves
// an iterator with a false is_valid. The adjust calls answer with a code: 1 for done, 0 for no
// data rows, -1 for unusable input and -2 for a refusal by the host.
class TableBoundsTest : public TableFixture {
 protected:
  Variant utils = Variant(global_object(u"RangeIteratorUtils").get());
  void fill(StringView address, int32_t color_index) {
    put(get(range(address), u"Interior"), u"ColorIndex", color_index);
  }
  int32_t fill_of(StringView address) {
    return as_long(get(get(range(address), u"Interior"), u"ColorIndex"));
  }
  String refers_to(StringView name) {
    return runtime::to_text(get(call(get(book, u"Names"), u"Item", {text(name)}), u"RefersTo"));
  }
};

TEST_F(TableBoundsTest, UnbInitAddsEdgeRowsAndCreatesTheIterator) {
  Variant r;  // Empty: receives a new iterator
  Variant it = call(utils, u"riuUnbInit", {r, range(u"A5:C9"), text(u"qty")});
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(it.object(), r.object());
  // The data rows 5 to 9 gain one edge row on each side, giving 4 to 10, while pos0 and pos9 keep
  // marking the data rows themselves.
  EXPECT_EQ(address(get(r, u"refrn")), u"$A$4:$C$10");
  EXPECT_EQ(as_long(get(r, u"pos0")), 5);
  EXPECT_EQ(as_long(get(r, u"pos9")), 9);
  EXPECT_EQ(as_long(get(r, u"df")), 3);
  // The same iterator is re-initialised when one is passed.
  Variant again = call(utils, u"riuUnbInit", {r, range(u"A1:A3")});
  // A1:A3 begins in the sheet's first row, which leaves no row for the top edge. The object stays
  // the same, so a caller that still holds it sees it turn invalid.
  EXPECT_EQ(again.object(), it.object());
  EXPECT_FALSE(as_bool(get(r, u"is_valid")));
  // A failure (here an unknown first field) also leaves an invalid iterator, not an error.
  call(utils, u"riuUnbInit", {r, range(u"A5:C9"), text(u"nowhere")});
  EXPECT_FALSE(as_bool(get(r, u"is_valid")));
  Variant nothing = Variant::nothing();
  call(utils, u"riuUnbInit", {nothing, Variant::nothing()});
  EXPECT_FALSE(as_bool(get(nothing, u"is_valid")));
}

TEST_F(TableBoundsTest, UnbAdjustFollowsTheTableSize) {
  add_name(u"stock", u"=Data!$A$5:$C$9");
  Variant r;
  call(utils, u"riuUnbInit",
       {r, get(call(get(book, u"Names"), u"Item", {text(u"stock")}), u"RefersToRange")});
  // Seven data rows from row 5 end at row 11 (5 + 7 - 1), which is where the adjusted name has to
  // end.
  Variant n(int32_t(7));
  call(utils, u"riuSetSize", {r, n});
  EXPECT_EQ(as_long(call(utils, u"riuUnbAdjust", {r, text(u"stock")})), 1);
  EXPECT_EQ(refers_to(u"stock"), u"=Data!$A$5:$C$11");
  // The third argument selects a name at sheet level, so the result is read back through the
  // 'Data'! prefix.
  EXPECT_EQ(as_long(call(utils, u"riuUnbAdjust", {r, text(u"stock"), true})), 1);
  EXPECT_EQ(refers_to(u"'Data'!stock"), u"=Data!$A$5:$C$11");
  Variant zero(int32_t(0));
  call(utils, u"riuSetSize", {r, zero});
  const String before = refers_to(u"stock");  // the host has already dropped the deleted cells
  // Without data rows there is no range to give the name, so the call answers 0 and leaves the
  // definition as it found it.
  EXPECT_EQ(as_long(call(utils, u"riuUnbAdjust", {r, text(u"stock")})), 0);
  EXPECT_EQ(refers_to(u"stock"), before);
}

// An iterator that was never initialised and an empty name both count as unusable input (-1); a
// name that only the host can judge gives -2.
TEST_F(TableBoundsTest, UnbAdjustCodes) {
  Variant r = new_iterator();
  EXPECT_EQ(as_long(call(utils, u"riuUnbAdjust", {r, text(u"stock")})), -1);
  call(utils, u"riuUnbInit", {r, range(u"A5:C9")});
  EXPECT_EQ(as_long(call(utils, u"riuUnbAdjust", {r, text(u"")})), -1);
  EXPECT_EQ(as_long(call(utils, u"riuUnbAdjust", {r, text(u"not a name")})), -2);  // the host refuses it
}

// The run is followed downwards from the origin. Rows 10 to 40 match and B41 does not, so the edge
// rows are 9 and 41, and the requested width of 3 gives columns B to D.
TEST_F(TableBoundsTest, ColourRunEndsAtTheFirstOtherFill) {
  fill(u"B10:B40", 36);
  fill(u"B9", 36);  // above the origin: not part of the run's search
  Variant r;
  call(utils, u"riuCuInit", {r, range(u"B10"), 3});
  ASSERT_TRUE(as_bool(get(r, u"is_valid")));
  EXPECT_EQ(as_long(get(r, u"pos0")), 10);
  EXPECT_EQ(as_long(get(r, u"pos9")), 40);
  EXPECT_EQ(address(get(r, u"refrn")), u"$B$9:$D$41");
}

// The cases cover runs of 1, 2, 3, 4, 8, 17 and 991 rows, so that both short runs and a long one
// are seen to end on the exact row.
TEST_F(TableBoundsTest, ColourRunLengths) {
  struct Case {
    int32_t run_end;  // last row of colour 36 from row 10
    int32_t expected_pos9;
  } cases[] = {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {17, 17}, {26, 26}, {1000, 1000}};
  for (const Case& c : cases) {
    // A fresh sheet for each case keeps the fills of an earlier run from lengthening or cutting
    // the next.
    Variant sheet = call(get(book, u"Worksheets"), u"Add");
    put(get(testing::range(sheet, u"C10:C" + utf16(std::to_string(c.run_end))), u"Interior"), u"ColorIndex",
        36);
    put(get(testing::range(sheet, u"C" + utf16(std::to_string(c.run_end + 1))), u"Interior"), u"ColorIndex",
        3);
    Variant r;
    call(utils, u"riuCuInit", {r, testing::range(sheet, u"C10"), 2});
    EXPECT_EQ(as_long(get(r, u"pos9")), c.expected_pos9) << c.run_end;
  }
}

// Having no fill counts as a colour too: rows 10 to 19 match the unfilled origin, and the fill in
// B20 ends the run.
TEST_F(TableBoundsTest, UnfilledOriginRunsOverUnfilledRows) {
  fill(u"B20", 5);
  Variant r;
  call(utils, u"riuCuInit", {r, range(u"B10"), 1});
  EXPECT_EQ(as_long(get(r, u"pos9")), 19);
}

TEST_F(TableBoundsTest, CuInitFailuresGiveAnInvalidIterator) {
  Variant r;
  // Row 1 has no row above it to serve as the top edge.
  call(utils, u"riuCuInit", {r, range(u"B1"), 2});
  EXPECT_FALSE(as_bool(get(r, u"is_valid")));
  // A run that reaches the sheet's last row would pass the sheet's end.
  Variant r2;
  call(utils, u"riuCuInit", {r2, range(u"J10"), 2});
  EXPECT_FALSE(as_bool(get(r2, u"is_valid")));
  Variant r3;
  fill(u"B10", 4);
  call(utils, u"riuCuInit", {r3, range(u"B10"), 0});  // no columns
  EXPECT_FALSE(as_bool(get(r3, u"is_valid")));
}

TEST_F(TableBoundsTest, CuAdjustRepaintsAndRenames) {
  fill(u"B10:B12", 36);
  fill(u"B13", 3);
  Variant r;
  call(utils, u"riuCuInit", {r, range(u"B10"), 3});
  ASSERT_EQ(as_long(get(r, u"pos9")), 12);
  Variant n(int32_t(5));
  call(utils, u"riuSetSize", {r, n, 0, false});  // two new rows: unfilled, closing row moved
  // Clearing the two new rows makes the starting state certain: rows 10 to 12 carry colour 36,
  // rows 13 and 14 have none, and the adjust call has to paint them.
  fill(u"B13:B14", -4142);
  add_name(u"origin", u"=Data!$B$10:$C$10");
  EXPECT_EQ(as_long(call(utils, u"riuCuAdjust", {r, text(u"origin"), false, 36, 3})), 1);
  EXPECT_EQ(fill_of(u"B14"), 36);
  EXPECT_EQ(fill_of(u"B15"), 3);
  EXPECT_EQ(refers_to(u"origin"), u"=Data!$B$10:$C$10");  // width 2 kept
  // Found again from the origin after repainting.
  Variant again;
  call(utils, u"riuCuInit", {again, range(u"B10"), 3});
  EXPECT_EQ(as_long(get(again, u"pos9")), 14);
}

// A name that does not exist yet is created on the single origin cell, whereas an existing one
// keeps its width, here three columns. Neither takes its width from the table.
TEST_F(TableBoundsTest, CuAdjustWidthOfANewOrLocalName) {
  fill(u"B10:B12", 36);
  Variant r;
  call(utils, u"riuCuInit", {r, range(u"B10"), 3});
  EXPECT_EQ(as_long(call(utils, u"riuCuAdjust", {r, text(u"fresh")})), 1);
  EXPECT_EQ(refers_to(u"fresh"), u"=Data!$B$10");
  add_name(u"'Data'!loc", u"=Data!$B$10:$D$10");
  EXPECT_EQ(as_long(call(utils, u"riuCuAdjust", {r, text(u"loc"), true})), 1);
  EXPECT_EQ(refers_to(u"'Data'!loc"), u"=Data!$B$10:$D$10");
}

TEST_F(TableBoundsTest, CuAdjustCodes) {
  Variant r = new_iterator();
  EXPECT_EQ(as_long(call(utils, u"riuCuAdjust", {r})), -1);
  // Two rows are just the top edge and the closing row, so the iterator is valid but has no data
  // rows, and the code is 0 rather than -1.
  call(r, u"init", {range(u"B9:C10")});
  EXPECT_EQ(as_long(call(utils, u"riuCuAdjust", {r, text(u"x")})), 0);
  call(r, u"init", {range(u"B9:C12")});
  fill(u"B10:B11", 36);
  auto control = std::make_shared<testing::FailureControl>();
  RangeIterator wrapped;
  // The wrapped range logs the calls that go through it, which makes it possible to tell a colour
  // that was read from one that was written.
  wrapped.init(testing::wrap(range(u"B9:C12"), control));
  // Nothing given: nothing changes, result 1.
  control->clear_log();
  EXPECT_EQ(RangeIteratorUtils::riuCuAdjust(wrapped), 1);
  EXPECT_EQ(control->count(u"ColorIndex"), 0u);
  EXPECT_EQ(fill_of(u"B10"), 36);
  // Colours already right: read, not written.
  fill(u"B12", 3);
  control->clear_log();
  EXPECT_EQ(RangeIteratorUtils::riuCuAdjust(wrapped, u"", false, Variant(36), Variant(3)), 1);
  for (const std::string& call_name : control->log()) EXPECT_NE(call_name, "ColorIndex=");
  // A colour the host refuses, or a name it refuses: -2.
  EXPECT_EQ(RangeIteratorUtils::riuCuAdjust(wrapped, u"", false, Variant(99), Variant(3)), -2);
  EXPECT_EQ(RangeIteratorUtils::riuCuAdjust(wrapped, u"bad name"), -2);
}

}  // namespace
}  // namespace lorvane::tables
