// A report rendered onto a fresh sheet of the in-memory host, with readers for what landed on the sheet.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "report/md_report.h"
#include "report_render/visualize.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::report_render::testing {

// Errors raised by the report carry this base plus the code shown in parentheses in their message:
// kBase + 8 goes with "(8) Too many values...".
inline constexpr int32_t kBase = kObjectErrorBase + 10000;

// The array's lower bound is 1, but mutable_data() is indexed from 0. An empty string stays an
// element of its own, so positions don't shift.
inline Variant cv(std::initializer_list<const char16_t*> items) {
  Array a = Array::vector(VarType::Variant, 1, int32_t(items.size()));
  size_t i = 0;
  for (const char16_t* s : items) a.mutable_data()[i++] = Variant(s);
  return Variant(std::move(a));
}
// Unlike cv(), this takes mixed items, so any() can stand beside string keys.
inline Variant pattern(std::initializer_list<Variant> items) {
  return Variant(Array::of(items, 1));
}
// The number 0 in a pattern leaves that position open; a key is given as a string, so
// pattern({Variant(u"a"), any()}) selects the whole column a.
inline Variant any() {
  return Variant(int32_t(0));
}

class RenderTest : public ::testing::Test {
 protected:
  // GoogleTest constructs the fixture anew for each test, so each one starts with its own workbook
  // and an empty report.
  RenderTest() {
    app = Variant(host_application().get());
    book = call(get(app, u"Workbooks"), u"Add");
    sheet = call(get(book, u"Worksheets"), u"Item", {1});
    report = make_object<report::md_report>();
  }

  void map(std::initializer_list<const char16_t*> m) {
    Variant c = cv(m);
    report->SetCoordMap(c);
  }
  void names(std::initializer_list<const char16_t*> n) {
    Variant c = cv(n);
    report->SetCoordNames(c);
  }
  // The key is taken by value so that callers can pass a temporary from cv() while SetValue
  // receives a named variable.
  void set(Variant c, const Variant& v) { report->SetValue(c, v); }
  void format(Variant p, const char16_t* f) { report->SetFormat(p, f); }

  // Draws on whatever `sheet` holds at the time; a test renders again elsewhere by assigning
  // another worksheet to it first.
  void render(const Variant& params = Variant::missing()) { visualize(*report, sheet, params); }

  Variant cell(int32_t r, int32_t c) const { return call(get(sheet, u"Cells"), u"Item", {r, c}); }
  // Both corners are included: range(3, 2, 4, 3) is B3:C4.
  Variant range(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const {
    return get(sheet, u"Range", {cell(r1, c1), cell(r2, c2)});
  }
  Variant value(int32_t r, int32_t c) const { return get(cell(r, c), u"Value"); }
  std::string text(int32_t r, int32_t c) const { return utf8(runtime::to_text(value(r, c))); }
  std::string prefix(int32_t r, int32_t c) const {
    return utf8(runtime::to_text(get(cell(r, c), u"PrefixCharacter")));
  }
  // `prop` must name a cell property that itself answers a range, because Address is read from the
  // result.
  std::string address(int32_t r, int32_t c, const char16_t* prop) const {
    return utf8(runtime::to_text(get(get(cell(r, c), prop), u"Address")));
  }
  // A cell outside any merge answers its own address, so comparing the two shows that it stands
  // alone.
  std::string merge_area(int32_t r, int32_t c) const { return address(r, c, u"MergeArea"); }
  // A cell without a fill answers -4142.
  int32_t fill(int32_t r, int32_t c) const {
    return runtime::to_long(get(get(cell(r, c), u"Interior"), u"ColorIndex"));
  }
  Variant font(int32_t r, int32_t c, const char16_t* prop) const {
    return get(get(cell(r, c), u"Font"), prop);
  }
  // `index` is the host's edge number, such as 7 for the left edge and 8 for the top.
  Variant border(int32_t r, int32_t c, int32_t index, const char16_t* prop) const {
    return get(call(get(cell(r, c), u"Borders"), u"Item", {index}), prop);
  }
  // Width is in points, unlike ColumnWidth, which counts characters.
  double column_width_pt(int32_t c) const {
    return runtime::to_double(get(call(get(sheet, u"Columns"), u"Item", {c}), u"Width"));
  }
  double row_height(int32_t r) const {
    return runtime::to_double(get(call(get(sheet, u"Rows"), u"Item", {r}), u"RowHeight"));
  }
  Variant window() const { return get(app, u"ActiveWindow"); }

  Variant app, book, sheet;
  Ref<report::md_report> report;
};

}  // namespace lorvane::report_render::testing
