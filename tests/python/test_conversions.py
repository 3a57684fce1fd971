"""Python values into the library and back: the conversion table of the package docstring."""
import datetime as dt
import decimal
import math

import pytest

import lorvane
from lorvane import AutomationError, Array, Array2D, Currency, ErrorValue, Missing, Null, Nothing
from conftest import round_trip

D = decimal.Decimal


@pytest.mark.parametrize("value, back, back_type", [
    (5, 5, int),
    (-2**31, -2**31, int),
    (2**31 - 1, 2**31 - 1, int),
    (2**31, float(2**31), float),          # beyond 32 bits: a Double
    (-2**40 - 1, float(-2**40 - 1), float),
    (2.5, 2.5, float),
    (math.inf, math.inf, float),
    ("", "", str),
    ("text", "text", str),
    ("Привет, мир", "Привет, мир", str),
    ("a\U0001F600b", "a\U0001F600b", str),   # a pair of UTF-16 code units, back as one character
    (True, True, bool),
    (False, False, bool),
    (None, None, type(None)),
    (D("1.5"), D("1.5"), D),
    (D("-79228162514264337593543950335"), D("-79228162514264337593543950335"), D),
    (D("0.0000000000000000000000000001"), D("0.0000000000000000000000000001"), D),
    (Currency("12.3456"), Currency("12.3456"), Currency),
    (ErrorValue(2042), ErrorValue(2042), ErrorValue),
    (dt.datetime(2024, 2, 29, 13, 45, 30, 250000), dt.datetime(2024, 2, 29, 13, 45, 30, 250000), dt.datetime),
    (dt.datetime(2031, 7, 1, 0, 0, 0, 123457), dt.datetime(2031, 7, 1, 0, 0, 0, 123457), dt.datetime),
    (dt.date(2024, 1, 2), dt.datetime(2024, 1, 2), dt.datetime),
    (dt.datetime(1899, 12, 29, 6, 0), dt.datetime(1899, 12, 29, 6, 0), dt.datetime),
    (dt.datetime(100, 1, 1), dt.datetime(100, 1, 1), dt.datetime),
    (dt.datetime(9999, 12, 31, 23, 59, 59), dt.datetime(9999, 12, 31, 23, 59, 59), dt.datetime),
])
def test_scalars_round_trip(box, value, back, back_type):
    got = round_trip(box, value)
    assert type(got) is back_type
    assert got == back


@pytest.mark.parametrize("marker", [Null, Nothing])
def test_markers_round_trip_as_themselves(box, marker):
    assert round_trip(box, marker) is marker


def test_missing_is_an_omitted_argument(box):
    # As an argument it omits one (sc_set's is required); as an element it is the missing marker itself.
    with pytest.raises(AutomationError) as e:
        box.sc_set(Missing)
    assert e.value.number == 449
    assert round_trip(box, [Missing])[0] is Missing


def test_decimal_rounds_half_even_to_28_places(box):
    assert round_trip(box, D("0.00000000000000000000000000025")) == D("0.0000000000000000000000000002")
    assert round_trip(box, D("0.00000000000000000000000000035")) == D("0.0000000000000000000000000004")
    assert round_trip(box, D("1E+5")) == 100000


def test_dates_go_in_as_serials(sheet):
    # Value2 reads a date cell as its serial: the epoch, fractions, and the days before 1899-12-30.
    for value, serial in [(dt.datetime(1899, 12, 30), 0.0), (dt.datetime(1900, 1, 1, 12), 2.5),
                          (dt.datetime(1899, 12, 29, 6), -1.25), (dt.date(2024, 1, 1), 45292.0)]:
        sheet.Range("A1").Value = value
        assert sheet.Range("A1").Value2 == serial


@pytest.mark.parametrize("value, number, words", [
    ("ab\ud800c", 5, "lone surrogate (U+D800 at index 2)"),
    ("\udfff", 5, "U+DFFF at index 0"),
    ({1, 2}, 13, "set"),
    (object(), 13, "object"),
    (10**400, 6, "Double"),
    (D("79228162514264337593543950336"), 6, "Decimal range"),
    (D("NaN"), 6, "Decimal"),
    (dt.datetime(99, 12, 31), 6, "year 100"),
    (dt.datetime(2024, 1, 1, tzinfo=dt.timezone.utc), 13, "time zone"),
    ([lorvane.Ref(1)], 13, "Ref"),
])
def test_values_without_an_automation_form_are_refused(box, value, number, words):
    box.sc_set("kept")
    with pytest.raises(AutomationError) as e:
        box.sc_set(value)
    assert e.value.number == number
    assert words in e.value.description
    assert box.sc_get() == "kept"


