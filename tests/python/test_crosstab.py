"""lorvane.crosstab: rows from a CSV file, dicts, tuples, iterables and a DataFrame into one report."""
import collections
import time

import openpyxl
import pytest

import lorvane
from lorvane import AutomationError

INPUT_ERROR = 0x80040000 - 2**32 + 1

ROWS = [
    {"region": "North", "product": "Tea", "month": "Jan", "amount": 10.0},
    {"region": "North", "product": "Tea", "month": "Jan", "amount": 5.5},
    {"region": "North", "product": "Coffee", "month": "Feb", "amount": 7.25},
    {"region": "South", "product": "Tea", "month": "Feb", "amount": 3.0},
]


def expected_cells(report):
    return {
        ("North", "Tea", "Jan"): report.GetValue(["North", "Tea", "Jan"]),
        ("North", "Coffee", "Feb"): report.GetValue(["North", "Coffee", "Feb"]),
        ("South", "Tea", "Feb"): report.GetValue(["South", "Tea", "Feb"]),
    }


@pytest.fixture
def csv_file(tmp_path):
    path = tmp_path / "sales.csv"
    lines = ["region,product,month,amount"]
    lines += [f"{r['region']},{r['product']},{r['month']},{r['amount']}" for r in ROWS]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def tuples():
    return [(r["region"], r["product"], r["month"], r["amount"]) for r in ROWS]


@pytest.mark.parametrize("source", ["csv", "csv_pathlike", "dicts", "tuples", "named", "generator", "dataframe"])
def test_every_kind_of_rows_gives_the_same_report(source, csv_file):
    Sale = collections.namedtuple("Sale", "region product month amount")
    kwargs = {}
    if source == "csv":
        rows = str(csv_file)
    elif source == "csv_pathlike":
        rows = csv_file
    elif source == "dicts":
        rows = ROWS
    elif source == "tuples":
        rows, kwargs = tuples(), {"columns": ["region", "product", "month", "amount"]}
    elif source == "named":
        rows = [Sale(*t) for t in tuples()]
    elif source == "generator":
        rows = (dict(r) for r in ROWS)
    else:
        pandas = pytest.importorskip("pandas")
        rows = pandas.DataFrame(ROWS)
    r = lorvane.crosstab(rows, x=["region", "product"], y=["month"], value="amount", **kwargs)
    assert r._type_name() == "md_report"
    assert expected_cells(r) == {("North", "Tea", "Jan"): 15.5, ("North", "Coffee", "Feb"): 7.25,
                                 ("South", "Tea", "Feb"): 3.0}
    assert (r.ValueCountX, r.ValueCountY) == (3, 2)


def test_positions_ops_and_counts():
    rows = tuples()
    keep = lorvane.crosstab(rows, x=0, y=2, value=3, op="keep")
    assert keep.GetValue(["North", "Jan"]) == 10.0
    replace = lorvane.crosstab(rows, x=0, y=2, value=3, op="replace")
    assert replace.GetValue(["North", "Jan"]) == 5.5
    counted = lorvane.crosstab(rows, x=0, y=2, count=True)
    assert counted.GetValue(["North", "Jan"]) == 2


def test_subtotals_on_both_axes():
    r = lorvane.crosstab(ROWS, x=["region", "product"], y="month", value="amount", subtotals=True)
    assert r.GetValue(["North", "", "Jan"]) == 15.5
    assert r.GetValue(["North", "", ""]) == 22.75
    assert r.GetValue(["", "", ""]) == 25.75
    only_x = lorvane.crosstab(ROWS, x=["region", "product"], y="month", value="amount", subtotals="x")
    assert only_x.GetValue(["North", "", "Feb"]) == 7.25
    assert only_x.GetValue(["North", "", ""]) is None


def test_rendered_and_saved_with_heading_formats_and_sheet(tmp_path):
    path = tmp_path / "out.xlsx"
    r = lorvane.crosstab(ROWS, x="region", y="month", value="amount", heading=["Sales", "2026"],
                         formats={"*,*": 'number_format="0.000"'}, sheet="Cross", path=path)
    assert r.VisRowCount > 0
    ws = openpyxl.load_workbook(path)["Cross"]
    cells = {c.value: c for row in ws.iter_rows() for c in row if c.value is not None}
    assert "Sales" in cells and "2026" in cells
    assert cells[15.5].number_format == "0.000"
    assert set(cells) >= {"North", "South", "Jan", "Feb", 15.5, 7.25, 3}


def test_rendered_onto_a_given_sheet(book, sheet):
    lorvane.crosstab(ROWS, x="region", y="month", value="amount", sheet=sheet)
    values = [v for row in sheet.UsedRange.Value for v in row]
    assert 15.5 in values and "North" in values


