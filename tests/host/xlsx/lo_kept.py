# One LibreOffice run for the kept-parts test: makes a workbook through UNO (a chart on a data range, a
# comment, a conditional format, a validation list, a hyperlink, a DataPilot table, an AutoFilter, an
# image), waits while the host opens, changes and saves it, then reads both files back through UNO and
# compares each chart's data ranges, each comment's cell and text, each validation's and conditional
# format's ranges and rule, each hyperlink's cell and target, each pivot table's source and location.
#   lo_kept.py DIR
# Writes DIR/lo.xlsx, then DIR/fixture.ready; waits for DIR/saved.ready, whose text gives the changes
# (--rows SHEET:AT:COUNT, --deleted SHEET, --added SHEET) and names the saved file; writes DIR/result.txt.
import os
import struct
import subprocess
import sys
import time
import zlib

import uno
from com.sun.star.awt import Point, Size
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellAddress, CellRangeAddress


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def enum(kind, value):
    return uno.Enum("com.sun.star." + kind, value)


def tiny_png(path):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + b"\x00\x00\xff" * 2 for _ in range(2))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def connect(work):
    pipe = "lorvane_kept_%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless", "--invisible",
         "--norestore", "--nologo", "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=work))
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(240):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            return office, ctx
        except Exception:
            time.sleep(0.25)
    office.kill()
    raise RuntimeError("LibreOffice did not start")


def make(ctx, desktop, work):
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheets = doc.Sheets
    data = sheets.getByIndex(0)
    data.Name = "Data"
    for c, h in enumerate(["Month", "Sales", "Pick"]):
        data.getCellByPosition(c, 0).setString(h)
    for i in range(5):
        data.getCellByPosition(0, i + 1).setString("M%d" % (i + 1))
        data.getCellByPosition(1, i + 1).setValue((i + 1) * 10)
        data.getCellByPosition(2, i + 1).setString("a")
    data.getCharts().addNewByName("Sales", uno.createUnoStruct("com.sun.star.awt.Rectangle", 8000, 1000, 10000, 7000),
                                  (CellRangeAddress(0, 1, 0, 1, 5),), True, True)
    data.getAnnotations().insertNew(CellAddress(0, 0, 1), "first month")
    cf_range = data.getCellRangeByName("B2:B6")
    cf = cf_range.ConditionalFormat
    cf.addNew((prop("Operator", enum("sheet.ConditionOperator", "GREATER")), prop("Formula1", "25"),
               prop("StyleName", "Good")))
    cf_range.ConditionalFormat = cf
    dv_range = data.getCellRangeByName("C2:C6")
    dv = dv_range.Validation
    dv.Type = enum("sheet.ValidationType", "LIST")
    dv.setFormula1('"a";"b";"c"')
    dv_range.Validation = dv
    link_cell = data.getCellByPosition(4, 0)
    field = doc.createInstance("com.sun.star.text.TextField.URL")
    field.URL = "https://example.com/report"
    field.Representation = "site"
    link_cell.insertTextContent(link_cell.createTextCursor(), field, False)
    ranges = doc.DatabaseRanges
    ranges.addNewByName("Filter1", CellRangeAddress(0, 0, 0, 2, 5))
    ranges.getByName("Filter1").AutoFilter = True
    png = work + "/blue.png"
    tiny_png(png)
    provider = ctx.ServiceManager.createInstanceWithContext("com.sun.star.graphic.GraphicProvider", ctx)
    shape = doc.createInstance("com.sun.star.drawing.GraphicObjectShape")
    shape.Graphic = provider.queryGraphic((prop("URL", uno.systemPathToFileUrl(png)),))
    data.DrawPage.add(shape)
    shape.setSize(Size(2000, 2000))
    shape.setPosition(Point(1000, 14000))
    sheets.insertNewByName("Pivot", 1)
    pivot = sheets.getByName("Pivot")
    tables = pivot.getDataPilotTables()
    desc = tables.createDataPilotDescriptor()
    desc.setSourceRange(CellRangeAddress(0, 0, 0, 2, 5))
    fields = desc.getDataPilotFields()
    fields.getByIndex(0).Orientation = enum("sheet.DataPilotFieldOrientation", "ROW")
    value = fields.getByIndex(1)
    value.Orientation = enum("sheet.DataPilotFieldOrientation", "DATA")
    value.Function = enum("sheet.GeneralFunction", "SUM")
    tables.insertNewByName("Summary", CellAddress(1, 0, 2), desc)
    sheets.insertNewByName("Spare", 2)
    spare = sheets.getByName("Spare")
    spare.getCellByPosition(0, 0).setString("to delete")
    spare.getAnnotations().insertNew(CellAddress(2, 0, 0), "goes with its sheet")
    doc.storeToURL(uno.systemPathToFileUrl(work + "/lo.xlsx"), (prop("FilterName", "Calc Office Open XML"),))
    doc.close(True)


def area(doc, a):
    return (doc.Sheets.getByIndex(a.Sheet).Name, a.StartColumn, a.StartRow, a.EndColumn, a.EndRow)


