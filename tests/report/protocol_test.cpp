// The instance protocol: new instances, deep copies and lines, also through a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "report/report_items.h"
#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

namespace co = frame::companion;

// Creates a helper object by class name and hands it back as a Variant, the form in which the
// protocol members and late-bound calls take it. The local ObjectRef ends with the function, so
// the object lives on through the reference the returned Variant holds.
Variant companion(StringView cls) {
  ObjectRef o = frame::create_companion(cls);
  return Variant(o.get());
}

Variant as_variant(const Ref<md_report>& r) {
  return Variant(static_cast<Object*>(r.get()));
}

// A report with two levels on X, values of several types, holes left by deletions, formats, a heading,
// names, non-default flags and base.
Ref<md_report> sample() {
  // Positions 1 and 3 of a CV lie on X and position 2 on Y, so each CV below reads inner column,
  // row, outer column.
  Ref<md_report> r = report_with_map({u"x1", u"y1", u"x2"}, false, true);
  // The moduli 7, 11 and 3 share no factor, so the triples repeat after 231 steps and the 30
  // passes write 30 different cells. Even passes store text and odd ones numbers: i = 0 stores
  // "v0" under 0, r0, 0, the cell that two copy tests read back.
  for (int i = 0; i < 30; ++i) {
    String inner = utf16(std::to_string(i % 7)), outer = utf16(std::to_string(i % 3)),
           row = utf16("r" + std::to_string(i % 11));
    set(*r, cv({inner.c_str(), row.c_str(), outer.c_str()}),
        i % 2 ? Variant(i) : Variant(utf16("v" + std::to_string(i))));
  }
  set(*r, cv({u"", u"r1", u"1"}), Variant(2.5));
  set(*r, cv({u"x", u"", u""}), Variant(true));
  set(*r, cv({u"x", u"r2", u""}), Variant());
  // Pass i = 3 wrote 3, r3, 0, so the first deletion removes a stored value. No pass wrote 5, r3,
  // 0, so the second one meets a cell without a value and must go through without an error.
  for (const char16_t* del : {u"3", u"5"}) {
    Variant c = cv({del, u"r3", u"0"});
    r->DeleteValue(c);
  }
  // Pass i = 1 wrote this cell. Row r1 itself stays in use, through the 2.5 stored above and the
  // text of pass 12.
  Variant c = cv({u"1", u"r1", u"1"});
  r->DeleteValue(c);
  Variant p = pattern({any(), Variant(u"r1"), any()});
  r->SetFormat(p, u"b");
  Variant h = cv({u"first", u"second"});
  r->SetHeading(h);
  Variant names = cv({u"inner", u"row", u"outer"});
  r->SetCoordNames(names);
  // Errors of this report are now numbered from kObjectErrorBase + 20000, so tests that make the
  // sample fail compare with that sum instead of kBase.
  r->set_ErrorCodeBase(20000);
  return r;
}

// Everything a caller can observe, including the key numbers that references carry.
void expect_same_report(md_report& a, md_report& b) {
  EXPECT_EQ(key_list(a, true), key_list(b, true));
  EXPECT_EQ(key_list(a, false), key_list(b, false));
  // Capacities are compared as well as keys, so a restored or copied report must reproduce the
  // room and the key numbers of the source, not just the same visible content.
  for (bool x : {true, false}) {
    const Axis& ka = a.data().axis(x);
    const Axis& kb = b.data().axis(x);
    EXPECT_EQ(ka.key_capacity(), kb.key_capacity());
    EXPECT_EQ(ka.capacity(), kb.capacity());
    // The loop runs until both lists end at 0, so an axis with extra keys makes ASSERT_EQ compare
    // a key number with 0. A failed ASSERT leaves this helper only; the calling test goes on.
    for (int32_t n = ka.first(), m = kb.first(); n || m; n = ka.next(n), m = kb.next(m)) {
      ASSERT_EQ(n, m);
      EXPECT_EQ(ka.num_to_ind(n), kb.num_to_ind(m));
    }
  }
  // Wildcards in three positions select the stored values of a report with three coordinates, so
  // this helper suits the sample but not a fresh report with two.
  Variant p1 = pattern({any(), any(), any()}), p2 = pattern({any(), any(), any()});
  Variant ra, rb;
  a.Select_(p1, mdr_skValueRefs, ra);
  b.Select_(p2, mdr_skValueRefs, rb);
  ASSERT_TRUE(ra.is_array());
  ASSERT_TRUE(same(ra, rb));
  for (size_t i = 0; i < ra.array().size(); ++i) {
    Variant ref = ra.array().linear(i);
    EXPECT_TRUE(same(a.GetValue(ref), b.GetValue(ref)));
  }
  Variant fa, fb, pa, pb;
  a.GetFormats(pa, fa);
  b.GetFormats(pb, fb);
  EXPECT_TRUE(same(fa, fb));
  EXPECT_TRUE(same(pa, pb));
  EXPECT_TRUE(same(a.Heading(), b.Heading()));
  Variant na, nb;
  a.GetCoordNames(na);
  b.GetCoordNames(nb);
  EXPECT_TRUE(same(na, nb));
  EXPECT_EQ(a.ErrorCodeBase(), b.ErrorCodeBase());
  EXPECT_EQ(a.RootToBegX(), b.RootToBegX());
  EXPECT_EQ(a.RootToBegY(), b.RootToBegY());
  EXPECT_TRUE(b.IsActual());
  // Internal consistency is checked on b alone, so callers pass the restored or copied report
  // second.
  expect_consistent(b);
}

