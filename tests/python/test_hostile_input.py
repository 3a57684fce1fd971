"""Input meant to break the module: lying containers, values at the edges of their ranges, bad paths and
rows. Each gives a clear Python exception or the right value, never a crash, a hang or a wrong result."""
import copy
import decimal
import itertools
import pickle
import signal

import pytest

import lorvane
from lorvane import Array, AutomationError, Currency, ErrorValue
from conftest import round_trip

D = decimal.Decimal
INPUT_ERROR = 0x80040000 - 2**32 + 1
WORK_ERROR = 0x80040000 - 2**32 + 2


# ---- lists and tuples are read as stored

class LongerThanItIs(list):
    def __len__(self):
        return 1_000_000


class LenRaises(list):
    def __len__(self):
        raise ValueError("no length")


class IterLies(list):
    def __iter__(self):
        return iter(["not", "these", "elements"])


@pytest.mark.parametrize("value, expected", [
    ([LongerThanItIs([1, 2]), LongerThanItIs([3, 4])], [[1, 2], [3, 4]]),
    ([LenRaises([1, 2]), LenRaises([3, 4])], [[1, 2], [3, 4]]),
    ([LenRaises([1, 2]), 5], [[1, 2], 5]),
    (IterLies([1, 2]), [1, 2]),
    ([IterLies([1, 2]), IterLies([3, 4])], [[1, 2], [3, 4]]),
])
def test_list_subclasses_convert_their_stored_elements(box, value, expected):
    assert round_trip(box, value) == expected


def text(n, c):
    # Made at run time, so that nothing but the list holds it.
    return "".join([c] * n)


def emptying(target):
    class Empties:
        def __index__(self):
            for t in target():
                t.clear()
            return 1
    return Empties()


def vector_emptied():
    items = []
    items += [emptying(lambda: [items])] + [text(50, "v") for _ in range(100)]
    return items


def matrix_emptied():
    rows = []
    rows += [[emptying(lambda: rows[:2] + [rows])] + [text(50, "m")] * 99, [text(50, "n")] * 100]
    return rows


def array_emptied():
    a = Array(type="Long")
    a._data = [emptying(lambda: [a._data])] + [7] * 100
    a._bounds = ((0, 100),)
    return a


@pytest.mark.parametrize("make", [vector_emptied, matrix_emptied, array_emptied])
def test_list_emptied_while_it_converts_is_refused(box, make):
    box.sc_set("kept")
    with pytest.raises(RuntimeError, match="changed size"):
        box.sc_set(make())
    assert box.sc_get() == "kept"


# ---- edges of the value types

@pytest.mark.parametrize("value, number, words", [
    # Bounds that ask for far more elements than the data holds: refused before any storage is allocated.
    (Array._make(((0, 2**31 - 2),), [], "Variant"), 5, "do not match its bounds"),
    (Array._make(((0, 2**16), (0, 2**16)), [], "Variant"), 5, "do not match its bounds"),
    (Array([1, 2], lower=10**30), 6, "array bound"),
])
def test_array_bounds_out_of_reach(box, value, number, words):
    with pytest.raises(AutomationError) as e:
        box.sc_set(value)
    assert e.value.number == number and words in e.value.description


def test_error_value_with_a_code_beyond_32_bits_says_so(box):
    e = ErrorValue(1)
    e.code = 2**40
    with pytest.raises(AutomationError) as err:
        box.sc_set(e)
    assert err.value.number == 6 and "error code" in err.value.description


@pytest.mark.parametrize("given, expected", [
    # Rounded once from the exact value, half to even, to 28 places.
    ("1.49E-28", D("1E-28")),
    ("5.1E-29", D("1E-28")),
    ("2.5000000000000000000000000001E-28", D("3E-28")),
    # More digits than an int converts from text: still rounded, not refused.
    ("0." + "1" * 5000, D("0.1111111111111111111111111111")),
    ("1E-999999999", D("0E-28")),
])
def test_decimal_rounding_is_exact(box, given, expected):
    got = round_trip(box, D(given))
    assert got == expected and got.as_tuple().exponent == expected.as_tuple().exponent


def test_decimal_with_a_huge_exponent_is_an_overflow_at_once(box):
    with pytest.raises(AutomationError) as e:
        box.sc_set(D("1E+999999999"))
    assert e.value.number == 6


def test_currency_rounds_once_from_the_exact_amount():
    # Just above half a ten-thousandth, by more digits than decimal arithmetic's default precision holds.
    assert Currency("0.00005000000000000000000000000000001").scaled == 1


@pytest.mark.parametrize("given", [10**30, "1E+30", "1E+999999999999999999", D(10) ** 5000])
def test_currency_far_out_of_range_is_an_overflow(given):
    with pytest.raises(AutomationError) as e:
        Currency(given)
    assert e.value.number == 6 and "Currency range" in e.value.description


def test_the_package_is_set_up_once(box):
    import types
    with pytest.raises(RuntimeError, match="already set up"):
        lorvane._lorvane._setup(types.ModuleType("impostor"))
    assert type(round_trip(box, Currency("1.5"))) is Currency
    with pytest.raises(AutomationError):
        lorvane.create("md_report").SetValue()


# ---- objects cannot be copied or pickled

def objects():
    conf = lorvane.create("conf_lorvane")
    return {"object": conf, "member": conf.LangMode_set, "connection": conf.cam.on("LangModeChanged", print)}


@pytest.mark.parametrize("kind", ["object", "member", "connection"])
@pytest.mark.parametrize("operation", [copy.copy, copy.deepcopy, pickle.dumps])
def test_library_objects_refuse_copies(kind, operation):
    with pytest.raises(TypeError, match="cannot pickle"):
        operation(objects()[kind])


