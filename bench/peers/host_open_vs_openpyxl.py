#!/usr/bin/python3
# Side by side in one run: openpyxl's read-only mode loading and iterating a workbook of 1,000,000 numeric
# cells, and the host opening the same file and reading every cell through Value (bench_host_open).
# Usage: /usr/bin/python3 bench/peers/host_open_vs_openpyxl.py [build dir, default build]
import json
import os
import subprocess
import sys
import tempfile
import time

import openpyxl
import xlsxwriter

ROWS, COLS = 10000, 100
build = sys.argv[1] if len(sys.argv) > 1 else "build"
bench = os.path.join(build, "bench", "bench_host_open")

with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "million.xlsx")
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("Sheet1")
    for r in range(ROWS):
        for c in range(COLS):
            ws.write_number(r, c, float(r * COLS + c))
    wb.close()

    runs = []
    for _ in range(2):
        t0 = time.perf_counter()
        book = openpyxl.load_workbook(path, read_only=True)
        total = 0.0
        for row in book.active.iter_rows(values_only=True):
            for v in row:
                total += v
        book.close()
        runs.append(time.perf_counter() - t0)
    peer = min(runs)

    out = subprocess.run([bench, "--benchmark_format=json"], env=dict(os.environ, LORVANE_OPEN_FILE=path),
                         check=True, capture_output=True, text=True).stdout
    results = {b["name"].split("/")[0]: b for b in json.loads(out)["benchmarks"]}
    host = results["BM_HostOpenAndReadAll"]["real_time"] / 1000.0
    memory = results["BM_OpenedMemoryRatio"]
    if abs(results["BM_HostOpenAndReadAll"]["cells_sum"] - total) > 1e-6 * total:
        sys.exit("the host read other values than openpyxl")

print(f"openpyxl read-only load + iterate: {peer:.3f} s")
print(f"host Workbooks.Open + Value:       {host:.3f} s")
print(f"speed-up (openpyxl / host):        {peer / host:.1f}x (target >= 5)")
print(f"memory opened / written via Value: {memory['opened_MB']:.1f} MB / {memory['written_MB']:.1f} MB = "
      f"{memory['ratio']:.2f} (target <= 1.5)")