def test_lone_surrogate_inside_a_list_is_refused_too(box):
    with pytest.raises(AutomationError) as e:
        box.sc_set(["ok", "\ud83d"])
    assert e.value.number == 5


def test_currency_construction_and_range():
    assert Currency("1.23455").scaled == 12346 and Currency("1.23445").scaled == 12344  # half to even
    assert Currency(2).value == D(2) and Currency(1.25).scaled == 12500
    assert Currency(Currency("3")) == 3
    assert Currency("922337203685477.5807").scaled == 2**63 - 1
    with pytest.raises(AutomationError) as e:
        Currency("922337203685477.5808")
    assert e.value.number == 6
    with pytest.raises(AutomationError):
        Currency("abc")


def test_integer_like_and_float_like_types(box):
    class Index:
        def __index__(self):
            return 7

    class Real:
        def __float__(self):
            return 0.25

    assert round_trip(box, Index()) == 7
    assert round_trip(box, Real()) == 0.25


# ---- arrays

def test_list_is_a_variant_vector_from_zero(box):
    a = round_trip(box, [1, "two", None, [3, 4]])
    assert isinstance(a, Array)
    assert a.bounds == ((0, 3),) and a.type == "Variant"
    assert a[0] == 1 and a[1] == "two" and a[2] is None
    assert a[3] == [3, 4] and a[3].bounds == ((0, 1),)
    assert list(a) == [1, "two", None, [3, 4]]
    assert a == [1, "two", None, [3, 4]]
    assert a != [1, "two", None]


def test_equal_length_lists_make_a_matrix_rows_first(box):
    m = round_trip(box, [[1, 2, 3], [4, 5, 6]])
    assert m.bounds == ((0, 1), (0, 2))
    assert m[0, 2] == 3 and m[1, 0] == 4
    assert list(m) == [[1, 2, 3], [4, 5, 6]] and m == [(1, 2, 3), (4, 5, 6)]


def test_ragged_lists_make_a_vector_of_vectors(box):
    v = round_trip(box, [[1, 2], [3]])
    assert v.bounds == ((0, 1),)
    assert v[0] == [1, 2] and v[1] == [3]


def test_empty_list_is_an_empty_vector(box):
    e = round_trip(box, [])
    assert e.bounds == ((0, -1),) and list(e) == [] and e == []


def test_typed_vector_with_its_own_lower_bound(box):
    a = round_trip(box, Array([1, 2.5, True], lower=1, type="String"))
    assert a.bounds == ((1, 3),) and a.type == "String"
    assert a[1] == "1" and a[2] == "2.5" and a[3] == "True"
    assert a(2) == "2.5"
    with pytest.raises(AutomationError) as e:
        a[0]
    assert e.value.number == 9


def test_typed_matrix(box):
    m = round_trip(box, Array2D([["1", "2"], ["3", "4"]], lower=(1, 5), type="Long"))
    assert m.bounds == ((1, 2), (5, 6)) and m.type == "Long"
    assert m[2, 5] == 3 and m == [[1, 2], [3, 4]]


def test_typed_array_refuses_what_its_type_cannot_hold(box):
    with pytest.raises(AutomationError) as e:
        box.sc_set(Array(["x"], type="Long"))
    assert e.value.number == 13
    with pytest.raises(AutomationError) as e:
        Array2D([[1, 2], [3]])
    assert e.value.number == 5


def test_array_element_assignment_goes_in(box):
    a = Array(["a", "b"], lower=1)
    a[2] = "c"
    assert round_trip(box, a) == ["a", "c"]


@pytest.mark.parametrize("subscript", [1.5, 2.0, "2", None])
def test_array_subscripts_are_integers(subscript):
    a = Array(["a", "b"], lower=1)
    with pytest.raises(TypeError):
        a[subscript]
    with pytest.raises(TypeError):
        a[subscript] = "c"
    assert a[2] == a[True + 1] == "b"  # bool and int subclasses are integers