# ---- crosstab rows, columns and paths

TUPLE_ROW = ("a", "b", 1.0)


@pytest.mark.parametrize("rows, words", [
    ([TUPLE_ROW, {"x": 1}], 'row 2: no key "1"'),                    # a dict among tuples
    ([{"r": "a", "m": "b", "v": 1}, {"r": "a", "v": 2}], 'row 2: no key "m"'),
    ([{"r": "a", "m": "b", "v": 1}, {"r": "a", "m": "b"}], 'row 2: no key "v"'),
    ([{"r": "a", "m": "b", "v": 1}, {}], 'row 2: no key "r"'),
])
def test_rows_lacking_a_column_are_refused(rows, words):
    x, y, value = (0, 1, 2) if isinstance(rows[0], tuple) else ("r", "m", "v")
    with pytest.raises(AutomationError) as e:
        lorvane.crosstab(rows, x=x, y=y, value=value)
    assert e.value.number == INPUT_ERROR and words in e.value.description


def test_dict_rows_with_keys_that_are_not_texts():
    r = lorvane.crosstab([{1: "a", 2: "b", 3: 1.5}, {1: "a", 2: "b", 3: 1}], x=0, y=1, value=2)
    assert r.GetValue(["a", "b"]) == 2.5


def test_row_changed_while_its_cells_convert():
    class Replaces:
        def __index__(self):
            row[1] = None
            row[2] = None
            made.extend(text(40, "z") for _ in range(2))
            return 1

    made = []
    row = [Replaces(), text(40, "x"), text(40, "y")]
    r = lorvane.crosstab([row], x=1, y=2, value=0)
    assert r.GetValue(["x" * 40, "y" * 40]) == 1


@pytest.mark.parametrize("kwargs, error, words", [
    ({"x": 10**30}, AutomationError, "column 1000000000000000000000000000000 of 3"),
    ({"value": []}, AutomationError, "value names one column, not 0"),
    ({"value": [2, 0]}, AutomationError, "value names one column, not 2"),
    ({"formats": [("*,*", 'number_format="0"')]}, TypeError, "formats is a dict"),
    ({"formats": "*,*"}, TypeError, "formats is a dict"),
])
def test_bad_arguments_are_refused(kwargs, error, words):
    args = {"x": 0, "y": 1, "value": 2, **kwargs}
    with pytest.raises(error) as e:
        lorvane.crosstab([TUPLE_ROW], **args)
    assert words in str(e.value)


@pytest.fixture
def csv_file(tmp_path):
    path = tmp_path / "in.csv"
    path.write_text("a,b,c\nx,y,1\n", encoding="utf-8")
    return path


@pytest.mark.parametrize("where", ["rows", "path"])
@pytest.mark.parametrize("suffix, error", [("\0.other", ValueError), ("\udc80", UnicodeEncodeError)])
def test_paths_that_name_no_file_exactly_are_refused(tmp_path, csv_file, where, suffix, error):
    # A NUL would end the name early: another file would be read or written.
    out = tmp_path / "out.xlsx"
    rows = str(csv_file) + suffix if where == "rows" else str(csv_file)
    path = str(out) + suffix if where == "path" else str(out)
    before = sorted(p.name for p in tmp_path.iterdir())
    with pytest.raises(error):
        lorvane.crosstab(rows, x="a", y="b", value="c", path=path)
    assert sorted(p.name for p in tmp_path.iterdir()) == before


def test_empty_path_is_a_failed_save_not_no_save():
    with pytest.raises(AutomationError) as e:
        lorvane.crosstab([TUPLE_ROW], x=0, y=1, value=2, path="")
    assert e.value.number == WORK_ERROR and "empty" in e.value.description


def test_interrupt_stops_a_long_load_of_python_rows(tmp_path):
    # Repeating one tuple runs no Python code per row; the alarm's handler must still get to run.
    def interrupt(signum, frame):
        raise KeyboardInterrupt

    out = tmp_path / "out.xlsx"
    old = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.01)
        with pytest.raises(KeyboardInterrupt):
            lorvane.crosstab(itertools.repeat(TUPLE_ROW, 10**8), x=0, y=1, value=2, path=out)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert not out.exists()


# ---- paths the library's own members take

@pytest.fixture
def files(tmp_path, book):
    """A saved workbook and a saved line, at the names a NUL would cut the paths below down to."""
    book.SaveAs(str(tmp_path / "book.xlsx"))
    lorvane.create("korvo_1_1.korvo_line").line_save(str(tmp_path / "line"))
    return tmp_path


@pytest.mark.parametrize("action, words", [
    (lambda book, d: book.SaveAs(str(d / "book.xlsx") + "\0.other.xlsx"), "cannot access the file"),
    (lambda book, d: book.Application.Workbooks.Open(str(d / "book.xlsx") + "\0.other"), "couldn't find"),
    (lambda book, d: lorvane.create("korvo_1_1.korvo_line").line_save(str(d / "line") + "\0.other"), "NUL"),
    (lambda book, d: lorvane.create("korvo_1_1.korvo_line").line_load(str(d / "line") + "\0.other"), "NUL"),
])
def test_member_paths_with_a_nul_are_refused(files, book, action, words):
    before = {p.name: p.stat().st_mtime_ns for p in files.iterdir()}
    with pytest.raises(AutomationError) as e:
        action(book, files)
    assert words in e.value.description
    assert {p.name: p.stat().st_mtime_ns for p in files.iterdir()} == before


def test_release_keeps_equality_and_hash():
    a, b = lorvane.create("md_report"), lorvane.create("md_report")
    table = {a: "a"}
    a._release()
    b._release()
    assert table[a] == "a"
    assert a != b and a == a
