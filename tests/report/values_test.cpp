// Setting, reading and deleting values.
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace lorvane::report::testing {
namespace {

// Writes, reads and deletes single cells of a report, addressed by a CV or by the short text
// reference made from one. A CV argument is adjusted in place to the size of the map, so the tests
// keep it in a variable and also inspect it after the call. Refused calls are matched by error
// number and often by full text, and several tests end with the structure check to show that the
// axes and values still agree. The last part repeats the work through late-bound calls, where
// arguments travel by reference.
TEST(Values, SetThenGetByCVAndByReference) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"a", u"b"}), Variant(5));
  EXPECT_EQ(value_at(*r, cv({u"a", u"b"})).long_value(), 5);
  EXPECT_EQ(r->ValueCountX(), 1);
  EXPECT_EQ(r->ValueCountY(), 1);
  EXPECT_EQ(r->VisColCount(), 2);
  EXPECT_EQ(r->VisRowCount(), 1 + 0 + 1 + 2);
  Variant c = cv({u"a", u"b"});
  Variant ref(r->ConvertCVToRef(c));
  ASSERT_EQ(ref.string().size(), 4u);
  EXPECT_EQ(r->GetValue(ref).long_value(), 5);
  // The text reference serves for writing as well as reading, and overwriting the value reaches
  // the same cell that the CV names.
  r->SetValue(ref, Variant(6));
  EXPECT_EQ(value_at(*r, cv({u"a", u"b"})).long_value(), 6);
  Variant out;
  // With an output variable the result goes there and the return value stays empty, so a caller
  // must read only one of the two.
  EXPECT_TRUE(r->GetValue(c, Variant::missing(), false, &out).is_empty());
  EXPECT_EQ(out.long_value(), 6);
}

// One row of the table below: the cell's starting value, the value written, the combining kind (0
// replaces, 1 keeps what is there, 2 adds) and the expected end state. Where writing fails, the
// end state equals the starting one.
struct KindCase {
  const char* name;
  Variant before;  // Empty: the cell starts empty
  Variant value;
  int32_t kind;
  Variant after;
  bool fails;
};

class CombiningKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CombiningKinds, CombineWithTheValuePresent) {
  const KindCase& k = GetParam();
  Ref<md_report> r = make_object<md_report>();
  Variant c = cv({u"a", u"b"});
  // An Empty start skips the write altogether, so the cell does not exist yet, which is not the
  // same as a cell holding an empty value.
  if (!k.before.is_empty()) r->SetValue(c, k.before);
  if (k.fails) {
    EXPECT_AUTOMATION_ERROR_TEXT(r->SetValue(c, k.value, k.kind), kBase + 12,
                                 u"md_report.SetValue: (12) Data value is not written.");
  } else {
    r->SetValue(c, k.value, k.kind);
  }
  // The default tells a missing cell from an empty one: after a refused write on an empty cell the
  // result must be Empty, not "default", because the cell now exists.
  Variant got = r->GetValue(c, Variant(u"default"));
  EXPECT_TRUE(same(got, k.after)) << k.name << ": " << utf8(runtime::type_name(got));
  EXPECT_TRUE(r->IsActual());
}

