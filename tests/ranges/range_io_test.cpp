// read_range and write_range on the in-memory host with plain and companion values, in both modes, and their
// failure paths with the host modes checked afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"
#include "support/host_double_workbook.h"

namespace lorvane::ranges {
namespace {

using namespace lorvane::testing;

// The literal has its top bit set, so it is written unsigned and cast to the signed type of error
// numbers. The operations add their own code to it: 5 for reading, 6 for writing.
constexpr int32_t kBase = static_cast<int32_t>(0x80040000u);
// The calculation mode put on the host before a failing write, so that the test can see it come
// back.
constexpr int32_t kAutomatic = -4105;

// Copies of the returned Variant refer to the same companion object, which is what lets tests
// check that a destination object was kept.
Variant companion() {
  return Variant(frame::create_companion(u"korvo").get());
}

// Values are appended in the order given and are read back from index 1.
Variant companion_list(std::initializer_list<Variant> values) {
  Variant k = companion();
  for (const Variant& v : values) call(k, u"ar_append", {v});
  return k;
}

// ar_get_variant hands the element back through its second argument, so v has to be a variable.
// Elements that are arrays show up as "<array>", which lets a test tell them from plain values
// without looking inside.
std::vector<std::string> texts_of_list(const Variant& k) {
  std::vector<std::string> out;
  int32_t n = runtime::to_long(get(k, u"arS"));
  for (int32_t i = 1; i <= n; ++i) {
    Variant v;
    call(k, u"ar_get_variant", {i, v});
    out.push_back(v.is_array() ? "<array>" : utf8(runtime::to_text(v)));
  }
  return out;
}

// Each element spells its own indices, row times ten plus column, so (2, 1) holds 21 and a shifted
// or transposed write shows at once. This holds for column indices below 10.
Array matrix(int32_t l1, int32_t u1, int32_t l2, int32_t u2) {
  Array a = Array::matrix(VarType::Variant, l1, u1, l2, u2);
  for (int32_t r = l1; r <= u1; ++r)
    for (int32_t c = l2; c <= u2; ++c) a.put({r, c}, Variant(int32_t(r * 10 + c)));
  return a;
}

// Every test gets its own sheet, and calls go through dispatch by name, as a script host would
// make them.
class RangeIoTest : public ::testing::Test {
 protected:
  RangeIoTest() : rm(Variant(create_object(u"lorvane_1_1.rm_utils").get())), sh(new_sheet()) {}

  // dest is taken by reference because read_range returns its result through that argument.
  void read(bool linear, const Variant& src, Variant& dest, bool formulas = false, bool force = false) {
    call(rm, u"read_range", {linear, src, dest, formulas, force});
  }
  void write(bool linear, const Variant& src, const Variant& dest, bool preformat = false,
             bool formulas = false) {
    call(rm, u"write_range", {linear, src, dest, preformat, formulas});
  }
  // The cells of a block as texts, row by row ("" for an empty cell).
  std::vector<std::string> texts(StringView address) {
    Variant v = value_at(sh, address);
    std::vector<std::string> out;
    // The value of a single cell is not an array, so it becomes a list of one text.
    if (!v.is_array()) return {utf8(runtime::to_text(v))};
    const Array& a = v.array();
    for (int32_t r = 1; r <= a.ubound(1); ++r)
      for (int32_t c = 1; c <= a.ubound(2); ++c) out.push_back(utf8(runtime::to_text(a(r, c))));
    return out;
  }
  // values must hold one number per cell, row by row, since the loop takes one for each cell
  // without checking for the end of the list.
  void fill(StringView address, std::initializer_list<int32_t> values) {
    Variant rn = range(sh, address);
    int32_t rows = runtime::to_long(get(get(rn, u"Rows"), u"Count"));
    int32_t cols = runtime::to_long(get(get(rn, u"Columns"), u"Count"));
    Array a = Array::matrix(VarType::Variant, 1, rows, 1, cols);
    auto it = values.begin();
    for (int32_t r = 1; r <= rows; ++r)
      for (int32_t c = 1; c <= cols; ++c) a.put({r, c}, Variant(*it++));
    // The cells are set through the host's own Value, so the setup does not depend on the
    // write_range under test.
    put(rn, u"Value", Variant(a));
  }

