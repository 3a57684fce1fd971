#!/bin/bash
# Instructions per call of md_report's SetValue and GetValue (4-element coordinate vector), called directly,
# late-bound by member id and late-bound by name, counted by callgrind. Instruction counts do not depend on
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
trap 'rm -rf "$W"' EXIT
N=10000

cat >"$W/harness.cpp" <<'CPP'
#include <valgrind/callgrind.h>

#include <cstring>

#include "dispatch_fixture.h"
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
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_STOP_INSTRUMENTATION;
}
CPP

cd "$B"
g++ -O2 -g -DNDEBUG -std=c++20 -I"$ROOT/include" -I"$ROOT/src" -I"$ROOT/bench" "$W/harness.cpp" -o "$W/harness" liblorvane.a \
  liblorvane_report_render.a liblorvane_report.a liblorvane_tables.a liblorvane_frames.a \
  liblorvane_companion_out.a liblorvane_ranges.a liblorvane_names.a liblorvane_hoststate.a liblorvane_host.a \
  -lxlsxwriter -lz -lzip -lexpat liblorvane_companion.a liblorvane_frame.a liblorvane_platform.a -lfreetype \
  -lfontconfig liblorvane_runtime.a -licuuc -ldl -licui18n

cases="SetValue_direct SetValue_by_id SetValue_by_name GetValue_direct GetValue_by_id GetValue_by_name"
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
printf '%-10s %8s %8s %8s %8s %8s\n' member direct by_id by_name id/dir name/dir
for m in SetValue GetValue; do
  d=${ir[${m}_direct]} i=${ir[${m}_by_id]} s=${ir[${m}_by_name]}
  awk -v m="$m" -v d="$d" -v i="$i" -v s="$s" \
    'BEGIN { printf "%-10s %8d %8d %8d %8.3f %8.3f\n", m, d, i, s, i / d, s / d }'
done