TEST(InstanceProtocol, NewInstanceIsAFreshReport) {
  Ref<md_report> r = sample();
  Variant out;
  r->iknewinstance_get(out);
  ASSERT_TRUE(out.is_object());
  // The source has three coordinates and names of its own, so two coordinates and the name Y show
  // that the new instance took neither from it.
  EXPECT_EQ(get(out, u"DimCountCV").long_value(), 2);
  Variant names;
  call(out, u"GetCoordNames", {names});
  EXPECT_EQ(names.array()(2).string(), u"Y");
  Variant obj = as_variant(r);
  for (const char16_t* marker : {u"iknewinstance", u"ikcopy1ex", u"ikline"})
    EXPECT_TRUE(call(obj, marker).is_empty());
  // Like every checked member, a report that is not actual hands out no new instance.
  Variant broken = cv({u"\r", u"a", u"b"});
  // A carriage return inside a coordinate ends in the critical error 1, which leaves the report
  // not actual. The base of 20000 still counts in that state.
  EXPECT_AUTOMATION_ERROR(r->SetValue(broken, Variant(1)), kObjectErrorBase + 20000 + 1);
  Variant none;
  EXPECT_AUTOMATION_ERROR_TEXT(r->iknewinstance_get(none), kObjectErrorBase + 20000 + 11,
                               u"md_report.iknewinstance_get: (11) Object is not actual, must initialize.");
  EXPECT_TRUE(none.is_empty());
}

TEST(LineProtocol, RoundTripThroughOneLine) {
  for (bool fresh : {true, false}) {
    Ref<md_report> r = fresh ? make_object<md_report>() : sample();
    Variant line = companion(co::kLineClass);
    r->ikline_st(line);
    // A fresh report and a filled one give the same number of items: content changes what the
    // items hold, not how many there are.
    EXPECT_EQ(get(line, u"line_count").long_value(), 30);
    Ref<md_report> back = make_object<md_report>();
    // The reader starts with three coordinates in another arrangement, so the restore has to
    // replace the map and the sizes. With the fresh source it must come down from three
    // coordinates to two.
    Variant other = cv({u"y1", u"x1", u"x2"});
    back->SetCoordMap(other);
    back->ikline_rst(line);
    if (fresh) {
      EXPECT_EQ(key_list(*back, true), key_list(*r, true));
      EXPECT_EQ(back->DimCountCV(), 2);
      EXPECT_TRUE(back->IsActual());
    } else {
      expect_same_report(*r, *back);
    }
  }
}

TEST(LineProtocol, SavedToAFileAndLoadedBack) {
  Ref<md_report> r = sample();
  Variant line = companion(co::kLineClass);
  r->ikline_st(line);
  std::filesystem::path path = std::filesystem::temp_directory_path() / "report_line_test.line";
  call(line, co::kLineSave, {Variant(utf16(path.string()))});
  Variant loaded = companion(co::kLineClass);
  call(loaded, co::kLineLoad, {Variant(utf16(path.string()))});
  // The file is gone before the restore starts, so whatever back reads must already be in the
  // loaded line.
  std::filesystem::remove(path);
  Ref<md_report> back = make_object<md_report>();
  back->ikline_rst(loaded);
  expect_same_report(*r, *back);
  // The restored report is a working report.
  set(*back, cv({u"new", u"row", u"9"}), Variant(1));
  expect_consistent(*back);
}

