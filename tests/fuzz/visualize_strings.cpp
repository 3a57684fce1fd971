// Visualize's parameter string and the report's format strings, interpreted while a small report is
// rendered onto a fresh sheet: only automation errors come out, and a render that succeeds shows every
// value of the report on the sheet.
// Input: "parameters\0format one\0format two" (UTF-8); the first format applies to every value, the
// second to the values of key "b" on X.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "runtime/convert.h"

using namespace lorvane;

namespace {

Variant texts(std::initializer_list<Variant> items) {
  return Variant(Array::of(items, 1));
}

std::vector<std::string_view> parts(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t nul = s.find('\0', start);
    out.push_back(s.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  static Variant app(host_application().get());
  const std::vector<std::string_view> p = parts(std::string_view(reinterpret_cast<const char*>(data), size));
  ObjectRef obj = create_object(u"lorvane_1_1.md_report");
  Variant r(obj.get());
  const int32_t values[] = {1001, 1002, 1003, 1004};
  int k = 0;
  for (const char16_t* x : {u"a", u"b"}) {
    for (const char16_t* y : {u"p", u"q"}) {
      Variant cv = texts({Variant(x), Variant(y)});
      call(r, u"SetValue", {cv, Variant(values[k++])});
    }
  }
  try {
    if (p.size() > 1) {
      Variant all = texts({Variant(int32_t(0)), Variant(int32_t(0))});
      call(r, u"SetFormat", {all, Variant(utf16(p[1]))});
    }
    if (p.size() > 2) {
      Variant b = texts({Variant(u"b"), Variant(int32_t(0))});
      call(r, u"SetFormat", {b, Variant(utf16(p[2]))});
    }
  } catch (const AutomationError&) {
  }
  Variant book = call(get(app, u"Workbooks"), u"Add");
  Variant sheet = call(get(book, u"Worksheets"), u"Item", {1});
  bool rendered = false;
  try {
    call(r, u"Visualize", {sheet, Variant(utf16(p[0]))});
    rendered = true;
  } catch (const AutomationError&) {
  }
  if (rendered) {
    std::set<int32_t> seen;
    for (int32_t row = 1; row <= 12; ++row) {
      for (int32_t col = 1; col <= 8; ++col) {
        Variant v = get(call(sheet, u"Cells", {row, col}), u"Value");
        if (v.is(VarType::Long) || v.is(VarType::Double)) seen.insert(runtime::to_long(v));
      }
    }
    for (int32_t v : values)
      if (!seen.count(v)) std::abort();  // a rendered report shows its values
  }
  call(book, u"Close", {false});
  return 0;
}