// Adding depends on both types: 5 and 3 give 8, "ab" and "c" give "abc", but "ab" and 3 fail and
// leave "ab". Keeping an existing value is a success, not an error. Kinds 3 and 7 fail on empty
// and filled cells alike, and so does Null.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CombiningKinds,
    ::testing::Values(KindCase{"add on empty stores", Variant(), Variant(3), 2, Variant(3), false},
                      KindCase{"add numbers", Variant(5), Variant(3), 2, Variant(8), false},
                      KindCase{"add texts", Variant(u"ab"), Variant(u"c"), 2, Variant(u"abc"), false},
                      KindCase{"add text and number", Variant(u"ab"), Variant(3), 2, Variant(u"ab"), true},
                      KindCase{"keep existing", Variant(5), Variant(3), 1, Variant(5), false},
                      KindCase{"set replaces", Variant(5), Variant(u"x"), 0, Variant(u"x"), false},
                      KindCase{"unknown kind on value", Variant(5), Variant(3), 7, Variant(5), true},
                      KindCase{"unknown kind on empty", Variant(), Variant(3), 3, Variant(), true},
                      KindCase{"null on empty", Variant(), Variant::null(), 0, Variant(), true},
                      KindCase{"null on value", Variant(5), Variant::null(), 0, Variant(5), true},
                      KindCase{"object on value", Variant(5), Variant::nothing(), 0, Variant(5), true}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so "add
      // numbers" becomes "add_numbers". The cast is needed because isalnum is undefined for
      // negative char values.
      std::string n = info.param.name;
      for (auto& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Values, RefusedValueOnAnEmptyCellLeavesAnEmptyValueThatCanBeDeleted) {
  Ref<md_report> r = make_object<md_report>();
  Variant c = cv({u"a", u"b"});
  EXPECT_AUTOMATION_ERROR(r->SetValue(c, Variant::null()), kBase + 12);
  Variant got = r->GetValue(c, Variant(0));
  EXPECT_TRUE(got.is_empty());  // the empty value counts as a value, so the default is not used
  // The first deletion removes the empty value left by the refused write; the second finds nothing
  // and returns false.
  EXPECT_TRUE(r->DeleteValue(c));
  EXPECT_FALSE(r->DeleteValue(c));
  expect_consistent(*r);
}

TEST(Values, MissingValueGivesTheDefaultOrRaises) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"a", u"b"}), Variant(1));
  Variant c = cv({u"a", u"zz"});
  // A missing cell yields the default if one is given and Empty otherwise; neither case raises an
  // error.
  EXPECT_EQ(r->GetValue(c, Variant(0)).long_value(), 0);
  EXPECT_TRUE(r->GetValue(c).is_empty());
  Variant out(u"old");
  // The output variable is overwritten even though no value exists: "old" gives way to the default
  // 7.
  EXPECT_TRUE(r->GetValue(c, Variant(7), false, &out).is_empty());
  EXPECT_EQ(out.long_value(), 7);
  // True in the third place asks for an error on a missing value, and it wins over the default
  // that is passed along.
  EXPECT_AUTOMATION_ERROR_TEXT(r->GetValue(c, Variant(0), true), kBase + 7, u"Err_ValueMissing");
  // Keys that exist on both axes but whose cell is empty: still no value.
  set(*r, cv({u"z", u"zz"}), Variant(2));
  EXPECT_TRUE(r->GetValue(c).is_empty());
}

TEST(Values, ShortCVIsPaddedInPlaceAndAddressesTheRootKey) {
  Ref<md_report> r = make_object<md_report>();
  // The CV starts at index 0 and has one of two elements. Padding keeps the lower bound, so the
  // added empty text sits at index 1.
  Variant c = cv({u"a"}, 0);
  r->SetValue(c, Variant(9));
  ASSERT_EQ(c.array().size(), 2u);
  EXPECT_EQ(c.array().lbound(), 0);
  EXPECT_EQ(c.array()(1).string(), u"");
  // An empty Y element addresses the root key, which is present from the start, so no key is added
  // beside the root and the two marker keys, CR and LF.
  EXPECT_EQ(key_list(*r, false), (std::vector<std::string>{"", "<", ">"}));
  EXPECT_EQ(r->data().y.num_to_ind(r->data().y.find(u"")) > 0, true);
  // Surplus elements are cut off in the caller's array too, from three to two, and the remaining
  // ("a", "") finds the 9.
  Variant longer = cv({u"a", u"", u"surplus"});
  EXPECT_EQ(r->GetValue(longer).long_value(), 9);
  EXPECT_EQ(longer.array().size(), 2u);
  // A typed String array works as a CV, and its missing second element counts as empty text here
  // as well.
  Variant typed(Array::vector(VarType::String, 1, 1));
  typed.array_mut().put({1}, Variant(u"a"));
  EXPECT_EQ(r->GetValue(typed).long_value(), 9);
}

TEST(Values, FixedOrNonArrayCVFailsAsExecutionError) {
  Ref<md_report> r = make_object<md_report>();
  // One element is too few for two positions, so the array would have to grow, which a fixed array
  // cannot do.
  Array fixed = Array::vector(VarType::Variant, 1, 1);
  fixed.mutable_data()[0] = Variant(u"a");
  fixed.set_fixed(true);
  Variant f(fixed);
  EXPECT_AUTOMATION_ERROR(r->SetValue(f, Variant(1)), kBase + 2);
  // A number is neither an array nor a text reference, so it cannot address a cell.
  Variant num(3.5);
  EXPECT_AUTOMATION_ERROR(r->DeleteValue(num), kBase + 2);
  EXPECT_TRUE(r->IsActual());
}

