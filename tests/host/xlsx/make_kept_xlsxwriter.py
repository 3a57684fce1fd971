# Writes a workbook holding what the host keeps without modelling it (a chart, comments, conditional
# formats, a validation list, hyperlinks, a table, a sparkline, an image, an AutoFilter), and, with
# --vba, a macro-enabled one around a stand-in VBA project:
#   python3 make_kept_xlsxwriter.py out.xlsx [--vba vbaProject.bin]
import struct
import sys
import zlib

import xlsxwriter


def tiny_png(path):
    # A 2x2 red image, written by hand: no imaging library is needed to make one.
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + b"\xff\x00\x00" * 2 for _ in range(2))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


out = sys.argv[1]
wb = xlsxwriter.Workbook(out)
data = wb.add_worksheet("Data")
data.write_row(0, 0, ["Month", "Sales", "Pick"])
for i in range(5):
    data.write_row(i + 1, 0, ["M%d" % (i + 1), (i + 1) * 10, "a"])
data.conditional_format("B2:B6", {"type": "cell", "criteria": ">", "value": 25,
                                  "format": wb.add_format({"bold": True})})
data.data_validation("C2:C6", {"validate": "list", "source": ["a", "b", "c"]})
data.write_url("E1", "https://example.com/report", string="site")
data.write_comment("A2", "first month")
data.autofilter("A1:C6")
data.add_sparkline("D2", {"range": "Data!B2:B6"})
chart = wb.add_chart({"type": "column"})
chart.add_series({"categories": "=Data!$A$2:$A$6", "values": "=Data!$B$2:$B$6", "name": "Sales"})
data.insert_chart("G2", chart)
png = out + ".png"
tiny_png(png)
data.insert_image("G20", png)
lists = wb.add_worksheet("Lists")
lists.add_table("B2:C5", {"name": "Prices", "data": [["x", 1], ["y", 2], ["z", 3]],
                          "columns": [{"header": "Item"}, {"header": "Price"}]})
lists.write_comment("B7", "below the table")
spare = wb.add_worksheet("Spare")
spare.write("A1", "to delete")
spare.write_comment("A1", "goes with its sheet")
if "--vba" in sys.argv:
    wb.add_vba_project(sys.argv[sys.argv.index("--vba") + 1])
wb.close()
