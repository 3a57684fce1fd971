# Writes the seed files of the xlsx_open fuzz target: python3 make_corpus.py <folder>
# Two whole files (openpyxl, XlsxWriter), and one seed per part mode: a mode byte, then the part's XML.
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

seeds = {
    "sheet.seed": b"\x01"
    + b'<worksheet><sheetViews><sheetView tabSelected="1"><pane xSplit="1" ySplit="2" state="frozen"/>'
    b'<selection activeCell="B3" sqref="B3"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/>'
    b'<cols><col min="2" max="3" width="20" customWidth="1" style="1"/></cols><sheetData>'
    b'<row r="1" ht="30" customHeight="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="b"><v>1</v></c>'
    b'<c r="C1" t="e"><v>#REF!</v></c><c r="D1" t="inlineStr"><is><t>x</t></is></c></row>'
    b'<row r="2"><c r="A2"><f t="shared" ref="A2:A3" si="0">B1+1</f><v>2</v></c></row>'
    b'<row r="3"><c r="A3"><f t="shared" si="0"/></c></row></sheetData><sheetProtection sheet="1" password="CC1A"/>'
    b'<mergeCells><mergeCell ref="E1:F2"/></mergeCells></worksheet>',
    "styles.seed": b"\x02"
    + b'<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts><fonts><font><b/><i/>'
    b'<u val="double"/><sz val="12"/><color rgb="FFFF0000"/><name val="Arial"/></font></fonts><fills><fill>'
    b'<patternFill patternType="solid"><fgColor indexed="10"/></patternFill></fill></fills><borders>'
    b'<border diagonalUp="1"><left style="thin"><color theme="4"/></left><diagonal style="dashed"/></border>'
    b'</borders><cellXfs><xf/><xf numFmtId="164" fontId="0" fillId="0" borderId="0"><alignment horizontal="center"'
    b' textRotation="120" indent="2" wrapText="1"/><protection locked="0"/></xf></cellXfs></styleSheet>',
    "strings.seed": b"\x03"
    + b"<sst><si><t>a_x000D_b</t></si><si><r><t>r1</t></r><r><t>r2</t></r><rPh><t>p</t></rPh></si></sst>",
    "workbook.seed": b"\x04"
    + b'<workbook xmlns:r="r"><workbookPr date1904="1"/><workbookProtection lockStructure="1" workbookPassword="CC1A"/>'
    b'<bookViews><workbookView activeTab="1"/></bookViews><sheets><sheet name="A" sheetId="1" r:id="rId1"/>'
    b'<sheet name="B" sheetId="2" state="hidden" r:id="rId4"/></sheets><definedNames>'
    b'<definedName name="_xlnm.Print_Titles" localSheetId="0">A!$1:$2,A!$A:$B</definedName>'
    b'<definedName name="H" hidden="1">A!$A$1</definedName></definedNames></workbook>',
    "page.seed": b"\x01"
    + b'<worksheet><sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><sheetData><row r="1">'
    b'<c r="A1"><f>_xlfn.CONCAT("_xlfn.",\'_xlfn.\'!A1)</f><v>0</v></c>'
    b'<c r="B1"><f t="array" ref="B1:B2">_xlfn._xlws.SORT(A1:A2)</f><v>0</v></c></row></sheetData>'
    b'<pageMargins left="1.5" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    b'<pageSetup orientation="landscape" scale="85" fitToWidth="2" fitToHeight="0"/></worksheet>',
    "future_names.seed": b"\x04"
    + b'<workbook xmlns:r="r"><sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId4"/>'
    b'</sheets><definedNames><definedName name="S">_xlfn.STDEV.S(A!$A$1:$A$3)</definedName>'
    b'<definedName name="_xlnm.Print_Titles" localSheetId="1">\'B\'!1:1</definedName></definedNames></workbook>',
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
