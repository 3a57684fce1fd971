#!/usr/bin/python3
# Side by side in one run: openpyxl's load_workbook + change one cell + save of a workbook of 1,000,000
# numeric cells with a chart, comments and conditional formats, and the host's Workbooks.Open + Value +
# SaveAs of the same file (bench_host_kept_save). Prints what each saved file lost of the original's parts.
# Usage: /usr/bin/python3 bench/peers/host_save_kept_vs_openpyxl.py [build dir, default build]
import json
import os
import subprocess
import sys
import tempfile
import time
import zipfile

import openpyxl
import xlsxwriter

ROWS, COLS = 10000, 100
build = sys.argv[1] if len(sys.argv) > 1 else "build"
bench = os.path.join(build, "bench", "bench_host_kept_save")


def parts(path):
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist()}


with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "million.xlsx")
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("Sheet1")
    for r in range(20):
        ws.write_comment(r, COLS, "a note")
    ws.conditional_format(0, 0, ROWS - 1, COLS - 1, {"type": "cell", "criteria": ">", "value": 500000,
                                                      "format": wb.add_format({"bold": True})})
    chart = wb.add_chart({"type": "line"})
    chart.add_series({"values": "=Sheet1!$A$1:$A$100"})
    ws.insert_chart(1, COLS + 2, chart)
    for r in range(ROWS):
        for c in range(COLS):
            ws.write_number(r, c, float(r * COLS + c))
    wb.close()

    peer_out = os.path.join(tmp, "openpyxl.xlsx")
    t0 = time.perf_counter()
    book = openpyxl.load_workbook(path)
    book.active["B2"] = -1.0
    book.save(peer_out)
    peer = time.perf_counter() - t0

    host_out = os.path.join(tmp, "host.xlsx")
    out = subprocess.run([bench, "--benchmark_format=json"],
                         env=dict(os.environ, LORVANE_KEPT_FILE=path, LORVANE_KEPT_OUT=host_out),
                         check=True, capture_output=True, text=True).stdout
    results = {b["name"].split("/")[0]: b for b in json.loads(out)["benchmarks"]}
    host = results["BM_HostOpenChangeSaveKept"]["real_time"] / 1000.0

    # What each kept of the parts neither writes itself: present, and byte for byte.
    original, peer_parts, host_parts = parts(path), parts(peer_out), parts(host_out)
    others = [n for n in original if n.startswith(("xl/charts/", "xl/drawings/", "xl/comments"))]
    # openpyxl writes the parts it understands anew, under names of its own (xl/comments/comment1.xml).
    rewritten_by_peer = sorted(n for n in others if peer_parts.get(n) != original[n])
    lost_by_host = sorted(n for n in others if host_parts.get(n) != original[n])

print(f"openpyxl load_workbook + change + save: {peer:.3f} s")
print(f"host Workbooks.Open + Value + SaveAs:   {host:.3f} s")
print(f"speed-up (openpyxl / host):             {peer / host:.1f}x (target >= 5)")
print("not kept byte for byte by openpyxl:", ", ".join(rewritten_by_peer) or "none")
print("not kept byte for byte by the host: ", ", ".join(lost_by_host) or "none")
