#!/usr/bin/python3
"""Differential run: the host against LibreOffice, and its saved file against pandas and openpyxl.

The generated cases (cases.py) go into one workbook of the in-memory host through the Python module;
the host's Text and Value of every case are noted, the workbook is saved, and then
  - LibreOffice (headless, its own profile, through UNO) opens the file, recalculates, and its display
    text, value, type and error of every cell are compared with the host's (groups formats, formulas,
    values);
  - openpyxl (data_only=True) and pandas read the cached results from the same file (group saved).
Where LibreOffice itself departs from the spreadsheet application the case is listed in DEPARTURES
with the reason, and the host follows the application there.

  differential.py [--report FILE] [--show N] [--lenient GROUP ...]

The exit status is 1 when a case disagrees outside DEPARTURES in a group that is not lenient.
"""

import argparse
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

# Where LibreOffice departs from the spreadsheet application; the host follows the application.
# Each entry: group, when it applies (the case and both results), and why.
def _general_digits(fmt, value, host, office):
    # Both texts name the same number, the host's with the digits that fit eleven characters.
    try:
        h, o = float(host.replace(",", "")), float(office.replace(",", ""))
    except ValueError:
        return False
    return "General" in fmt and len(host.lstrip("-")) <= 11 and len(office) > len(host) and \
        abs(h - o) <= 1e-4 * max(abs(o), 1e-300)


DEPARTURES = [
    ("formats", lambda f, v, h, o: o == "#FMT",
     "LibreOffice cannot format it (a value too large for the code); the application shows ####"),
    ("formats", lambda f, v, h, o: h.replace(".", "", 1) == o and "." not in o and re.search(r"\.[#?]", f),
     'the application keeps a decimal point that no digit follows ("1." under "0.##")'),
    ("formats", lambda f, v, h, o: isinstance(v, bool),
     "LibreOffice holds a logical as a number; the application shows TRUE/FALSE under any number format"),
    ("formats", _general_digits,
     "LibreOffice's General shows up to 15 significant digits, the application what fits in 11 characters"),
    ("formats", lambda f, v, h, o: not isinstance(v, str) and abs(v) > 2958465.99999 and h == "#####" and
     re.search(r"[hs]", f), "past the last day (9999-12-31) the application shows #### for a time too"),
    ("formats", lambda f, v, h, o: isinstance(v, float) and abs(v - round(v)) < 1.0 / 86400 / 2 and
     re.search(r"[dmy]", f) and not re.search(r"[hs]", f), "LibreOffice truncates a time that rounds to the next day"),
    ("formats", lambda f, v, h, o: isinstance(v, float) and re.search(r"[hs]", f) and _times_truncated(h, o),
     "LibreOffice truncates times; the application rounds them to the shown seconds"),
    ("values", _general_digits,
     "LibreOffice's General shows up to 15 significant digits, the application what fits in 11 characters"),
]


