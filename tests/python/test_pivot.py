"""lorvane.pivot_table: its inputs, the report it returns and the files it writes."""
import csv
import datetime
import math

import numpy as np
import openpyxl
import pytest

import lorvane
from lorvane import AutomationError

pd = pytest.importorskip("pandas")

ROWS = [
    {"region": "North", "when": datetime.datetime(2026, 1, 5, 9), "amount": 10.0, "client": "a"},
    {"region": "North", "when": datetime.datetime(2026, 2, 1, 14), "amount": 5.0, "client": "b"},
    {"region": "South", "when": datetime.datetime(2026, 1, 20, 9), "amount": 7.0, "client": "a"},
    {"region": "South", "when": datetime.datetime(2026, 1, 21, 10), "amount": None, "client": "a"},
]


def test_a_frame_with_datetimes_takes_derived_keys():
    df = pd.DataFrame(ROWS)
    t = lorvane.pivot_table(df, index="region", columns="month(when)", values="amount", aggfunc="sum",
                            margins=True)
    frame = t.to_frame()
    assert list(frame.columns) == [1, 2, "All"]
    assert frame.loc["North", 1] == 10 and frame.loc["North", 2] == 5
    assert frame.loc["All", "All"] == 22
    # The same through pandas: month numbers are the keys pandas makes of them.
    df["month"] = df.when.dt.month
    theirs = pd.pivot_table(df, index="region", columns="month", values="amount", aggfunc="sum", margins=True)
    pd.testing.assert_frame_equal(frame, theirs.rename_axis(columns="month(when)"))


def test_missing_keys_are_left_out_or_kept_as_an_empty_key():
    df = pd.DataFrame({"d": pd.to_datetime(["2026-01-05", None, "2026-03-01"]), "r": ["a", "b", "a"],
                       "k": [1.0, 2.0, np.nan], "v": [1.0, 2.0, 4.0]})
    frame = lorvane.pivot_table(df, index="r", columns="month(d)", values="v").to_frame()
    assert list(frame.index) == ["a"] and list(frame.columns) == [1, 3]
    frame = lorvane.pivot_table(df, index="r", columns="k", values="v").to_frame()
    pd.testing.assert_frame_equal(frame, pd.pivot_table(df, index="r", columns="k", values="v", aggfunc="sum"))
    kept = lorvane.pivot_table(df, index="r", columns="month(d)", values="v", dropna=False).to_frame()
    assert kept.iloc[1, 2] == 2 and math.isnan(kept.columns[2])


def test_rows_a_path_and_a_frame_agree(tmp_path):
    path = tmp_path / "sales.csv"
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["region", "client", "amount"])
        for r in ROWS:
            w.writerow([r["region"], r["client"], "" if r["amount"] is None else r["amount"]])
    kw = dict(index="client", columns="region", values="amount", aggfunc=["mean", "count"])
    want = lorvane.pivot_table(pd.DataFrame(ROWS), **kw).to_frame()
    tuples = [("region", "client", "amount")] + [(r["region"], r["client"], r["amount"]) for r in ROWS]
    for data in (str(path), ROWS, tuples):
        got = lorvane.pivot_table(data, **kw).to_frame()
        pd.testing.assert_frame_equal(got, want)


def test_the_report_renders_saves_and_exports(tmp_path):
    t = lorvane.pivot_table(ROWS, index="region", columns="client", values="amount", aggfunc="sum",
                            margins=True, margins_name="Total", fill_value=0)
    assert t.VisRowCount > 0  # the report's members
    t.to_excel(tmp_path / "p.xlsx")
    ws = openpyxl.load_workbook(tmp_path / "p.xlsx").active
    cells = [[c for c in row] for row in ws.iter_rows(values_only=True)]
    flat = [c for row in cells for c in row]
    assert "Total" in flat and 22 in flat
    # South has no row of client b: the fill value shows there.
    t.to_csv(tmp_path / "p.csv")
    lines = list(csv.reader(open(tmp_path / "p.csv", encoding="utf-8")))
    south = next(line for line in lines if "South" in line)
    assert "0" in south and "7" in south
    assert [v for row in lines for v in row if v not in ("", " ")] == [
        "" if v is None else str(int(v)) if isinstance(v, float) and v.is_integer() else str(v)
        for row in cells for v in row if v not in (None, "", " ")]