TEST(LineProtocol, NotActualReportCannotWriteButCanRead) {
  Ref<md_report> r = make_object<md_report>();
  Variant c = cv({u"\r", u"p"});
  EXPECT_ANY_THROW(r->SetValue(c, Variant(1)));
  ASSERT_FALSE(r->IsActual());
  Variant line = companion(co::kLineClass);
  EXPECT_AUTOMATION_ERROR_TEXT(r->ikline_st(line), kBase + 11,
                               u"md_report.ikline_st: (11) Object is not actual, must initialize.");
  Ref<md_report> good = sample();
  // The same line is used again after the refused write. Items come out in the order they were put
  // in, so anything left by the failed attempt would precede the sample's items and spoil the
  // restore.
  good->ikline_st(line);
  // Reading must work without the check that stopped ikline_st, because a restore is one way to
  // make a report actual again.
  r->ikline_rst(line);
  EXPECT_TRUE(r->IsActual());
  expect_same_report(*good, *r);
}

TEST(LineProtocol, ReadingPastTheEndFailsCriticallyForAnActualReport) {
  Ref<md_report> r = make_object<md_report>();
  Variant empty_line = companion(co::kLineClass);
  AutomationError e = error_of([&] { r->ikline_rst(empty_line); });
  EXPECT_EQ(e.number(), kBase + 1);
  // rfind with position 0 works as a starts-with test, which leaves the extra text after the
  // message open.
  EXPECT_EQ(utf8(e.description()).rfind("md_report.ikline_rst: (1) Critical execution error.", 0), 0u);
  EXPECT_FALSE(r->IsActual());
  // Not actual before: the same failure is an execution error.
  EXPECT_AUTOMATION_ERROR(r->ikline_rst(empty_line), kBase + 2);
}

// A line whose items are the sample's, with one item changed.
Variant tampered_line(const std::function<void(ReportItems&)>& change) {
  Ref<md_report> r = sample();
  Variant line = companion(co::kLineClass);
  r->ikline_st(line);
  ReportItems items;
  // Items are numbered from 1 and carry no names, so their position alone tells them apart. Both
  // loops must therefore run in the same order, or the line would be damaged in more ways than the
  // case intends.
  for (int i = 1; i <= kLineItemCount; ++i) call(line, co::kLineGet, {items.item[i]});
  change(items);
  Variant out = companion(co::kLineClass);
  for (int i = 1; i <= kLineItemCount; ++i) call(out, co::kLinePut, {items.item[i]});
  return out;
}

// Replaces one element in place, so the array keeps its bounds and its other elements and nothing
// but that number is wrong.
void set_long(Variant& v, int32_t index, int32_t value) {
  v.array_mut().put({index}, Variant(value));
}

// One way to damage a line: change edits the sample's items in place, and name appears in failure
// messages and in the generated test name.
struct Tamper {
  const char* name;
  std::function<void(ReportItems&)> change;
};

class UntrustedLine : public ::testing::TestWithParam<Tamper> {};

TEST_P(UntrustedLine, IsRefusedCriticallyAndLeavesTheReportNotActual) {
  Variant line = tampered_line(GetParam().change);
  // The report starts actual, so the failure must carry the critical code 1. The line holds the
  // sample's base of 20000, yet the numbers are compared with kBase: a failed restore must not
  // leave the line's base in force.
  Ref<md_report> r = make_object<md_report>();
  AutomationError e = error_of([&] { r->ikline_rst(line); });
  EXPECT_EQ(e.number(), kBase + 1) << GetParam().name << ": " << utf8(e.description());
  EXPECT_EQ(utf8(e.description()).rfind("md_report.ikline_rst: (1) Critical execution error.", 0), 0u)
      << utf8(e.description());
  EXPECT_FALSE(r->IsActual());
  EXPECT_AUTOMATION_ERROR(r->DimCountCV(), kBase + 11);
}

