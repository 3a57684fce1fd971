// nm_utils on workbooks of the in-memory host.
#include <gtest/gtest.h>

#include "lorvane/array.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"
#include "support/failing_host.h"
#include "support/host_double_workbook.h"

namespace lorvane::names {
namespace {

using namespace lorvane::testing;

// Localities passed to NameExists and ValByName. The tests also pass 7 and 9, which match none of
// these and give 0 and Empty instead of an error.
constexpr int32_t kLocal = 0, kGlobal = 1, kAny = 2;

// Each test gets its own workbook, whose sheet is renamed Data so that references such as
// ='Data'!$A$1 resolve. The members are initialised in declaration order, and sh is taken from
// book, so book has to stay declared before it.
class NmUtilsTest : public ::testing::Test {
 protected:
  NmUtilsTest()
      : nm(Variant(create_object(u"lorvane_1_1.nm_utils").get())), book(new_workbook()), sh(worksheet(book)) {
    put(sh, u"Name", Variant(String(u"Data")));
  }
  // Goes through the workbook's own Names collection, not through nm, so the name is
  // workbook-level and its setup does not depend on the EditName under test.
  void add_name(StringView name, StringView refers_to) {
    call(get(book, u"Names"), u"Add", {Variant(String(name)), Variant(String(refers_to))});
  }
  // The result is 0 when the name is not found in that scope, 1 when it is found, and 2 when its
  // value also equals scalar. Without a scalar there is nothing to compare, so a found name gives
  // 1.
  int32_t exists(StringView name, int32_t locality, const Variant& scalar = Variant::missing()) {
    return runtime::to_long(call(nm, u"NameExists", {sh, Variant(String(name)), locality, scalar}));
  }
  String address_of(const Variant& rn) { return runtime::to_text(get(rn, u"Address")); }

