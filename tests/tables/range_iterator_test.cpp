// RangeIterator over a small table of the in-memory host.
#include "tables/range_iterator.h"
#include "frame/conf_lorvane.h"
#include "lorvane/error.h"
#include "lorvane/events.h"
#include "support/failing_host.h"
#include "table_fixture.h"

namespace lorvane::tables {
namespace {

// The tests share the fixture's table in A4:C9. Its first and last rows are a frame, so rows 5 to
// 8 hold the data (apple, pear*, Plum, pearl), and 9 is the position past the last data row, which
// a failed search also ends on. The columns are id, name and qty.
class RangeIteratorTest : public TableFixture {};

// An unbound iterator answers state queries such as pos and df with neutral values, but pos0 and
// to_beg need a block and raise 91. Callers can therefore test is_valid without catching errors.
TEST_F(RangeIteratorTest, NewIteratorIsUnbound) {
  Variant it = new_iterator();
  EXPECT_EQ(runtime::type_name(it), u"RangeIterator");
  EXPECT_FALSE(as_bool(get(it, u"is_valid")));
  EXPECT_TRUE(get(it, u"refrn").is_nothing());
  EXPECT_EQ(as_long(get(it, u"pos")), 0);
  EXPECT_EQ(as_long(get(it, u"df")), 0);
  EXPECT_TRUE(as_bool(call(it, u"nc_enabled")));
  // Members that need the table reach the caller as the runtime's errors.
  EXPECT_AUTOMATION_ERROR(get(it, u"pos0"), 91);
  EXPECT_AUTOMATION_ERROR(call(it, u"to_beg"), 91);
}

TEST_F(RangeIteratorTest, InitBindsAndPositionsAtFirstDataRow) {
  Variant it = table_iterator();
  EXPECT_TRUE(as_bool(get(it, u"is_valid")));
  EXPECT_EQ(address(get(it, u"refrn")), u"$A$4:$C$9");
  EXPECT_EQ(runtime::to_text(get(get(it, u"refsh"), u"Name")), u"Data");
  EXPECT_EQ(get(it, u"refbk").object(), book.object());
  EXPECT_EQ(as_long(get(it, u"pos0")), 5);
  EXPECT_EQ(as_long(get(it, u"pos9")), 8);
  EXPECT_EQ(as_long(get(it, u"pos")), 5);
  EXPECT_EQ(as_long(get(it, u"df")), 1);
  EXPECT_FALSE(as_bool(get(it, u"is_empty")));
  EXPECT_TRUE(as_bool(get(it, u"is_beg")));
  EXPECT_TRUE(as_bool(get(it, u"is_actual")));
}

TEST_F(RangeIteratorTest, MovesAndPositionTests) {
  Variant it = table_iterator();
  // From row 5, dec moves to 4, in front of the data; to_end goes to pos9 + 1 = 9. Moves are not
  // limited to the data rows, so is_actual tells whether the current row is one of them.
  call(it, u"dec");
  EXPECT_TRUE(as_bool(get(it, u"is_beforebeg")));
  EXPECT_FALSE(as_bool(get(it, u"is_actual")));
  call(it, u"to_end");
  EXPECT_EQ(as_long(get(it, u"pos")), 9);
  EXPECT_TRUE(as_bool(get(it, u"is_end")));
  EXPECT_FALSE(as_bool(get(it, u"is_actual")));
  call(it, u"dec");
  EXPECT_TRUE(as_bool(get(it, u"is_actual")));
  EXPECT_EQ(as_long(get(it, u"pos")), 8);
  call(it, u"inc");
  EXPECT_TRUE(as_bool(get(it, u"is_end")));
  put(it, u"pos", 0);
  EXPECT_EQ(as_long(get(it, u"pos")), 0);
  EXPECT_TRUE(as_bool(get(it, u"is_beforebeg")));
  // Beyond the sheet the band is empty, but the number is kept.
  put(it, u"pos", 2000000);
  EXPECT_EQ(as_long(get(it, u"pos")), 2000000);
  EXPECT_TRUE(as_bool(get(it, u"is_end")));
}

TEST_F(RangeIteratorTest, WalkReadsEveryRowByNameAndIndex) {
  Variant it = table_iterator();
  std::vector<String> names;
  double total = 0;
  for (call(it, u"to_beg"); !as_bool(get(it, u"is_end")); call(it, u"inc")) {
    names.push_back(runtime::to_text(get(it, u"val", {text(u"NAME")})));
    total += runtime::to_double(get(it, u"vali", {3}));
  }
  EXPECT_EQ(names, (std::vector<String>{u"apple", u"pear*", u"Plum", u"pearl"}));
  EXPECT_EQ(total, 22);
}

TEST_F(RangeIteratorTest, CellsAndBlocksRelativeToThePosition) {
  Variant it = table_iterator();
  call(it, u"inc");  // row 6
  EXPECT_EQ(address(get(it, u"ref", {text(u"qty")})), u"$C$6");
  EXPECT_EQ(address(get(it, u"ref", {text(u"qty"), -1})), u"$C$5");
  EXPECT_EQ(address(get(it, u"refi", {2, 2})), u"$B$8");
  EXPECT_EQ(runtime::to_double(get(it, u"valdf")), 2);
  EXPECT_EQ(runtime::to_double(get(it, u"valdf", {1})), 3);
  EXPECT_EQ(address(get(it, u"refdf")), u"$A$6");
  EXPECT_EQ(address(call(it, u"ref_r")), u"$A$6:$C$6");
  // The first argument shifts the start and the second is the number of rows: from row 6, -1 and 3
  // give rows 5 to 7.
  EXPECT_EQ(address(call(it, u"ref_r", {-1, 3})), u"$A$5:$C$7");
  EXPECT_EQ(address(call(it, u"ref_c", {text(u"name")})), u"$B$5:$B$8");
  EXPECT_EQ(address(call(it, u"ref_c", {text(u"name"), true})), u"$B$4:$B$9");
  EXPECT_EQ(address(call(it, u"ref_ci", {3})), u"$C$5:$C$8");
  EXPECT_EQ(address(call(it, u"ref_cdf", {true})), u"$A$4:$A$9");
}

TEST_F(RangeIteratorTest, CellsBeyondTheSheetAreTheHostsErrors) {
  Variant it = table_iterator();
  // Adding the largest 32-bit value to row 5 would wrap to a negative number in 32-bit arithmetic.
  // The sums must stay out of range, so that the host's 1004 is raised rather than a wrong cell
  // returned.
  const int32_t far = 2147483647;
  for (auto [field, delta] : {std::pair{1, far}, std::pair{1, -far}, std::pair{far, 0}, std::pair{-far, 0}})
    EXPECT_AUTOMATION_ERROR(get(it, u"refi", {field, delta}), 1004);
  EXPECT_AUTOMATION_ERROR(call(it, u"ref_r", {far, 1}), 1004);
  put(it, u"pos", far);
  // At either limit a step must not wrap: inc keeps the largest value, and a dec from the smallest
  // that wrapped would land past the end instead of before the beginning.
  call(it, u"inc");
  EXPECT_EQ(as_long(get(it, u"pos")), far);
  put(it, u"pos", -far - 1);
  call(it, u"dec");
  EXPECT_TRUE(as_bool(get(it, u"is_beforebeg")));
}

TEST_F(RangeIteratorTest, TwoRowTableIsEmpty) {
  Variant it = new_iterator();
  // Both rows are frame, so pos0 is 5 and pos9 is 4; a table is empty when pos9 lies below pos0.
  // The end position pos9 + 1 equals pos0 here, which is why a failed search leaves pos at 5.
  call(it, u"init", {range(u"E4:F5")});
  EXPECT_TRUE(as_bool(get(it, u"is_valid")));
  EXPECT_TRUE(as_bool(get(it, u"is_empty")));
  EXPECT_EQ(as_long(get(it, u"pos0")), 5);
  EXPECT_EQ(as_long(get(it, u"pos9")), 4);
  EXPECT_TRUE(call(it, u"ref_ci", {1}).is_nothing());
  EXPECT_EQ(address(call(it, u"ref_ci", {1, true})), u"$E$4:$E$5");
  EXPECT_TRUE(as_bool(get(call(it, u"findi", {text(u"x"), 1}), u"is_end")));
  EXPECT_EQ(as_long(get(it, u"pos")), 5);
  EXPECT_EQ(as_long(get(call(it, u"findi", {text(u"x"), 1, 0, 0, true}), u"pos")), 5);
}

TEST_F(RangeIteratorTest, InitWithInvalidBlockUnbinds) {
  Variant it = table_iterator();
  // A bad block is not an error: init drops the old table and resets pos and df, so the iterator
  // cannot go on reading the previous block.
  call(it, u"init", {Variant::nothing()});
  EXPECT_FALSE(as_bool(get(it, u"is_valid")));
  EXPECT_TRUE(get(it, u"refrn").is_nothing());
  EXPECT_EQ(as_long(get(it, u"pos")), 0);
  EXPECT_EQ(as_long(get(it, u"df")), 0);
  call(it, u"init", {Variant(3.0)});
  EXPECT_FALSE(as_bool(get(it, u"is_valid")));
}

TEST_F(RangeIteratorTest, SetDfByNumberTextOrName) {
  Variant it = table_iterator();
  struct Case {
    Variant df0;
    int32_t expected;
  } cases[] = {{Variant(int32_t(3)), 3}, {text(u"3"), 3},           {Variant(2.0), 2}, {text(u"qty"), 3},
               {text(u"Name"), 2},       {Variant(int32_t(40)), 40}};  // the width is not checked
  for (const Case& c : cases) {
    call(it, u"set_df", {c.df0});
    EXPECT_EQ(as_long(get(it, u"df")), c.expected) << utf8(runtime::to_text(c.df0));
  }
  call(it, u"init", {range(u"A4:C9"), text(u"qty")});
  EXPECT_EQ(as_long(get(it, u"df")), 3);
}

TEST_F(RangeIteratorTest, SetDfFailureRaisesFieldIndexError) {
  Variant it = table_iterator();
  try {
    call(it, u"set_df", {text(u"no_such_field")});
    ADD_FAILURE() << "nothing raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), -2147221503);
    EXPECT_EQ(e.source(), u"RangeIterator");
    const String prefix = u"RangeIterator.set_df: (1) Field index calculation error.\r\n// ";
    EXPECT_EQ(utf8(e.description().substr(0, prefix.size())), utf8(prefix));
  }
  EXPECT_EQ(as_long(get(it, u"df")), 1);
  // A text that names no number in init fails the same way.
  EXPECT_AUTOMATION_ERROR(call(it, u"init", {range(u"A4:C9"), text(u"A2")}), -2147221503);
}

TEST_F(RangeIteratorTest, FieldNotResolvingToNumberIsTypeMismatch) {
  Variant it = table_iterator();
  add_name(u"label", u"=\"abc\"");
  EXPECT_AUTOMATION_ERROR(get(it, u"val", {text(u"label")}), 13);
  EXPECT_AUTOMATION_ERROR(get(it, u"val", {text(u"nowhere")}), 13);
}

TEST_F(RangeIteratorTest, NameCacheKeepsResolvedIndexUntilReset) {
  Variant it = table_iterator();
  EXPECT_EQ(address(get(it, u"ref", {text(u"qty")})), u"$C$5");
  // A column inserted inside the table moves the name, not the cached index.
  call(get(range(u"B1"), u"EntireColumn"), u"Insert");
  EXPECT_EQ(address(get(it, u"refrn")), u"$A$4:$D$9");
  EXPECT_EQ(address(get(it, u"ref", {text(u"QTY")})), u"$C$5");
  // The second argument empties the cache. The name is looked up anew and now gives 4, so D; until
  // then the cached 3 still pointed at C.
  call(it, u"nc_control", {true, true});
  EXPECT_EQ(address(get(it, u"ref", {text(u"qty")})), u"$D$5");
  // A disabled cache is neither read nor written.
  call(it, u"nc_control", {false});
  EXPECT_FALSE(as_bool(call(it, u"nc_enabled")));
  // With the inserted column gone, a fresh lookup gives 3 again. The cache still holds 4 from
  // before it was disabled, so enabling it without a reset brings back D, now outside the table.
  call(get(range(u"B1"), u"EntireColumn"), u"Delete");
  EXPECT_EQ(address(get(it, u"ref", {text(u"qty")})), u"$C$5");
  call(it, u"nc_control", {true});
  EXPECT_EQ(address(get(it, u"ref", {text(u"qty")})), u"$D$5");  // the entry stored before disabling
}

TEST_F(RangeIteratorTest, CacheComparesRussianNamesWithoutCase) {
  add_name(u"Количество", u"=column('Data'!$C$4)-column('Data'!$A$4:$A$9)+1");
  RangeIterator it;
  it.init(range(u"A4:C9"));
  EXPECT_EQ(it.field_index(u"Количество"), 3);
  // Removing the name separates the two sources: the upper-case lookup can succeed only if cache
  // keys are compared without regard to Cyrillic case, and after the reset the name must fail.
  call(get(get(book, u"Names"), u"Item", {text(u"Количество")}), u"Delete");
  // Only the cache knows the name now.
  EXPECT_EQ(it.field_index(u"КОЛИЧЕСТВО"), 3);
  it.nc_control(true, true);
  EXPECT_AUTOMATION_ERROR(it.field_index(u"количество"), 13);
}

TEST_F(RangeIteratorTest, PositionFollowsInsertedRowsAbove) {
  Variant it = table_iterator();
  call(it, u"inc");  // row 6: pear*
  // The position belongs to the row and not to its number: two rows inserted above turn 6 into 8,
  // and the same pear* is read.
  call(get(range(u"A1:A2"), u"EntireRow"), u"Insert");
  EXPECT_EQ(as_long(get(it, u"pos")), 8);
  EXPECT_EQ(as_long(get(it, u"pos0")), 7);
  EXPECT_EQ(runtime::to_text(get(it, u"val", {text(u"name")})), u"pear*");
}

TEST_F(RangeIteratorTest, DeletingTheCurrentRowKeepsThePositionNumber) {
  Variant it = table_iterator();
  call(it, u"inc");  // row 6
  // Once the row itself is gone there is nothing left to follow, so pos stays at the last number,
  // 6. Plum has moved up into that row, and pos9 drops from 8 to 7.
  call(get(range(u"A6"), u"EntireRow"), u"Delete");
  EXPECT_EQ(as_long(get(it, u"pos")), 6);
  EXPECT_EQ(runtime::to_text(get(it, u"val", {text(u"name")})), u"Plum");
  EXPECT_EQ(as_long(get(it, u"pos9")), 7);
}

TEST_F(RangeIteratorTest, SheetChangeRecreatesALostBand) {
  Variant it = table_iterator();
  call(it, u"inc");  // row 6
  call(get(range(u"A6"), u"EntireRow"), u"Delete");
  set(u"B1", text(u"edit"));  // a change on the table's sheet re-creates the band at row 6
  // The inserted row tells a re-created band from a bare number: the band moves from 6 to 7 with
  // Plum, whereas a remembered 6 would now read apple.
  call(get(range(u"A1"), u"EntireRow"), u"Insert");
  EXPECT_EQ(as_long(get(it, u"pos")), 7);
  EXPECT_EQ(runtime::to_text(get(it, u"val", {text(u"name")})), u"Plum");
}

TEST_F(RangeIteratorTest, SheetChangeAfterTheTableIsDeletedInvalidates) {
  Variant it = table_iterator();
  // Deleting raises SheetChange itself; with events off the iterator learns of it only at the next change.
  Variant app = get(sh, u"Application");
  put(app, u"EnableEvents", Variant(false));
  call(get(range(u"A4:A9"), u"EntireRow"), u"Delete");
  put(app, u"EnableEvents", Variant(true));
  Variant other = call(get(book, u"Worksheets"), u"Add");
  testing::set_value(other, u"A1", Variant(1.0));  // another sheet: nothing happens
  EXPECT_TRUE(as_bool(get(it, u"is_valid")));
  set(u"D1", Variant(1.0));
  EXPECT_FALSE(as_bool(get(it, u"is_valid")));
  EXPECT_TRUE(get(it, u"refrn").is_nothing());
  EXPECT_EQ(as_long(get(it, u"pos")), 0);
}

// The application raises SheetChange for deleted cells too.
TEST_F(RangeIteratorTest, DeletingTheTableInvalidatesAtOnce) {
  // Probes on a separate sheet first, so the fixture's table is untouched. When the host raises no
  // event for a deletion, the test is skipped instead of failing for something the iterator cannot
  // influence.
  auto* raiser = dynamic_cast<EventRaiser*>(get(sh, u"Application").object());
  ASSERT_NE(raiser, nullptr);
  int changes = 0;
  auto cookie = raiser->events().subscribe([&](StringView, Arguments&) { ++changes; });
  Variant scratch = call(get(book, u"Worksheets"), u"Add");
  call(get(testing::range(scratch, u"A5"), u"EntireRow"), u"Delete");
  raiser->events().unsubscribe(cookie);
  if (changes == 0) GTEST_SKIP() << "host: Range.Delete raises no SheetChange event";
  Variant it = table_iterator();
  call(get(range(u"A4:A9"), u"EntireRow"), u"Delete");
  EXPECT_FALSE(as_bool(get(it, u"is_valid")));
}

TEST_F(RangeIteratorTest, ReleasedIteratorStopsListening) {
  {
    // Leaving the block drops the last reference. The edit that follows raises an event, which
    // would reach a destroyed object if the subscription outlived the iterator.
    Variant it = table_iterator();
    call(it, u"inc");
  }
  set(u"B1", text(u"after"));  // must not reach the released iterator
  EXPECT_EQ(runtime::to_text(value(u"B1")), u"after");
}

TEST_F(RangeIteratorTest, WidthChangeRebuildsTheBand) {
  Variant it = table_iterator();
  call(it, u"inc");
  call(get(range(u"B1"), u"EntireColumn"), u"Insert");
  EXPECT_EQ(as_long(get(it, u"pos")), 6);
  EXPECT_EQ(address(call(it, u"ref_r")), u"$A$6:$D$6");
}

TEST_F(RangeIteratorTest, InitCopyTakesStateButNotCacheContents) {
  Variant a = table_iterator();
  call(a, u"inc");
  call(a, u"set_df", {text(u"qty")});
  call(a, u"nc_control", {false});
  Variant b = new_iterator();
  // The position, the default field and the cache switch are taken over, yet the two stay
  // independent: b moves to 7 while a stays at 6. An inserted row then takes b from 7 to 8.
  call(b, u"init_copy", {a});
  EXPECT_EQ(as_long(get(b, u"pos")), 6);
  EXPECT_EQ(as_long(get(b, u"df")), 3);
  EXPECT_TRUE(as_bool(get(b, u"is_valid")));
  EXPECT_FALSE(as_bool(call(b, u"nc_enabled")));
  EXPECT_TRUE(as_bool(get(a, u"is_eq", {b})));
  call(b, u"inc");
  EXPECT_FALSE(as_bool(get(a, u"is_eq", {b})));
  EXPECT_EQ(as_long(get(a, u"pos")), 6);
  // The copy follows row insertions on its own band too.
  call(get(range(u"A1"), u"EntireRow"), u"Insert");
  EXPECT_EQ(as_long(get(b, u"pos")), 8);
  EXPECT_AUTOMATION_ERROR(call(b, u"init_copy", {Variant(1.0)}), 424);
}

TEST_F(RangeIteratorTest, IsEqComparesFullAddresses) {
  Variant a = table_iterator();
  Variant other_sheet = call(get(book, u"Worksheets"), u"Add");
  Variant b = new_iterator();
  // The cells are the same as in a, so only the sheet part of the address separates the two.
  // Iterator c is a different object over the same block and row, and counts as equal.
  call(b, u"init", {testing::range(other_sheet, u"A4:C9")});
  EXPECT_FALSE(as_bool(get(a, u"is_eq", {b})));
  Variant c = table_iterator();
  EXPECT_TRUE(as_bool(get(a, u"is_eq", {c})));
}

// In from and to, 0 means no bound. An expected_pos of 9 means not found.
struct FindCase {
  const char* label;
  Variant v;
  const char16_t* field;
  int32_t from, to;
  bool wildcards;
  int32_t expected_pos;
};

// Exact search ignores case and takes * and ? literally. Wildcard search respects case, so
// "[A-Z]*" passes over apple and pear* and stops at Plum in row 7. A from of 7 skips pear* in row
// 6 and finds pearl in row 8, and a from of 2 behaves like pos0.
TEST_F(RangeIteratorTest, FindTable) {
  const FindCase cases[] = {
      {"exact text, any case", text(u"PLUM"), u"name", 0, 0, false, 7},
      {"asterisk taken literally", text(u"pear*"), u"name", 0, 0, false, 6},
      {"literal asterisk absent", text(u"app*"), u"name", 0, 0, false, 9},
      {"question mark literal", text(u"pea?l"), u"name", 0, 0, false, 9},
      {"number", Variant(int32_t(3)), u"id", 0, 0, false, 7},
      {"number not text", text(u"3"), u"id", 0, 0, false, 9},
      {"wildcard any run", text(u"pear*"), u"name", 0, 0, true, 6},
      {"wildcard from later row", text(u"pear*"), u"name", 7, 0, true, 8},
      {"wildcard case-sensitive", text(u"plum"), u"name", 0, 0, true, 9},
      {"wildcard bracket", text(u"[A-Z]*"), u"name", 0, 0, true, 7},
      {"wildcard digit on numbers", text(u"#"), u"qty", 0, 0, true, 6},
      {"wildcard two digits", text(u"##"), u"qty", 0, 0, true, 5},
      {"bounded range misses", text(u"apple"), u"name", 6, 8, false, 9},
      {"to before from", text(u"apple"), u"name", 8, 6, false, 9},
      {"from below pos0", text(u"apple"), u"name", 2, 0, false, 5},
  };
  for (const FindCase& c : cases) {
    Variant it = table_iterator();
    Variant r = call(it, u"find", {c.v, text(c.field), c.from, c.to, c.wildcards});
    EXPECT_EQ(r.object(), it.object()) << c.label;
    EXPECT_EQ(as_long(get(it, u"pos")), c.expected_pos) << c.label;
  }
}

TEST_F(RangeIteratorTest, FindiAndFinddf) {
  Variant it = table_iterator();
  EXPECT_TRUE(as_bool(get(call(it, u"findi", {Variant(7.0), 3}), u"is_actual")));
  EXPECT_EQ(as_long(get(it, u"pos")), 8);
  call(it, u"set_df", {2});
  EXPECT_EQ(as_long(get(call(it, u"finddf", {text(u"apple")}), u"pos")), 5);
  EXPECT_EQ(as_long(get(call(it, u"finddf", {text(u"p*"), 6, 0, true}), u"pos")), 6);
}

// Host calls of a search, counted through a wrapping double.
class FindCostTest : public RangeIteratorTest {
 protected:
  std::shared_ptr<testing::FailureControl> control = std::make_shared<testing::FailureControl>();
};

TEST_F(FindCostTest, WildcardSearchReadsOnlyItsRowsInGrowingBlocks) {
  for (int32_t r = 5; r <= 200; ++r) put(get(sh, u"Cells", {r, 5}), u"Value", text(u"x"));
  put(get(sh, u"Cells", {150, 5}), u"Value", text(u"hit"));
  RangeIterator it;
  it.init(testing::wrap(range(u"E4:E201"), control));
  control->clear_log();
  // Data rows run from 5 to 200. The blocks cover 5 to 20, then 21 to 100, and the third starts at
  // 101 and contains 150.
  it.findi(text(u"h*"), 1, 0, 0, true);
  EXPECT_EQ(it.pos(), 150);
  // Blocks of 16 and 80 rows, then the one holding row 150: three reads.
  EXPECT_EQ(control->count(u"Value"), 3u);

  it.to_beg();
  control->clear_log();
  // Rows 6 to 8 fit in one block, so a single read is enough. The hit in row 150 lies outside the
  // bounds and must not be found.
  it.findi(text(u"h*"), 1, 6, 8, true);
  EXPECT_EQ(control->count(u"Value"), 1u);
  EXPECT_TRUE(it.is_end());
}

TEST_F(FindCostTest, ExactSearchIsOneMatchAndHostFailureMeansNotFound) {
  RangeIterator it;
  it.init(testing::wrap(range(u"A4:C9"), control));
  control->clear_log();
  it.find(text(u"pearl"), u"name");
  EXPECT_EQ(it.pos(), 8);
  EXPECT_EQ(control->count(u"Match"), 1u);
  // The rule is added after the first search and counts from zero, so the next Match fails. The
  // iterator takes the host's error as not found and goes to the end instead of passing it on.
  control->fail(u"Match");
  it.find(text(u"pearl"), u"name");
  EXPECT_TRUE(it.is_end());
}

TEST_F(RangeIteratorTest, RussianFieldIndexMessage) {
  frame::conf_lorvane& conf = frame::conf_lorvane::shared_instance();
  // The configuration object is shared, so a changed language would leak into later tests. The
  // mode is saved here, and the language id goes back to the 1033 that the test program sets at
  // start.
  const int32_t mode = conf.LangMode();
  conf.LMFixed_LangID_set(1049).LangMode_set(frame::conf_lorvaneLMFixed);
  RangeIterator it;
  it.init(range(u"A4:C9"));
  String description;
  try {
    it.set_df(text(u"nowhere"));
  } catch (const AutomationError& e) {
    description = e.description();
  }
  conf.LMFixed_LangID_set(1033).LangMode_set(mode);
  const String prefix = u"RangeIterator.set_df: (1) Ошибка при вычислении номера поля.";
  EXPECT_EQ(utf8(description.substr(0, prefix.size())), utf8(prefix));
}

}  // namespace
}  // namespace lorvane::tables
