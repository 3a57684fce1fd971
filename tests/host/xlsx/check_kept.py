# Compares what openpyxl sees in a workbook the host saved with what it sees in the file it was opened
# from: validations, conditional formats, comments, hyperlinks, tables, charts, images, AutoFilters, and
# the bytes of every part the host does not write itself. Changes the test made are given as options and
# applied to what the original shows before the comparison:
#   check_kept.py original saved [--rows SHEET:AT:COUNT] [--deleted SHEET] [--added SHEET] [--bytes-only]
# (--bytes-only: the parts' bytes alone, for files openpyxl cannot load, such as LibreOffice's charts.)
# Prints each difference and exits 1 when there is one.
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils import column_index_from_string, get_column_letter

WRITTEN = re.compile(r"^(\[Content_Types\]\.xml|_rels/\.rels|docProps/app\.xml|xl/workbook\.xml|"
                     r"xl/_rels/workbook\.xml\.rels|xl/styles\.xml|xl/sharedStrings\.xml|xl/calcChain\.xml|"
                     r"xl/worksheets/(_rels/)?sheet\d+\.xml(\.rels)?)$")


def moved_cell(ref, at, count):
    m = re.fullmatch(r"(\$?)([A-Z]+)(\$?)(\d+)", ref)
    col, row = m.group(2), int(m.group(4))
    if row >= at:
        row += count
    return "%s%s%s%d" % (m.group(1), col, m.group(3), row)


def moved(text, at, count):
    # Every cell reference in a range list, a formula or a chart reference, moved as rows come in.
    return re.sub(r"\$?[A-Z]{1,3}\$?\d+", lambda m: moved_cell(m.group(0), at, count), text)


def dump(path):
    wb = openpyxl.load_workbook(path)
    out = {}
    for ws in wb.worksheets:
        items = set()
        for dv in ws.data_validations.dataValidation:
            items.add(("validation", str(dv.sqref), dv.type, dv.formula1))
        for rng in ws.conditional_formatting:
            for rule in rng.rules:
                items.add(("conditional format", str(rng.sqref), rule.type, rule.operator,
                           tuple(rule.formula or ())))
        for row in ws.iter_rows():
            for c in row:
                if c.comment:
                    items.add(("comment", c.coordinate, c.comment.text))
                if c.hyperlink:
                    items.add(("hyperlink", c.coordinate, c.hyperlink.target or c.hyperlink.location))
        for name, ref in ws.tables.items():
            items.add(("table", name, ref))
        for ch in ws._charts:
            refs = tuple(s.val.numRef.f for s in ch.series if s.val and s.val.numRef)
            items.add(("chart", type(ch).__name__, refs))
        items.add(("images", len(ws._images)))
        if ws.auto_filter.ref:
            items.add(("autofilter", ws.auto_filter.ref))
        out[ws.title] = items
    return out


def rels_of(z, part):
    folder, _, file = part.rpartition("/")
    name = (folder + "/" if folder else "") + "_rels/" + file + ".rels"
    if name not in z.namelist():
        return []
    out = []
    for m in re.finditer(r"<Relationship ([^>]*)/>", z.read(name).decode()):
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
        if attrs.get("TargetMode") == "External":
            continue
        parts = (folder.split("/") if folder else []) + attrs["Target"].split("/")
        path = []
        for seg in parts:
            if seg == "..":
                path.pop()
            elif seg:
                path.append(seg)
        out.append("/".join(path))
    return out


def reach_from(path, sheets, others=False):
    # The parts the named sheets' relationships reach (or, with `others`, those of the other sheets).
    with zipfile.ZipFile(path) as z:
        wb = z.read("xl/workbook.xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
        target = {}
        for m in re.finditer(r"<Relationship ([^>]*)/>", rels):
            attrs = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
            target[attrs["Id"]] = attrs["Target"]
        parts = {}
        for name, rid in re.findall(r'<sheet name="([^"]+)"[^>]*r:id="([^"]+)"', wb):
            parts[name] = "xl/" + target[rid]
        seen, todo = set(), [p for n, p in parts.items() if (n in sheets) != others]
        while todo:
            p = todo.pop()
            if p in seen:
                continue
            seen.add(p)
            folder, _, file = p.rpartition("/")
            seen.add(folder + "/_rels/" + file + ".rels")
            todo.extend(rels_of(z, p))
        return seen


def owned_parts(path, sheets):
    # The parts only the deleted sheets' relationships reach, with their relationships parts.
    return reach_from(path, sheets) - reach_from(path, sheets, others=True)


def main():
    original, saved = sys.argv[1], sys.argv[2]
    opts = [o for o in sys.argv[3:] if o != "--bytes-only"]
    bytes_only = len(opts) != len(sys.argv[3:])
    want = {} if bytes_only else dump(original)
    deleted = set()
    added = set()
    for i in range(0, len(opts), 2):
        key, val = opts[i], opts[i + 1]
        if key == "--rows":
            sheet, at, count = val.split(":")
            at, count = int(at), int(count)
            for name, items in list(want.items()):
                shifted = set()
                for it in items:
                    if it[0] == "chart":
                        refs = tuple(moved(r, at, count) if r.split("!")[0].strip("'") == sheet else r
                                     for r in it[2])
                        shifted.add((it[0], it[1], refs))
                    elif name == sheet and it[0] != "images":
                        shifted.add(tuple(moved(x, at, count) if isinstance(x, str) and x != it[0] else
                                          tuple(moved(y, at, count) for y in x) if isinstance(x, tuple) else x
                                          for x in it))
                    else:
                        shifted.add(it)
                want[name] = shifted
        elif key == "--deleted":
            deleted.add(val)
            want.pop(val, None)
        elif key == "--added":
            added.add(val)
    got = {} if bytes_only else dump(saved)
    bad = []
    for name, items in want.items():
        have = got.get(name)
        if have is None:
            bad.append("sheet %s is missing" % name)
            continue
        for it in sorted(items - have, key=repr):
            bad.append("%s: missing %r" % (name, it))
        for it in sorted(have - items, key=repr):
            bad.append("%s: unexpected %r" % (name, it))
    for name in got:
        if name not in want and name not in added:
            bad.append("sheet %s appeared" % name)
    # Parts the host does not write are copied byte for byte, unless the test moved what they refer to.
    touched = set()
    for i in range(0, len(opts), 2):
        if opts[i] == "--rows":
            touched |= reach_from(original, {opts[i + 1].split(":")[0]})
            with zipfile.ZipFile(original) as z:
                touched |= {n for n in z.namelist()
                            if n.startswith("xl/charts/chart") or n.startswith("xl/pivotCache/pivotCacheDefinition")}
    gone = owned_parts(original, deleted)
    with zipfile.ZipFile(original) as a, zipfile.ZipFile(saved) as b:
        names_b = set(b.namelist())
        for n in a.namelist():
            if WRITTEN.match(n) or n in touched:
                continue
            if n not in names_b:
                if n not in gone:
                    bad.append("part %s is missing" % n)
            elif n in gone:
                bad.append("part %s of a deleted sheet stayed" % n)
            elif a.read(n) != b.read(n):
                bad.append("part %s changed" % n)
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
