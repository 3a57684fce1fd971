#!/usr/bin/python3
"""A Python loop of late-bound md_report.SetValue calls: the cost per call (target: at most 2 µs).

Run from the repository root after the normal build:
    PYTHONPATH=build/python /usr/bin/python3 bench/python_setvalue.py [calls]
"""
import sys
import time

import lorvane

TARGET_US = 2.0


def run(calls):
    r = lorvane.create("md_report")
    r.SetCoordMap(["x1", "x2", "y1", "y2"])
    # A small set of keys, so the loop measures the call rather than the report's growth.
    keys = [[f"r{i % 10}", f"p{i % 7}", f"m{i % 12}", f"d{i % 3}"] for i in range(1000)]
    set_value = r.SetValue  # bound once, as a loop over rows would
    n = len(keys)
    start = time.perf_counter()
    for i in range(calls):
        set_value(keys[i % n], 1.5)
    loop = time.perf_counter() - start
    # The same loop through attribute access each time (r.SetValue(...) in the loop body).
    start = time.perf_counter()
    for i in range(calls):
        r.SetValue(keys[i % n], 1.5)
    attribute = time.perf_counter() - start
    # The loop with no call, to show what Python itself costs.
    start = time.perf_counter()
    for i in range(calls):
        keys[i % n]
    empty = time.perf_counter() - start
    return loop, attribute, empty


def main():
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    run(10_000)  # warm up: member ids, attribute shapes
    loop, attribute, empty = run(calls)
    per_bound = loop / calls * 1e6
    per_attr = attribute / calls * 1e6
    print(f"SetValue, {calls:,} late-bound calls from a Python loop (4-key coordinate vector, a Double)")
    print(f"  member bound once:        {per_bound:.3f} us per call")
    print(f"  r.SetValue(...) each time: {per_attr:.3f} us per call")
    print(f"  empty loop:               {empty / calls * 1e6:.3f} us per iteration")
    ok = per_attr <= TARGET_US
    print(f"target <= {TARGET_US} us per call: {'met' if ok else 'NOT met'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
