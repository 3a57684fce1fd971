// Shared helpers of the report tests: CVs and patterns, the key list of an axis as readable text,
// and the invariant check that every structural test ends with.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "frame/conf_lorvane.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "lorvane/object.h"
#include "report/md_report.h"
#include "report/structure_check.h"
#include "runtime/convert.h"
#include "support/automation_matchers.h"

namespace lorvane::report::testing {

inline constexpr int32_t kBase = kObjectErrorBase + 10000;

// A 1-based Variant array of texts (a CV as a macro would build it).
inline Variant cv(std::initializer_list<const char16_t*> items, int32_t lower = 1) {
  Array a = Array::vector(VarType::Variant, lower, lower + int32_t(items.size()) - 1);
  size_t i = 0;
  for (const char16_t* s : items) a.mutable_data()[i++] = Variant(s);
  return Variant(std::move(a));
}

// A pattern: elements given as Variants (CrdAny is Variant(int32_t(0))).
inline Variant pattern(std::initializer_list<Variant> items) {
  return Variant(Array::of(items, 1));
}

inline Variant any() {
  return Variant(int32_t(0));
}

// The keys of an axis in list order, with Tab, CR and LF shown as "|", "<" and ">".
inline std::vector<std::string> key_list(const md_report& r, bool is_x) {
  const Axis& ax = r.data().axis(is_x);
  std::vector<std::string> out;
  for (int32_t n = ax.first(); n; n = ax.next(n)) {
    std::string s;
    for (char c : utf8(ax.key(n))) s += c == '\t' ? '|' : c == '\r' ? '<' : c == '\n' ? '>' : c;
    out.push_back(s);
  }
  return out;
}

inline void expect_consistent(const md_report& r) {
  String why;
  EXPECT_TRUE(check_axis_structure(r.data().x, &why)) << "X: " << utf8(why);
  EXPECT_TRUE(check_axis_structure(r.data().y, &why)) << "Y: " << utf8(why);
  EXPECT_TRUE(check_value_structure(r.data(), &why)) << utf8(why);
}

inline Ref<md_report> report_with_map(std::initializer_list<const char16_t*> map, bool rtbx = true,
                                      bool rtby = true) {
  Ref<md_report> r = make_object<md_report>();
  Variant m = cv(map);
  r->SetCoordMap(m, rtbx, rtby);
  return r;
}

inline void set(md_report& r, Variant c, const Variant& value) {
  r.SetValue(c, value);
}
inline Variant value_at(md_report& r, Variant c) {
  return r.GetValue(c);
}

// Switches the message language for the scope of a test.
class RussianMessages {
 public:
  RussianMessages() {
    frame::conf_lorvane::shared_instance().LMFixed_LangID_set(frame::conf_lorvaneLangID_Russian);
    frame::conf_lorvane::shared_instance().LangMode_set(frame::conf_lorvaneLMFixed);
  }
  ~RussianMessages() {
    frame::conf_lorvane::shared_instance().LMFixed_LangID_set(frame::conf_lorvaneLangID_EnglishUnitedStates);
    frame::conf_lorvane::shared_instance().LangMode_set(frame::conf_lorvaneLMFixed);
  }
};

// Runs `f` and returns the automation error it raised (failing the test when none was raised).
template <class F>
AutomationError error_of(F&& f) {
  try {
    f();
  } catch (const AutomationError& e) {
    return e;
  }
  ADD_FAILURE() << "no automation error was raised";
  return AutomationError(0, String(), String());
}

}  // namespace lorvane::report::testing
