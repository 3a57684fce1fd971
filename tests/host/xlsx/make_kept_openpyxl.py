# Writes a workbook with openpyxl holding what the host keeps without modelling it: a table, a chart,
# comments, conditional formats, a validation list, hyperlinks, an AutoFilter:
#   python3 make_kept_openpyxl.py out.xlsx
import sys

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule, FormulaRule
from openpyxl.styles import Font
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table

wb = Workbook()
data = wb.active
data.title = "Data"
data.append(["Month", "Sales", "Pick"])
for i in range(5):
    data.append(["M%d" % (i + 1), (i + 1) * 10, "a"])
data.conditional_formatting.add("B2:B6", CellIsRule(operator="greaterThan", formula=["25"], font=Font(bold=True)))
data.conditional_formatting.add("A2:A6", FormulaRule(formula=["$B2>$B$3"], font=Font(italic=True)))
dv = DataValidation(type="list", formula1='"a,b,c"')
dv.add("C2:C6")
data.add_data_validation(dv)
data["E1"] = "site"
data["E1"].hyperlink = "https://example.com/report"
data["E2"] = "back"
data["E2"].hyperlink = "#Lists!A1"
data["A2"].comment = Comment("first month", "tester")
data.auto_filter.ref = "A1:C6"
chart = BarChart()
chart.add_data(Reference(data, min_col=2, min_row=1, max_row=6), titles_from_data=True)
chart.set_categories(Reference(data, min_col=1, min_row=2, max_row=6))
data.add_chart(chart, "G2")
lists = wb.create_sheet("Lists")
lists.append(["Item", "Price"])
for row in [["x", 1], ["y", 2], ["z", 3]]:
    lists.append(row)
lists.add_table(Table(displayName="Prices", ref="A1:B4"))
lists["D7"].comment = Comment("beside the table", "tester")
wb.save(sys.argv[1])