# Formulas where LibreOffice's result is not the application's: the application's result, and why.
# The host must give this result.
LOGICAL = "LibreOffice holds a logical as a number"
EXPECTED = {
    '=SUM("3",4)': (("number", 7.0), "the application reads a numeric text given directly"),
    "=SUM(Data!B1:B6)": (("number", 12.5), LOGICAL + "; the application skips it in a range"),
    "=COUNT(Data!B1:B6)": (("number", 3.0), LOGICAL + "; the application skips it in a range"),
    "=MIN(Data!B1:B6)": (("number", 2.5), LOGICAL + "; the application skips it in a range"),
    "=AVERAGE(Data!B1:B6)": (("number", 12.5 / 3), LOGICAL + "; the application skips it in a range"),
    "=SUM(1,Data!B3,Data!B1:B6)": (("number", 13.5), LOGICAL + "; a referenced logical is skipped"),
    "=MIN(Data!B3,FALSE,Data!B1:B6)": (("number", 0.0), LOGICAL + "; a referenced logical is skipped"),
    "=AVERAGE(1,Data!B3,Data!G1:G3)": (("number", 1.0), LOGICAL + "; a referenced logical is skipped"),
    '=MIN("3",Data!A2,Data!B1:B6)': (("number", 2.0), "the application reads a numeric text given directly"),
    "=LEN(TRUE)": (("number", 4.0), LOGICAL + "; as text the application writes TRUE"),
    "=LEN(Data!B3)": (("number", 4.0), LOGICAL + "; as text the application writes TRUE"),
    '=CONCATENATE("a",1,TRUE)': (("text", "a1TRUE"), LOGICAL + "; as text the application writes TRUE"),
    '=TRUE&""': (("text", "TRUE"), LOGICAL + "; as text the application writes TRUE"),
    "=Data!B2&Data!B3": (("text", "xTRUE"), LOGICAL + "; as text the application writes TRUE"),
    "=UPPER(Data!B3)": (("text", "TRUE"), LOGICAL + "; as text the application writes TRUE"),
    "=LOWER(FALSE)": (("text", "false"), LOGICAL + "; as text the application writes FALSE"),
    "=1<>TRUE": (("bool", True), LOGICAL + "; the application orders numbers < texts < logicals"),
    "=TRUE<>1": (("bool", True), LOGICAL + "; the application orders numbers < texts < logicals"),
    "=TRUE>1": (("bool", True), LOGICAL + "; the application orders numbers < texts < logicals"),
    '="a"<TRUE': (("bool", True), LOGICAL + "; the application orders numbers < texts < logicals"),
    "=Data!A2>=FALSE": (("bool", False), LOGICAL + "; the application orders numbers < texts < logicals"),
    '=Data!B3<=""': (("bool", False), LOGICAL + "; the application orders numbers < texts < logicals"),
    '="3">=FALSE': (("bool", False), LOGICAL + "; the application orders numbers < texts < logicals"),
    "=(-8)^(1/3)": (("error", "#NUM!"), "the application has no odd roots of negative numbers"),
    "=POWER(-8,1/3)": (("error", "#NUM!"), "the application has no odd roots of negative numbers"),
    "=POWER(0,0)": (("error", "#NUM!"), "the application leaves 0^0 undefined"),
    '=VLOOKUP("k1",Data!D1:E4,3,FALSE)': (("error", "#REF!"), "a column past the table is #REF!"),
    '=VLOOKUP("k1",Data!D1:E4,0,FALSE)': (("error", "#VALUE!"), "a column before the first is #VALUE!"),
    '=HLOOKUP("key",Data!D1:E4,9,FALSE)': (("error", "#REF!"), "a row past the table is #REF!"),
    "=INDEX(Data!A1:A6,9)": (("error", "#REF!"), "a position past the range is #REF!"),
    '="TRUE"+0': (("error", "#VALUE!"), "the application reads no logical from a text in arithmetic"),
    '=SUMIF(Data!B1:B6,"<>x")': (("number", 12.5), LOGICAL + "; the application skips it in a range"),
    '=MOD("x",0)': (("error", "#VALUE!"), "the application reads the arguments before it divides"),
    '=AVERAGE(TRUE,"3",5)': (("number", 3.0), "the application reads a numeric text given directly"),
    "=YEAR(0)": (("number", 1900.0), "the application's day 0 is 1900-01-00"),
    "=MONTH(0)": (("number", 1.0), "the application's day 0 is 1900-01-00"),
    "=DAY(0)": (("number", 0.0), "the application's day 0 is 1900-01-00"),
    "=YEAR(-1)": (("error", "#NUM!"), "the application has no days before day 0"),
    "=YEAR(60)": (("number", 1900.0), "the application counts a 29 February 1900"),
    "=DAY(60)": (("number", 29.0), "the application counts a 29 February 1900"),
    '=NOT("3")': (("error", "#VALUE!"), "the application takes only TRUE or FALSE as a logical text"),
}

# LibreOffice's Err:502 (invalid argument): the application's error for the same call.
ERR502 = [(r"^=(LEFT|RIGHT|MID|SUBSTITUTE)\(", "#VALUE!"), (r"^=(VLOOKUP|HLOOKUP|INDEX)\(", "#REF!"),
          (r"", "#NUM!")]


def err502(formula):
    for pattern, error in ERR502:
        if re.search(pattern, formula):
            return ("error", error)


def _times_truncated(host, office):
    return len(host) == len(office) and host != office and office < host or \
        (host.startswith("0:00") and office.startswith("23:59")) or (host.startswith("12:00") and office[:5] == "11:59")


