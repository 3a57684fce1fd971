#!/usr/bin/python3
# Side by side in one run: openpyxl's read-only mode loading and iterating a workbook, and the host opening
# the same file and reading every cell through Value (bench_host_open), on every usable core and on one
# (taskset). Two files written by XlsxWriter: 1,000,000 numbers (1000 x 1000), and 1,000,000 cells of
# mixed texts, dates and formulas. Prints the medians of several runs, the ratios and the core count.
# Usage: /usr/bin/python3 bench/peers/host_open_vs_openpyxl.py [build dir, default build] [runs, default 3]
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import openpyxl
import xlsxwriter

ROWS, COLS = 1000, 1000
build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
bench = os.path.join(build, "bench", "bench_host_open")
cores = len(os.sched_getaffinity(0))


def write_numbers(path):
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("Sheet1")
    for r in range(ROWS):
        for c in range(COLS):
            ws.write_number(r, c, float(r * COLS + c))
    wb.close()


def write_mixed(path):
    # A third texts (20,000 distinct), a third dates, a third formulas over the row's first number.
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("Sheet1")
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    base = datetime.datetime(2001, 1, 1)
    for r in range(ROWS):
        ws.write_number(r, 0, float(r))
        for c in range(1, COLS):
            k = c % 3
            if k == 0:
                ws.write_string(r, c, f"text {(r * COLS + c) % 20000}")
            elif k == 1:
                ws.write_datetime(r, c, base + datetime.timedelta(days=(r + c) % 3000), date)
            else:
                ws.write_formula(r, c, f"=A{r + 1}*2+{c}", None, r * 2 + c)
    wb.close()


def openpyxl_once(path):
    t0 = time.perf_counter()
    book = openpyxl.load_workbook(path, read_only=True)
    count, total = 0, 0.0
    for row in book.active.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                count += 1
                if isinstance(v, (int, float)) and not isinstance(v, bool):
                    total += v
    book.close()
    return time.perf_counter() - t0, count, total


def host(path, one_core):
    cmd = [bench, "--benchmark_filter=BM_HostOpenAndReadAll", "--benchmark_format=json",
           f"--benchmark_repetitions={runs}"]
    if one_core:
        cmd = ["taskset", "-c", str(min(os.sched_getaffinity(0)))] + cmd
    out = subprocess.run(cmd, env=dict(os.environ, LORVANE_OPEN_FILE=path), check=True, capture_output=True,
                         text=True).stdout
    times = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return statistics.median(b["real_time"] / 1000.0 for b in times), times[0]


with tempfile.TemporaryDirectory() as tmp:
    print(f"usable cores: {cores}; medians of {runs} runs")
    for label, writer in (("1,000,000 numbers", write_numbers), ("1,000,000 mixed cells", write_mixed)):
        path = os.path.join(tmp, "book.xlsx")
        writer(path)
        peer_runs = [openpyxl_once(path) for _ in range(runs)]
        peer = statistics.median(r[0] for r in peer_runs)
        _, count, total = peer_runs[0]
        all_cores, sample = host(path, False)
        one_core, _ = host(path, True)
        if sample["values_read"] != count:
            sys.exit(f"{label}: the host read {sample['values_read']:.0f} values, openpyxl {count}")
        if label.endswith("numbers") and abs(sample["cells_sum"] - total) > 1e-6 * total:
            sys.exit(f"{label}: the host read other numbers than openpyxl")
        print(f"{label}:")
        print(f"  openpyxl read-only load + iterate:  {peer:.3f} s")
        print(f"  host Open + Value, {cores:2d} cores:       {all_cores:.3f} s  ({peer / all_cores:.1f}x, "
              f"target >= 15)")
        print(f"  host Open + Value, 1 core:          {one_core:.3f} s  ({peer / one_core:.1f}x, target >= 5)")
        if label.endswith("numbers"):
            out = subprocess.run([bench, "--benchmark_filter=BM_OpenedMemoryRatio", "--benchmark_format=json"],
                                 env=dict(os.environ, LORVANE_OPEN_FILE=path), check=True, capture_output=True,
                                 text=True).stdout
            memory = json.loads(out)["benchmarks"][0]
            print(f"  memory opened / written via Value:  {memory['opened_MB']:.1f} MB / "
                  f"{memory['written_MB']:.1f} MB = {memory['ratio']:.2f} (target <= 1.5)")
