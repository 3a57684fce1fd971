#!/usr/bin/python3
"""Differential run: the host against LibreOffice, and its saved file against pandas and openpyxl.

The generated cases (cases.py) go into one workbook of the in-memory host through the Python module;
the host's Text and Value of every case are noted, the workbook is saved, and then
  - LibreOffice (headless, its own profile, through UNO) opens the file, recalculates, and its display
    text, value, type and error of every cell are compared with the host's (groups formats, formulas,
    values);
  - openpyxl (data_only=True) and pandas read the cached results from the same file (group saved;
    LibreOffice cannot: the file asks for a calculation on load), and openpyxl reads the formula text
    of a function the host does not know, which must stay as written.
Where LibreOffice itself departs from the spreadsheet application the case is covered by the one table
DEPARTURES with the reason, and the host follows the application there.

  differential.py [--report FILE] [--show N] [--lenient GROUP ...] [--departures] [--keep]

The exit status is 1 when a case disagrees outside DEPARTURES in a group that is not lenient.
"""

import argparse
import decimal
import re
import datetime
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402

EPOCH = datetime.datetime(1899, 12, 30)
ERROR_TEXT = {2000: "#NULL!", 2007: "#DIV/0!", 2015: "#VALUE!", 2023: "#REF!", 2029: "#NAME?",
              2036: "#NUM!", 2042: "#N/A"}
# LibreOffice's internal error numbers for the same errors (504, an error in the argument list, is the
# application's #VALUE!); its 502 (invalid argument) stands for several of the application's errors.
LO_ERROR_TEXT = {521: "#NULL!", 532: "#DIV/0!", 519: "#VALUE!", 524: "#REF!", 525: "#NAME?",
                 503: "#NUM!", 504: "#VALUE!", 32767: "#N/A"}

NUMBER = re.compile(r"-?\d[\d,]*\.?\d*(?:E[+-]?\d+)?")


def _general_digits(fmt, value, host, office):
    # Both texts show the same number, the host's with the digits that fit eleven characters.
    if "General" not in fmt and not (fmt.endswith("@") or '@"' in fmt) or isinstance(value, str):
        return False
    h, o = NUMBER.search(host), NUMBER.search(office)
    if not h or not o or NUMBER.sub("", host) != NUMBER.sub("", office):
        return False
    hv, ov = decimal.Decimal(h.group().replace(",", "")), decimal.Decimal(o.group().replace(",", ""))
    return len(h.group().lstrip("-")) <= 11 and len(o.group()) > len(h.group()) and \
        abs(hv - ov) <= decimal.Decimal("1e-4") * abs(ov)


def _date_before_march_1900(fmt, value, host, office):
    # Days 1 to 59 are LibreOffice's next day; day 0 (1900-01-00), day 60 (29 February 1900) and days
    # below 0 (####) it has no counterpart for.
    code = re.sub(r'"[^"]*"', "", fmt)
    if not isinstance(value, float) or "E" in code or "General" in code or not re.search(r"[dmyhs]", code):
        return False
    if value < 0:
        return host == "#####"
    if not re.search(r"[dy]|mmm|m/|^m+$", code):
        return False
    if 1 <= value < 60:
        # The weekdays differ too: the application's 1900-01-01 is a Sunday (the calendar's a Monday).
        days = r"(Sun|Mon|Tue|Wed|Thu|Fri|Sat)[a-z]*"
        return re.sub(days, "", host) == re.sub(days, "", office.day_on)
    return value < 1 or 60 <= value < 61


class OfficeText(str):
    """LibreOffice's text of a format case; `beside`: its text of the value moved up by half the last
    unit the code shows (a second, or a tenth, hundredth or thousandth of one); `day_on`: that text a
    day later, for days 1 to 59."""
    beside = ""
    day_on = ""


def _err502(formula, office):
    """LibreOffice's Err:502 (invalid argument) stands for several of the application's errors."""
    if office != ("error", "Err:502"):
        return None
    if re.match(r"^=(LEFT|RIGHT|MID|SUBSTITUTE)\(", formula):
        return ("error", "#VALUE!")
    if re.match(r"^=(VLOOKUP|HLOOKUP|INDEX)\(", formula):
        return ("error", "#REF!")
    return ("error", "#NUM!")


