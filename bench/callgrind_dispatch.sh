#!/bin/bash
# Instructions per call of md_report's SetValue and GetValue (4-element coordinate vector), called directly,
# late-bound by member id, late-bound by name and through the C interface (the vector a safe array in a
# variable passed by reference, as an automation client passes it), counted by callgrind. Instruction counts do not depend on
# the load of a shared machine, so small differences between the three call forms show reliably.
#
#   bench/callgrind_dispatch.sh [build-dir]      (default: build/, a normal build made by scripts/build)
#
# Builds a small harness against the build tree's static libraries, runs each case under
# valgrind --tool=callgrind with collection switched on only around N calls, and prints Ir per call and
# the ratio of each late-bound form to the direct call.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
B=$(cd "${1:-$ROOT/build}" && pwd)
W=$(mktemp -d)
# CALLGRIND_KEEP=1 keeps the profiles (and prints where they are) for callgrind_annotate.
if [ -z "${CALLGRIND_KEEP:-}" ]; then trap 'rm -rf "$W"' EXIT; else echo "profiles in $W" >&2; fi
N=10000

cat >"$W/harness.cpp" <<'CPP'
#include <valgrind/callgrind.h>

#include <cstring>

#include "capi/handles.h"
#include "dispatch_fixture.h"
#include "lorvane/lorvane.h"
using namespace lorvane;
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  lorvane::bench::DispatchFixture f;
  auto& r = f.r;
  Variant& cv = f.cv;
  const int n = atoi(argv[2]);
  const char* which = argv[1];
  const DispId sid = r->member_id(u"SetValue"), gid = r->member_id(u"GetValue");
  const Variant missing = Variant::missing();
  double x = 0;
  // The C client's handle and vector: a Variant safe array of the same four texts.
  lorvane_object* handle = capi::hand_out(r.get());
  lorvane_array_bound b{1, 4};
  lorvane_safearray* sa = nullptr;
  lorvane_safearray_create(LORVANE_VT_VARIANT, 1, &b, &sa);
  for (int32_t i = 1; i <= 4; ++i) {
    lorvane_variant s;
    lorvane_variant_init(&s);
    lorvane_variant_set_utf8(&s, utf8(cv.array()(i).string()).c_str());
    lorvane_safearray_put_element(sa, &i, &s);
    lorvane_variant_clear(&s);
  }
  lorvane_variant ccv;
  lorvane_variant_init(&ccv);
  ccv.vt = LORVANE_VT_ARRAY | LORVANE_VT_VARIANT;
  ccv.value.array = sa;
  lorvane_variant cres;
  lorvane_variant_init(&cres);
  // One call of each outside the count: the first call converts the vector, later ones reuse it.
  {
    lorvane_variant a[2];
    lorvane_variant_init(&a[0]);
    lorvane_variant_init(&a[1]);
    lorvane_variant_set_byref(&a[0], &ccv);
    lorvane_object_invoke(handle, gid, LORVANE_INVOKE_METHOD, a, 1, nullptr, nullptr, 0, &cres);
  }
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_TOGGLE_COLLECT;
  if (!strcmp(which, "SetValue_direct"))
    for (int i = 0; i < n; ++i) r->SetValue(cv, Variant(x += 1));
  if (!strcmp(which, "SetValue_by_id"))
    for (int i = 0; i < n; ++i) {
      Arguments a;
      a.by_ref(cv).by_value(Variant(x += 1));
      Variant res;
      r->invoke_id(sid, InvokeKind::Method, a, res);
    }
  if (!strcmp(which, "SetValue_by_name"))
    for (int i = 0; i < n; ++i) {
      Arguments a;
      a.by_ref(cv).by_value(Variant(x += 1));
      Variant res;
      r->invoke(u"SetValue", InvokeKind::Method, a, res);
    }
  if (!strcmp(which, "GetValue_direct"))
    for (int i = 0; i < n; ++i) {
      Variant v = r->GetValue(cv, missing, false, nullptr);
      asm volatile("" ::"r"(&v));
    }
  if (!strcmp(which, "GetValue_by_id"))
    for (int i = 0; i < n; ++i) {
      Arguments a;
      a.by_ref(cv);
      Variant res;
      r->invoke_id(gid, InvokeKind::Method, a, res);
      asm volatile("" ::"r"(&res));
    }
  if (!strcmp(which, "GetValue_by_name"))
    for (int i = 0; i < n; ++i) {
      Arguments a;
      a.by_ref(cv);
      Variant res;
      r->invoke(u"GetValue", InvokeKind::Method, a, res);
      asm volatile("" ::"r"(&res));
    }
  if (!strcmp(which, "SetValue_c"))
    for (int i = 0; i < n; ++i) {
      lorvane_variant a[2];
      lorvane_variant_init(&a[0]);
      lorvane_variant_init(&a[1]);
      lorvane_variant_set_byref(&a[0], &ccv);
      lorvane_variant_set_double(&a[1], x += 1);
      if (lorvane_object_invoke(handle, sid, LORVANE_INVOKE_METHOD, a, 2, nullptr, nullptr, 0, nullptr)) return 1;
    }
  if (!strcmp(which, "GetValue_c"))
    for (int i = 0; i < n; ++i) {
      lorvane_variant a;
      lorvane_variant_init(&a);
      lorvane_variant_set_byref(&a, &ccv);
      if (lorvane_object_invoke(handle, gid, LORVANE_INVOKE_METHOD, &a, 1, nullptr, nullptr, 0, &cres)) return 1;
      asm volatile("" ::"r"(&cres));
    }
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_STOP_INSTRUMENTATION;
}
CPP

cd "$B"
g++ -O2 -g -DNDEBUG -std=c++20 -I"$ROOT/include" -I"$ROOT/src" -I"$ROOT/bench" "$W/harness.cpp" -o "$W/harness" liblorvane_capi.a liblorvane.a \
  liblorvane_report_render.a liblorvane_report.a liblorvane_tables.a liblorvane_frames.a \
  liblorvane_companion_out.a liblorvane_ranges.a liblorvane_names.a liblorvane_hoststate.a liblorvane_host.a \
  -lxlsxwriter -lz -lzip -lexpat liblorvane_companion.a liblorvane_frame.a liblorvane_platform.a -lfreetype \
  -lfontconfig liblorvane_runtime.a -licuuc -ldl -licui18n

cases="SetValue_direct SetValue_by_id SetValue_by_name SetValue_c GetValue_direct GetValue_by_id GetValue_by_name GetValue_c"
for c in $cases; do
  valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no --callgrind-out-file="$W/cg.$c" \
    "$W/harness" "$c" "$N" >"$W/log.$c" 2>&1 &
done
wait
declare -A ir
for c in $cases; do
  total=$(grep -E '^totals:' "$W/cg.$c" | tail -1 | awk '{print $2}')
  ir[$c]=$(awk -v t="$total" -v n="$N" 'BEGIN { printf "%.0f", t / n }')
done
# c/id: the C interface against the C++ late-bound call by id (at most 1.5 is the aim).
printf '%-10s %8s %8s %8s %8s %8s %8s %8s\n' member direct by_id by_name c id/dir name/dir c/id
for m in SetValue GetValue; do
  d=${ir[${m}_direct]} i=${ir[${m}_by_id]} s=${ir[${m}_by_name]} c=${ir[${m}_c]}
  awk -v m="$m" -v d="$d" -v i="$i" -v s="$s" -v c="$c" \
    'BEGIN { printf "%-10s %8d %8d %8d %8d %8.3f %8.3f %8.3f\n", m, d, i, s, c, i / d, s / d, c / i }'
done