  Variant rm, sh;
};

// Nothing on either side ends the call quietly: the old content of dest stays and no error is
// raised.
TEST_F(RangeIoTest, ReadWithoutSourceOrDestinationDoesNothing) {
  Variant dest(String(u"kept"));
  read(false, Variant::nothing(), dest);
  EXPECT_EQ(dest.string(), u"kept");
  Variant none = Variant::nothing();
  read(false, range(sh, u"A1"), none);
  EXPECT_TRUE(none.is_nothing());
}

// The shape of the result follows the source: one cell gives its plain value, one larger area a
// two-dimensional array counted from 1, and several areas a companion list with one entry per
// area.
TEST_F(RangeIoTest, AreaModeReadsOneValuePerArea) {
  fill(u"A1:C2", {1, 2, 3, 4, 5, 6});
  Variant v;
  read(false, range(sh, u"B2"), v);
  EXPECT_EQ(runtime::to_long(v), 5);
  read(false, range(sh, u"A1:C2"), v);
  ASSERT_TRUE(v.is_array());
  EXPECT_EQ(v.array().bounds(), (std::vector<ArrayBound>{{1, 2}, {1, 3}}));
  EXPECT_EQ(runtime::to_long(v.array()(2, 3)), 6);
  // A1 is an area of one cell and arrives as 1, while B1:C2 arrives as an array.
  read(false, range(sh, u"A1,B1:C2"), v);
  EXPECT_EQ(runtime::type_name(v), u"korvo");
  EXPECT_EQ(texts_of_list(v), (std::vector<std::string>{"1", "<array>"}));
}

// A companion passed as destination is filled in place and not replaced by a new object, so other
// references to it see the result. Its old content goes: here a scalar becomes a list.
TEST_F(RangeIoTest, CompanionDestinationIsFilledAndKept) {
  fill(u"A1", {7});
  Variant k = companion();
  Variant held = k;
  read(false, range(sh, u"A1"), k);
  EXPECT_EQ(k.object(), held.object());
  EXPECT_TRUE(runtime::to_boolean(get(k, u"kisSc")));
  Variant s;
  call(k, u"sc_get", {s});
  EXPECT_EQ(runtime::to_long(s), 7);
  read(true, range(sh, u"A1:B1"), k);  // the same object becomes a list
  EXPECT_EQ(k.object(), held.object());
  EXPECT_EQ(texts_of_list(k), (std::vector<std::string>{"7", ""}));
}

// With force, area mode wraps even a single cell as a 1 by 1 array inside a list. Linear mode has
// no arrays to keep, so it gives a list with the plain value.
TEST_F(RangeIoTest, ForcedOneCellArrays) {
  fill(u"A1", {3});
  Variant v;
  read(false, range(sh, u"A1"), v, false, true);
  ASSERT_EQ(runtime::to_long(get(v, u"arS")), 1);
  Variant e;
  call(v, u"ar_get_variant", {1, e});
  ASSERT_TRUE(e.is_array());
  EXPECT_EQ(e.array().bounds(), (std::vector<ArrayBound>{{1, 1}, {1, 1}}));
  EXPECT_EQ(runtime::to_long(e.array()(1, 1)), 3);
  Variant lin;
  read(true, range(sh, u"A1"), lin, false, true);
  EXPECT_EQ(texts_of_list(lin), (std::vector<std::string>{"3"}));
}

// A1:B2 is cut from a block three columns wide, so its rows give 1, 2 and then 4, 5. Without force
// a single cell still yields a plain value, not a list.
TEST_F(RangeIoTest, LinearModeFlattensAreaAfterAreaRowByRow) {
  fill(u"A1:C2", {1, 2, 3, 4, 5, 6});
  Variant v;
  read(true, range(sh, u"A1:B2"), v);
  EXPECT_EQ(texts_of_list(v), (std::vector<std::string>{"1", "2", "4", "5"}));
  read(true, range(sh, u"A1,C1:C2"), v);
  EXPECT_EQ(texts_of_list(v), (std::vector<std::string>{"1", "3", "6"}));
  Variant one;
  read(true, range(sh, u"C2"), one);
  EXPECT_EQ(runtime::to_long(one), 6);
}

// The formula is entered in A1 style in B1 and comes back relative to its cell: A1 lies one column
// to the left, hence RC[-1].
TEST_F(RangeIoTest, FormulasAreReadInR1C1) {
  put(range(sh, u"B1"), u"Formula", Variant(String(u"=A1+1")));
  Variant v;
  read(false, range(sh, u"B1"), v, true);
  EXPECT_EQ(runtime::to_text(v), u"=RC[-1]+1");
}

// Cell (r, c) of the area, counted from 1, takes element (r, c) of the array whatever its lower
// bound. With bounds from 0, row 0 and column 0 are left out and the first cell gets 11, not 0.
TEST_F(RangeIoTest, AreaModeWritesArraysByTheirOwnIndices) {
  write(false, Variant(matrix(0, 2, 0, 2)), range(sh, u"B2:C3"));
  EXPECT_EQ(texts(u"B2:C3"), (std::vector<std::string>{"11", "12", "21", "22"}));
}

// Unlike a plain Value assignment on the host, a scalar is not repeated over the area.
TEST_F(RangeIoTest, ScalarFillsTheTopLeftAndEmptiesTheRest) {
  fill(u"A1:B2", {1, 2, 3, 4});
  write(false, Variant(int32_t(5)), range(sh, u"A1:B2"));
  EXPECT_EQ(texts(u"A1:B2"), (std::vector<std::string>{"5", "", "", ""}));
}

// Bold on B1 must survive, so Empty may clear contents but not formats.
TEST_F(RangeIoTest, EmptyClearsContentsAndKeepsFormats) {
  fill(u"A1:B1", {1, 2});
  put(get(range(sh, u"A1:B1"), u"Font"), u"Bold", true);
  write(false, Variant(), range(sh, u"A1:B1"));
  EXPECT_EQ(texts(u"A1:B1"), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(runtime::to_boolean(get(get(range(sh, u"B1"), u"Font"), u"Bold")));
}

// A one-dimensional array is not spread over the cells. It counts as one value, lands as a marker
// text in the first cell, and the rest is emptied as for a scalar.
TEST_F(RangeIoTest, OneDimensionalArrayLandsAsItsMarker) {
  for (bool linear : {false, true}) {
    write(linear, Variant(Array::of({1, 2})), range(sh, u"A1:B1"));
    EXPECT_EQ(texts(u"A1:B1"), (std::vector<std::string>{"?array Variant()", ""}));
  }
}

// The last two arguments are preformat and formulas. With formulas on, the text is taken as R1C1,
// so R1C1 means $A$1 and 4 * 2 gives 8. With preformat alone, the same text stays a text.
TEST_F(RangeIoTest, FormulaTextsDependOnTheFlags) {
  fill(u"A1", {4});
  Variant formula(String(u"=R1C1*2"));
  write(false, formula, range(sh, u"B1"), false, true);
  EXPECT_EQ(runtime::to_text(get(range(sh, u"B1"), u"Formula")), u"=$A$1*2");
  EXPECT_EQ(runtime::to_long(value_at(sh, u"B1")), 8);
  write(false, formula, range(sh, u"C1"), true, false);
  EXPECT_EQ(runtime::to_text(value_at(sh, u"C1")), u"=R1C1*2");
  write(false, Variant(String(u"=A1*3")), range(sh, u"D1"), false, false);
  EXPECT_EQ(runtime::to_long(value_at(sh, u"D1")), 12);  // the host interprets the text itself
}

// The block goes in with one Value set and only the formula cell gets a set of its own. The 20
// shows that the formula was calculated from the 2 beside it, and preformat keeps "007" from
// becoming 7.
TEST_F(RangeIoTest, FormulasInABlockAreSetOneByOneAfterIt) {
  Array block = Array::matrix(VarType::Variant, 1, 1, 1, 3);
  block.put({1, 1}, 2);
  block.put({1, 2}, Variant(String(u"=RC[-1]*10")));
  block.put({1, 3}, Variant(String(u"007")));
  auto control = std::make_shared<FailureControl>();
  write(false, Variant(block), wrap(range(sh, u"A1:C1"), control), true, true);
  EXPECT_EQ(texts(u"A1:C1"), (std::vector<std::string>{"2", "20", "007"}));
  EXPECT_EQ(control->count(u"Value="), 1u);
  EXPECT_EQ(control->count(u"FormulaR1C1="), 1u);
  EXPECT_EQ(runtime::to_text(block(1, 2)), u"=RC[-1]*10");  // the caller's array is untouched
}

// Null has no cell value of its own here and is written as the text "null".
TEST_F(RangeIoTest, PreformatKeepsTextsAsTexts) {
  Array block = Array::matrix(VarType::Variant, 1, 1, 1, 3);
  block.put({1, 1}, Variant(String(u"123")));
  block.put({1, 2}, Variant(Date{39610}));
  block.put({1, 3}, Variant::null());
  write(false, Variant(block), range(sh, u"A1:C1"), true, false);
  Variant v = value_at(sh, u"A1:C1");
  EXPECT_TRUE(v.array()(1, 1).is_string());
  EXPECT_EQ(runtime::to_text(v.array()(1, 1)), u"123");
  // A date goes in as its ISO text, which the host enters as that date whatever its own date order.
  EXPECT_TRUE(v.array()(1, 2).is(VarType::Date));
  EXPECT_EQ(v.array()(1, 2).date().serial, 39610);
  EXPECT_EQ(runtime::to_text(v.array()(1, 3)), u"null");
}

// In area mode each list entry belongs to one area and fills just its first cell. The third value
// has no area and is dropped; with a list that is too short, the areas left over are emptied.
TEST_F(RangeIoTest, CompanionListIntoAreas) {
  fill(u"A1:B1", {9, 9});
  fill(u"D1", {9});
  write(false, companion_list({Variant(int32_t(1)), Variant(int32_t(2)), Variant(int32_t(3))}),
        range(sh, u"A1:B1,D1"));
  EXPECT_EQ(texts(u"A1:D1"), (std::vector<std::string>{"1", "", "", "2"}));
  write(false, companion_list({Variant(int32_t(5))}), range(sh, u"A1:B1,D1"));
  EXPECT_EQ(texts(u"A1:D1"), (std::vector<std::string>{"5", "", "", ""}));
}

// Linear mode deals the values out cell by cell, and cells beyond the last value are emptied, so
// no 9 survives.
TEST_F(RangeIoTest, CompanionValuesInLinearMode) {
  fill(u"A1:B2", {9, 9, 9, 9});
  write(true, companion_list({Variant(int32_t(1)), Variant(int32_t(2)), Variant(int32_t(3))}),
        range(sh, u"A1:B2"));
  EXPECT_EQ(texts(u"A1:B2"), (std::vector<std::string>{"1", "2", "3", ""}));
  fill(u"A1:C1", {9, 9, 9});
  Variant scalar = companion();
  call(scalar, u"sc_set", {Variant(int32_t(4))});
  write(true, scalar, range(sh, u"A1,B1:C1"));
  EXPECT_EQ(texts(u"A1:C1"), (std::vector<std::string>{"4", "", ""}));
  // Areas are filled in the order of the address, not by their place on the sheet: C1 comes first
  // and gets 6.
  write(true, companion_list({Variant(int32_t(6)), Variant(int32_t(7)), Variant(int32_t(8))}),
        range(sh, u"C1,A1:B1"));
  EXPECT_EQ(texts(u"A1:C1"), (std::vector<std::string>{"7", "8", "6"}));
}

// A plain value counts as a list of one: the first area takes it and the others are cleared.
TEST_F(RangeIoTest, PlainValueIntoSeveralAreasClearsTheOthers) {
  fill(u"A1:C1", {9, 9, 9});
  write(false, Variant(int32_t(1)), range(sh, u"A1,B1,C1"));
  EXPECT_EQ(texts(u"A1:C1"), (std::vector<std::string>{"1", "", ""}));
}

// A write of one area without formulas is a single step and leaves the host's modes alone. With
// two areas they are switched around the work and restored in reverse order.
TEST_F(RangeIoTest, ModesAreSwitchedOnlyForSeveralAreasOrFormulas) {
  auto control = std::make_shared<FailureControl>();
  write(false, Variant(int32_t(1)), wrap(range(sh, u"A1:B2"), control));
  EXPECT_EQ(control->count(u"Calculation="), 0u);
  control->clear_log();
  write(false, Variant(int32_t(1)), wrap(range(sh, u"A1,B2"), control));
  std::vector<std::string> puts;
  // Just these four kinds of entry matter for the order; the other host calls in the log are left
  // out.
  for (const auto& e : control->log())
    if (e == "Calculation=" || e == "ScreenUpdating=" || e == "Value=" || e == "ClearContents")
      puts.push_back(e);
  EXPECT_EQ(puts, (std::vector<std::string>{"Calculation=", "ScreenUpdating=", "Value=", "ClearContents",
                                            "ScreenUpdating=", "Calculation="}));
}

// Two areas are used so that the modes really are switched before the protected sheet refuses the
// write.
TEST_F(RangeIoTest, ProtectedSheetFailsTheWriteAndTheModesComeBack) {
  Variant app = application();
  put(app, u"Calculation", kAutomatic);
  put(app, u"ScreenUpdating", true);
  call(sh, u"Protect", {Variant(String(u"pw"))});
  try {
    write(false, Variant(int32_t(1)), range(sh, u"A1,C3"));
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kBase + 6);
    EXPECT_EQ(e.source(), u"rm_utils");
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix. The host's own message follows after the slashes.
    EXPECT_EQ(e.description().rfind(u"rm_utils.write_range: (6) Error writing cells.\r\n// ", 0), 0u)
        << utf8(e.description());
    EXPECT_NE(e.description().find(u"protected"), String::npos) << utf8(e.description());
  }
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), kAutomatic);
  EXPECT_TRUE(runtime::to_boolean(get(app, u"ScreenUpdating")));
  call(sh, u"Unprotect", {Variant(String(u"pw"))});
}

