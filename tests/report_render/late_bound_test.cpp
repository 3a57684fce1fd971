// Visualize reached late-bound on a report created by ProgID, as a macro calls it.
#include "render_fixture.h"

namespace lorvane::report_render::testing {
namespace {

// Draws reports on worksheets through late-bound calls, giving the destination by position and
// then by name, and checks the cells written and the errors for a missing or unsuitable
// destination.
TEST_F(RenderTest, VisualizeIsAMemberOfTheReport) {
  ObjectRef obj = create_object(u"lorvane_1_1.md_report");
  Variant r(obj.get());
  Variant c = cv({u"a", u"p"});
  call(r, u"SetValue", {c, byval(Variant(5))});
  call(r, u"Visualize", {sheet});
  EXPECT_EQ(runtime::to_long(value(3, 2)), 5);
  EXPECT_EQ(text(1, 2), "a");

  Variant other = call(get(book, u"Worksheets"), u"Add");
  call(r, u"Visualize", {}, {named(u"dest", other), named(u"str_parameters", Variant(u"crdval_mode=2"))});
  EXPECT_EQ(runtime::to_long(get(call(get(other, u"Cells"), u"Item", {3, 2}), u"Value")), 5);

  // The destination has no default, so leaving it out raises 449, automation's "argument not
  // optional"; a text is passed on and refused by the report itself.
  EXPECT_AUTOMATION_ERROR(call(r, u"Visualize", {}), 449);
  Variant not_a_sheet(u"Sheet1");
  EXPECT_AUTOMATION_ERROR_TEXT(call(r, u"Visualize", {not_a_sheet}), kBase + 9,
                               u"md_report.Visualize: (9) Incorrect visualization destination.");
}

}  // namespace
}  // namespace lorvane::report_render::testing