// Each case changes one item and leaves the rest as the sample wrote them, so it is caught by a
// check of that item or of its agreement with the others. For example, the size 3 arrives as text,
// or X claims one coordinate while the map has x1 and x2. A list is replaced once by an empty one
// of the right class and once by an object of another class, which tests content and type
// separately.
INSTANTIATE_TEST_SUITE_P(
    Tampering, UntrustedLine,
    ::testing::Values(
        Tamper{"size of wrong type", [](ReportItems& i) { i.item[kItemCVSize] = Variant(u"3"); }},
        Tamper{"size disagrees", [](ReportItems& i) { i.item[kItemXSize] = Variant(int32_t(1)); }},
        Tamper{"bad map", [](ReportItems& i) { i.item[kItemCoordMap].array_mut().put({1}, Variant(u"x3")); }},
        Tamper{"key array too short",
               [](ReportItems& i) { i.item[kItemArKeyX] = Variant(Array::vector(VarType::String, 1, 5)); }},
        Tamper{"index array of wrong type",
               [](ReportItems& i) {
                 i.item[kItemArNumToIndY] = Variant(Array::vector(VarType::Variant, 1, 50));
               }},
        Tamper{"value index outside the matrix",
               [](ReportItems& i) { set_long(i.item[kItemArNumToIndX], 4, 999); }},
        Tamper{"owner disagrees", [](ReportItems& i) { set_long(i.item[kItemArIndToNumY], 1, 2); }},
        Tamper{"count disagrees", [](ReportItems& i) { set_long(i.item[kItemVMValueCountX], 1, 77); }},
        Tamper{"column too short",
               [](ReportItems& i) {
                 // The matrix is an array of columns, each an array of its own. The sample uses
                 // rows r0 to r10, more than the two cells this column offers.
                 i.item[kItemValueMatrix].array_mut().put({1},
                                                          Variant(Array::vector(VarType::Variant, 1, 2)));
               }},
        Tamper{"matrix too narrow",
               [](ReportItems& i) {
                 i.item[kItemValueMatrix] = Variant(Array::vector(VarType::Variant, 1, 1));
               }},
        Tamper{"cell in a free row",
               [](ReportItems& i) {
                 // The column is taken out, changed and put back, so the edit reaches the matrix
                 // whether or not Array copies share their elements. The case depends on the last
                 // row being free; a sample that fills the column to its end would no longer test
                 // this.
                 Variant col = i.item[kItemValueMatrix].array()(1);
                 Array c = col.array();
                 c.put({c.ubound(1)}, Variant(1));
                 i.item[kItemValueMatrix].array_mut().put({1}, Variant(c));
               }},
        Tamper{"keys out of order",
               [](ReportItems& i) {
                 // k refers to the item itself, so the swap happens in place. Both keys are copied
                 // first because the first put overwrites element 1.
                 Array& k = i.item[kItemArKeyX].array_mut();
                 Variant a = k(1), b = k(2);
                 k.put({1}, b);
                 k.put({2}, a);
               }},
        Tamper{"list replaced",
               [](ReportItems& i) { i.item[kItemListKeyY] = companion(co::kNodeListClass); }},
        Tamper{"list is not a list",
               [](ReportItems& i) { i.item[kItemListKeyX] = companion(co::kHashClass); }},
        Tamper{"hash disagrees", [](ReportItems& i) { i.item[kItemHashKeyX] = companion(co::kHashClass); }},
        Tamper{"free list wrong",
               [](ReportItems& i) { i.item[kItemVMFreeIndY] = companion(co::kFreeListClass); }},
        Tamper{"heading not text",
               [](ReportItems& i) { i.item[kItemHeading] = Variant(Array::of({Variant(1)}, 1)); }},
        Tamper{
            "names too few",
            [](ReportItems& i) { i.item[kItemCoordNamesX] = Variant(Array::vector(VarType::String, 1, 1)); }},
        Tamper{"flag not boolean", [](ReportItems& i) { i.item[kItemRootToBegX] = Variant(int32_t(1)); }},
        Tamper{"base not integer", [](ReportItems& i) { i.item[kItemErrorCodeBase] = Variant(); }}),
    [](const auto& info) {
      // The test framework accepts only letters, digits and underscores here, so "size disagrees"
      // becomes size_disagrees. Names must still differ after the replacement, since duplicates
      // are rejected.
      std::string n = info.param.name;
      for (auto& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(CopyProtocol, DeepCopyAnswersAsTheSourceAndIsIndependent) {
  Ref<md_report> r = sample();
  Variant util(frame::companion_utility().get());
  Variant copy = call(util, co::kDeepCopy, {as_variant(r)});
  ASSERT_TRUE(copy.is_object());
  // c is a plain pointer to the object that copy holds, so copy must outlive its use.
  md_report* c = dynamic_cast<md_report*>(copy.object());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, r.get());
  expect_same_report(*r, *c);
  set(*c, cv({u"0", u"r0", u"0"}), Variant(u"changed"));
  EXPECT_EQ(value_at(*r, cv({u"0", u"r0", u"0"})).string(), u"v0");
}

TEST(CopyProtocol, SourceThatIsNoReportChangesNothing) {
  Ref<md_report> r = sample();
  Variant context = companion(co::kCopyContextClass);
  Variant not_report = companion(co::kHashClass);
  // A wrong source is noticed while the report is still untouched, so the code is 2 and not the
  // critical 1, and the old values can still be read.
  AutomationError e = error_of([&] { r->ikcopy1ex_from(context, not_report); });
  EXPECT_EQ(e.number(), 20000 + kObjectErrorBase + 2);
  EXPECT_EQ(utf8(e.description()).rfind("md_report.ikcopy1ex_from: (2) Execution error.\r\n// ", 0), 0u);
  EXPECT_TRUE(r->IsActual());
  EXPECT_EQ(value_at(*r, cv({u"0", u"r0", u"0"})).string(), u"v0");
}

TEST(CopyProtocol, XugetDataMarksTheDestinationNotActualAndDeliversTheHeading) {
  Ref<md_report> r = sample();
  Variant dest[30];
  Variant* ptrs[30];
  for (int i = 0; i < 30; ++i) ptrs[i] = &dest[i];
  // Set to true beforehand, so that reading false afterwards proves the slot was written.
  dest[29] = Variant(true);
  r->xuget_data(ptrs);
  EXPECT_FALSE(dest[29].boolean());
  ASSERT_EQ(dest[0].type(), VarType::String);
  EXPECT_EQ(dest[0].array()(2).string(), u"second");
  EXPECT_EQ(dest[3].long_value(), 3);
  EXPECT_TRUE(dest[12].is_object());
  Ref<md_report> plain = make_object<md_report>();
  // The slots still hold the sample's data, so this call must replace the earlier heading and not
  // merely leave an unused slot alone.
  plain->xuget_data(ptrs);
  EXPECT_FALSE(dest[0].array().allocated());  // no heading: an erased array of strings
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

// A sparse report whose full matrix would take gigabytes is refused by both protocols with the
// runtime's "Out of memory", before anything is written, and stays as it was.
TEST(LineProtocol, MatrixTooLargeToCarryIsRefusedAndChangesNothing) {
  Ref<md_report> r = make_object<md_report>();
  Variant c(Array::vector(VarType::Variant, 1, 2));
  // Each pass adds a new key on both axes but a single value, so 20000 values span 20000 by 20000,
  // or 400 million, cells.
  for (int i = 0; i < 20000; ++i) {
    String k = utf16(std::to_string(i));
    c.array_mut().mutable_data()[0] = Variant(k);
    c.array_mut().mutable_data()[1] = Variant(k);
    r->SetValue(c, Variant(i));
  }
  // The product is taken in 64 bits because two large capacities can exceed the 32-bit range when
  // multiplied.
  ASSERT_GT(int64_t(r->data().vm.columns()) * r->data().vm.rows(), kMaxTransferCells);
  Variant line = companion(co::kLineClass);
  EXPECT_AUTOMATION_ERROR_TEXT(r->ikline_st(line), kBase + 2,
                               u"md_report.ikline_st: (2) Execution error.\r\n// Out of memory");
  Ref<md_report> copy = make_object<md_report>();
  Variant se = companion(co::kCopyContextClass);
  Variant orig = as_variant(r);
  // The error is raised by the receiving report and is critical for it, while the source it tried
  // to read stays actual.
  EXPECT_AUTOMATION_ERROR(copy->ikcopy1ex_from(se, orig), kBase + 1);
  EXPECT_TRUE(r->IsActual());
  EXPECT_EQ(r->ValueCountX(), 20000);
  Variant last = cv({u"19999", u"19999"});
  EXPECT_EQ(r->GetValue(last).long_value(), 19999);
}

}  // namespace
}  // namespace lorvane::report::testing