def test_cyclic_list_is_refused_not_a_crash(box):
    loop = []
    loop.append(loop)
    with pytest.raises(AutomationError) as e:
        box.sc_set(loop)
    assert e.value.number == 28


def test_range_values_come_back_as_a_one_based_matrix(sheet):
    sheet.Range("A1:B2").Value = [[1, "x"], [True, None]]
    v = sheet.Range("A1:B2").Value
    assert v.bounds == ((1, 2), (1, 2))
    assert v[1, 1] == 1.0 and v[1, 2] == "x" and v[2, 1] is True and v[2, 2] is None


@pytest.mark.parametrize("element, given, back, back_type", [
    ("Integer", 7.5, 8, int),            # banker's rounding to even
    ("Byte", "255", 255, int),
    ("Single", 0.5, 0.5, float),
    ("Double", "2.25", 2.25, float),
    ("Boolean", 1, True, bool),
    ("Currency", 1.5, Currency("1.5"), Currency),
    ("Decimal", 3, D(3), D),
    ("Date", 45292, dt.datetime(2024, 1, 1), dt.datetime),
    ("String", 45292, "45292", str),
    ("Long", 2.5, 2, int),
])
def test_typed_elements_come_back_as_their_python_types(box, element, given, back, back_type):
    a = round_trip(box, Array([given], type=element))
    assert a.type == element
    assert type(a[0]) is back_type and a[0] == back


def test_typed_element_out_of_range_is_an_overflow(box):
    with pytest.raises(AutomationError) as e:
        box.sc_set(Array([256], type="Byte"))
    assert e.value.number == 6


def raster_types(value):
    """The TypeName of a value and of each element, as the companion's raster server lists them."""
    t = lorvane.create("korvo_1_1.korvo_raster_server").kraster_create(value)
    return [t.kct_el(5, r) for r in range(t.kct_r1, t.kct_r2 + 1)]


def test_integer_single_and_byte_pass_as_their_types_alone_and_in_arrays():
    values = [lorvane.Integer(5), lorvane.Single(1.5), lorvane.Byte(7), 5, 1.5]
    assert raster_types(values) == ["Variant()", "Integer", "Single", "Byte", "Long", "Double"]
    assert raster_types(Array(values, lower=1)) == ["Variant()", "Integer", "Single", "Byte", "Long", "Double"]
    assert raster_types([[lorvane.Integer(1), lorvane.Byte(2)]]) == ["Variant()", "Integer", "Byte"]
    for v, word in [(lorvane.Integer(-32768), "Integer"), (lorvane.Single(0.1), "Single"), (lorvane.Byte(255), "Byte")]:
        assert raster_types(v) == [word]
    # A Single keeps only its 32 bits: the value that arrives is the rounded one.
    assert round_trip(lorvane.create("korvo_1_1.korvo"), lorvane.Single(0.1)) == 0.10000000149011612


@pytest.mark.parametrize("make, given, expected", [
    (lorvane.Integer, 2.5, 2),            # rounded half to even, as CInt
    (lorvane.Integer, 3.5, 4),
    (lorvane.Integer, -32768, -32768),
    (lorvane.Byte, 255, 255),
    (lorvane.Single, 1.1, 1.100000023841858),
    (lorvane.Single, 3, 3.0),
])
def test_integer_single_and_byte_are_made_as_the_runtime_converts(make, given, expected):
    v = make(given)
    assert v == expected and isinstance(v, make)
    assert repr(v) == f"lorvane.{make.__name__}({expected!r})"


@pytest.mark.parametrize("make, given, number", [
    (lorvane.Integer, 32768, 6),
    (lorvane.Integer, -32769, 6),
    (lorvane.Byte, 256, 6),
    (lorvane.Byte, -1, 6),
    (lorvane.Single, 1e39, 6),
    (lorvane.Integer, float("nan"), 6),
    (lorvane.Integer, "5", 13),
    (lorvane.Single, "1.5", 13),
])
def test_integer_single_and_byte_refuse_what_they_cannot_hold(make, given, number):
    with pytest.raises(AutomationError) as e:
        make(given)
    assert e.value.number == number