TEST(Values, DeletingTheOnlyValueKeepsOnlyTheRoots) {
  Ref<md_report> r = report_with_map({u"x1", u"x2", u"y1"});
  set(*r, cv({u"1", u"A", u"p"}), Variant(1));
  Variant c = cv({u"1", u"A", u"p"});
  EXPECT_TRUE(r->DeleteValue(c));
  EXPECT_EQ(r->ValueCountX(), 0);
  EXPECT_EQ(r->ValueCountY(), 0);
  // The first entry is the root, two empty parts joined by a Tab. The leaf ("1", "A") and its
  // parent ("", "A") are both gone, since no value keeps them alive.
  EXPECT_EQ(key_list(*r, true), (std::vector<std::string>{"|", "<", ">"}));
  EXPECT_EQ(key_list(*r, false), (std::vector<std::string>{"", "<", ">"}));
  EXPECT_FALSE(r->DeleteValue(c));
  expect_consistent(*r);
}

TEST(Values, ReferencesThatNameNoValueAreIncorrect) {
  Ref<md_report> r = make_object<md_report>();
  set(*r, cv({u"a", u"b"}), Variant(1));
  set(*r, cv({u"c", u"d"}), Variant(2));
  Variant c = cv({u"a", u"d"});
  // Making a reference does not check that the cell holds a value; that happens when the reference
  // is decoded, so this one has the usual four characters and still fails.
  Variant hollow(r->ConvertCVToRef(c));  // both keys hold values elsewhere, this cell is empty
  EXPECT_EQ(hollow.string().size(), 4u);
  // Besides the hollow reference there are two texts of the wrong length and two of the right
  // length whose units match no key of this report.
  const std::vector<Variant> bad = {hollow, Variant(u""), Variant(u"ab"), Variant(String(4, u'\x7fff')),
                                    Variant(String(4, u'\xffff'))};
  for (const Variant& b : bad) {
    Variant ref = b;
    EXPECT_AUTOMATION_ERROR_TEXT(r->GetValue(ref), kBase + 3,
                                 u"md_report.GetValue: md_report.xDecodeRef: (3) Incorrect reference.");
    EXPECT_AUTOMATION_ERROR_TEXT(r->SetValue(ref, Variant(1)), kBase + 3,
                                 u"md_report.SetValue: md_report.xDecodeRef: (3) Incorrect reference.");
    // Deletion by CV returns false for a missing value, but by a reference that names none it
    // raises error 3.
    EXPECT_AUTOMATION_ERROR(r->DeleteValue(ref), kBase + 3);
  }
  Variant c1 = cv({u"a", u"b"});
  Variant ref(r->ConvertCVToRef(c1));
  EXPECT_TRUE(r->DeleteValue(ref));
  EXPECT_AUTOMATION_ERROR(r->GetValue(ref), kBase + 3);  // a reference dies with its value
  expect_consistent(*r);
}

TEST(Values, LateBoundCallsPassArgumentsByReference) {
  ObjectRef obj = create_object(u"lorvane_1_1.md_report");
  Variant r(obj.get());
  EXPECT_EQ(obj->type_name(), u"md_report");
  Variant c = cv({u"a"});
  // The CV goes in as a variable and comes back padded to two elements. Kind 2 stores 4 in the
  // missing cell and adds 4 in the second call, hence 8.
  call(r, u"SetValue", {c, byval(Variant(4))}, {named(u"op_kind", Variant(2))});
  EXPECT_EQ(c.array().size(), 2u);
  call(r, u"SetValue", {c, byval(Variant(4))}, {named(u"op_kind", Variant(2))});
  EXPECT_EQ(call(r, u"GetValue", {c}).long_value(), 8);
  Variant out;
  call(r, u"GetValue", {c}, {named(u"retval", out)});
  EXPECT_EQ(out.long_value(), 8);
  EXPECT_TRUE(call(r, u"DeleteValue", {c}).boolean());
}

