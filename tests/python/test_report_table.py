"""A whole report built, rendered and saved from Python and read back with openpyxl; a named-range table
walked with RangeIterator."""
import openpyxl
import pytest

import lorvane
from lorvane import Array

SALES = [
    ("North", "Tea", "Jan", 10.0),
    ("North", "Tea", "Jan", 5.5),
    ("North", "Coffee", "Feb", 7.25),
    ("South", "Tea", "Feb", 3.0),
    ("South", "Coffee", "Jan", 12.0),
]


def test_report_rendered_saved_and_read_back(app, book, tmp_path):
    r = lorvane.create("md_report")
    r.SetCoordMap(Array(["x2", "x1", "y1"], lower=1, type="String"))
    r.SetCoordNames(Array(["Region", "Product", "Month"], lower=1, type="String"))
    r.SetHeading("Sales by region, product and month")
    for region, product, month, amount in SALES:
        r.SetValue(Array([region, product, month], lower=1, type="String"), amount, lorvane.Missing, True, 2)
    assert r.GetValue(["North", "Tea", "Jan"]) == 15.5
    pattern = Array([0, 0, 0], lower=1)
    r.SetFormat(pattern, 'number_format="#,##0.00"')

    sheet = book.Worksheets(1)
    sheet.Name = "Cross-table"
    r.Visualize(sheet)
    path = tmp_path / "report.xlsx"
    book.SaveAs(str(path))

    used = sheet.UsedRange
    expected = used.Value
    top, left = used.Row, used.Column
    wb = openpyxl.load_workbook(path)
    ws = wb["Cross-table"]
    cells = {}
    for i, row in enumerate(expected, start=top):
        for j, value in enumerate(row, start=left):
            got = ws.cell(row=i, column=j).value
            assert got == value, (i, j)
            cells[(i, j)] = got
    values = sorted(v for v in cells.values() if isinstance(v, (int, float)) and not isinstance(v, bool))
    assert values == sorted([15.5, 7.25, 3.0, 12.0])
    texts = {v for v in cells.values() if isinstance(v, str)}
    assert "Sales by region, product and month" in texts
    assert {"North", "South", "Tea", "Coffee", "Jan", "Feb"} <= texts
    (i, j), = [k for k, v in cells.items() if v == 15.5]
    assert ws.cell(row=i, column=j).number_format == "#,##0.00"
    assert r.VisRowCount > 0 and r.VisColCount > 0


def test_table_walked_with_range_iterator(book, sheet):
    sheet.Name = "Data"
    book.Names.Add("id", "=column('Data'!$A$4)-column('Data'!$A$4:$A$9)+1")
    book.Names.Add("name", "=column('Data'!$B$4)-column('Data'!$A$4:$A$9)+1")
    book.Names.Add("qty", "=column('Data'!$C$4)-column('Data'!$A$4:$A$9)+1")
    sheet.Range("A5:C8").Value = [[1, "apple", 10], [2, "pear", 0], [3, "Plum", 5], [4, "pearl", 7]]
    it = lorvane.create("RangeIterator")
    it.init(sheet.Range("A4:C9"))
    names, total = [], 0
    it.to_beg()
    while not it.is_end:
        names.append(it.val("NAME"))
        total += it.vali(3)
        it.inc()
    assert names == ["apple", "pear", "Plum", "pearl"]
    assert total == 22
    assert it.pos == 9
    # valdf reads the default field delta rows away: read, and called with its optional argument.
    it.to_beg()
    assert (it.valdf, it.valdf(1), it.valdf(2)) == (1, 2, 3)
    found = it.find("Plum", "name")
    assert found.pos == 7 and found.val("qty") == 5
    with pytest.raises(lorvane.AutomationError) as e:
        it.val("nowhere")
    assert e.value.number == 13
