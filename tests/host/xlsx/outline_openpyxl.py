# Row and column groups as openpyxl makes and reads them.
#   outline_openpyxl.py make PATH
#       writes a workbook whose sheet Data has nested row groups (3..6, and 4..5 collapsed under row 6)
#       and a collapsed column group (B:C, summary D), the row summaries above their groups
#   outline_openpyxl.py check ORIGINAL SAVED [--rows AT:COUNT] [--cols AT:COUNT] [--set REF=TEXT]
#       compares the outline levels, hidden and collapsed flags and cell values openpyxl sees in SAVED
#       with those of ORIGINAL moved by the rows and columns inserted at AT, and the cell REF of SAVED
#       given the text TEXT; prints each difference and exits 1 when there is one
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def make(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for r in range(1, 9):
        ws.cell(r, 1, "row %d" % r)
        if r != 5:  # a grouped row without cells
            ws.cell(r, 2, r * 10)
    ws.row_dimensions.group(3, 6, outline_level=1)
    ws.row_dimensions.group(4, 5, outline_level=2, hidden=True)
    ws.row_dimensions[6].collapsed = True
    ws.column_dimensions.group("B", "C", outline_level=1, hidden=True)
    ws.column_dimensions["D"].collapsed = True
    ws.sheet_properties.outlinePr.summaryBelow = False
    wb.save(path)


def lines(path):
    ws = openpyxl.load_workbook(path)["Data"]
    rows, cols = {}, {}
    for r, d in ws.row_dimensions.items():
        state = (d.outline_level or 0, bool(d.hidden), bool(d.collapsed))
        if state != (0, False, False):
            rows[r] = state
    for d in ws.column_dimensions.values():
        state = (d.outline_level or 0, bool(d.hidden), bool(d.collapsed))
        if state != (0, False, False) and d.min:
            for c in range(d.min, d.max + 1):
                cols[c] = state
    cells = {(c.row, c.column): c.value for row in ws.iter_rows() for c in row if c.value is not None}
    fmt = ws.sheet_format
    depth = (fmt.outlineLevelRow or 0, fmt.outlineLevelCol or 0)
    return rows, cols, cells, depth, ws.sheet_properties.outlinePr.summaryBelow


def moved(line, at, count):
    return line + count if line >= at else line


def check(original, saved, row_move, col_move, changed):
    rows, cols, cells, _, below = lines(original)
    rows = {moved(r, *row_move): s for r, s in rows.items()}
    cols = {moved(c, *col_move): s for c, s in cols.items()}
    cells = {(moved(r, *row_move), moved(c, *col_move)): v for (r, c), v in cells.items()}
    if changed:
        ref, text = changed.split("=", 1)
        at = openpyxl.utils.cell.coordinate_to_tuple(ref)
        cells[at] = text
    got_rows, got_cols, got_cells, got_depth, got_below = lines(saved)
    problems = []
    for what, want, got, name in (("row", rows, got_rows, str), ("column", cols, got_cols, get_column_letter)):
        for line in sorted(set(want) | set(got)):
            if want.get(line) != got.get(line):
                problems.append("%s %s: (level, hidden, collapsed) %s, expected %s" %
                                (what, name(line), got.get(line), want.get(line)))
    for at in sorted(set(cells) | set(got_cells)):
        if cells.get(at) != got_cells.get(at):
            problems.append("cell %s%d: %r, expected %r" %
                            (get_column_letter(at[1]), at[0], got_cells.get(at), cells.get(at)))
    # openpyxl does not say how deep its groups go; the saved file must, for the outline bar.
    depth = (max(s[0] for s in rows.values()), max(s[0] for s in cols.values())) if rows and cols else None
    if got_depth != depth:
        problems.append("row and column outline depth: %s, expected %s" % (got_depth, depth))
    if got_below != below:
        problems.append("summary rows below: %s, expected %s" % (got_below, below))
    if not rows or not cols:
        problems.append("the original has no groups")
    for p in problems:
        print(p)
    return 1 if problems else 0


def move_arg(args, flag):
    if flag in args:
        at, count = args[args.index(flag) + 1].split(":")
        return int(at), int(count)
    return 1, 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    changed = sys.argv[sys.argv.index("--set") + 1] if "--set" in sys.argv else None
    sys.exit(check(sys.argv[2], sys.argv[3], move_arg(sys.argv, "--rows"), move_arg(sys.argv, "--cols"), changed))
