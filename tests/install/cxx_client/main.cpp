// Creates a report through the installed C++ API, stores and reads a value, and catches the report's
// error thrown from inside the shared library.
#include <lorvane/array.h>
#include <lorvane/dispatch.h>
#include <lorvane/error.h>
#include <lorvane/factory.h>

#include <cstdio>

using namespace lorvane;

int main() {
  Variant report(create_object(u"lorvane_1_1.md_report").get());
  Variant map(Array::of({Variant(u"x1"), Variant(u"y1")}, 1));
  call(report, u"SetCoordMap", {map});
  Variant cv(Array::of({Variant(u"North"), Variant(u"March")}, 1));
  call(report, u"SetValue", {cv, Variant(42.5)});
  Variant value = call(report, u"GetValue", {cv});
  std::printf("value %g\n", value.double_value());
  Variant absent(Array::of({Variant(u"South"), Variant(u"March")}, 1));
  try {
    call(report, u"GetValue", {absent, Variant::missing(), Variant(true)});
    std::printf("no error\n");
    return 1;
  } catch (const AutomationError& e) {
    std::printf("error from %s\n", utf8(e.source()).c_str());
  }
  return value.double_value() == 42.5 ? 0 : 1;
}
