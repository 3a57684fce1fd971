#!/usr/bin/python3
"""The same cross table made two ways, timed side by side in one run.

pandas: pivot_table (items in groups across, rows in sets down, sum of the values) then to_excel with
the XlsxWriter engine and merged header cells. lorvane: Visualize of a report holding the same records,
then Workbook.SaveAs, through the project's benchmark binary bench_render_pivot (built here when it is
missing). The records are generated here and handed to both sides in one file.

Usage: /usr/bin/python3 bench/peers/pivot_vs_pandas.py [--x 1000] [--y 1000] [--build-dir build] [--repeat 3]
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import pandas as pd

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def records(nx, ny, seed):
    rnd = random.Random(seed)
    rows = []
    for x in range(nx):
        for y in range(ny):
            rows.append((f"item {x}", f"group {x // 10}", f"row {y}", f"set {y // 10}",
                         round(rnd.uniform(0, 10000), 2)))
    return rows


def benchmark_binary(build_dir):
    path = os.path.join(build_dir, "bench", "bench_render_pivot")
    if not os.path.exists(path):
        subprocess.run(["cmake", "--build", build_dir, "--target", "bench_render_pivot", "-j4"], check=True)
    return path


def time_pandas(rows, out_path):
    df = pd.DataFrame(rows, columns=["x1", "x2", "y1", "y2", "value"])
    start = time.perf_counter()
    table = pd.pivot_table(df, index=["y2", "y1"], columns=["x2", "x1"], values="value", aggfunc="sum")
    table.to_excel(out_path, engine="xlsxwriter", merge_cells=True)
    return time.perf_counter() - start, table.shape


def time_lorvane(binary, csv_path):
    env = dict(os.environ, LORVANE_PIVOT_CSV=csv_path)
    out = subprocess.run([binary, "--benchmark_filter=BM_PivotVisualizeSaveAs", "--benchmark_format=json"],
                         env=env, check=True, capture_output=True, text=True).stdout
    run = json.loads(out)["benchmarks"][0]
    return run["visualize_s"], run["save_s"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--x", type=int, default=1000, help="X leaves (items, ten to a group)")
    ap.add_argument("--y", type=int, default=1000, help="Y leaves (rows, ten to a set)")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--repeat", type=int, default=1,
                    help="runs of each side, in turn; the medians are compared (a shared machine is noisy)")
    args = ap.parse_args()

    rows = records(args.x, args.y, args.seed)
    binary = benchmark_binary(args.build_dir)
    with tempfile.TemporaryDirectory() as tmp:
        csv_path = os.path.join(tmp, "records.csv")
        with open(csv_path, "w") as f:
            for r in rows:
                f.write(f"{r[0]},{r[1]},{r[2]},{r[3]},{r[4]!r}\n")
        runs = []
        for _ in range(max(args.repeat, 1)):
            vis, save = time_lorvane(binary, csv_path)
            pandas_s, shape = time_pandas(rows, os.path.join(tmp, "pandas.xlsx"))
            runs.append((vis, save, pandas_s))
            if args.repeat > 1:
                print(f"run: Visualize {vis:.3f} s, SaveAs {save:.3f} s, pandas {pandas_s:.3f} s, "
                      f"ratio {pandas_s / (vis + save):.2f}")
    vis = statistics.median(r[0] for r in runs)
    save = statistics.median(r[1] for r in runs)
    pandas_s = statistics.median(r[2] for r in runs)
    lorvane_s = statistics.median(r[0] + r[1] for r in runs)
    if args.repeat > 1:
        print(f"medians of {len(runs)} runs:")
    print(f"records: {len(rows)}  table: {shape[0]} rows x {shape[1]} columns")
    print(f"pandas pivot_table + to_excel (xlsxwriter, merged cells): {pandas_s:.3f} s")
    print(f"lorvane Visualize + SaveAs: {lorvane_s:.3f} s (Visualize {vis:.3f} s, SaveAs {save:.3f} s)")
    print(f"ratio pandas / lorvane: {pandas_s / lorvane_s:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
