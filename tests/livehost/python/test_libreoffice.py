"""lorvane.libreoffice: a running office's Application from Python, and the one-call cross-table on it."""
import os

import pytest

import lorvane
import lorvane.libreoffice as lo

SALES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "sales.csv")

pytestmark = pytest.mark.skipif(not lo.available(),
                                reason="no live host in this build or LibreOffice not installed "
                                       "(scripts/setup installs libreoffice-dev and libreoffice-calc-nogui)")


@pytest.fixture(scope="module")
def app():
    a = lo.connect(start=True)
    yield a
    lo.stop(a)


def cells(ws):
    used = ws.UsedRange
    rows, cols = used.Rows.Count, used.Columns.Count
    return [[ws.Cells(r, c).Value for c in range(1, cols + 1)] for r in range(1, rows + 1)]


def test_crosstab_into_a_live_sheet_matches_the_in_memory_host(app):
    live = app.Workbooks.Add().Worksheets(1)
    lorvane.crosstab(SALES, x="region", y="month", value="amount", subtotals=True, into=live)
    memory = lorvane.host().Workbooks.Add().Worksheets(1)
    lorvane.crosstab(SALES, x="region", y="month", value="amount", subtotals=True, sheet=memory)
    assert live.UsedRange.Address == memory.UsedRange.Address
    assert cells(live) == cells(memory)
    assert live.Parent.Name in [app.Workbooks(i).Name for i in range(1, app.Workbooks.Count + 1)]


def test_the_library_classes_work_on_the_live_sheet(app):
    ws = app.Workbooks.Add().Worksheets(1)
    r = lorvane.create("md_report")
    r.SetValue(["a", "p"], 5)
    r.SetValue(["b", "p"], 7.5)
    r.Visualize(ws)
    assert ws.Cells(3, 2).Value == 5
    assert ws.Cells(3, 3).Value == 7.5
    # The library's own error reaches Python with its number: the sheet is no longer empty.
    with pytest.raises(lorvane.AutomationError) as e:
        r.Visualize(ws)
    assert "Destination worksheet is not empty" in e.value.description


def test_no_office_on_the_pipe_is_the_hosts_error():
    with pytest.raises(lorvane.AutomationError) as e:
        lo.connect(pipe="lorvane_no_such_office_%d" % os.getpid())
    assert e.value.number == 1004
    assert "No office answers" in e.value.description


def test_stopped_office_is_gone():
    a = lo.connect(start=True)
    assert a.Workbooks.Count == 0
    lo.stop(a)
    with pytest.raises(lorvane.AutomationError):
        a.Workbooks.Add()
