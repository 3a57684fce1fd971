// A fresh application with one workbook of one sheet, and shorthands for late-bound calls.
#pragma once

#include <gtest/gtest.h>

#include "host/host_objects.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "support/automation_matchers.h"

namespace lorvane::host::testing {

// The test framework builds a new instance and runs SetUp for each test, so names, cells and
// protection do not carry over between tests.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = Variant(new_application().get());
    book = call(get(app, u"Workbooks"), u"Add");
    sheet = get(book, u"Worksheets", {1});
  }
  // This and the helpers built on it go through `sheet`, whichever sheet a test has activated. The
  // address may also be a defined name.
  Variant range(StringView address) { return get(sheet, u"Range", {Variant(String(address))}); }
  Variant cell(int32_t r, int32_t c) { return get(sheet, u"Cells", {r, c}); }
  String address(const Variant& r) { return get(r, u"Address").string(); }
  void set(StringView address, const Variant& v) { put(range(address), u"Value", v); }
  Variant value(StringView address) { return get(range(address), u"Value"); }

  Variant app, book, sheet;
};

inline String s(const char16_t* t) {
  return String(t);
}

}  // namespace lorvane::host::testing