def test_the_table_exports_as_the_command_writes_it(tmp_path):
    # A key a spreadsheet would take for a formula stays a text in the CSV; every output shows the values
    # as their number format does.
    rows = [{"k": "=1+1", "m": "M", "v": 1234.5}, {"k": "plain", "m": "M", "v": 2}]
    t = lorvane.pivot_table(rows, index="k", columns="m", values="v", number_format="#,##0.00")
    t.to_csv(tmp_path / "t.csv")
    lines = list(csv.reader(open(tmp_path / "t.csv", encoding="utf-8")))
    assert ["'=1+1", "1,234.50"] in [[v for v in line if v] for line in lines]
    t.to_markdown(tmp_path / "t.md")
    assert "1,234.50" in (tmp_path / "t.md").read_text(encoding="utf-8")
    t.to_html(tmp_path / "t.html")
    page = (tmp_path / "t.html").read_text(encoding="utf-8")
    assert "<table" in page and "1,234.50" in page
    with pytest.raises(ValueError):
        t.to_csv(tmp_path / "t.xlsx")


def test_keys_sort_by_total_and_top():
    rows = [{"k": k, "m": "M", "v": v} for k, v in [("a", 1), ("b", 9), ("c", 5), ("d", 2), ("d", 2)]]
    frame = lorvane.pivot_table(rows, index="k", columns="m", values="v", sort_by_total=True).to_frame()
    assert list(frame.index) == ["b", "c", "d", "a"]
    frame = lorvane.pivot_table(rows, index="k", columns="m", values="v", sort_by_total=True, top=2,
                                aggfunc="mean").to_frame()
    assert list(frame.index) == ["b", "c", "Other"]
    assert frame.loc["Other", "M"] == pytest.approx(5 / 3)


def test_bad_arguments_raise():
    with pytest.raises(TypeError):
        lorvane.pivot_table(ROWS, index="region", values="amount", aggfunc=lambda s: s.sum())
    with pytest.raises(AutomationError) as e:
        lorvane.pivot_table(ROWS, index="region", values="amount", aggfunc="p120")
    assert "unknown aggregation" in e.value.description
    with pytest.raises(AutomationError) as e:
        lorvane.pivot_table(ROWS, index="region", values="nope")
    assert "unknown value column" in e.value.description
    with pytest.raises(AutomationError) as e:
        lorvane.pivot_table(ROWS, index="month(region)", values="amount")
    assert "\"North\" does not read as a date" in e.value.description


def test_crosstab_takes_lists_and_dicts_of_values_and_aggregations():
    rows = [{"r": "a", "m": "M", "v": 1.0, "w": 5}, {"r": "a", "m": "M", "v": 3.0, "w": 6},
            {"r": "b", "m": "N", "v": 2.0, "w": 7}]
    r = lorvane.crosstab(rows, x="m", y="r", value=["v", "w"], aggfunc={"v": "mean", "w": ["max", "min"]})
    assert r.GetValue(["M", "v (mean)", "a"]) == 2
    assert r.GetValue(["M", "w (max)", "a"]) == 6
    assert r.GetValue(["M", "w (min)", "a"]) == 5
    r = lorvane.crosstab(rows, x="m", y="r", value="v", aggfunc="median", subtotals=True)
    assert r.GetValue(["", ""]) == 2
    with pytest.raises(AutomationError) as e:
        lorvane.crosstab(rows, x="m", y="r", value="v", aggfunc="average")
    assert "unknown aggregation" in e.value.description
