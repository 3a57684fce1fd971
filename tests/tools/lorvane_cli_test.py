#!/usr/bin/python3
"""The lorvane program itself: exit codes, messages on standard error, and the workbooks it writes, read
back with openpyxl.

    /usr/bin/python3 tests/tools/lorvane_cli_test.py path/to/lorvane path/to/examples/sales.csv
"""
import csv
import gzip
import os
import pty
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import openpyxl

LORVANE = None
SALES = None


def run(*args, cwd, stdin=None):
    p = subprocess.run([LORVANE, *args], cwd=cwd, input=stdin, capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def cells(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    return book, sheet, {(c.row, c.column): c.value for row in sheet.iter_rows() for c in row if c.value is not None}


def defined_names(book):
    """Workbook- and sheet-level names, for old and new openpyxl alike."""
    if hasattr(book.defined_names, "definedName"):
        return {d.name for d in book.defined_names.definedName}
    names = set(book.defined_names.keys())
    for sheet in book.worksheets:
        names |= set(sheet.defined_names.keys())
    return names


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w", newline="") as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def files(self):
        return sorted(os.listdir(self.dir))

    def test_crosstab_of_the_sample_with_subtotals(self):
        code, out, err = run("crosstab", SALES, "--x", "region,product", "--y", "month", "--value", "amount",
                             "--subtotals", "both", "--title", "Sales", "--number-format", "#,##0.00",
                             "--sheet", "Report", "-o", "sales.xlsx", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "sales.xlsx: 44 rows, a table of 18 columns and 10 rows\n")
        self.assertEqual(self.files(), ["sales.xlsx"])
        book, sheet, v = cells(os.path.join(self.dir, "sales.xlsx"))
        self.assertEqual(sheet.title, "Report")
        self.assertEqual(v[(1, 1)], "Sales")
        # Title, blank row, then the X names in column 1 (region above product), the Y name in the corner.
        self.assertEqual(v[(3, 1)], "region")
        self.assertEqual(v[(4, 1)], "product")
        self.assertEqual(v[(5, 1)], "month")
        # The grand total (first row and column, labelled) is the sum of every amount.
        with open(SALES) as f:
            total = sum(float(r["amount"]) for r in csv.DictReader(f))
        self.assertEqual(v[(4, 2)], "Total")
        self.assertEqual(v[(6, 1)], "Total")
        self.assertAlmostEqual(v[(6, 2)], total, places=6)
        self.assertEqual(sheet.cell(6, 2).number_format, "#,##0.00")

    def test_faithful_headings_keep_the_renderers_default(self):
        code, _, _ = run("crosstab", SALES, "--x", "region,product", "--y", "month", "--value", "amount",
                         "--faithful-headings", "-o", "f.xlsx", cwd=self.dir)
        self.assertEqual(code, 0)
        _, _, v = cells(os.path.join(self.dir, "f.xlsx"))
        self.assertIn("\n", v[(2, 1)])  # "product" split inside the word

    def test_repeated_options_before_the_input_take_one_value_each(self):
        code, _, err = run("crosstab", "--title", "One", "--title", "Two", "--format", "*,*=number_format=0",
                           SALES, "--x", "region", "--y", "month", "--value", "amount", "-o", "t.xlsx", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        _, _, v = cells(os.path.join(self.dir, "t.xlsx"))
        self.assertEqual((v[(1, 1)], v[(2, 1)]), ("One", "Two"))

    def test_bad_input_exits_2_and_names_the_place(self):
        self.write("bad.csv", 'region,month,amount\nNorth,Jan,1\nNorth,Jan,"12,5x"\n')
        self.write("out.xlsx", "old")
        cases = [
            (["bad.csv", "--x", "region", "--y", "month", "--value", "amount"],
             'lorvane: bad.csv:3: column "amount": "12,5x" is not a number\n'),
            (["bad.csv", "--x", "region", "--y", "month", "--value", "amout"],
             'lorvane: unknown value column "amout" (the columns are "region", "month", "amount")\n'),
            (["none.csv", "--x", "region", "--y", "month", "--value", "amount"],
             "lorvane: none.csv: cannot open: No such file or directory\n"),
            (["bad.csv", "--x", "region", "--y", "month", "--count", "--params", "=1"], None),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                code, out, err = run("crosstab", *args, "-o", "out.xlsx", cwd=self.dir)
                self.assertEqual(code, 2, err)
                self.assertEqual(out, "")
                if message:
                    self.assertEqual(err, message)
                else:
                    self.assertTrue(err.startswith("lorvane: visualization parameters"), err)
                # The existing output stays as it was, and nothing else is left behind.
                with open(os.path.join(self.dir, "out.xlsx")) as f:
                    self.assertEqual(f.read(), "old")
                self.assertEqual(self.files(), ["bad.csv", "out.xlsx"])

    def test_hostile_input_gives_one_line_and_keeps_every_file(self):
        self.write("in.csv", "region,month,amount\nNorth,Jan,1\n")
        self.write("empty.csv", "")
        self.write("out.xlsx", "old")
        os.mkfifo(os.path.join(self.dir, "pipe.xlsx"))
        os.mkdir(os.path.join(self.dir, "folder.xlsx"))
        book = openpyxl.Workbook()
        for row in (["region", "month", "amount"], ["N", "J", 1]):
            book.active.append(row)
        book.save(os.path.join(self.dir, "book.xlsx"))
        book.active["XFD1048576"] = 1
        book.save(os.path.join(self.dir, "far.xlsx"))
        saved = {n: self.read(n) for n in ("in.csv", "book.xlsx", "far.xlsx")}
        xyv = ["--x", "region", "--y", "month", "--value", "amount"]
        cases = [
            (2, ["crosstab", "in.csv", *xyv, "-o", "in.csv"], "in.csv: is the input file; write the table to another file"),
            (2, ["table", "in.csv", "-o", "report"], "report: the output is an .xlsx workbook; give it a name ending in .xlsx"),
            (2, ["crosstab", "book.xlsx", *xyv, "-o", "book.xlsx"],
             "book.xlsx: is the input file; write the workbook to another file"),
            (2, ["crosstab", "in.csv", *xyv, "-o", "pipe.xlsx"], "pipe.xlsx: is not a regular file"),
            (2, ["table", "in.csv", "-o", "folder.xlsx"], "folder.xlsx: is a folder, not a workbook file"),
            (2, ["crosstab", "in.csv", *xyv, "--op", "sum", "-o", "out.xlsx"],
             "--op: sum not in {add,replace,keep} (lorvane crosstab --help shows the options)"),
            (2, ["crosstab", "in.csv", "--x", "region,", "--y", "month", "--count", "-o", "out.xlsx"],
             '--x "region,": an empty column name'),
            (2, ["table", "in.csv", "--delimiter", '"', "-o", "out.xlsx"], "--delimiter cannot be a quote or a line break"),
            (2, ["crosstab", "/dev/zero", *xyv, "-o", "out.xlsx"],
             "/dev/zero:1: field 1: a field longer than 64 MB (a quote that is never closed, or not a text file?)"),
            (2, ["crosstab", "empty.csv", *xyv, "-o", "out.xlsx"], "empty.csv: the input is empty"),
            (2, ["crosstab", "in.csv", *xyv, "--number-format", "0;0;0;0;0", "-o", "out.xlsx"],
             'number format "0;0;0;0;0": Unable to set the NumberFormat property of the Range class'),
            (1, ["crosstab", "in.csv", *xyv, "--format", '*,*=number_format="0;0;0;0;0"', "-o", "out.xlsx"],
             "rendering: md_report.Visualize: (2) Execution error. // Unable to set the NumberFormat property of "
             "the Range class"),
            (2, ["table", "in.csv", "--title", "t" * 32768, "-o", "out.xlsx"],
             'title "' + "t" * 100 + '"... (32768 bytes) is 32768 characters long; a cell holds at most 32,767'),
            (2, ["crosstab", "far.xlsx", *xyv, "-o", "out.xlsx"],
             "far.xlsx:Sheet: the used range $1:$1048576 holds 17179869184 cells, more than the 50000000 read at "
             "most (a stray value or format far beyond the data?)"),
        ]
        for code, args, message in cases:
            with self.subTest(args=[a[:40] for a in args]):
                got, out, err = run("-q", *args, cwd=self.dir)
                self.assertEqual((got, out, err), (code, "", "lorvane: " + message + "\n"))
                for name, data in saved.items():
                    self.assertEqual(self.read(name), data, name)
                self.assertEqual(self.read("out.xlsx"), b"old")
                self.assertTrue(stat.S_ISFIFO(os.stat(os.path.join(self.dir, "pipe.xlsx")).st_mode))
                self.assertTrue(os.path.isdir(os.path.join(self.dir, "folder.xlsx")))
                self.assertEqual(self.files(), ["book.xlsx", "empty.csv", "far.xlsx", "folder.xlsx", "in.csv",
                                                "out.xlsx", "pipe.xlsx"])

    def test_bad_usage_exits_2(self):
        for args in (["crosstab", SALES, "--y", "month", "--count", "-o", "o.xlsx"],
                     ["crosstab", SALES, "--x", "region", "--y", "month", "--op", "sum", "--count", "-o", "o.xlsx"],
                     ["crosstab", SALES, "--x", "region", "--y", "month", "-o", "o.xlsx"],
                     ["nonsense"], []):
            with self.subTest(args=args):
                code, _, err = run(*args, cwd=self.dir)
                self.assertEqual(code, 2)
                self.assertNotEqual(err, "")
        self.assertEqual(self.files(), [])

    def test_failure_while_working_exits_1(self):
        code, _, err = run("crosstab", SALES, "--x", "region", "--y", "month", "--value", "amount",
                           "-o", "missing/out.xlsx", cwd=self.dir)
        self.assertEqual(code, 1)
        self.assertTrue(err.startswith("lorvane: missing/out.xlsx: the folder "), err)
        self.assertEqual(err.count("\n"), 1)  # one line: no library diagnostics

    def test_standard_input_tsv_and_no_header(self):
        code, out, err = run("crosstab", "-", "--x", "k", "--y", "m", "--count", "-o", "in.xlsx",
                             cwd=self.dir, stdin="k,m\na,x\na,x\nb,y\n")
        self.assertEqual((code, err), (0, ""))
        _, _, v = cells(os.path.join(self.dir, "in.xlsx"))
        self.assertIn(2, v.values())
        self.write("t.tsv", "a\t1\t5\nb\t2\t7\n")
        code, _, err = run("crosstab", "t.tsv", "--no-header", "--x", "1", "--y", "2", "--value", "3",
                           "--names", "Key,Num", "-o", "t.xlsx", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        _, _, v = cells(os.path.join(self.dir, "t.xlsx"))
        self.assertIn("Key", v.values())
        self.assertIn(7, v.values())

    def test_rows_typed_at_a_terminal_come_with_a_hint(self):
        master, slave = pty.openpty()
        try:
            p = subprocess.Popen([LORVANE, "table", "-", "-o", "t.xlsx"], cwd=self.dir, stdin=slave,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            os.write(master, b"k,m\na,1\n\x04")
            out, err = p.communicate(timeout=60)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual((p.returncode, out), (0, "t.xlsx: table table1 of 1 rows\n"))
        self.assertEqual(err, "lorvane: reading rows from the terminal; end them with Ctrl-D\n")

    def test_an_interrupted_save_leaves_no_partial_file(self):
        with open(os.path.join(self.dir, "big.csv"), "w") as f:
            f.write("key,group,amount\n")
            for i in range(300000):
                f.write(f"k{i},g{i % 7},{i}.5\n")
        # The workbook is written under a temporary name next to the output, then renamed; a signal that
        # arrives while that file exists must take it away.
        for _ in range(3):
            p = subprocess.Popen([LORVANE, "table", "big.csv", "-o", "t.xlsx", "--quiet"], cwd=self.dir,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            caught = False
            while p.poll() is None:
                if any(n.startswith(".lorvane-") for n in os.listdir(self.dir)):
                    p.send_signal(signal.SIGTERM)
                    caught = True
                    break
            p.wait(timeout=60)
            if caught and p.returncode == -signal.SIGTERM:
                self.assertEqual(self.files(), ["big.csv"])
                return
            for n in self.files():
                if n != "big.csv":
                    os.remove(os.path.join(self.dir, n))
        self.skipTest("the save was never caught while it wrote")

    def big_csv(self, rows=300000):
        with open(os.path.join(self.dir, "big.csv"), "w") as f:
            f.write("key,group,amount\n")
            for i in range(rows):
                f.write(f"k{i},g{i % 7},{i}.5\n")

    def test_signals_ignored_at_start_stay_ignored(self):
        self.big_csv(100000)
        for sig in (signal.SIGHUP, signal.SIGINT):
            with self.subTest(sig=sig):
                def ignore(sig=sig):
                    signal.signal(sig, signal.SIG_IGN)
                p = subprocess.Popen([LORVANE, "table", "big.csv", "-o", "t.xlsx", "-q"], cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=ignore)
                while p.poll() is None:
                    p.send_signal(sig)
                    time.sleep(0.005)
                p.wait(timeout=60)
                self.assertEqual(p.returncode, 0, p.stderr.read())
                p.stderr.close()
                self.assertEqual(self.files(), ["big.csv", "t.xlsx"])
                os.remove(os.path.join(self.dir, "t.xlsx"))

    def test_long_output_names_and_stale_temporaries(self):
        self.write("in.csv", "region,month,amount\nNorth,Jan,1\n")
        # Temporaries of a process that is gone go; one of a running process (this one) stays.
        dead = subprocess.Popen(["true"])
        dead.wait()
        stale = [f".lorvane-{dead.pid}-1.xlsx", f".lorvane-{dead.pid}-2.tmp"]
        live = f".lorvane-{os.getpid()}-1.xlsx"
        kept = [live, ".lorvane-x-1.tmp", ".lorvane-1-1.csv", "mine.xlsx"]
        for n in stale + kept:
            self.write(n, "left")
        for size in (230, 250, 255):
            name = "n" * (size - len(".xlsx")) + ".xlsx"
            for args in (["crosstab", "in.csv", "--x", "region", "--y", "month", "--value", "amount"],
                         ["table", "in.csv"]):
                with self.subTest(size=size, cmd=args[0]):
                    code, out, err = run(*args, "-o", name, cwd=self.dir)
                    self.assertEqual((code, err), (0, ""))
                    self.assertTrue(out.startswith(name + ": "), out)
                    book, _, v = cells(os.path.join(self.dir, name))
                    self.assertIn("North", v.values())
                    os.remove(os.path.join(self.dir, name))
        self.assertEqual(self.files(), sorted(kept + ["in.csv"]))

    def test_version_lists_with_blanks_and_a_format_that_selects_nothing(self):
        code, out, err = run("--version", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out, r"^lorvane \d+\.\d+\.\d+\n$")
        code, out, err = run("crosstab", SALES, "--x", "region, product", "--y", " month", "--value", "amount",
                             "--names", "Region, Product, Month", "--format", "Nort,*,*=font_bold=1",
                             "--format", "North,*,*=font_italic=1", "-o", "s.xlsx", cwd=self.dir)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, 'lorvane: warning: --format "Nort,*,*=font_bold=1": the pattern selects no cell of '
                              "the table (its fields are the keys of 2 X and 1 Y columns in that order, * for any "
                              "key, empty for a subtotal)\n")
        _, _, v = cells(os.path.join(self.dir, "s.xlsx"))
        self.assertTrue({"Region", "Product", "Month", "North"} <= set(v.values()), v.values())

    def test_a_full_disk_is_named_first(self):
        self.big_csv(20000)
        script = ('mount -t tmpfs -o size=64k tmpfs "$1" && cd "$1" && "$2" table -q "$3" -o t.xlsx; '
                  'echo "rc=$?"; ls -A')
        full = os.path.join(self.dir, "full")
        os.mkdir(full)
        p = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", full, LORVANE,
                            os.path.join(self.dir, "big.csv")], capture_output=True, text=True, timeout=60)
        if "rc=" not in p.stdout:
            self.skipTest("no small file system can be mounted here: " + p.stderr.strip())
        self.assertEqual(p.stdout, "rc=1\n")  # and nothing left in the folder
        self.assertEqual(p.stderr, "lorvane: No space left on device: t.xlsx: cannot save the workbook in "
                                   + full + "\n")

    def test_table_shows_progress_while_saving(self):
        self.big_csv(1000)
        master, slave = pty.openpty()
        try:
            p = subprocess.Popen([LORVANE, "table", "big.csv", "-o", "t.xlsx"], cwd=self.dir,
                                 stdout=subprocess.PIPE, stderr=slave,
                                 env=dict(os.environ, LORVANE_PROGRESS_AFTER="0"))
            os.close(slave)
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
            p.communicate(timeout=60)
        finally:
            os.close(master)
        self.assertEqual(p.returncode, 0)
        # Every phase keeps its line when shown from its start.
        self.assertRegex(shown, rb"loading .*\n(.*\r)?rendering .*\n(.*\r)?saving .*\n")

    def test_several_inputs_patterns_folders_and_gzip(self):
        os.makedirs(os.path.join(self.dir, "logs"))
        self.write("logs/a.csv", "region,month,amount\nNorth,Jan,1\n")
        with gzip.open(os.path.join(self.dir, "logs/b.csv.gz"), "wt") as f:
            f.write("region,month,amount\nNorth,Jan,2\nSouth,Feb,4\n")
        for month, text in (("Jan", "region,amount\nNorth,10\n"), ("Feb", "region,amount\nSouth,20\n")):
            os.makedirs(os.path.join(self.dir, "parts", "month=" + month))
            self.write(f"parts/month={month}/part-0.csv", text)
        self.write("parts/_SUCCESS", "")
        cases = [(["logs/*.csv", "logs/*.gz"], {"North": 3, "South": 4}), (["parts"], {"North": 10, "South": 20})]
        for inputs, sums in cases:
            with self.subTest(inputs=inputs):
                code, out, err = run("crosstab", *inputs, "--x", "month", "--y", "region", "--value", "amount",
                                     "--subtotals", "y", "-o", "o.xlsx", cwd=self.dir)
                self.assertEqual((code, err), (0, ""))
                _, _, v = cells(os.path.join(self.dir, "o.xlsx"))
                rows = {v[k]: k[0] for k in v if k[1] == 1}
                for region, total in sums.items():
                    row = [x for (r, col), x in v.items() if r == rows[region] and col > 1]
                    self.assertEqual(sum(row), total, row)
        self.write("logs/c.csv", "region,amount\nNorth,1\n")
        code, _, err = run("crosstab", "logs/*.csv", "--x", "month", "--y", "region", "--value", "amount",
                           "-o", "o.xlsx", cwd=self.dir)
        self.assertEqual(code, 2)
        self.assertEqual(err, 'lorvane: logs/c.csv: its header differs from that of logs/a.csv: column 2 is '
                              '"amount" where logs/a.csv has "month" (the files read together need the same '
                              'columns)\n')

    def test_gzip_on_standard_input(self):
        rows = b"region,month,amount\nNorth,Jan,2\nSouth,Jan,3\n"
        for data in (gzip.compress(rows), rows):
            p = subprocess.run([LORVANE, "crosstab", "-", "--x", "region", "--y", "month", "--value", "amount",
                                "-o", "-"], input=data, capture_output=True, timeout=60)
            self.assertEqual((p.returncode, p.stderr), (0, b""))
            self.assertEqual(p.stdout.decode().split(), ["region", "North", "South", "month", "Jan", "2", "3"])
        p = subprocess.run([LORVANE, "table", "-", "-o", os.path.join(self.dir, "t.xlsx")],
                           input=gzip.compress(rows)[:25], capture_output=True, timeout=60)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stderr, b"lorvane: stdin: cannot decompress: unexpected end of file (a damaged or "
                                   b"truncated gzip file?)\n")

    def test_table_keeps_codes_as_texts_and_crosstab_reads_it_back(self):
        self.write("z.csv", "zip,account,n,amount\n00501,4111111111111111,+1,5\n02134,12,2,7\n")
        code, _, err = run("table", "z.csv", "--text-columns", "n, amount", "--title", "Codes", "-o", "t.xlsx",
                           cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        _, _, v = cells(os.path.join(self.dir, "t.xlsx"))
        self.assertEqual([v[(4, c)] for c in range(1, 5)], ["00501", "4111111111111111", "+1", "5"])
        self.assertEqual([v[(5, c)] for c in range(1, 5)], ["02134", 12, "2", "7"])
        code, _, err = run("crosstab", "t.xlsx:table1", "--x", "zip", "--y", "account", "--count", "-o", "c.xlsx",
                           cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        _, _, c = cells(os.path.join(self.dir, "c.xlsx"))
        self.assertTrue({"00501", "02134", "4111111111111111", "12"} <= set(c.values()), c)

    def test_outputs_chosen_by_extension(self):
        args = ["crosstab", SALES, "--x", "region", "--y", "month", "--value", "amount", "--number-format", "0.00"]
        for name, head in (("s.csv", "region,East,North,South,West\r\n"), ("s.md", "| region \\ month |"),
                           ("s.html", "<!DOCTYPE html>")):
            with self.subTest(name=name):
                code, out, err = run(*args, "-o", name, cwd=self.dir)
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith(name + ": 44 rows"), out)
                self.assertTrue(self.read(name).decode().startswith(head), self.read(name)[:80])
        # The terminal: the table on standard output and nothing else, cut at $COLUMNS with a note.
        code, out, err = run(*args, "-o", "-", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual(lines[0].split(), ["region", "East", "North", "South", "West"])
        self.assertEqual(lines[1].split(), ["month"])
        self.assertEqual(lines[2].split(), ["2026-01", "1809.83", "3211.19", "2475.84", "3302.80"])
        p = subprocess.run([LORVANE, *args, "-o", "-"], cwd=self.dir, capture_output=True, text=True,
                           env=dict(os.environ, COLUMNS="30"), timeout=60)
        self.assertEqual(p.returncode, 0)
        self.assertTrue(all(len(l) <= 30 for l in p.stdout.splitlines()[:-1]), p.stdout)
        self.assertIn("columns do not fit in 30 characters", p.stdout.splitlines()[-1])
        self.assertEqual(sorted(self.files()), ["s.csv", "s.html", "s.md"])
        # A pattern that matches the output itself is refused before anything is read.
        self.write("in.csv", "region,month,amount\nNorth,Jan,1\n")
        code, _, err = run("crosstab", "*.csv", "--x", "region", "--y", "month", "--value", "amount", "-o", "s.csv",
                           cwd=self.dir)
        self.assertEqual((code, err), (2, "lorvane: s.csv: is the input file; write the table to another file\n"))
        code, _, err = run(*args, "-o", "s.txt", cwd=self.dir)
        self.assertEqual(code, 2)
        self.assertIn("s.txt: the output's extension says what it is", err)

    def test_bash_completion(self):
        library = "/usr/share/bash-completion/bash_completion"
        if not os.path.exists(library):
            self.skipTest("bash-completion is not installed")
        script = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "lorvane", "lorvane.bash-completion")
        self.write("data.csv", "")
        self.write("notes.txt", "")
        cases = [("lorvane cr", "crosstab"), ("lorvane crosstab --subt", "--subtotals"),
                 ("lorvane crosstab --subtotals ", "both x y"), ("lorvane table --text", "--text-columns"),
                 ("lorvane crosstab da", "data.csv"), ("lorvane crosstab --show percent-of-r", "percent-of-row")]
        for line, expected in cases:
            with self.subTest(line=line):
                words = line.split(" ")
                cmd = (f"source {library}; source {script}; COMP_WORDS=({line}); "
                       f"COMP_CWORD={len(words) - 1}; COMP_LINE='{line}'; COMP_POINT={len(line)}; "
                       "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); _lorvane; echo \"${COMPREPLY[*]}\"")
                p = subprocess.run(["bash", "-c", cmd], cwd=self.dir, capture_output=True, text=True, timeout=30)
                self.assertEqual(" ".join(sorted(p.stdout.split())), expected, p.stderr)

    def test_crosstab_of_a_workbook_sheet(self):
        book = openpyxl.Workbook()
        sheet = book.active
        sheet.title = "Data 1"
        for row in (["region", "month", "amount"], ["N", "J", 1.5], ["N", "J", 2], ["S", "F", "x"]):
            sheet.append(row)
        book.save(os.path.join(self.dir, "in.xlsx"))
        code, _, err = run("crosstab", "in.xlsx:Data 1", "--x", "region", "--y", "month", "--value", "amount",
                           "-o", "out.xlsx", cwd=self.dir)
        self.assertEqual(code, 2)
        self.assertEqual(err, 'lorvane: in.xlsx:Data 1:4: column "amount": "x" is not a number\n')
        sheet.delete_rows(4)
        book.save(os.path.join(self.dir, "in.xlsx"))
        code, _, err = run("crosstab", "in.xlsx", "--x", "region", "--y", "month", "--value", "amount",
                           "-o", "out.xlsx", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        _, _, v = cells(os.path.join(self.dir, "out.xlsx"))
        self.assertIn(3.5, v.values())

    def test_table_writes_names_the_iterator_reads(self):
        code, out, err = run("table", SALES, "--name", "sales", "--title", "Sales 2026", "-o", "table.xlsx",
                             cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "table.xlsx: table sales of 44 rows\n")
        book, sheet, v = cells(os.path.join(self.dir, "table.xlsx"))
        self.assertIn("Sales 2026", v.values())
        names = defined_names(book)
        self.assertTrue({"sales", "region", "product", "month", "amount"} <= names, names)
        self.assertIn(386.61, v.values())

    def test_info(self):
        run("table", SALES, "--name", "sales", "-o", "table.xlsx", cwd=self.dir)
        code, out, err = run("info", "table.xlsx", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  sales  =Sheet1!$A$2:$D$47\n    columns: region product month amount\n", out)
        self.assertRegex(out, r"sheets:\n  Sheet1  \$A\$1:\$[D-E]\$4[78]\n")
        code, _, err = run("info", "none.xlsx", cwd=self.dir)
        self.assertEqual(code, 2)
        self.assertEqual(err, "lorvane: none.xlsx: no such file\n")

    def test_help_of_each_command_has_an_example(self):
        for cmd in ("crosstab", "table", "info"):
            with self.subTest(cmd=cmd):
                code, out, _ = run(cmd, "--help", cwd=self.dir)
                self.assertEqual(code, 0)
                self.assertIn("Example:", out)
                self.assertIn("lorvane " + cmd, out)


if __name__ == "__main__":
    LORVANE, SALES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=1)