// Each area is one Value set, so failing the second one stops the write at C1:C2. A1:A2 is already
// done and is not rolled back.
TEST_F(RangeIoTest, FailureHalfWayKeepsTheCellsWrittenBeforeIt) {
  Variant app = application();
  put(app, u"Calculation", kAutomatic);
  auto control = std::make_shared<FailureControl>();
  control->fail_put(u"Value", 2).description = u"disk on fire";
  EXPECT_AUTOMATION_ERROR_TEXT(write(false, companion_list({Variant(int32_t(1)), Variant(int32_t(2))}),
                                     wrap(range(sh, u"A1:A2,C1:C2"), control)),
                               kBase + 6,
                               u"rm_utils.write_range: (6) Error writing cells.\r\n// disk on fire");
  EXPECT_EQ(texts(u"A1:A2"), (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), kAutomatic);
  EXPECT_TRUE(runtime::to_boolean(get(app, u"ScreenUpdating")));
}

// The unfinished formula is refused when it is set on its own, after the block, so the 3 in A1 is
// already there.
TEST_F(RangeIoTest, RefusedFormulaKeepsTheBlockAndRestoresTheModes) {
  Variant app = application();
  put(app, u"Calculation", kAutomatic);
  Array block = Array::matrix(VarType::Variant, 1, 1, 1, 2);
  block.put({1, 1}, 3);
  block.put({1, 2}, Variant(String(u"=SUM(")));
  try {
    write(false, Variant(block), range(sh, u"A1:B1"), false, true);
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kBase + 6);
    EXPECT_EQ(e.description().rfind(u"rm_utils.write_range: (6) Error writing cells.\r\n// ", 0), 0u);
  }
  EXPECT_EQ(texts(u"A1"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), kAutomatic);
  EXPECT_TRUE(runtime::to_boolean(get(app, u"ScreenUpdating")));
}