def _three_digit_exponent(formula, office):
    """LibreOffice writes a number's exponent with three digits ("1E+020"), the application with two."""
    if office[0] == "text" and re.search(r"E[+-]0\d\d$", office[1]):
        return ("text", re.sub(r"E([+-])0(\d\d)$", r"E\1\2", office[1]))
    return None


def _text_of_time(formula, office):
    """TEXT(x,"h:mm:ss"): the application rounds to the second, LibreOffice truncates."""
    m = re.match(r'^=TEXT\((-?[\d.]+),"h:mm:ss"\)$', formula)
    if not m or float(m.group(1)) < 0:
        return None
    secs = round(float(m.group(1)) % 1 * 86400) % 86400
    return ("text", "%d:%02d:%02d" % (secs // 3600, secs // 60 % 60, secs % 60))


def _past_the_last_day(formula, office):
    """DATE(y,m,d) past 9999-12-31 is #NUM! in the application; LibreOffice goes on counting."""
    m = re.search(r"DATE\((\d+),(-?\d+),(-?\d+)\)", formula)
    if not m:
        return None
    y, mo, d = (int(x) for x in m.groups())
    months = y * 12 + mo - 1
    try:
        day = datetime.date(months // 12, months % 12 + 1, 1) + datetime.timedelta(days=d - 1)
    except (ValueError, OverflowError):
        return ("error", "#NUM!")
    return None if day.year <= 9999 else ("error", "#NUM!")


LOGICAL = "LibreOffice holds a logical as a number"
DAYS = "LibreOffice counts days from 1899-12-30; the application's day 0 is 1900-01-00 and it counts a 29 February 1900"

# Where LibreOffice departs from the spreadsheet application, and the host follows the application.
# Formats and values: (group, when it applies to (code, value, host text, office text), why); the host's
# text there is the application's rule written out in the entry. Formulas: (group, the application's
# result for each formula, or a function of the formula and LibreOffice's result, why); the host must give
# that result.
DEPARTURES = [
    ("formats", lambda f, v, h, o: o == "#FMT",
     "LibreOffice cannot format it (a value too large for the code); the application shows ####"),
    ("formats", lambda f, v, h, o: h.replace(".", "", 1) == o and "." not in o and re.search(r"\.[#?]", f),
     'the application keeps a decimal point that no digit follows ("1." under "0.##")'),
    ("formats", lambda f, v, h, o: isinstance(v, bool),
     LOGICAL + "; the application shows TRUE/FALSE under any number format"),
    ("formats", _general_digits,
     "LibreOffice's General shows up to 15 significant digits, the application what fits in 11 characters"),
    ("formats", lambda f, v, h, o: not isinstance(v, str) and abs(v) > 2958465.99999 and h == "#####" and
     re.search(r"[hs]", f), "past the last day (9999-12-31) the application shows #### for a time too"),
    ("formats", _date_before_march_1900, DAYS + "; it shows #### below day 0"),
    ("formats", lambda f, v, h, o: o.beside == h,
     "LibreOffice truncates times; the application rounds them to the last unit shown (to the next day, too)"),
    ("formats", lambda f, v, h, o: isinstance(v, float) and v != 0 and abs(v) < 2.2250738585072014e-308,
     "the application holds no denormal number: it shows 0"),
    ("formats", lambda f, v, h, o: isinstance(v, float) and abs(v) < 1e-300 and "General" in f and
     NUMBER.search(o) and NUMBER.search(o).group() == "0", "LibreOffice's General among literals drops the smallest numbers"),
    ("formats", lambda f, v, h, o: "A/P" in f and h.replace("A", "a").replace("P", "p") in (o, o.beside),
     "LibreOffice writes A/P in lower case; the application in the case of the code"),
    ("formats", lambda f, v, h, o: "/" in f and h.rstrip() == o.rstrip() and len(h) > len(o),
     "a zero fraction leaves a blank for each place and the slash; LibreOffice leaves fewer"),
    ("formats", lambda f, v, h, o: re.search(r"E[+-]0+%", f) and not isinstance(v, str),
     "LibreOffice shows a scientific code with a percent sign in General; the application scales it"),
    ("formats", lambda f, v, h, o: (f, v, h, o) == ("# ?/100", 0.875, " 88/100", " 87/100"),
     "87.5 hundredths round half away from zero to 88; LibreOffice rounds down"),
    ("values", lambda f, v, h, o: v in ("1/1/1900", "2/29/1900") or isinstance(v, float) and 0 < abs(v) < 2.2250738585072014e-308,
     "the application's 1 January 1900 is day 1 (LibreOffice's day 2); it holds no denormal number and shows 0"),
    ("values", _general_digits,
     "LibreOffice's General shows up to 15 significant digits, the application what fits in 11 characters"),
    ("formulas", {'=SUM("3",4)': ("number", 7.0), '=MIN("3",Data!A2,Data!B1:B6)': ("number", 2.0),
                  '=AVERAGE(TRUE,"3",5)': ("number", 3.0)},
     "the application reads a numeric text written as an argument"),
    ("formulas", {"=SUM(Data!B1:B6)": ("number", 12.5), "=COUNT(Data!B1:B6)": ("number", 3.0),
                  "=MIN(Data!B1:B6)": ("number", 2.5), "=AVERAGE(Data!B1:B6)": ("number", 12.5 / 3),
                  '=SUMIF(Data!B1:B6,"<>x")': ("number", 12.5), "=SUM(1,Data!B3,Data!B1:B6)": ("number", 13.5),
                  "=MIN(Data!B3,FALSE,Data!B1:B6)": ("number", 0.0),
                  "=AVERAGE(1,Data!B3,Data!G1:G3)": ("number", 1.0),
                  "=SUMPRODUCT(Data!B1:B6,Data!A1:A6)": ("number", 57.5)},
     LOGICAL + "; the application skips a logical in a reference"),
    ("formulas", {"=LEN(TRUE)": ("number", 4.0), "=LEN(Data!B3)": ("number", 4.0),
                  '=CONCATENATE("a",1,TRUE)': ("text", "a1TRUE"), '=TRUE&""': ("text", "TRUE"),
                  "=Data!B2&Data!B3": ("text", "xTRUE"), "=UPPER(Data!B3)": ("text", "TRUE"),
                  "=LOWER(FALSE)": ("text", "false"), "=MID(TRUE,2,2)": ("text", "RU")},
     LOGICAL + "; as text the application writes TRUE or FALSE"),
    ("formulas", {"=1<>TRUE": ("bool", True), "=TRUE<>1": ("bool", True), "=TRUE>1": ("bool", True),
                  '="a"<TRUE': ("bool", True), "=Data!A2>=FALSE": ("bool", False),
                  '=Data!B3<=""': ("bool", False), '="3">=FALSE': ("bool", False),
                  "=VLOOKUP(TRUE,Data!G1:G3,1,FALSE)": ("bool", True)},
     LOGICAL + "; the application orders numbers < texts < logicals"),
    ("formulas", {"=(-8)^(1/3)": ("error", "#NUM!"), "=POWER(-8,1/3)": ("error", "#NUM!"),
                  "=POWER(0,0)": ("error", "#NUM!"), "=Data!B4^0": ("error", "#NUM!"),
                  "=POWER(0,-2.5)": ("error", "#DIV/0!")},
     "the application has no roots of negative numbers, leaves 0^0 undefined and divides by 0 for 0^-x"),
    ("formulas", _text_of_time, "LibreOffice truncates times; the application rounds them to the second"),
    ("formulas", _past_the_last_day, "the application's last day is 9999-12-31: a date past it is #NUM!"),
    ("formulas", _three_digit_exponent, "LibreOffice writes three-digit exponents, the application two"),
    ("formulas", {"=LEN(1E+20)": ("number", 5.0)}, "the application writes 1E+20, LibreOffice 1E+020"),
    ("formulas", {'=VLOOKUP("k1",Data!D1:E4,3,FALSE)': ("error", "#REF!"),
                  '=VLOOKUP("k1",Data!D1:E4,0,FALSE)': ("error", "#VALUE!"),
                  '=HLOOKUP("key",Data!D1:E4,9,FALSE)': ("error", "#REF!"), "=INDEX(Data!A1:A6,9)": ("error", "#REF!")},
     "a position outside the table is #REF!, one before it #VALUE!; LibreOffice gives Err:502"),
    ("formulas", {'="TRUE"+0': ("error", "#VALUE!"), '=NOT("3")': ("error", "#VALUE!"),
                  '=AND(1,"TRUE")': ("bool", True), '=OR("FALSE")': ("bool", False)},
     "the application reads a logical from the texts TRUE and FALSE in a logical place (IF, NOT, AND, OR), "
     "never a number from them"),
    ("formulas", {'=MOD("x",0)': ("error", "#VALUE!")}, "the application reads the arguments before it divides"),
    ("formulas", {'=COUNTIF(Data!H1:H6,"*")': ("number", 3.0)},
     'the criterion "*" matches texts only; LibreOffice matches numbers too'),
    ("formulas", {"=YEAR(0)": ("number", 1900.0), "=MONTH(0)": ("number", 1.0), "=DAY(0)": ("number", 0.0),
                  "=YEAR(-1)": ("error", "#NUM!"), "=YEAR(60)": ("number", 1900.0), "=DAY(60)": ("number", 29.0)},
     DAYS),
    ("formulas", _err502, "LibreOffice's Err:502 (invalid argument) is the application's #NUM!, or #VALUE! for "
     "a text position and #REF! for a lookup position"),
]


def departure(group, key, value, host, office):
    """The reason of the entry that covers the case, or None."""
    for g, when, reason in DEPARTURES:
        if g != group or isinstance(when, dict):
            continue
        try:
            if when(key, value, host, office):
                return reason
        except (TypeError, ValueError):
            pass
    return None


def application_result(formula, office):
    """The application's result where LibreOffice departs from it, with the reason; None elsewhere."""
    for g, when, reason in DEPARTURES:
        if g != "formulas":
            continue
        want = when.get(formula) if isinstance(when, dict) else when(formula, office)
        if want is not None:
            return want, reason
    return None


def kind_of_host(v):
    """(kind, payload) of a value the host's Value gives."""
    import lorvane
    if v is None:
        return ("empty", None)
    if isinstance(v, lorvane.ErrorValue):
        return ("error", ERROR_TEXT.get(v.code, "Err%d" % v.code))
    if isinstance(v, bool):
        return ("bool", v)
    if isinstance(v, (int, float)):
        return ("number", float(v))
    if isinstance(v, str):
        return ("text", v)
    if isinstance(v, lorvane.Currency):
        return ("number", float(v))
    if isinstance(v, datetime.datetime):
        return ("number", (v - EPOCH) / datetime.timedelta(days=1))
    return ("other", repr(v))


def same_number(a, b):
    if a == b:
        return True
    if math.isnan(a) or math.isnan(b):
        return False
    return abs(a - b) <= 1e-15 * max(abs(a), abs(b))


def same(host, other):
    if host[0] == "number" and other[0] == "number":
        return same_number(host[1], other[1])
    return host == other


# --- the host -------------------------------------------------------------------------------------

def build_host_book(path, fmt_cases, formula_cases, value_cases):
    import lorvane
    app = lorvane.host()
    book = app.Workbooks.Add()
    while book.Worksheets.Count < 5:
        book.Worksheets.Add(After=book.Worksheets(book.Worksheets.Count))
    names = ["Formats", "Formulas", "Values", "Data", "Saved"]
    for i, n in enumerate(names):
        book.Worksheets(i + 1).Name = n
    data = book.Worksheets("Data")
    for addr, v in cases.DATA.items():
        data.Range(addr).Value = v
    noted = {"formats": [], "formulas": [], "values": []}

    ws = book.Worksheets("Formats")
    ws.Columns(1).ColumnWidth = 120
    for i, (fmt, v) in enumerate(fmt_cases, start=1):
        cell = ws.Cells(i, 1)
        cell.NumberFormat = fmt
        cell.Value = ("'" + v) if isinstance(v, str) and v else v
        noted["formats"].append(cell.Text)
        # Beside a date or time, the value moved up by half its last shown unit: LibreOffice, which
        # truncates times, shows there what the application shows for the value itself.
        if isinstance(v, float) and re.search(r"[dmyhs]", re.sub(r'"[^"]*"', "", fmt)) and "E" not in fmt:
            digits = re.search(r"s\.(0+)", fmt)
            half = 0.5 * 10 ** -(min(len(digits.group(1)), 3) if digits else 0) / 86400
            beside = ws.Cells(i, 2)
            beside.NumberFormat = fmt
            beside.Value = v + half
            # Before March 1900 LibreOffice's day is the application's plus one.
            if 1 <= v < 60:
                beside = ws.Cells(i, 3)
                beside.NumberFormat = fmt
                beside.Value = v + 1 + half

    ws = book.Worksheets("Formulas")
    ws.Columns(1).ColumnWidth = 120
    for i, f in enumerate(formula_cases, start=1):
        cell = ws.Cells(i, 1)
        try:
            cell.Formula = f
            noted["formulas"].append((kind_of_host(cell.Value), cell.Text, cell.Formula))
        except lorvane.AutomationError as e:
            noted["formulas"].append((("refused", str(e)), "", ""))

    ws = book.Worksheets("Values")
    ws.Columns(1).ColumnWidth = 120
    for i, v in enumerate(value_cases, start=1):
        cell = ws.Cells(i, 1)
        cell.Value = v
        noted["values"].append((kind_of_host(cell.Value), cell.Text))
    # The same cases once more, a column for each kind of result, so that pandas (which types a column
    # by all of its cells) reads each cell's own type.
    ws = book.Worksheets("Saved")
    kinds = ["number", "text", "bool", "error", "empty"]
    rows_used = {}
    noted["saved"] = {"formulas": [], "values": []}
    for group, first_col, items in (("formulas", 1, formula_cases), ("values", 8, value_cases)):
        for i, item in enumerate(items):
            kind = noted[group][i][0][0]
            col = first_col + (kinds.index(kind) if kind in kinds else len(kinds))
            row = rows_used[col] = rows_used.get(col, 0) + 1
            cell = ws.Cells(row, col)
            if group == "formulas":
                cell.Formula = item if kind != "refused" else "'" + item
            else:
                cell.Value = item
            noted["saved"][group].append((row, col, kind_of_host(cell.Value)))
    book.SaveAs(path)
    book.Close(False)
    return noted


# --- LibreOffice ----------------------------------------------------------------------------------

class Office:
    def __init__(self, workdir):
        import uno  # noqa: F401
        self.pipe = "lorvane_differential_%d" % os.getpid()
        profile = os.path.join(workdir, "profile")
        env = dict(os.environ, HOME=workdir)
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "-env:UserInstallation=file://" + profile,
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        self.desktop = self._connect()

    def _connect(self):
        import uno
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 60
        while True:
            try:
                self.ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                return self.ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)
            except Exception:
                if time.time() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.2)

    def open(self, path):
        import uno
        from com.sun.star.beans import PropertyValue
        p = PropertyValue()
        p.Name, p.Value = "Hidden", True
        return self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (p,))

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def lo_cell(cell):
    """(kind, payload) and display text of a LibreOffice cell after recalculation."""
    from com.sun.star.table.CellContentType import EMPTY, TEXT, FORMULA
    text = cell.getString()
    t = cell.getType()
    if t == EMPTY:
        return ("empty", None), text
    if t == TEXT:
        return ("text", text), text
    if t == FORMULA:
        code = cell.getError()
        if code:
            return ("error", LO_ERROR_TEXT.get(code, "Err:%d" % code)), text
        if cell.FormulaResultType2 == 2:  # com.sun.star.sheet.FormulaResult.STRING
            return ("text", text), text
    value = cell.getValue()
    if text in ("TRUE", "FALSE") and value in (0.0, 1.0):
        return ("bool", value == 1.0), text
    return ("number", value), text


