# Writes a workbook with XlsxWriter (rich and shared strings, formulas with cached results, formats):
# python3 make_xlsxwriter.py out.xlsx
import sys

import xlsxwriter

wb = xlsxwriter.Workbook(sys.argv[1])
ws = wb.add_worksheet("First")
bold = wb.add_format({"bold": True, "font_color": "blue", "bg_color": "#00FF00", "right": 2, "align": "right"})
money = wb.add_format({"num_format": "0.000"})
ws.write_string(0, 0, "plain")
ws.write_rich_string(0, 1, "rich ", bold, "bold", " end")
ws.write_number(1, 0, 42, money)
ws.write_formula(1, 1, "=A2+1", None, 43)
ws.write_boolean(1, 2, False)
ws.write_string(2, 0, "plain")
ws.write(3, 0, "styled", bold)
ws.set_column(2, 2, 15)
ws.set_row(4, 40)
ws.protect("pw")
ws2 = wb.add_worksheet("Second")
ws2.write(0, 0, 7)
ws2.activate()
wb.define_name("First!Local", "=First!$A$1")
wb.define_name("Total", "=First!$A$2")
wb.close()