@pytest.mark.parametrize("call, number, words", [
    (lambda: lorvane.crosstab(ROWS, x="nowhere", y="month", value="amount"), INPUT_ERROR, "nowhere"),
    (lambda: lorvane.crosstab([{"r": "a", "m": "b", "v": "12,5x"}], x="r", y="m", value="v"), INPUT_ERROR,
     "12,5x"),
    (lambda: lorvane.crosstab([("a", "b", {1})], x=0, y=1, value=2), 13, "set"),
    (lambda: lorvane.crosstab([5], x=0, y=0, value=0), 13, "int"),
    (lambda: lorvane.crosstab(ROWS, x="region", y="month", value="amount", op="sum"), 5, "op"),
    (lambda: lorvane.crosstab("/nonexistent/file.csv", x="a", y="b", value="c"), INPUT_ERROR, "file.csv"),
])
def test_bad_input_raises_a_clear_error(call, number, words):
    with pytest.raises(AutomationError) as e:
        call()
    assert e.value.number == number
    assert words in e.value.description


def test_failed_save_leaves_the_existing_file(tmp_path):
    path = tmp_path / "out.xlsx"
    path.write_bytes(b"previous")
    with pytest.raises(AutomationError) as e:
        lorvane.crosstab(ROWS, x="region", y="month", value="amount", params='a="unterminated', path=path)
    assert e.value.number == INPUT_ERROR and "visualization parameters" in e.value.description
    assert path.read_bytes() == b"previous"


def test_names_and_heading_reach_the_report():
    r = lorvane.crosstab(ROWS, x="region", y="month", value="amount", names=["Region", "Month"], heading="Sales")
    names = lorvane.Ref()
    r.GetCoordNames(names)
    assert list(names.value) == ["Region", "Month"]
    assert list(r.Heading) == ["Sales"]


def test_rows_of_texts_and_rows_of_other_values_meet_on_the_same_keys():
    # ("N", "1") goes as texts, ("N", 1) and the Decimal amount as Variants: one cell.
    import decimal
    rows = [("N", "1", 1.0), ("N", 1, 2), ("N", "1", decimal.Decimal("0.5")), ("S", "2", 2**40)]
    r = lorvane.crosstab(rows, x=0, y=1, value=2, columns=["region", "month", "amount"])
    assert r.GetValue(["N", "1"]) == 3.5
    assert r.GetValue(["S", "2"]) == float(2**40)
    with pytest.raises(AutomationError) as e:
        lorvane.crosstab([("N", "bad\ud800", 1.0)], x=0, y=1, value=2)
    assert e.value.number == 5
    with pytest.raises(AutomationError) as e:
        lorvane.crosstab([("N", "1", "12,5x")], x=0, y=1, value=2)
    assert e.value.number == INPUT_ERROR and "row 1" in e.value.description


def test_dataframe_with_numeric_coordinates_and_unused_columns():
    pandas = pytest.importorskip("pandas")
    df = pandas.DataFrame({"note": ["a", "b", "c"], "year": [2024, 2024, 2025], "region": ["N", "N", "S"],
                           "amount": [1.5, 2, 4]})
    r = lorvane.crosstab(df, x="region", y="year", value="amount")
    assert r.GetValue(["N", "2024"]) == 3.5 and r.GetValue(["S", "2025"]) == 4
    assert (r.ValueCountX, r.ValueCountY) == (2, 2)


@pytest.fixture
def big_csv(tmp_path):
    # Over 4 MB, so that the file is read in pieces by several parsers.
    path = tmp_path / "big.csv"
    with open(path, "w") as f:
        f.write("region,product,month,amount\n")
        for i in range(250000):
            f.write(f"R{i % 50},P{i % 20},M{i % 100},{i % 997}.25\n")
    return path


@pytest.mark.parametrize("source", ["big_csv", "rows"])
def test_progress_reports_each_phase_in_order(source, big_csv, tmp_path):
    rows = big_csv if source == "big_csv" else [("R1", "M1", 1.0)] * 20000
    x, y, v = ("region", "month", "amount") if source == "big_csv" else (0, 1, 2)
    seen = []
    r = lorvane.crosstab(rows, x=x, y=y, value=v, path=tmp_path / "out.xlsx", progress=seen.append)
    assert all(isinstance(p, lorvane.Progress) for p in seen)
    loading = [p for p in seen if p.phase == "loading"]
    assert len(loading) >= 3 and loading[-1].finished and not any(p.finished for p in loading[:-1])
    counts = [p.rows for p in loading]
    assert counts == sorted(counts) and counts[-1] == (250000 if source == "big_csv" else 20000)
    assert all(p.done <= p.total for p in loading if p.total)
    rest = seen[len(loading):]
    assert [(p.phase, p.finished) for p in rest[:3]] == [("rendering", False), ("rendering", True),
                                                         ("saving", False)]
    assert (rest[-1].phase, rest[-1].finished) == ("saving", True)
    # Between its start and its end the save reports the cells written of those to write.
    cells = rest[3:-1]
    assert cells and all(p.phase == "saving" and not p.finished and p.total > 0 for p in cells)
    assert [p.done for p in cells] == sorted(p.done for p in cells) and cells[-1].done == cells[-1].total
    assert r.ValueCountX > 0


