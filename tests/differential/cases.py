"""Generated cases for the differential run: number formats with values, formulas, stored values.

Everything comes from one seeded generator, so a run is the same run every time; a case is a plain
tuple that names what it puts into a cell.
"""

import random

SEED = 20270105

# Every section and token kind the format parser knows: General in sections and beside literals,
# digit placeholders, grouping and scaling, percent, scientific and engineering codes, fractions,
# text sections, conditions, colours, escapes, padding, dates, times, elapsed times, AM/PM.
FORMATS = [
    "General", "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.0##", "0.##", "#.##", "#", "?.??",
    "00000", "000-00-0000", "#,##0,", "0.0,,", "$#,##0.00", "\\$0.00", '"$"0.00', "0_);(0)",
    "#,##0.00_);[Red](#,##0.00)", "0;-0;\"zero\"", "0.00;[Red]-0.00", "[Blue]0;[Red]-0",
    "0.00E+00", "0.0E+0", "##0.0E+0", "#.##E+00", "0E-00", "0.000E+00",
    "# ?/?", "# ??/??", "# ?/4", "0 ?/8", "?/?", "# ?/100", "0/2",
    "@", '"pre"@', '@" suf"', '0;-0;0;"text "@', '0.0;;;"t:"@',
    'General" units"', '"x"General', "General;-General", "General;(General)", '"n="General;"m="General',
    '[>100]"big";[<0]"neg";0.0', "[<=-1]-0.0;0.0", "[>=1000]#,##0;0.00", "[<10]0.0;[>=10]0",
    "[>0]\"+\"0;[<0]\"-\"0;\"0\"",
    "0.0000000000", "#,##0.000000000", "0.00000000000000000",
    "mm/dd/yyyy", "m/d/yy", "d-mmm-yy", "d-mmm", "mmm-yy", "mmm", "mmmm", "mmmmm", "dddd", "ddd", "dd",
    "yyyy", "yy", "m", "mmmm d, yyyy", "yyyy-mm-dd hh:mm", "m/d/yy h:mm",
    "h:mm", "h:mm:ss", "hh:mm:ss.0", "hh:mm:ss.00", "mm:ss.0", "ss.000", "h:mm AM/PM", "h:mm:ss AM/PM",
    "h AM/PM", "h:mm A/P", "h:mm a/p", "[h]:mm:ss", "[mm]:ss", "[ss]", "[h]:mm:ss.0",
    "[Red]0.00", "0.00_)", "#,##0.00 [$€-407]", "[$-409]mmmm d", "#,##0;[Red]-#,##0", "0.0%", "?/??",
    "# #/#", '0.00;-0.00;"-"', '#,##0.0,"K"', "0.0E+00%", '"Total: "#,##0', "00.00E+0",
    "#,###", "0,000", "dd/mm/yy hh:mm:ss", "yyyy\\-mm", "[hh]:mm", "mm:ss", "hh:mm:ss AM/PM",
    "[$$-409]#,##0.00", "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)", "0.00;[Red](0.00);0.00;@",
    "#,##0.00;-#,##0.00;;@", "[=1]\"one\";[=2]\"two\";0", "[<>0]0.0;\"nil\"", "0.0;-0.0;\"zero\";\"text:\"@",
    "##0.00E+00", "0.00E-00", "0%;-0%", "#,##0.0 \"m\"", "yyyy-mm-ddThh:mm:ss", "ddd, mmm d", "mmmmm-yy",
]

NUMBERS = [
    0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 10.0, -10.0, 0.25, 1.005, 0.285, 2.5, -2.5, 12.345, 99.995, 123.456,
    1234.5678, -1234.5678, 45293.75, 44927.123456, 36526.999999, 0.999999, 1e-10, 1e15, 1e16, 1e20,
    123456789.987, 1234567890123456789.0, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 5e-324, 2.2250738585072014e-308,
    1.7976931348623157e308, -0.0001, 0.00049, 86399.9999, 1.0 / 86400, 1.5 / 86400, 0.0416666666666667,
    7.0 / 8.0, 3.14159, 100.0, 1000.0, 999999.5, 60.5, 3.75, -3.75, 0.3333,
]

TEXTS = ["abc", "", "Hello world", "12"]