  Variant nm, book, sh;
};

// The sheet name is wrapped in apostrophes even where it needs none, as with Data, and an
// apostrophe inside it comes through single.
TEST_F(NmUtilsTest, ShPrefixQuotesAlwaysAndDoublesNothing) {
  EXPECT_EQ(runtime::to_text(call(nm, u"sh_prefix", {Variant(String(u"Data")), Variant(String(u"$A$1"))})),
            u"'Data'!$A$1");
  EXPECT_EQ(runtime::to_text(call(nm, u"sh_prefix", {Variant(String(u"Bob's")), Variant(String(u"X"))})),
            u"'Bob's'!X");
}

// Rate holds the number 0.2, so only a numeric 0.2 raises the result from 1 to 2.
TEST_F(NmUtilsTest, NameExistsByScopeAndValue) {
  add_name(u"Rate", u"=0.2");
  EXPECT_EQ(exists(u"Rate", kGlobal), 1);
  EXPECT_EQ(exists(u"Rate", kGlobal, Variant(0.2)), 2);
  EXPECT_EQ(exists(u"Rate", kGlobal, Variant(String(u"0.2"))), 1);  // different value types
  EXPECT_EQ(exists(u"Rate", kGlobal, Variant(0.3)), 1);
  EXPECT_EQ(exists(u"Rate", kAny, Variant(0.2)), 2);
  EXPECT_EQ(exists(u"Rate", kLocal), 0);
  // The name exists, but locality 7 selects no scope, so nothing is found.
  EXPECT_EQ(exists(u"Rate", 7), 0);
  EXPECT_EQ(exists(u"Nowhere", kAny), 0);
}

TEST_F(NmUtilsTest, LocalNamesAreFoundByTheirQualifiedText) {
  // The third argument true puts the name on the sheet, while false, used further down, puts it on
  // the workbook.
  call(nm, u"EditName", {Variant(String(u"Cap")), sh, true, Variant(String(u"=5"))});
  EXPECT_EQ(exists(u"Cap", kLocal, Variant(5.0)), 2);
  EXPECT_EQ(exists(u"Cap", kAny), 1);
}

// The bare text may find a sheet-level name first (the active sheet's own, or another sheet's); the
// workbook-level scope is decided by the found name itself.
TEST_F(NmUtilsTest, ScopesAreTheNamesOwnWhateverTheLookupPrefers) {
  // The new sheet goes after sh, and sh is activated explicitly, so the lookups below do not
  // depend on which sheet Add left active.
  Variant other = call(get(book, u"Worksheets"), u"Add", {}, {named(u"After", sh)});
  put(other, u"Name", Variant(String(u"Other")));
  call(sh, u"Activate");
  call(nm, u"EditName", {Variant(String(u"OnlyLocal")), sh, true, Variant(String(u"=3"))});
  call(nm, u"EditName", {Variant(String(u"Elsewhere")), other, true, Variant(String(u"=4"))});
  EXPECT_EQ(exists(u"OnlyLocal", kGlobal), 0);
  EXPECT_EQ(exists(u"OnlyLocal", kLocal), 1);
  EXPECT_EQ(exists(u"OnlyLocal", kAny), 1);
  // Elsewhere belongs to the other sheet, so from sh it is not found in any scope. kAny covers the
  // names of sh and of the workbook, not those of every sheet.
  EXPECT_EQ(exists(u"Elsewhere", kGlobal), 0);
  EXPECT_EQ(exists(u"Elsewhere", kLocal), 0);
  EXPECT_EQ(exists(u"Elsewhere", kAny), 0);
  // Asking for the workbook scope does not fall back to the sheet's definition: the read fails
  // with 1004.
  EXPECT_AUTOMATION_ERROR(call(nm, u"ValByName", {sh, Variant(String(u"OnlyLocal")), kGlobal}), 1004);

  // Both scopes: each locality reads its own definition.
  add_name(u"Both", u"=1");
  call(nm, u"EditName", {Variant(String(u"Both")), sh, true, Variant(String(u"=2"))});
  EXPECT_EQ(runtime::to_double(call(nm, u"ValByName", {sh, Variant(String(u"Both")), kGlobal})), 1);
  EXPECT_EQ(runtime::to_double(call(nm, u"ValByName", {sh, Variant(String(u"Both")), kLocal})), 2);
  // The value comparison keeps to the scope as well: the workbook's Both is 1, so comparing it
  // with the sheet's 2 gives only "found".
  EXPECT_EQ(exists(u"Both", kGlobal, Variant(1.0)), 2);
  EXPECT_EQ(exists(u"Both", kGlobal, Variant(2.0)), 1);
  EXPECT_EQ(exists(u"Both", kLocal, Variant(2.0)), 2);
}

// With 1 on the workbook and 2 on the sheet, kAny has to return 2.
TEST_F(NmUtilsTest, ValByNameAnyPrefersTheSheetLevelName) {
  add_name(u"Val", u"=1");
  call(nm, u"EditName", {Variant(String(u"Val")), sh, true, Variant(String(u"=2"))});
  EXPECT_EQ(runtime::to_double(call(nm, u"ValByName", {sh, Variant(String(u"Val")), kAny})), 2);
  EXPECT_EQ(runtime::to_double(call(nm, u"ValByName", {sh, Variant(String(u"Val")), kLocal})), 2);
  // An unknown locality gives Empty, whereas a name missing from a known scope raises an error.
  EXPECT_TRUE(call(nm, u"ValByName", {sh, Variant(String(u"Val")), 9}).is_empty());
}

// The name covers B2:C3, and the result is the value of its top left cell B2, not an array.
TEST_F(NmUtilsTest, ValByNameOfABlockIsItsFirstCell) {
  set_value(sh, u"B2", Variant(String(u"first")));
  set_value(sh, u"C2", 7);
  add_name(u"Blk", u"='Data'!$B$2:$C$3");
  EXPECT_EQ(runtime::to_text(call(nm, u"ValByName", {sh, Variant(String(u"Blk")), kGlobal})), u"first");
}

TEST_F(NmUtilsTest, ValByNameReadsTheR1C1FormulaInR1C1Style) {
  add_name(u"Rate", u"=0.25");
  auto control = std::make_shared<FailureControl>();
  // The wrapper counts member reads by name, on objects reached from the sheet too: RefersToR1C1
  // is a member of the name, not of the sheet.
  Variant watched = wrap(sh, control);
  Variant app = application();
  // The reference style belongs to the application, not to this workbook, so it is put back right
  // after the call, before anything is checked. Otherwise later tests could inherit it.
  put(app, u"ReferenceStyle", int32_t(-4150));
  Variant v = call(nm, u"ValByName", {watched, Variant(String(u"Rate")), kGlobal});
  put(app, u"ReferenceStyle", int32_t(1));
  EXPECT_EQ(runtime::to_double(v), 0.25);
  // One read of the R1C1 text and none of the other shows that the formula was fetched once, in
  // the style in force.
  EXPECT_EQ(control->count(u"RefersToR1C1"), 1u);
  EXPECT_EQ(control->count(u"RefersTo"), 0u);
}

TEST_F(NmUtilsTest, ValByNamePassesHostFailuresOn) {
  try {
    call(nm, u"ValByName", {sh, Variant(String(u"Missing")), kGlobal});
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    // The source must still name where the error arose. An error raised again under the library's
    // own name would hide that from the caller.
    EXPECT_NE(e.source(), u"nm_utils");
  }
}

// A name that refers to a constant and a name that does not exist both give Nothing, so callers
// test the result instead of catching an error.
TEST_F(NmUtilsTest, RnByNameFindsBlocksOnly) {
  add_name(u"Table", u"='Data'!$A$1:$C$3");
  add_name(u"Const", u"=42");
  Variant missing = Variant::missing();
  Variant rn = call(nm, u"RnByName", {Variant(String(u"Table")), missing, book});
  EXPECT_EQ(address_of(rn), u"$A$1:$C$3");
  EXPECT_TRUE(call(nm, u"RnByName", {Variant(String(u"Const")), missing, book}).is_nothing());
  EXPECT_TRUE(call(nm, u"RnByName", {Variant(String(u"Nowhere")), missing, book}).is_nothing());
  // With a sheet object as second argument the workbook can be left out.
  EXPECT_EQ(address_of(call(nm, u"RnByName", {Variant(String(u"Table")), sh})), u"$A$1:$C$3");
  // B2:C2 is an address, not a defined name. It resolves on the sheet named by the second
  // argument.
  EXPECT_EQ(address_of(call(nm, u"RnByName", {Variant(String(u"B2:C2")), Variant(String(u"Data")), book})),
            u"$B$2:$C$2");
  // Table exists in the workbook, but an unknown sheet still gives Nothing; the lookup does not go
  // on without it.
  EXPECT_TRUE(
      call(nm, u"RnByName", {Variant(String(u"Table")), Variant(String(u"NoSheet")), book}).is_nothing());
}

// The workbook may be given as text. It is then looked up in the application passed as fourth
// argument or, without one, in the library's own; an unknown workbook gives Nothing.
TEST_F(NmUtilsTest, RnByNameFindsTheWorkbookByNameInTheLibraryApplication) {
  add_name(u"Table", u"='Data'!$A$1:$B$2");
  Variant book_name = get(book, u"Name");
  Variant rn = call(nm, u"RnByName", {Variant(String(u"Table")), Variant::missing(), book_name});
  EXPECT_EQ(address_of(rn), u"$A$1:$B$2");
  Variant with_appl =
      call(nm, u"RnByName", {Variant(String(u"Table")), Variant::missing(), book_name, application()});
  EXPECT_EQ(address_of(with_appl), u"$A$1:$B$2");
  EXPECT_TRUE(
      call(nm, u"RnByName", {Variant(String(u"Table")), Variant::missing(), Variant(String(u"NoBook"))})
          .is_nothing());
}

// The second call finds Spot already defined in the same scope and moves it from A1 to D4.
TEST_F(NmUtilsTest, EditNameReplacesAnExistingDefinition) {
  call(nm, u"EditName", {Variant(String(u"Spot")), sh, false, Variant(String(u"='Data'!$A$1"))});
  call(nm, u"EditName", {Variant(String(u"Spot")), sh, false, Variant(String(u"='Data'!$D$4"))});
  EXPECT_EQ(address_of(call(nm, u"RnByName", {Variant(String(u"Spot")), sh})), u"$D$4");
  try {
    // A name may not begin with a digit, so the host refuses this one.
    call(nm, u"EditName", {Variant(String(u"1bad")), sh, false, Variant(String(u"=1"))});
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);  // the host's own refusal, passed on unchanged
    EXPECT_NE(e.source(), u"nm_utils");
  }
}

// The first element is the one at the lower bounds, whatever they are: (0, 1) in the matrix, index
// 3 in the list, where it is 7. A block gives its first cell, and a plain value comes back as it
// is.
TEST_F(NmUtilsTest, XScalarReducesArraysAndBlocks) {
  Array a = Array::matrix(VarType::Variant, 0, 1, 1, 2);
  a.put({0, 1}, Variant(String(u"corner")));
  EXPECT_EQ(runtime::to_text(call(nm, u"x_Scalar", {Variant(a)})), u"corner");
  EXPECT_EQ(runtime::to_long(call(nm, u"x_Scalar", {Variant(Array::of({7, 8}, 3))})), 7);
  EXPECT_EQ(runtime::to_long(call(nm, u"x_Scalar", {int32_t(5)})), 5);
  set_value(sh, u"A1", 11);
  set_value(sh, u"B1", 12);
  EXPECT_EQ(runtime::to_long(call(nm, u"x_Scalar", {range(sh, u"A1:B1")})), 11);
  EXPECT_EQ(runtime::to_long(call(nm, u"x_Scalar", {range(sh, u"B1")})), 12);
  // An array without elements has no first one, which is error 9, and Nothing has no value to
  // read, which is error 91.
  EXPECT_AUTOMATION_ERROR(call(nm, u"x_Scalar", {Variant(Array())}), 9);
  EXPECT_AUTOMATION_ERROR(call(nm, u"x_Scalar", {Variant::nothing()}), 91);
}

TEST_F(NmUtilsTest, EditNameOnAGoneSheetRaises424AndAddsNothing) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed workbook" : "deleted sheet");
    Variant other_book = new_workbook();
    Variant gone = worksheet(other_book);
    if (close) {
      call(other_book, u"Close");
    } else {
      // A workbook has to keep at least one sheet, so another is added before this one is deleted.
      call(get(other_book, u"Worksheets"), u"Add");
      call(gone, u"Delete");
      // The baseline for the count after the failed calls: 0 before and 0 after means that neither
      // call left a name behind.
      EXPECT_EQ(runtime::to_long(get(get(other_book, u"Names"), u"Count")), 0);
    }
    EXPECT_AUTOMATION_ERROR(
        call(nm, u"EditName", {Variant(String(u"Cap")), gone, true, Variant(String(u"=5"))}), 424);
    EXPECT_AUTOMATION_ERROR(
        call(nm, u"EditName", {Variant(String(u"Cap")), gone, false, Variant(String(u"=5"))}), 424);
    // A closed workbook can no longer be asked for its names, so only the deleted sheet case
    // counts them.
    if (!close) {
      EXPECT_EQ(runtime::to_long(get(get(other_book, u"Names"), u"Count")), 0);
    }
  }
}

}  // namespace
}  // namespace lorvane::names
