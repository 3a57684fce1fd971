// riuSize, riuSetSize, riuMultiFind and riuFindNE on the fixture's table.
#include "support/failing_host.h"
#include "table_fixture.h"
#include "tables/range_iterator_utils.h"

namespace lorvane::tables {
namespace {

// Exercises the RangeIteratorUtils functions that measure, resize and search a table. The tests
// put an iterator over a range, call a function and then read the position and range address back,
// or look at neighbouring cells to see what the sheet shifted. Calls go through the late-bound
// utils object, except where two tests use the C++ functions directly on a range wrapped in a
// FailureControl, whose log counts host calls. Searches answer by moving the iterator they were
// given, and a miss leaves it on the closing row.
class TableSizingTest : public TableFixture {
 protected:
  Variant utils = Variant(global_object(u"RangeIteratorUtils").get());
  int32_t size(const Variant& it, int32_t st) { return as_long(call(utils, u"riuSize", {it, st})); }
};

TEST_F(TableSizingTest, SizeRelativeToThePosition) {
  Variant sheet10 = call(get(book, u"Worksheets"), u"Add");
  Variant it = new_iterator();
  call(it, u"init", {testing::range(sheet10, u"B3:C14")});  // ten data rows, 4 to 13
  // At pos 8 the rows above number 4 (4 to 7), or 5 with row 8 itself, and those below 5 (9 to
  // 13), or 6 with it. Positions outside the data, 2 and 14, give 0 on one side and the full 10 on
  // the other, inclusive or not.
  struct Case {
    int32_t pos;
    int32_t expected[6];  // riuTableS .. riuLowerInclS, then an unknown type
  } cases[] = {
      {4, {10, 0, 1, 9, 10, 0}},   {8, {10, 4, 5, 5, 6, 0}},   {13, {10, 9, 10, 0, 1, 0}},
      {14, {10, 10, 10, 0, 0, 0}}, {2, {10, 0, 0, 10, 10, 0}},
  };
  for (const Case& c : cases) {
    put(it, u"pos", c.pos);
    // Index 5 is sent as type 9, outside the five known types, and must give 0.
    for (int32_t st = 0; st <= 5; ++st)
      EXPECT_EQ(size(it, st == 5 ? 9 : st), c.expected[st]) << c.pos << " " << st;
  }
  // With the type left out, the size is that of the whole table.
  EXPECT_EQ(as_long(call(utils, u"riuSize", {it})), 10);
}

TEST_F(TableSizingTest, GrowingCopiesTheLastRowsFormatsOnly) {
  put(get(range(u"A8:C8"), u"Interior"), u"ColorIndex", 36);
  put(range(u"C8"), u"NumberFormat", text(u"0.00"));
  set(u"D9", text(u"beside"));  // outside the table: shifted with the table's cells only when whole rows move
  Variant it = table_iterator();
  Variant n(int32_t(6));
  call(utils, u"riuSetSize", {it, n});
  // Data now fills rows 5 to 10, so the closing row moves from 9 to 11.
  EXPECT_EQ(address(get(it, u"refrn")), u"$A$4:$C$11");
  EXPECT_EQ(as_long(get(it, u"pos9")), 10);
  for (StringView cell : {u"A9", u"C10"}) {
    EXPECT_EQ(as_long(get(get(range(cell), u"Interior"), u"ColorIndex")), 36) << utf8(cell);
    EXPECT_TRUE(value(cell).is_empty()) << utf8(cell);
  }
  EXPECT_EQ(runtime::to_text(get(range(u"C10"), u"NumberFormat")), u"0.00");
  EXPECT_EQ(runtime::to_text(value(u"D9")), u"beside");
  EXPECT_EQ(runtime::to_double(value(u"A8")), 4);
}

TEST_F(TableSizingTest, GrowingWiderThanTheTable) {
  put(get(range(u"A8:C8"), u"Interior"), u"ColorIndex", 36);
  set(u"D9", text(u"beside"));
  Variant it = table_iterator();
  Variant n(int32_t(5));
  // One row goes in at row 9 across A:D, yet refrn still spans A:C.
  call(utils, u"riuSetSize", {it, n, 4, false});
  EXPECT_EQ(address(get(it, u"refrn")), u"$A$4:$C$10");
  EXPECT_EQ(runtime::to_text(value(u"D10")), u"beside");  // the fourth column moved with the table
}

TEST_F(TableSizingTest, NegativeSizeEmptiesTheTableAndIsWrittenBack) {
  set(u"E6", text(u"kept"));
  Variant it = table_iterator();
  // A variable rather than a literal, because the call writes the size it applied back into it: -3
  // becomes 0.
  Variant n(int32_t(-3));
  call(utils, u"riuSetSize", {it, n});
  EXPECT_EQ(as_long(n), 0);
  EXPECT_TRUE(as_bool(get(it, u"is_empty")));
  // What remains is the top edge directly followed by the closing row.
  EXPECT_EQ(address(get(it, u"refrn")), u"$A$4:$C$5");
  EXPECT_EQ(runtime::to_text(value(u"E6")), u"kept");  // only the table's columns shifted
}

TEST_F(TableSizingTest, WholeRowsWithNegativeMinColcount) {
  set(u"E7", text(u"deleted"));
  set(u"E9", text(u"moved"));
  Variant it = table_iterator();
  Variant n(int32_t(2));
  // Going from four rows to two removes sheet rows 7 and 8 entirely, so the text in E7 goes and E9
  // comes up to E7.
  call(utils, u"riuSetSize", {it, n, -1});
  EXPECT_EQ(address(get(it, u"refrn")), u"$A$4:$C$7");
  EXPECT_EQ(runtime::to_text(value(u"E7")), u"moved");
  Variant m(int32_t(4));
  // Growing back inserts two whole sheet rows at row 7, which pushes the text down to E9 again.
  call(utils, u"riuSetSize", {it, m, -1});
  EXPECT_TRUE(value(u"E7").is_empty());
  EXPECT_EQ(runtime::to_text(value(u"E9")), u"moved");
  EXPECT_EQ(address(get(it, u"refrn")), u"$A$4:$C$9");
}

TEST_F(TableSizingTest, SameSizeChangesNothing) {
  auto control = std::make_shared<testing::FailureControl>();
  RangeIterator it;
  it.init(testing::wrap(range(u"A4:C9"), control));
  // Drops whatever init logged, so the counts below cover riuSetSize alone.
  control->clear_log();
  int32_t n = 4;
  RangeIteratorUtils::riuSetSize(it, n);
  EXPECT_EQ(control->count(u"Insert") + control->count(u"Delete"), 0u);
}

TEST_F(TableSizingTest, GrowingAnEmptyTableCopiesTheTopEdgeFormats) {
  put(get(range(u"E4:F4"), u"Interior"), u"ColorIndex", 6);
  Variant it = new_iterator();
  call(it, u"init", {range(u"E4:F5")});
  Variant n(int32_t(2));
  call(utils, u"riuSetSize", {it, n});
  EXPECT_EQ(address(get(it, u"refrn")), u"$E$4:$F$7");
  EXPECT_EQ(as_long(get(get(range(u"F6"), u"Interior"), u"ColorIndex")), 6);
}

Variant keys(const Variant& utils, const std::vector<std::pair<Variant, Variant>>& pairs) {
  Variant k = call(utils, u"riuNewKey");
  bool first = true;
  for (const auto& [column, v] : pairs) {
    // The first pair goes in through setx and later ones through addx, all on the one key object
    // that k refers to.
    call(k, first ? u"setx" : u"addx", {column, v});
    first = false;
  }
  return k;
}

// The id and name columns repeat values, so a search must test its keys together: 5 with b is
// first met at row 6, and adding qty 2 moves the answer to row 8. A from or to of 0 leaves that
// end open, and an expected 9 means no match. "B" finds b, so case does not matter here.
TEST_F(TableSizingTest, MultiFindTable) {
  fill_row(5, {5.0, text(u"a"), 1.0});
  fill_row(6, {5.0, text(u"b"), 1.0});
  fill_row(7, {6.0, text(u"b"), 2.0});
  fill_row(8, {5.0, text(u"b"), 2.0});
  struct Case {
    const char* label;
    std::vector<std::pair<Variant, Variant>> keys;
    int32_t from, to;
    bool wildcards;
    int32_t expected;
  } cases[] = {
      {"two keys", {{Variant(int32_t(1)), Variant(5.0)}, {Variant(int32_t(2)), text(u"b")}}, 0, 0, false, 6},
      {"field names", {{text(u"name"), text(u"B")}, {text(u"qty"), Variant(2.0)}}, 0, 0, false, 7},
      {"three keys",
       {{text(u"id"), Variant(5.0)}, {text(u"name"), text(u"b")}, {text(u"qty"), Variant(2.0)}},
       0,
       0,
       false,
       8},
      {"from a later row",
       {{Variant(int32_t(1)), Variant(5.0)}, {Variant(int32_t(2)), text(u"b")}},
       7,
       0,
       false,
       8},
      {"bounded, none",
       {{Variant(int32_t(1)), Variant(6.0)}, {Variant(int32_t(2)), text(u"a")}},
       0,
       8,
       false,
       9},
      {"to before the match",
       {{Variant(int32_t(1)), Variant(5.0)}, {Variant(int32_t(2)), text(u"b")}},
       0,
       5,
       false,
       9},
      {"wildcards", {{text(u"name"), text(u"[b]")}, {text(u"qty"), text(u"2")}}, 0, 0, true, 7},
      {"one key", {{Variant(2.0), text(u"b")}}, 0, 0, false, 6},
  };
  for (const Case& c : cases) {
    Variant k = keys(utils, c.keys);
    Variant it = table_iterator();
    Variant r = call(utils, u"riuMultiFind", {k, it, c.from, c.to, c.wildcards});
    EXPECT_EQ(r.object(), it.object()) << c.label;
    EXPECT_EQ(as_long(get(it, u"pos")), c.expected) << c.label;
  }
}

TEST_F(TableSizingTest, MultiFindWithUnknownFieldIsTypeMismatch) {
  Variant k = call(utils, u"riuNewKey");
  // setx has to accept the unknown name without an error, since the failure is expected from the
  // search.
  call(k, u"setx", {text(u"nowhere"), Variant(1.0)});
  EXPECT_AUTOMATION_ERROR(call(utils, u"riuMultiFind", {k, table_iterator()}), 13);
}

TEST_F(TableSizingTest, FindNEComparesValueTypes) {
  for (int32_t r = 5; r <= 8; ++r) put(get(sh, u"Cells", {r, 3}), u"Value", Variant(5.0));
  put(get(sh, u"Cells", {8, 3}), u"Value", Variant(6.0));
  // One iterator serves all the cases, so a search must not depend on where the last one stopped:
  // the APPLE case expects row 5 right after a miss has left pos at 9.
  Variant it = table_iterator();
  struct Case {
    const char* label;
    Variant v, field;
    int32_t from, to, expected;
  } cases[] = {
      {"Long differs from a cell's Double", Variant(int32_t(5)), Variant(int32_t(3)), 0, 0, 5},
      {"Double passes equal cells", Variant(5.0), Variant(int32_t(3)), 0, 0, 8},
      {"by field name", Variant(5.0), text(u"qty"), 0, 0, 8},
      {"to_pos stops before the difference", Variant(5.0), Variant(3.0), 0, 7, 9},
      {"to before from", Variant(int32_t(1)), Variant(3.0), 8, 6, 9},
      {"texts case-sensitive", text(u"APPLE"), text(u"name"), 0, 0, 5},
      {"texts equal then differ", text(u"apple"), text(u"name"), 0, 0, 6},
  };
  for (const Case& c : cases) {
    Variant r = call(utils, u"riuFindNE", {c.v, c.field, it, c.from, c.to});
    EXPECT_EQ(r.object(), it.object()) << c.label;
    EXPECT_EQ(as_long(get(it, u"pos")), c.expected) << c.label;
  }
}

TEST_F(TableSizingTest, FindNEReadsGrowingBlocksAndNothingPastToPos) {
  // Rows 2 to 3000 are equal data between the top edge H1 and the closing row 3001, which forces
  // the search through the whole column.
  for (int32_t r = 2; r <= 3000; ++r) put(get(sh, u"Cells", {r, 8}), u"Value", Variant(1.0));
  auto control = std::make_shared<testing::FailureControl>();
  RangeIterator it;
  it.init(testing::wrap(testing::range(sh, u"H1:H3001"), control));
  control->clear_log();
  RangeIteratorUtils::riuFindNE(Variant(1.0), Variant(int32_t(1)), it);
  EXPECT_TRUE(it.is_end());
  // 16 + 80 + 400 + 2000 rows, then the last 503: five reads for 2999 rows.
  EXPECT_EQ(control->count(u"Value"), 5u);
  for (int32_t r = 5; r <= 7; ++r) put(get(sh, u"Cells", {r, 5}), u"Value", Variant(1.0));
  set(u"E8", Variant(9.0));
  RangeIterator small;
  small.init(testing::wrap(range(u"E4:E9"), control));
  // Both wrapped ranges log to the same control, so the five reads above must go before the next
  // count.
  control->clear_log();
  RangeIteratorUtils::riuFindNE(Variant(1.0), Variant(int32_t(1)), small, 0, 7);
  EXPECT_TRUE(small.is_end());  // row 8 differs but lies below to_pos
  EXPECT_EQ(control->count(u"Value"), 1u);
}

}  // namespace
}  // namespace lorvane::tables
