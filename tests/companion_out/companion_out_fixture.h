// Column tables built directly in the companion, and a reading of the sheet the output leaves active.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "companion/korvo_value.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"
#include "support/host_double_workbook.h"

namespace lorvane::companion_out {

struct ColumnSpec {
  Variant name;  // Empty: a column without a name
  std::vector<Variant> elements;
};

inline Ref<companion::Korvo> make_coltable(const Variant& table_name,
                                           const std::vector<ColumnSpec>& columns) {
  auto table = make_object<companion::Korvo>();
  table->kitem_set(u"name", table_name);
  for (const auto& layout : columns) {
    auto column = make_object<companion::Korvo>();
    column->kitem_set(u"name", layout.name);
    for (const auto& e : layout.elements) column->ar_append(e);
    table->ar_append(Variant(column.get()));
  }
  return table;
}

inline Variant as_variant(const Ref<companion::Korvo>& k) {
  return Variant(static_cast<Object*>(k.get()));
}

inline std::vector<Variant> numbers(int32_t from, int32_t to) {
  std::vector<Variant> v;
  for (int32_t i = from; i <= to; ++i) v.emplace_back(i);
  return v;
}

inline std::vector<Variant> texts_of_length(std::vector<std::pair<int, size_t>> runs) {
  std::vector<Variant> v;
  for (auto [count, length] : runs)
    for (int i = 0; i < count; ++i) v.emplace_back(String(length, u'x'));
  return v;
}

inline Variant workbooks_count() {
  return get(get(testing::application(), u"Workbooks"), u"Count");
}

// What the output left active.
struct ActiveSheet {
  Variant sheet = get(testing::application(), u"ActiveSheet");

  Variant cell(int32_t r, int32_t c) const { return call(get(sheet, u"Cells"), u"Item", {r, c}); }
  Variant value(int32_t r, int32_t c) const { return get(cell(r, c), u"Value"); }
  std::string text(int32_t r, int32_t c) const { return utf8(runtime::to_text(value(r, c))); }
  std::vector<std::string> row_texts(int32_t r, int32_t c1, int32_t c2) const {
    std::vector<std::string> out;
    for (int32_t c = c1; c <= c2; ++c) out.push_back(text(r, c));
    return out;
  }
  double width(int32_t c) const {
    return runtime::to_double(get(call(get(sheet, u"Columns"), u"Item", {c}), u"ColumnWidth"));
  }
  bool bold(int32_t r, int32_t c) const {
    return runtime::to_boolean(get(get(cell(r, c), u"Font"), u"Bold"));
  }
  int32_t indent(int32_t r, int32_t c) const { return runtime::to_long(get(cell(r, c), u"IndentLevel")); }
  Variant page(StringView property) const { return get(get(sheet, u"PageSetup"), property); }
  bool saved() const {
    return runtime::to_boolean(get(get(testing::application(), u"ActiveWorkbook"), u"Saved"));
  }
  int32_t used_rows() const {
    return runtime::to_long(get(get(get(sheet, u"UsedRange"), u"Rows"), u"Count"));
  }
};

// Puts the modes the output switches into a known state and checks they come back.
class HostModes {
 public:
  static constexpr int32_t kAutomatic = -4105;
  HostModes() {
    Variant app = testing::application();
    put(app, u"Calculation", Variant(kAutomatic));
    put(app, u"ScreenUpdating", Variant(true));
    put(app, u"EnableCancelKey", Variant(int32_t(1)));
  }
  // The cancel key is checked through the calls in the host log (mode_puts below): its saved value comes
  // back as a flag, which this host does not take back.
  void expect_restored() const {
    Variant app = testing::application();
    EXPECT_EQ(runtime::to_long(get(app, u"Calculation")), kAutomatic);
    EXPECT_TRUE(runtime::to_boolean(get(app, u"ScreenUpdating")));
  }
};

// The mode puts in a failing host's log, in call order.
inline std::vector<std::string> mode_puts(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& e : log)
    if (e == "Calculation=" || e == "EnableCancelKey=" || e == "ScreenUpdating=" || e == "DisplayAlerts=" ||
        e == "EnableEvents=")
      out.push_back(e);
  return out;
}

inline const std::vector<std::string> kSwitchAndRestore = {
    "Calculation=",    "EnableCancelKey=", "ScreenUpdating=",
    "ScreenUpdating=", "EnableCancelKey=", "Calculation="};

}  // namespace lorvane::companion_out