@pytest.mark.parametrize("phase", ["loading", "rendering", "saving"])
@pytest.mark.parametrize("source", ["big_csv", "rows"])
def test_a_progress_callback_that_raises_stops_the_call(phase, source, big_csv, tmp_path):
    rows = big_csv if source == "big_csv" else [("R1", "M1", 1.0)] * 20000
    x, y, v = ("region", "month", "amount") if source == "big_csv" else (0, 1, 2)
    out = tmp_path / "out.xlsx"
    out.write_bytes(b"previous")

    class Stop(Exception):
        pass

    def stop(p):
        if p.phase == phase and (phase != "loading" or p.rows > 0):
            raise Stop(p.phase)

    with pytest.raises(Stop):
        lorvane.crosstab(rows, x=x, y=y, value=v, path=out, progress=stop)
    assert out.read_bytes() == b"previous"
    assert sorted(f.name for f in tmp_path.iterdir()) == sorted(["out.xlsx", "big.csv"])


def test_progress_must_be_callable():
    with pytest.raises(TypeError, match="callable"):
        lorvane.crosstab(ROWS, x="region", y="month", value="amount", progress=5)


def test_missing_values_in_a_dataframe_are_left_out():
    # NaN, None, pandas.NA and NaT are what a DataFrame holds where a value is missing: each is an empty
    # value, left out as an empty CSV field is, never a number (a NaN summed "exceeds the largest number").
    pandas = pytest.importorskip("pandas")
    keys = {"region": ["N", "N", "S", "S"], "month": ["Jan", "Jan", "Feb", "Mar"]}
    columns = [
        ("add", [1.5, float("nan"), 2.0, float("nan")]),
        ("add", pandas.Series([1.5, None, 2.0, None], dtype=object)),
        ("add", pandas.array([1, None, 2, None], dtype="Int64")),
        ("keep", pandas.to_datetime(["2024-01-01", None, "2024-02-01", None])),
    ]
    for op, values in columns:
        df = pandas.DataFrame({**keys, "amount": values})
        r = lorvane.crosstab(df, x="region", y="month", value="amount", op=op)
        present = df[df["amount"].notna()]
        expected = lorvane.crosstab(present, x="region", y="month", value="amount", op=op)
        assert (r.ValueCountX, r.ValueCountY) == (expected.ValueCountX, expected.ValueCountY), op
        assert r.GetValue(["N", "Jan"]) == expected.GetValue(["N", "Jan"]) != None  # noqa: E711
        assert r.GetValue(["S", "Feb"]) == expected.GetValue(["S", "Feb"])
    # Plain rows take the same markers.
    r = lorvane.crosstab([("N", "Jan", 1.0), ("N", "Jan", float("nan")), ("N", "Jan", None)], x=0, y=1, value=2)
    assert r.GetValue(["N", "Jan"]) == 1.0


def test_interrupt_at_the_end_of_rendering_closes_the_rendered_workbook(tmp_path):
    # Ctrl-C during rendering is seen when rendering reports its end: the workbook it made must go.
    out = tmp_path / "out.xlsx"
    out.write_bytes(b"previous")
    books = lorvane.host().Workbooks
    before = books.Count

    def interrupt(p):
        if p.phase == "rendering" and p.finished:
            raise KeyboardInterrupt

    for path in (out, None):
        with pytest.raises(KeyboardInterrupt):
            lorvane.crosstab(ROWS, x="region", y="month", value="amount", path=path, sheet="S", progress=interrupt)
        assert books.Count == before
    assert out.read_bytes() == b"previous"


def test_ctrl_c_while_saving_either_completes_or_leaves_the_file(tmp_path):
    import _thread
    import functools
    import itertools
    import threading
    rows = [(f"X{i % 120}", f"Y{i // 120}", float(i)) for i in range(120 * 120)]
    out = tmp_path / "out.xlsx"
    books = lorvane.host().Workbooks
    before = books.Count
    for attempt in range(3):
        out.write_bytes(b"previous")

        def interrupt_while_saving(p):
            # Another thread presses Ctrl-C a moment after the save has begun (with the GIL given up).
            if p.phase == "saving" and not p.finished:
                threading.Thread(target=lambda: (time.sleep(0.002 * attempt), _thread.interrupt_main())).start()

        call = functools.partial(lorvane.crosstab, rows, x=0, y=1, value=2, path=out,
                                 progress=interrupt_while_saving)
        returned = collections.deque()
        # The report is kept by C code before Python can raise the pending KeyboardInterrupt.
        with pytest.raises(KeyboardInterrupt):
            returned.extend(itertools.starmap(call, [()]))
            time.sleep(1)  # a Ctrl-C still pending surfaces here at the latest
        if out.read_bytes() == b"previous":
            assert not returned
        else:
            assert returned, "the file was replaced but the call failed"
            assert openpyxl.load_workbook(out).active.max_row > 100
        assert books.Count == before