// Formula cells are set in the block's row order, in area mode and in linear mode alike: a refusal of the
// third leaves exactly the first row written.
TEST_F(RangeIoTest, FormulaCellsAreSetInRowOrder) {
  Array block = Array::matrix(VarType::Variant, 1, 2, 1, 2);
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 2; ++c) block.put({r, c}, Variant(u"=" + utf16(std::to_string(r * 10 + c))));
  for (bool linear : {false, true}) {
    // Clears what the previous mode wrote, so that the two rows of texts below come from this pass
    // alone.
    write(false, Variant(), range(sh, u"A1:B2"));
    Variant src = linear ? companion_list({Variant(String(u"=11")), Variant(String(u"=12")),
                                           Variant(String(u"=21")), Variant(String(u"=22"))})
                         : Variant(block);
    auto control = std::make_shared<FailureControl>();
    // The third formula in row order is "=21" for A2. Setting by columns would have left 11 and 21
    // in the cells instead.
    control->fail_put(u"FormulaR1C1", 3);
    EXPECT_AUTOMATION_ERROR(write(linear, src, wrap(range(sh, u"A1:B2"), control), false, true), kBase + 6);
    EXPECT_EQ(texts(u"A1:B2"), (std::vector<std::string>{"11", "12", "", ""})) << linear;
  }
}