def read_office(path, n_formats, n_formulas, n_values):
    workdir = os.path.dirname(path)
    office = Office(workdir)
    try:
        out = {}
        doc = office.open(path)
        sheets = doc.Sheets
        doc.calculateAll()
        for name, n in (("Formats", n_formats), ("Formulas", n_formulas), ("Values", n_values)):
            sheet = sheets.getByName(name)
            out[name] = [lo_cell(sheet.getCellByPosition(0, i)) for i in range(n)]
            if name == "Formats":
                out["Formats beside"] = [sheet.getCellByPosition(1, i).getString() for i in range(n)]
                out["Formats a day on"] = [sheet.getCellByPosition(2, i).getString() for i in range(n)]
        doc.close(True)
        return out
    finally:
        office.close()


# --- readers that do not recalculate --------------------------------------------------------------

def read_cached(path):
    """The cached values of the sheet Saved by (row, column), as openpyxl and pandas read them."""
    import warnings
    import openpyxl
    import pandas
    warnings.simplefilter("ignore")
    ws = openpyxl.load_workbook(path, data_only=True)["Saved"]
    out = {"openpyxl": {}, "pandas": {}}
    # The formula texts of the sheet Formulas as the file holds them.
    formulas = openpyxl.load_workbook(path)["Formulas"]
    out["formulas written"] = {c.row: c.value for row in formulas.iter_rows(max_col=1) for c in row}
    for row in ws.iter_rows():
        for c in row:
            out["openpyxl"][(c.row, c.column)] = c.value
    # A column at a time, only as long as it is: a blank below a column of logicals would make pandas
    # read them as numbers.
    lengths = {}
    for (r, c), v in out["openpyxl"].items():
        if v is not None:
            lengths[c] = max(lengths.get(c, 0), r)
    for c, n in lengths.items():
        frame = pandas.read_excel(path, sheet_name="Saved", header=None, engine="openpyxl", usecols=[c - 1],
                                  nrows=n)
        for r in range(frame.shape[0]):
            out["pandas"][(r + 1, c)] = frame.iat[r, 0]
    return out