def dump(desktop, path):
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (prop("Hidden", True),))
    out = set()
    for i in range(doc.Sheets.Count):
        sheet = doc.Sheets.getByIndex(i)
        name = sheet.Name
        charts = sheet.getCharts()
        for n in charts.getElementNames():
            out.add(("chart", name, tuple(area(doc, a) for a in charts.getByName(n).getRanges())))
        notes = sheet.getAnnotations()
        for k in range(notes.Count):
            note = notes.getByIndex(k)
            out.add(("comment", name, note.Position.Row, note.Position.Column, note.getString()))
        formats = sheet.getUniqueCellFormatRanges()
        for k in range(formats.Count):
            r = formats.getByIndex(k)
            where = tuple(sorted(area(doc, a) for a in r.getRangeAddresses()))
            v = r.Validation
            if v.Type.value != "ANY":
                out.add(("validation", where, v.Type.value, v.getFormula1()))
            cf = r.ConditionalFormat
            for e in range(cf.Count):
                entry = cf.getByIndex(e)
                out.add(("conditional format", where, entry.getOperator().value, entry.getFormula1()))
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        for row in range(cursor.RangeAddress.EndRow + 1):
            for col in range(cursor.RangeAddress.EndColumn + 1):
                cell = sheet.getCellByPosition(col, row)
                fields = cell.getTextFields().createEnumeration()
                while fields.hasMoreElements():
                    f = fields.nextElement()
                    if f.getPropertySetInfo().hasPropertyByName("URL"):
                        out.add(("hyperlink", name, row, col, f.URL))
        pivots = sheet.getDataPilotTables()
        for n in pivots.getElementNames():
            t = pivots.getByName(n)
            out.add(("pivot", name, area(doc, t.getSourceRange()), area(doc, t.OutputRange)))
        images = sum(1 for k in range(sheet.DrawPage.Count)
                     if sheet.DrawPage.getByIndex(k).ShapeType == "com.sun.star.drawing.GraphicObjectShape")
        out.add(("images", name, images))
    doc.close(True)
    return out


def shift_area(a, sheet, at, count):
    name, c1, r1, c2, r2 = a
    if name != sheet:
        return a
    first = at - 1  # 0-based first inserted row
    return (name, c1, r1 + count if r1 >= first else r1, c2, r2 + count if r2 >= first else r2)


def expected(items, changes):
    for i in range(0, len(changes), 2):
        key, val = changes[i], changes[i + 1]
        if key == "--added":
            continue
        moved = set()
        for it in items:
            kind = it[0]
            if key == "--deleted":
                if it[1] == val or (kind == "pivot" and it[2][0] == val):
                    continue
                moved.add(it)
                continue
            sheet, at, count = val.split(":")
            at, count = int(at), int(count)
            if kind == "chart":
                moved.add((kind, it[1], tuple(shift_area(a, sheet, at, count) for a in it[2])))
            elif kind in ("validation", "conditional format"):
                moved.add((kind, tuple(shift_area(a, sheet, at, count) for a in it[1])) + it[2:])
            elif kind in ("comment", "hyperlink") and it[1] == sheet:
                row = it[2] + count if it[2] >= at - 1 else it[2]
                moved.add((kind, it[1], row) + it[3:])
            elif kind == "pivot":
                source, output = it[2], it[3]
                # Rows inserted inside the source are one more item of the row field each (an empty one),
                # which the table lists when LibreOffice computes it again.
                if source[0] == sheet and source[2] < at - 1 <= source[4]:
                    output = output[:4] + (output[4] + count,)
                moved.add((kind, it[1], shift_area(source, sheet, at, count), shift_area(output, sheet, at, count)))
            else:
                moved.add(it)
        items = moved
    return items


def main():
    work = sys.argv[1]
    office, ctx = connect(work)
    try:
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        make(ctx, desktop, work)
        open(work + "/fixture.ready", "w").close()
        ready = work + "/saved.ready"
        for _ in range(600):
            if os.path.exists(ready):
                break
            time.sleep(0.1)
        time.sleep(0.1)
        words = open(ready).read().split()
        saved, changes = words[0], words[1:]
        want = expected(dump(desktop, work + "/lo.xlsx"), changes)
        added = {changes[i + 1] for i in range(0, len(changes), 2) if changes[i] == "--added"}
        got = {x for x in dump(desktop, saved) if not (x[0] == "images" and x[1] in added)}
        lines = ["missing %r" % (x,) for x in sorted(want - got, key=repr)]
        lines += ["unexpected %r" % (x,) for x in sorted(got - want, key=repr)]
        kinds = {x[0] for x in want}
        for kind in ("chart", "comment", "validation", "conditional format", "hyperlink", "pivot"):
            if kind not in kinds:
                lines.append("the fixture has no %s" % kind)
        with open(work + "/result.txt", "w") as f:
            f.write("\n".join(lines) if lines else "ok")
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            office.wait(timeout=20)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    main()
