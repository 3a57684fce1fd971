#!/usr/bin/python3
"""lorvane.crosstab against pandas read_csv + pivot_table on the same rows, side by side in one run.

Generates the sales file of the command-line tool's comparison (default 1,000,000 rows: 50 regions x 20
products as X, 100 months x 10 days as Y, one amount per row), then times, alternately and best of
--repeat runs:

  pandas   pd.read_csv(path) + pivot_table(index=[month, day], columns=[region, product], aggfunc="sum")
  lorvane  lorvane.crosstab(path, x=["region", "product"], y=["month", "day"], value="amount")

and prints both and the ratio (target: lorvane at least 3 times faster). --iterables also times
crosstab from the DataFrame and from a list of tuples (rows handed over from Python).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_crosstab.py [--rows N] [--repeat K] [--iterables]
"""
import argparse
import os
import random
import sys
import tempfile
import time

import lorvane

TARGET_RATIO = 3.0


def generate(path, rows):
    rnd = random.Random(1)
    with open(path, "w") as f:
        f.write("region,product,month,day,amount\n")
        batch = []
        for i in range(rows):
            cell = i % 1_000_000
            region, product = cell // 20000, (cell // 1000) % 20
            month, day = (cell // 10) % 100, cell % 10
            batch.append(f"Region {region:02d},Product {product:02d},M{month:03d},D{day:02d},"
                         f"{rnd.randint(0, 99999) / 100}\n")
            if len(batch) == 100_000:
                f.writelines(batch)
                batch.clear()
        f.writelines(batch)


def timed(fn):
    t0 = time.perf_counter()
    result = fn()
    return time.perf_counter() - t0, result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--iterables", action="store_true")
    args = ap.parse_args()

    import pandas as pd

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "sales.csv")
        t, _ = timed(lambda: generate(path, args.rows))
        print(f"generated {args.rows:,} rows ({os.path.getsize(path) / 1e6:.1f} MB) in {t:.1f} s")

        def pandas_job():
            df = pd.read_csv(path)
            return df.pivot_table(index=["month", "day"], columns=["region", "product"], values="amount",
                                  aggfunc="sum")

        def lorvane_job():
            return lorvane.crosstab(path, x=["region", "product"], y=["month", "day"], value="amount")

        best_pandas = best_lorvane = float("inf")
        for _ in range(args.repeat):
            t, pv = timed(pandas_job)
            best_pandas = min(best_pandas, t)
            t, report = timed(lorvane_job)
            best_lorvane = min(best_lorvane, t)
        # The same sums on both sides.
        probe = ("Region 07", "Product 03", "M042", "D05")
        expected = pv.loc[(probe[2], probe[3]), (probe[0], probe[1])]
        got = report.GetValue(list(probe))
        assert abs(got - expected) < 1e-6 * max(1.0, abs(expected)), (got, expected)
        assert (report.ValueCountX, report.ValueCountY) == (pv.shape[1], pv.shape[0])

        print(f"pandas read_csv + pivot_table: {best_pandas:.3f} s")
        print(f"lorvane.crosstab (CSV path):   {best_lorvane:.3f} s")
        ratio = best_pandas / best_lorvane
        print(f"ratio pandas / lorvane: {ratio:.2f} (target >= {TARGET_RATIO}: {'met' if ratio >= TARGET_RATIO else 'NOT met'})")

        if args.iterables:
            df = pd.read_csv(path)
            t, _ = timed(lambda: lorvane.crosstab(df, x=["region", "product"], y=["month", "day"], value="amount"))
            print(f"lorvane.crosstab (DataFrame):  {t:.3f} s")
            rows = list(df.itertuples(index=False, name=None))
            t, _ = timed(lambda: lorvane.crosstab(rows, x=[0, 1], y=[2, 3], value=4))
            print(f"lorvane.crosstab (tuples):     {t:.3f} s")
        return 0 if ratio >= TARGET_RATIO else 1


if __name__ == "__main__":
    sys.exit(main())
