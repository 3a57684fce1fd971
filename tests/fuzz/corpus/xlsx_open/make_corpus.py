# Writes the seed files of the xlsx_open fuzz target: python3 make_corpus.py <folder>
import os
import sys

import openpyxl
import xlsxwriter

out = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws["A1"] = 1
ws["B1"] = "text"
ws["C1"] = "=A1+1"
ws.merge_cells("A3:B4")
ws.freeze_panes = "A2"
wb.save(os.path.join(out, "openpyxl.xlsx"))

wb = xlsxwriter.Workbook(os.path.join(out, "xlsxwriter.xlsx"))
ws = wb.add_worksheet()
bold = wb.add_format({"bold": True, "border": 1, "num_format": "0.00"})
ws.write(0, 0, "head", bold)
ws.write_formula(1, 0, "=SUM(B1:B3)", None, 0)
ws.write_rich_string(2, 0, "a", bold, "b")
for r in range(3, 8):
    ws.write_formula(r, 1, "=A%d*2" % (r + 1))
wb.define_name("N", "=Sheet1!$A$1")
wb.close()
