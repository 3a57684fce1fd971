"""What readers that do not recalculate (openpyxl with data_only=True, pandas.read_excel) see in a saved
workbook: the host's own values, formula results with their types, and numbers bit for bit."""
import datetime
import math
import re
import struct
import sys
import zipfile

import openpyxl
import pandas

import lorvane

# (cell, formula or value, what openpyxl reads, what pandas reads; NaN where pandas has no error value)
FORMULAS = [
    ("A1", "=1/0", "#DIV/0!", math.nan),
    ("A2", "=NA()", "#N/A", math.nan),
    ("A3", "=\"a\"+1", "#VALUE!", math.nan),
    ("A4", "=2>1", True, True),
    ("A5", "=1>2", False, False),
    ("A6", '="a"&"b"', "ab", "ab"),
    ("A7", "=0.1+0.2", 0.1 + 0.2, 0.1 + 0.2),
    ("A8", "=12345678901234567890", 12345678901234567890.0, 12345678901234567890.0),
]

NUMBERS = [0.1 + 0.2, 1 / 86400, sys.float_info.max, -sys.float_info.max, sys.float_info.min, 5e-324,
           123456789.987, 1e21, -0.5]


def bits(x):
    return struct.pack("<d", x)


def same(a, b):
    if isinstance(b, float) and math.isnan(b):
        return isinstance(a, float) and math.isnan(a)
    if isinstance(b, float):
        # Readers give whole numbers as int, as they do for any writer's "3".
        return isinstance(a, (int, float)) and not isinstance(a, bool) and bits(float(a)) == bits(b)
    return type(a) is type(b) and a == b


def raw_number(path, cell):
    """The number a cell holds, as a reader that converts no dates reads it."""
    xml = zipfile.ZipFile(path).read("xl/worksheets/sheet1.xml").decode()
    return float(re.search(r'<c r="%s"[^>]*><v>([^<]*)</v>' % cell, xml).group(1))


def test_readers_that_do_not_recalculate_see_the_hosts_values(tmp_path):
    app = lorvane.host()
    book = app.Workbooks.Add()
    sheet = book.Worksheets(1)
    for cell, formula, _, _ in FORMULAS:
        sheet.Range(cell).Formula = formula
    for i, x in enumerate(NUMBERS, start=1):
        sheet.Cells(i, 2).Value = x
    sheet.Range("C1").Value = "13:45"  # a typed time
    sheet.Range("C2").Value = "2024-02-29 06:07:08"
    errors = {"C3": (2042, "#N/A"), "C4": (2023, "#REF!"), "C5": (2007, "#DIV/0!")}
    for cell, (code, _) in errors.items():
        sheet.Range(cell).Value = lorvane.ErrorValue(code)  # a constant, not a formula
    typed = sheet.Range("C1").Value2  # the serial number a typed time stands for
    host_values = {cell: sheet.Range(cell).Value for cell, _, _, _ in FORMULAS}
    path = str(tmp_path / "values.xlsx")
    book.SaveAs(path)
    book.Close(False)

    ws = openpyxl.load_workbook(path, data_only=True).worksheets[0]
    formulas = openpyxl.load_workbook(path).worksheets[0]
    frame = pandas.read_excel(path, header=None)
    for row, (cell, formula, seen, in_pandas) in enumerate(FORMULAS):
        assert same(ws[cell].value, seen), (cell, ws[cell].value)
        assert formulas[cell].value == formula, cell
        got = frame.iat[row, 0]
        got = got.item() if hasattr(got, "item") else got
        assert same(got, in_pandas), (cell, got)
    assert host_values["A4"] is True and host_values["A6"] == "ab"
    for i, x in enumerate(NUMBERS, start=1):
        assert same(ws.cell(i, 2).value, x), (i, ws.cell(i, 2).value, x)
        assert same(float(frame.iat[i - 1, 1]), x), (i, frame.iat[i - 1, 1], x)
    # Dates and times read as the host's; the time's serial number comes back bit for bit.
    assert ws["C1"].value in (datetime.time(13, 45), datetime.datetime(1899, 12, 30, 13, 45))
    assert same(raw_number(path, "C1"), typed)
    assert isinstance(ws["C2"].value, datetime.datetime)
    assert ws["C2"].value == datetime.datetime(2024, 2, 29, 6, 7, 8)
    for cell, (_, text) in errors.items():
        assert ws[cell].value == text and ws[cell].data_type == "e", cell
        assert formulas[cell].value == text and formulas[cell].data_type == "e", cell