// A scalar needs a block as large as the area to empty the other cells. For the whole sheet that
// block is refused before the first cell is touched, so the 9 stays.
TEST_F(RangeIoTest, AreaTooLargeForMemoryIsRefusedBeforeWriting) {
  fill(u"A1", {9});
  EXPECT_AUTOMATION_ERROR_TEXT(write(false, Variant(int32_t(5)), get(sh, u"Cells")), kBase + 6,
                               u"rm_utils.write_range: (6) Error writing cells.\r\n// Out of memory");
  EXPECT_EQ(texts(u"A1"), (std::vector<std::string>{"9"}));
  write(false, Variant(), get(sh, u"Cells"));  // clearing needs no block
  EXPECT_EQ(texts(u"A1"), (std::vector<std::string>{""}));
}

// Three values meet 40000 cells: the values go to the start and the cells after them read as
// empty.
TEST_F(RangeIoTest, ShortListIntoALargeAreaInLinearMode) {
  write(true, companion_list({Variant(int32_t(1)), Variant(int32_t(2)), Variant(int32_t(3))}),
        range(sh, u"A1:B20000"));
  EXPECT_EQ(texts(u"A1:B3"), (std::vector<std::string>{"1", "2", "3", "", "", ""}));
}

// The list already counts two entries, one per area, although the second value never arrived, so a
// caller can't take the count as proof of a complete read.
TEST_F(RangeIoTest, ReadFailureIsAReadErrorAndKeepsWhatWasStored) {
  auto control = std::make_shared<FailureControl>();
  control->fail(u"Value", 2).description = u"gone";
  Variant dest = companion();
  Variant held = dest;
  EXPECT_AUTOMATION_ERROR_TEXT(read(false, wrap(range(sh, u"A1,B1"), control), dest), kBase + 5,
                               u"rm_utils.read_range: (5) Error reading cells.\r\n// gone");
  EXPECT_EQ(dest.object(), held.object());
  EXPECT_EQ(runtime::to_long(get(dest, u"arS")), 2);
}