def departure(group, key, value, host, office):
    for g, when, reason in DEPARTURES:
        if g == group:
            try:
                if when(key, value, host, office):
                    return reason
            except (TypeError, ValueError):
                pass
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
    while book.Worksheets.Count < 4:
        book.Worksheets.Add(After=book.Worksheets(book.Worksheets.Count))
    names = ["Formats", "Formulas", "Values", "Data"]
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
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                return ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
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
        doc = office.open(path)
        doc.calculateAll()
        sheets = doc.Sheets
        out = {}
        for name, n in (("Formats", n_formats), ("Formulas", n_formulas), ("Values", n_values)):
            sheet = sheets.getByName(name)
            out[name] = [lo_cell(sheet.getCellByPosition(0, i)) for i in range(n)]
        doc.close(True)
        return out
    finally:
        office.close()


# --- readers that do not recalculate --------------------------------------------------------------

def read_cached(path):
    import warnings
    import openpyxl
    import pandas
    warnings.simplefilter("ignore")
    book = openpyxl.load_workbook(path, data_only=True)
    out = {}
    for name in ("Formulas", "Values"):
        ws = book[name]
        out[("openpyxl", name)] = [ws.cell(row=i + 1, column=1).value for i in range(ws.max_row)]
        frame = pandas.read_excel(path, sheet_name=name, header=None, engine="openpyxl")
        out[("pandas", name)] = list(frame.iloc[:, 0]) if frame.shape[1] else []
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
    import datetime
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return ("date", str(v))
    return ("other", repr(v))


def reader_sees(host):
    """What a reader of cached values should get for a host value: a blank for an empty text."""
    if host == ("text", ""):
        return ("empty", None)
    return host


# --- comparison -----------------------------------------------------------------------------------

def compare(fmt_cases, formula_cases, value_cases, noted, office, cached):
    groups = {g: {"agree": 0, "departs": 0, "differ": []} for g in ("formats", "formulas", "values", "saved")}

    def tally(group, key, value, ok, detail, host=None, office=None):
        g = groups[group]
        if ok:
            g["agree"] += 1
        elif departure(group, key, value, host, office):
            g["departs"] += 1
        else:
            g["differ"].append(detail)

    for i, (fmt, v) in enumerate(fmt_cases):
        host_text = noted["formats"][i]
        _, lo_text = office["Formats"][i]
        tally("formats", fmt, v, host_text == lo_text,
              "%-28r %-24r host %-26r office %r" % (fmt, v, host_text, lo_text), host_text, lo_text)

    for i, f in enumerate(formula_cases):
        host, host_text, written = noted["formulas"][i]
        lo, lo_text = office["Formulas"][i]
        if lo == ("error", "Err:502") and f not in EXPECTED:
            if same(host, err502(f)):
                groups["formulas"]["departs"] += 1
                continue
            lo = ("the application gives", err502(f))
        ok = same(host, lo) and (host[0] != "text" or host_text == lo_text)
        if not ok and f in EXPECTED:
            want = EXPECTED[f][0]
            if same(host, want):
                groups["formulas"]["departs"] += 1
                continue
            lo = ("the application gives", want)
        tally("formulas", f, None, ok, "%-40s host %-30r office %r" % (f, host, lo))
        if host == ("error", "#NAME?") and written != f:
            tally("formulas", f, "written", False, "%-40s written back as %r" % (f, written))

    for i, v in enumerate(value_cases):
        host, host_text = noted["values"][i]
        lo, lo_text = office["Values"][i]
        ok = same(host, lo) and host_text == lo_text
        tally("values", "General", v, ok, "%-30r host %r %r office %r %r" % (v, host, host_text, lo, lo_text),
              host_text if same(host, lo) else None, lo_text)

    for reader in ("openpyxl", "pandas"):
        for name, keys, rows in (("Formulas", formula_cases, [n[0] for n in noted["formulas"]]),
                                 ("Values", [repr(v) for v in value_cases], [n[0] for n in noted["values"]])):
            seen = cached[(reader, name)]
            for i, key in enumerate(keys):
                want = reader_sees(rows[i])
                got = kind_of_reader(seen[i]) if i < len(seen) else ("empty", None)
                tally("saved", key, reader, same(want, got),
                      "%-8s %-40s host %-30r read %r" % (reader, key, want, got))
    return groups


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--report", help="write every disagreement to this file")
    ap.add_argument("--show", type=int, default=25, help="disagreements shown per group")
    ap.add_argument("--lenient", nargs="*", default=[], help="groups whose disagreements do not fail the run")
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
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

    groups = compare(fmt_cases, formula_cases, value_cases, noted, office, cached)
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
    if args.report:
        with open(args.report, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