def format_cases(rng):
    cases = []
    for fmt in FORMATS:
        picks = rng.sample(NUMBERS[1:], 6) + [0.0]
        if "@" in fmt or fmt in ("General", "0.00", '"x"General'):
            picks += rng.sample(TEXTS, 2)
        if fmt in ("0", "General", "0.00"):
            picks += [True, False]
        for v in picks:
            cases.append((fmt, v))
    return cases


# Formulas read a small table on the sheet "Data":
#   A1:A6 numbers 1..6, B1:B6 mixed (3, "x", TRUE, blank, 2.5, "7"), C1:C6 texts, D1:D3 a lookup table.
DATA = {
    "A1": 1, "A2": 2, "A3": 3, "A4": 4, "A5": 5, "A6": 6,
    "B1": 3, "B2": "x", "B3": True, "B5": 2.5, "B6": "7",
    "C1": "apple", "C2": "Banana", "C3": "cherry", "C4": "apple pie", "C5": "Äpfel", "C6": "a*b",
    "D1": "key", "D2": "k1", "D3": "k2", "D4": "k3",
    "E1": "val", "E2": 10, "E3": 20, "E4": 30,
    "F1": 10, "F2": 20, "F3": 30, "F4": 40,
    "G1": True, "G2": False, "G3": "TRUE",
    "H1": "'7", "H2": 7, "H3": "'abc", "H4": "'1/2/2024", "H5": 45293,
}