// In linear mode the list grows by what was read, so the failed area adds no entries. dest
// receives the list even though the call raises.
TEST_F(RangeIoTest, LinearReadFailureLeavesTheCellsReadBeforeIt) {
  fill(u"A1:B1", {1, 2});
  auto control = std::make_shared<FailureControl>();
  control->fail(u"Value", 2);
  Variant dest;
  EXPECT_AUTOMATION_ERROR(read(true, wrap(range(sh, u"A1:B1,D1:D2"), control), dest), kBase + 5);
  EXPECT_EQ(texts_of_list(dest), (std::vector<std::string>{"1", "2"}));
}

// Arguments of the wrong kind give the plain type mismatch and not the read or write error, which
// is kept for failures on the cells. Nothing is again accepted and ignored.
TEST_F(RangeIoTest, NonRangeArgumentsAreATypeMismatch) {
  Variant v;
  EXPECT_AUTOMATION_ERROR(call(rm, u"read_range", {false, int32_t(1), v, false}), 13);
  EXPECT_AUTOMATION_ERROR(call(rm, u"write_range", {false, int32_t(1), Variant(String(u"A1")), false, false}),
                          13);
  write(false, Variant::nothing(), range(sh, u"A1"));  // no source: nothing happens
  write(false, Variant(int32_t(1)), Variant::nothing());
}

// 32768 characters is one more than a cell can hold. The long text sits in the last element while
// the others differ from what the cells contain, so a partly written block would show up as 11, 12
// or 21.
TEST_F(RangeIoTest, ATextLongerThanACellHoldsIsRefusedAndTheBlockStaysAsItWas) {
  fill(u"A1:B2", {1, 2, 3, 4});
  for (bool formulas : {false, true}) {
    SCOPED_TRACE(formulas ? "as formulas" : "as values");
    Array a = matrix(1, 2, 1, 2);
    a.put({2, 2}, Variant(String(32768, u'x')));
    try {
      write(false, Variant(a), range(sh, u"A1:B2"), false, formulas);
      ADD_FAILURE() << "the text went in";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), kBase + 6);  // writing cells failed, with the host's refusal as its reason
    }
    EXPECT_EQ(texts(u"A1:B2"), (std::vector<std::string>{"1", "2", "3", "4"}));
  }
}

}  // namespace
}  // namespace lorvane::ranges
