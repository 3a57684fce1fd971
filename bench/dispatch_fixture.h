// A report of 10 x 10 x 10 x 10 cells, all filled, and a coordinate vector naming one of them: the
// fixture of the late-bound call measurements (bench_runtime_dispatch and callgrind_dispatch.sh).
#pragma once

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "report/md_report.h"
#include "server/install.h"

namespace lorvane::bench {

struct DispatchFixture {
  Ref<report::md_report> r;
  Variant cv{Array::vector(VarType::Variant, 1, 4)};
  DispatchFixture() {
    server::install();
    r = make_object<report::md_report>();
    Variant map(Array::of({Variant(u"x1"), Variant(u"x2"), Variant(u"y1"), Variant(u"y2")}, 1));
    r->SetCoordMap(map);
    Variant* p = cv.array_mut().mutable_data();
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b)
        for (int c = 0; c < 10; ++c)
          for (int d = 0; d < 10; ++d) {
            p[0] = Variant(String(u"a") + char16_t(u'0' + a));
            p[1] = Variant(String(u"b") + char16_t(u'0' + b));
            p[2] = Variant(String(u"c") + char16_t(u'0' + c));
            p[3] = Variant(String(u"d") + char16_t(u'0' + d));
            r->SetValue(cv, Variant(double(a + b + c + d)));
          }
    p[0] = Variant(u"a3");
    p[1] = Variant(u"b5");
    p[2] = Variant(u"c7");
    p[3] = Variant(u"d1");
  }
};

}  // namespace lorvane::bench