FIXED_FORMULAS = [
    "=TRUE+TRUE", "=TRUE*5", "=-TRUE", "=SUM(TRUE,2)", "=MAX(TRUE,0)", "=MIN(FALSE,1)", '=SUM("3",4)',
    "=SUM(Data!B1:B6)", "=COUNT(Data!B1:B6)", "=COUNTA(Data!B1:B6)", "=MAX(Data!B1:B6)", "=MIN(Data!B1:B6)",
    "=AVERAGE(Data!B1:B6)", "=SUM(Data!A1:A6)", "=AVERAGE(Data!A1:A6)", "=COUNT(1,\"2\",TRUE,\"x\")",
    "=COUNTA(1,,\"\")", '="50%"+0', '="1/2/2024"+0', '="3:30"+0', '="$1,234"+0', '="1e3"*1', '=" 12 "+1',
    '="abc"+1', '="TRUE"+0', "=Data!B3+1", "=Data!B6*2", "=Data!B2*2",
    "=AND(Data!G1:G2)", "=OR(Data!G1:G2)", "=AND(Data!C1:C3)", "=OR(Data!A1:A3)", "=AND(TRUE,1,Data!G1)",
    '=IF("TRUE",1,2)', '=IF("FALSE",1,2)', '=NOT("TRUE")', '=IF("x",1,2)', "=IF(0,1)", "=IF(1,,2)",
    "=ROUND(1.005,2)", "=ROUND(0.285,2)", "=ROUND(2.5,0)", "=ROUND(-2.5,0)", "=ROUND(1234.5678,-2)",
    "=ROUND(0.1+0.2,15)", "=ROUNDUP(1.001,2)", "=ROUNDUP(-1.001,2)", "=ROUNDDOWN(1.999,2)",
    "=ROUNDDOWN(-1.999,0)", "=ROUNDUP(123.4,-1)", "=PI()", "=PI()*2",
    '="a"="A"', '="ä"<"b"', '="a"<"ä"', '="B"<"a"', '="abc"<"abd"', '="Z"<"a"', '=1<"a"', '="a"<TRUE',
    '="10"<"9"', "=SQRT(-1)", "=SQRT(16)", "=LN(0)", "=1/0", "=MOD(5,0)", "=POWER(0,0)", "=POWER(-8,1/3)",
    "=POWER(2,10)", "=FOO(1)", "=NOSUCHFUNCTION()", "=SUMIF(Data!A1:A6,\">3\")",
    "=SUMIF(Data!C1:C6,\"apple*\",Data!A1:A6)", "=SUMIF(Data!A1:A6,\"<>2\")", "=SUMIF(Data!A1:A6,3)",
    "=SUMIFS(Data!A1:A6,Data!A1:A6,\">1\",Data!A1:A6,\"<5\")", "=COUNTIF(Data!C1:C6,\"a*\")",
    "=COUNTIF(Data!C1:C6,\"?pple\")", "=COUNTIF(Data!C1:C6,\"a~*b\")", "=COUNTIF(Data!B1:B6,\"<>x\")",
    "=COUNTIF(Data!B1:B6,\"\")", "=COUNTIF(Data!B1:B6,7)", "=COUNTIF(Data!A1:A6,\">=3\")",
    "=COUNTIF(Data!C1:C6,\"APPLE\")", "=COUNTIFS(Data!A1:A6,\">2\",Data!F1:F6,\">15\")",
    "=AVERAGEIF(Data!A1:A6,\">2\")", "=AVERAGEIF(Data!A1:A6,\">100\")",
    "=AVERAGEIFS(Data!A1:A6,Data!A1:A6,\"<4\")", "=IFERROR(1/0,\"bad\")", "=IFERROR(5,\"bad\")",
    "=IFERROR(NA(),0)", "=VLOOKUP(\"k2\",Data!D1:E4,2,FALSE)", "=VLOOKUP(\"K3\",Data!D1:E4,2,0)",
    "=VLOOKUP(\"zz\",Data!D1:E4,2,FALSE)", "=VLOOKUP(25,Data!F1:F4,1,TRUE)", "=VLOOKUP(5,Data!F1:F4,1)",
    "=VLOOKUP(\"k1\",Data!D1:E4,3,FALSE)", "=VLOOKUP(\"k1\",Data!D1:E4,0,FALSE)",
    "=HLOOKUP(\"val\",Data!D1:E4,3,FALSE)", "=HLOOKUP(\"key\",Data!D1:E4,9,FALSE)",
    "=INDEX(Data!D1:E4,3,2)", "=INDEX(Data!A1:A6,4)", "=INDEX(Data!A1:A6,9)", "=INDEX(Data!D1:E4,2,0)*0",
    "=MATCH(3,Data!A1:A6,0)", "=MATCH(3.5,Data!A1:A6,1)", "=MATCH(\"b*\",Data!C1:C6,0)",
    "=MATCH(0,Data!A1:A6,1)", "=MATCH(\"k9\",Data!D1:D4,0)", "=TEXT(1234.5,\"#,##0.00\")",
    "=TEXT(0.25,\"0%\")", "=TEXT(45293,\"yyyy-mm-dd\")", "=TEXT(\"abc\",\"@\")", "=TEXT(-1,\"0;(0)\")",
    "=DATE(2024,1,31)", "=DATE(2024,13,1)", "=DATE(2024,2,30)", "=DATE(99,1,1)", "=DATE(2024,0,0)",
    "=DATE(-1,1,1)", "=YEAR(0)", "=DAY(0)", "=MONTH(0)", "=YEAR(60)", "=DAY(60)", "=YEAR(45293)", "=MONTH(45293)", "=DAY(45293)", "=YEAR(-1)", "=DAY(0)", "=MONTH(\"x\")",
    "=YEAR(\"2024-03-05\")", "=TODAY()-INT(NOW())", "=YEAR(TODAY())>2020", "=NOW()>=TODAY()",
    "=LEFT(\"abcdef\",2)", "=LEFT(\"abc\")", "=LEFT(\"abc\",-1)", "=RIGHT(\"abcdef\",3)", "=RIGHT(\"ab\",5)",
    "=MID(\"abcdef\",2,3)", "=MID(\"abc\",0,1)", "=MID(\"abc\",5,1)", "=MID(\"abc\",2,-1)", "=LEN(\"\")",
    "=LEN(12.5)", "=LEN(TRUE)", "=TRIM(\"  a   b  \")", "=SUBSTITUTE(\"aaa\",\"a\",\"b\")",
    "=SUBSTITUTE(\"aaa\",\"a\",\"b\",2)", "=SUBSTITUTE(\"abc\",\"\",\"x\")", "=SUBSTITUTE(\"a\",\"a\",\"b\",0)",
    "=CONCATENATE(\"a\",1,TRUE)", "=CONCATENATE(1.5,\"-\",Data!C1)", "=ABS(-3)", "=ABS(\"x\")", "=INT(-2.5)",
    "=INT(2.7)", "=MOD(-5,3)", "=MOD(5,-3)", "=MOD(5.5,2)", "=SQRT(\"4\")", "=POWER(2,-1)",
    "=MAX(Data!C1:C6)", "=AVERAGE(Data!C1:C6)", "=COUNT(Data!C1:C6)", "=COUNTA(Data!A1:G6)",
    "=SUM(1,\"x\")", "=1+\"\"", "=\"\"&1.5", "=2^0.5", "=-2^2", "=(-8)^(1/3)", "=10%", "=5%%",
    "=1=1", "=1<>TRUE", "=TRUE>1", "=\"\"=Data!A10", "=Data!A10=0", "=1/3*3=1", "=0.1+0.2=0.3",
    "=1E+308*10", "=2^1024", "=1&\"\"", "=TRUE&\"\"", "=12345678901234567890", "=0.1+0.2", "=1/86400",
    "=LOWER(\"ABC\")", "=NOT(0)", "=NOT(\"x\")", "=OR(FALSE,0)",
    "=SUM(Data!A1:A3 Data!A2:A6)", "=SUM(Data!A1:A2,Data!A5:A6)", "=ROWS(Data!A1:C4)",
    "=COLUMNS(Data!A1:C4)", "=IF(Data!A1>0,\"pos\",\"neg\")", "=IFERROR(SQRT(-4),-1)", "=INDEX(Data!C1:C6,2)",
    '=VLOOKUP("a*",Data!C1:C6,1,FALSE)', '=COUNTIF(Data!G1:G3,TRUE)', '=SUMIF(Data!B1:B6,"<>x")',
    '=MIN("3",Data!A2,Data!B1:B6)', '=AVERAGE(TRUE,"3",5)', "=SUM(1,Data!B3,Data!B1:B6)",
    "=MIN(Data!B3,FALSE,Data!B1:B6)", "=AVERAGE(1,Data!B3,Data!G1:G3)", "=LEN(Data!B3)", "=Data!B2&Data!B3",
    "=UPPER(Data!B3)", "=LOWER(FALSE)", "=TRUE<>1", "=Data!A2>=FALSE", '=Data!B3<=""', '="3">=FALSE',
    '=1/3&""', '=1E+20&""', '=0.000001&""', '=123456789012&""', "=50%*2", "=-(-3)", "=+\"4\"",
    "=SUM(Data!A:A)", "=COUNTIF(Data!A:A,\">0\")", "=MAX(Data!A1:F4)", '=SUMIF(Data!D1:D4,"k*",Data!E1:E4)',
    '="50%"%', '="1/2/2024"<"1/3/2024"', '=DATE(2024,1,2)="1/2/2024"', '=DATE(2024,1,2)="1/2/2024"+0',
    '=" "=""', '=""=0', '=SUM(Data!C1:C6)', '=COUNTA(Data!C1:C6,"")', '=ROUNDDOWN(-0.5,0)', '=ROUND(1E-20,25)',
    '=MOD(10,3)*-1', '=INT("-3.5")', '=ABS(-0)', '=SQRT(0)', '=POWER(4,0.5)', '=LEFT(123.456,4)', '=MID(TRUE,2,2)',
    '=LEN(1/3)', '=LEN(1E+20)', '=TEXT(0.5,"0%;-0%;""z""")', '=TEXT(-0.5,"0.0;(0.0)")', '=TEXT(0,"0;-0;""zero""")',
    '=VLOOKUP(TRUE,Data!G1:G3,1,FALSE)', '=MATCH(FALSE,Data!G1:G3,0)', '=COUNTIF(Data!G1:G3,"TRUE")',
    '=SUMPRODUCT(Data!A1:A6)', '=SUMPRODUCT(Data!A1:A4,Data!F1:F4)', '=SUMPRODUCT(Data!A1:A3,Data!A1:A4)',
    '=SUMPRODUCT(Data!B1:B6,Data!A1:A6)', '=ISNUMBER("1")', '=ISNUMBER(Data!A1)', '=ISTEXT(Data!C1)',
    '=ISBLANK(Data!B4)', '=ISBLANK("")', '=ISNA(NA())', '=ISNA(1/0)', '=IFNA(NA(),1)', '=IFNA(1/0,1)',
    '=ISERROR(Data!A1)', '=ISLOGICAL(TRUE)', '=COUNTIF(Data!H1:H6,7)', '=COUNTIF(Data!H1:H6,"7")',
    '=COUNTIF(Data!H1:H6,">5")', '=COUNTIF(Data!H1:H6,"1/2/2024")', '=COUNTIF(Data!H1:H6,"")', '=COUNTIF(Data!H1:H6,"<>")',
    '=COUNTIF(Data!H1:H6,"*")', '=SUMIF(Data!H1:H6,"7")', '=COUNTA(Data!H1:H6)', '=COUNTBLANK(Data!H1:H6)',
    '=MATCH("7",Data!H1:H6,0)', '=MATCH(7,Data!H1:H6,0)', '=VLOOKUP(45293,Data!H1:H6,1,FALSE)', '=SUM(Data!H1:H6)',
    '=Data!H1+1', '=Data!H4+0', '=Data!H6=""', '=ISBLANK(Data!H6)', '=IFERROR(FOO(),"x")', '=ISERROR(1/0)', '=AND(1,"TRUE")', '=OR("FALSE")',
    "=ROUND(5.5,-1)", "=ROUND(-0.5,0)", "=ROUND(1E+300,2)", "=ROUNDUP(0.1+0.2,1)", "=INT(-0.0000001)",
]