// Visualize keeps its place in the late-bound surface: it reaches the renderer's entry once one is
// installed, with the destination by reference and the parameters optional; without one it is unknown.
struct VisualizeCall {
  // The renderer's entry is a plain function pointer that cannot carry state, so what it received
  // is recorded in static members.
  static inline md_report* report = nullptr;
  static inline bool parameters_missing = false;
  static void entry(md_report& r, Variant& dest, const Variant& str_parameters) {
    report = &r;
    parameters_missing = str_parameters.is_missing();
    dest = Variant(u"drawn");
  }
};

TEST(Values, LateBoundVisualizeReachesTheInstalledRenderer) {
  ObjectRef obj = create_object(u"lorvane_1_1.md_report");
  Variant r(obj.get());
  // The entry is shared by the whole process, so the installed one is kept here and put back at
  // the end.
  const VisualizeEntry installed = visualize_entry();
  Variant dest(int32_t(1));
  set_visualize_entry(nullptr);
  // Without an entry the call fails with 438, the automation error for a member that the object
  // does not support.
  EXPECT_AUTOMATION_ERROR(call(r, u"Visualize", {dest}), 438);
  set_visualize_entry(&VisualizeCall::entry);
  call(r, u"Visualize", {dest});
  EXPECT_EQ(VisualizeCall::report, obj.get());
  EXPECT_TRUE(VisualizeCall::parameters_missing);
  EXPECT_EQ(dest.string(), u"drawn");
  Variant params(u"x");
  call(r, u"Visualize", {dest, params});
  EXPECT_FALSE(VisualizeCall::parameters_missing);
  set_visualize_entry(installed);
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

TEST(Values, NonTextCoordinatesUseTheirTextForm) {
  Ref<md_report> r = make_object<md_report>();
  // In a CV the Long 12 becomes "12" and True becomes "True". A pattern treats integers
  // differently, so the pattern below uses the Long 0 as "any" and only True is turned into text.
  Variant c(Array::of({Variant(int32_t(12)), Variant(true)}, 1));
  r->SetValue(c, Variant(1));
  Variant same_key = cv({u"12", u"True"});
  EXPECT_EQ(r->GetValue(same_key).long_value(), 1);
  Variant refs;
  Variant p = pattern({Variant(int32_t(0)), Variant(true)});
  r->Select_(p, mdr_skValueRefs, refs);
  EXPECT_EQ(refs.array().size(), 1u);
}

}  // namespace
}  // namespace lorvane::report::testing

namespace lorvane::report::testing {
namespace {

TEST(Values, StoringAtValueIndexesCombinesLikeSetValueAndRefusesIndexesNotInUse) {
  Ref<md_report> r = make_object<md_report>();
  Variant c = cv({u"a", u"b"});
  int32_t ix = 0, iy = 0;
  r->set_value_indexed(c, Variant(2.5), mdr_svAddNumericValue, ix, iy);
  ASSERT_GT(ix, 0);
  ASSERT_GT(iy, 0);
  r->set_value_at(ix, iy, Variant(1.5), mdr_svAddNumericValue);
  r->set_value_at(ix, iy, Variant(9), mdr_svSetButKeepExisting);
  EXPECT_EQ(value_at(*r, cv({u"a", u"b"})).double_value(), 4.0);
  // Another key of the same X key shares its index.
  int32_t ix2 = 0, iy2 = 0;
  Variant d = cv({u"a", u"z"});
  r->set_value_indexed(d, Variant(1), mdr_svSetUnconditionally, ix2, iy2);
  EXPECT_EQ(ix2, ix);
  EXPECT_NE(iy2, iy);
  // Indexes out of range or freed by a deletion fail as SetValue fails, and change nothing.
  EXPECT_AUTOMATION_ERROR(r->set_value_at(ix, 0, Variant(1), 0), kBase + 12);
  EXPECT_AUTOMATION_ERROR(r->set_value_at(ix + 1000, iy, Variant(1), 0), kBase + 12);
  EXPECT_TRUE(r->DeleteValue(d));
  EXPECT_AUTOMATION_ERROR(r->set_value_at(ix, iy2, Variant(1), 0), kBase + 12);
  EXPECT_EQ(r->ValueCountY(), 1);
  EXPECT_AUTOMATION_ERROR(r->set_value_at(ix, iy, Variant::null(), 0), kBase + 12);
  EXPECT_EQ(value_at(*r, cv({u"a", u"b"})).double_value(), 4.0);
  expect_consistent(*r);
}

}  // namespace
}  // namespace lorvane::report::testing