def kind_of_reader(v):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return ("empty", None)
    if isinstance(v, bool):
        return ("bool", v)
    if hasattr(v, "item") and not isinstance(v, str):  # numpy scalars
        return kind_of_reader(v.item())
    if isinstance(v, (int, float)):
        return ("number", float(v))
    if isinstance(v, str):
        if v in ERROR_TEXT.values():
            return ("error", v)
        return ("text", v)
    # A date or time the reader made of a serial under a date format: back to the serial (before
    # March 1900 the application's days are one less than the calendar's).
    if isinstance(v, datetime.datetime):
        serial = (v - EPOCH) / datetime.timedelta(days=1)
        return ("number", serial - 1 if 1 < serial < 61 else serial)
    if isinstance(v, datetime.time):
        return ("number", (v.hour * 3600 + v.minute * 60 + v.second + v.microsecond / 1e6) / 86400)
    return ("other", repr(v))


def reader_sees(host, reader):
    """What a reader of cached values should get for a host value: a blank for an empty text; pandas
    reads every error cell as a missing value."""
    if host == ("text", ""):
        return ("empty", None)
    if reader == "pandas" and host[0] == "error":
        return ("empty", None)
    return host


# --- comparison -----------------------------------------------------------------------------------

def compare(fmt_cases, formula_cases, value_cases, noted, office, cached):
    groups = {g: {"agree": 0, "departs": 0, "differ": []} for g in ("formats", "formulas", "values", "saved")}

    used = {}

    def tally(group, key, value, ok, detail, host=None, office=None):
        g = groups[group]
        reason = None if ok else departure(group, key, value, host, office)
        if ok:
            g["agree"] += 1
        elif reason:
            g["departs"] += 1
            used[reason] = used.get(reason, 0) + 1
        else:
            g["differ"].append(detail)

    for i, (fmt, v) in enumerate(fmt_cases):
        host_text = noted["formats"][i]
        _, lo_text = office["Formats"][i]
        lo_text = OfficeText(lo_text)
        lo_text.beside = office["Formats beside"][i]
        lo_text.day_on = office["Formats a day on"][i]
        tally("formats", fmt, v, host_text == lo_text,
              "%-28r %-24r host %-26r office %r" % (fmt, v, host_text, lo_text), host_text, lo_text)

    for i, f in enumerate(formula_cases):
        host, host_text, written = noted["formulas"][i]
        lo, lo_text = office["Formulas"][i]
        ok = same(host, lo) and (host[0] != "text" or host_text == lo_text)
        known = None if ok else application_result(f, lo)
        if known:
            want, reason = known
            if same(host, want):
                groups["formulas"]["departs"] += 1
                used[reason] = used.get(reason, 0) + 1
                continue
            lo = ("the application gives", want)
        tally("formulas", f, None, ok, "%-40s host %-30r office %r" % (f, host, lo))
        # A function the host does not know keeps its text, in the host and in the saved file.
        if host == ("error", "#NAME?") and re.match(r"^=[A-Z]+\(", f):
            saved_text = cached["formulas written"].get(i + 1)
            tally("formulas", f, "written", written == f and saved_text == f,
                  "%-40s written back as %r, saved as %r" % (f, written, saved_text))

    for i, v in enumerate(value_cases):
        host, host_text = noted["values"][i]
        lo, lo_text = office["Values"][i]
        ok = same(host, lo) and host_text == lo_text
        tally("values", "General", v, ok, "%-30r host %r %r office %r %r" % (v, host, host_text, lo, lo_text),
              host_text if same(host, lo) else None, lo_text)

    for reader in ("openpyxl", "pandas"):
        for group, keys in (("formulas", formula_cases), ("values", [repr(v) for v in value_cases])):
            for i, key in enumerate(keys):
                row, col, host = noted["saved"][group][i]
                want = reader_sees(host, reader)
                got = kind_of_reader(cached[reader].get((row, col)))
                tally("saved", key, reader, same(want, got),
                      "%-8s %-40s host %-30r read %r" % (reader, key, want, got))
    return groups, used


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--report", help="write every disagreement to this file")
    ap.add_argument("--show", type=int, default=25, help="disagreements shown per group")
    ap.add_argument("--lenient", nargs="*", default=[], help="groups whose disagreements do not fail the run")
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    ap.add_argument("--departures", action="store_true", help="list the known departures that were used")
    args = ap.parse_args()

    if shutil.which("soffice") is None:
        print("soffice is not installed: skipped")
        return 77
    try:
        import uno  # noqa: F401
    except ImportError:
        print("python3-uno is not installed: skipped")
        return 77

    rng = random.Random(cases.SEED)
    fmt_cases = cases.format_cases(rng)
    formula_cases = cases.formula_cases(rng)
    value_cases = cases.value_cases(rng)

    workdir = tempfile.mkdtemp(prefix="lorvane_differential_")
    try:
        path = os.path.join(workdir, "cases.xlsx")
        noted = build_host_book(path, fmt_cases, formula_cases, value_cases)
        cached = read_cached(path)
        office = read_office(path, len(fmt_cases), len(formula_cases), len(value_cases))
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
        else:
            print("work folder:", workdir)

    groups, used = compare(fmt_cases, formula_cases, value_cases, noted, office, cached)
    failed = False
    lines = []
    for name, g in groups.items():
        total = g["agree"] + g["departs"] + len(g["differ"])
        print("%-9s %4d/%-4d agree, %d known departures, %d differ" %
              (name, g["agree"], total, g["departs"], len(g["differ"])))
        for d in g["differ"][:args.show]:
            print("    " + d)
        lines += ["[%s] %s" % (name, d) for d in g["differ"]]
        if g["differ"] and name not in args.lenient:
            failed = True
    if args.departures:
        for reason, n in sorted(used.items(), key=lambda x: -x[1]):
            print("%5d  %s" % (n, reason))
    if args.report:
        with open(args.report, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