def formula_cases(rng):
    cases = list(FIXED_FORMULAS)
    # LibreOffice holds a logical as a number, so logicals go only where it agrees with the application
    # (arithmetic); the fixed cases above cover the rest with the application's results.
    plain = ["0", "1", "-1", "2.5", "-2.5", "0.5", "7", "1E+3", "0.001", '"3"', '"x"', '""', "Data!A2",
             "Data!B2", "Data!B4", "Data!C1"]
    logical = plain + ["TRUE", "FALSE", "Data!B3"]
    arith = ["+", "-", "*", "/", "^"]
    other = ["&", "=", "<>", "<", ">", "<=", ">="]
    numeric = ["ABS", "INT", "SQRT", "NOT"]
    # LibreOffice counts days from 1899-12-30, the application from its day 1 = 1900-01-01 (with a day 0
    # and a 29 February 1900): the two agree from March 1900 on.
    serials = ["61", "45293", "2958465", "45293.999", '"2024-03-05"', '"x"', "1E+3", "7E+5", "Data!A2*100"]
    text = ["LEN", "UPPER", "LOWER", "TRIM"]
    binary = ["ROUND", "ROUNDUP", "ROUNDDOWN", "MOD", "POWER", "LEFT", "RIGHT"]
    for _ in range(35):
        cases.append("=%s%s%s" % (rng.choice(logical), rng.choice(arith), rng.choice(logical)))
    for _ in range(30):
        cases.append("=%s%s%s" % (rng.choice(plain), rng.choice(other), rng.choice(plain)))
    for _ in range(30):
        cases.append("=%s(%s)" % (rng.choice(numeric), rng.choice(logical)))
    for _ in range(15):
        cases.append("=%s(%s)" % (rng.choice(text), rng.choice(plain)))
    for _ in range(15):
        cases.append("=%s(%s)" % (rng.choice(["YEAR", "MONTH", "DAY"]), rng.choice(serials)))
    for _ in range(45):
        cases.append("=%s(%s,%s)" % (rng.choice(binary), rng.choice(plain), rng.choice(plain[:9])))
    for _ in range(25):
        cases.append("=%s(%s,%s,%s)" % (rng.choice(["SUM", "MAX", "MIN", "AVERAGE", "COUNT", "COUNTA", "AND", "OR"]),
                                         rng.choice(plain[:9] + ["TRUE"]),
                                         rng.choice([p for p in plain if p != '"3"']),
                                         rng.choice(["Data!A1:A6", "Data!C1:C6", "Data!D1:E4", "5"])))
    for _ in range(20):
        cases.append('=COUNTIF(Data!%s,"%s")' % (rng.choice(["A1:A6", "C1:C6", "D1:E4"]),
                                               rng.choice([">2", "<=3", "<>1", "=3", "a*", "*e*", "?????", "<b",
                                                           ">=apple", "", "<>"])))
    text_formats = ["0.00", "#,##0", "0%", "0.0E+0", "mm/dd/yyyy", "h:mm:ss", "# ?/?", '""x""0', "@", "0;(0)",
                    "$#,##0.00", "d-mmm-yy", "0.000"]
    text_values = ["1234.5678", "-0.5", "45293.75", "7", "0.125", "100000", '"12.5"', '"abc"', "Data!A3"]
    for _ in range(20):
        cases.append('=TEXT(%s,"%s")' % (rng.choice(text_values), rng.choice(text_formats)))
    wanted = ['"k1"', '"K3"', '"k*"', '"z"', "2", "25", "35", "0", '"apple"', '"b*"', '"?pple"']
    for _ in range(20):
        w = rng.choice(wanted)
        cases.append(rng.choice([
            "=VLOOKUP(%s,Data!D1:E4,2,FALSE)" % w, "=VLOOKUP(%s,Data!F1:F4,1)" % w,
            "=MATCH(%s,Data!C1:C6,0)" % w, "=MATCH(%s,Data!F1:F4,1)" % w, "=MATCH(%s,Data!A1:A6,-1)" % w,
            "=HLOOKUP(%s,Data!D1:E4,2,FALSE)" % w, "=INDEX(Data!D1:E4,%d,%d)" % (rng.randint(0, 5), rng.randint(1, 3)),
            "=IFERROR(VLOOKUP(%s,Data!D1:E4,2,FALSE),-1)" % w]))
    crit = ['">2"', '"<=3"', '"<>4"', "3", '"a*"', '"*e*"', '"<c"', '">=k2"', '""', '"<>"', '"=apple"']
    for _ in range(20):
        c = rng.choice(crit)
        cases.append(rng.choice([
            "=SUMIF(Data!A1:A6,%s)" % c, "=SUMIF(Data!C1:C6,%s,Data!A1:A6)" % c, "=AVERAGEIF(Data!A1:A6,%s)" % c,
            "=COUNTIFS(Data!A1:A6,%s,Data!C1:C6,%s)" % (c, rng.choice(crit)),
            "=SUMIFS(Data!F1:F4,Data!D1:D4,%s,Data!E1:E4,%s)" % (c, rng.choice(crit)),
            "=AVERAGEIFS(Data!A1:A6,Data!C1:C6,%s)" % c]))
    words = ['"abcdef"', '"a  b  c"', '" x "', '"aaa"', "12345", "-1.5", '""']
    for _ in range(20):
        cases.append(rng.choice([
            "=MID(%s,%d,%d)" % (rng.choice(words), rng.randint(0, 7), rng.randint(-1, 4)),
            "=SUBSTITUTE(%s,%s,%s)" % (rng.choice(words), rng.choice(['"a"', '" "', '"1"', '""']), rng.choice(['"-"', '""'])),
            "=SUBSTITUTE(%s,\"a\",\"b\",%d)" % (rng.choice(words), rng.randint(0, 3)),
            "=LEFT(%s,%d)&RIGHT(%s,%d)" % (rng.choice(words), rng.randint(0, 3), rng.choice(words), rng.randint(0, 3)),
            "=LEN(TRIM(%s))" % rng.choice(words), "=CONCATENATE(%s,%s)" % (rng.choice(words), rng.choice(words))]))
    dates = ["DATE(%d,%d,%d)" % (rng.choice([1999, 2024, 2100, 9999]), rng.randint(-2, 14), rng.randint(-1, 32))
             for _ in range(10)]
    for d in dates:
        cases.append("=%s(%s)" % (rng.choice(["YEAR", "MONTH", "DAY"]), d))
        cases.append("=" + d)
    return cases


# Stored values at the limits, as a value put enters them: numbers and typed texts.
VALUES = [
    0.0, -0.0, 1.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308,
    9007199254740993.0, 0.1 + 0.2, 1.0 / 3, 1.0 / 86400, 123456789012345.6, 1e-300, 1e300, 2.0 ** 53,
    "50%", "1/2/2024", "3:30", "13:45", "1/2/2024 13:45", "$1,234.50", "(12)", "1e3", "1,234", "TRUE",
    "false", "12:30:45.5", "2024-03-05", "Mar 5, 2024", "5-Mar", " 42 ", "-0", "'012", "abc", "x" * 300,
    "12/31/9999", "1/1/1900", "2/29/1900", "0:00", "25:00", "1.5E+308", "$-5", "-$5", "10 %",
    "1,234.5", "$(5)", "1.5%", "12:00 PM", "Jan 2024", "2024/1/2", "3/4", "1 1/2", "-1E-3", "+7", ".5",
    "1.", "0012", "12e", "TRUE ", "#N/A", "#DIV/0!", "-", "1-2", "12:60", "24:00:00",
]


def value_cases(rng):
    return list(VALUES)
