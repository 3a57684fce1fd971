# Writes a workbook with openpyxl that exercises what Workbooks.Open reads: python3 make_openpyxl.py out.xlsx
import datetime
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.workbook.defined_name import DefinedName

wb = Workbook()
ws = wb.active
ws.title = "Data"
ws["A1"] = 1.5
ws["B1"] = "text"
ws["C1"] = True
ws["D1"] = datetime.datetime(2024, 3, 1, 12, 0)
ws["D1"].number_format = "yyyy-mm-dd hh:mm"
ws["E1"] = "=A1*2"
ws["F1"] = "#N/A"
ws["F1"].data_type = "e"
ws["A2"] = 10
ws["A2"].font = Font(name="Arial", size=14, bold=True, italic=True, underline="single", color="FFFF0000")
ws["A2"].fill = PatternFill("solid", fgColor="FFFFFF00")
ws["A2"].border = Border(left=Side(style="thin", color="FF0000FF"), bottom=Side(style="double"))
ws["A2"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True, indent=2, text_rotation=45)
ws["A2"].number_format = "0.00%"
ws["B2"] = 3
ws["B2"].number_format = "#,##0.00"
ws.merge_cells("A4:C5")
ws["A4"] = "merged"
ws.column_dimensions["B"].width = 20
ws.column_dimensions["D"].hidden = True
ws.row_dimensions[3].height = 30
ws.row_dimensions[6].hidden = True
ws.freeze_panes = "B3"
ws.protection.sheet = True
ws.protection.password = "secret"
hidden = wb.create_sheet("Hidden")
hidden.sheet_state = "hidden"
hidden["A1"] = "h"
third = wb.create_sheet("Third")
third["A1"] = "=Data!A2+1"
wb.defined_names.append(DefinedName("Amount", attr_text="Data!$A$1:$B$2"))
wb.defined_names.append(DefinedName("Local", attr_text="Hidden!$A$1", hidden=True, localSheetId=1))
wb.active = 2
wb.save(sys.argv[1])
