"""By-reference arguments, typed and untyped, and the three fields of the library's errors."""
import pytest

import lorvane
from lorvane import AutomationError, Ref


def test_variant_reference_takes_what_the_member_writes(box):
    box.sc_set([1, 2])
    out = Ref("before")
    assert box.sc_get(out) == [1, 2]
    assert out.value == [1, 2] and out.value.bounds == ((0, 1),)


def test_reference_as_a_named_argument(box):
    box.sc_set(7)
    out = Ref()
    box.sc_get(v=out)
    assert out.value == 7


def test_plain_values_are_not_written_back(box):
    box.sc_set(7)
    plain = [0]
    box.sc_get(plain)
    assert plain == [0]


def test_result_code_written_to_a_long_reference():
    conf = lorvane.create("conf_lorvane")
    result = Ref(0)
    conf.LangMode_set(1, result)
    assert result.value == 2  # the fixed language is supported
    conf.LangMode_reset()


@pytest.mark.parametrize("stored, declared, expected", [
    (5, "String", "5"),
    ("12", "Long", 12),
    (2.5, "Integer", 2),          # banker's rounding
    (True, "Double", -1.0),
    ("x", "Variant", "x"),
])
def test_typed_reference_keeps_its_type(box, stored, declared, expected):
    box.sc_set(stored)
    out = Ref(None, type=declared)
    box.sc_get(out)
    assert out.value == expected and type(out.value) is type(expected)
    assert out.type == declared


def test_typed_reference_starts_with_its_type_and_refuses_what_it_cannot_hold(box):
    box.sc_set("not a number")
    out = Ref(None, type="Long")
    with pytest.raises(AutomationError) as e:
        box.sc_get(out)
    assert e.value.number == 13
    with pytest.raises(AutomationError):
        Ref(1, type="Matrix")


def test_error_has_number_source_and_description():
    r = lorvane.create("md_report")
    with pytest.raises(AutomationError) as e:
        r.SetCoordMap(["q9"])
    err = e.value
    assert isinstance(err, Exception)
    # vbObjectError + the report's error code base + 6 (incorrect coordinate map), as a signed 32-bit number.
    assert err.number == 0x80040000 - 2**32 + r.ErrorCodeBase + 6
    assert err.source == "md_report"
    assert "Incorrect coordinate map" in err.description
    text = str(err)
    assert err.description in text and str(err.number) in text and "md_report" in text
    assert err.args == (err.number, err.source, err.description)


def test_host_and_runtime_errors(sheet):
    with pytest.raises(AutomationError) as e:
        sheet.Range("?!")
    assert (e.value.number, e.value.source) == (1004, "Microsoft Excel")
    assert e.value.description == "Method 'Range' of object '_Worksheet' failed"
    with pytest.raises(AutomationError) as e:
        lorvane.create("md_report").SetValue()
    assert (e.value.number, e.value.description) == (449, "Argument not optional")


def test_typed_array_reference_keeps_its_element_type():
    r = lorvane.create("md_report")
    r.SetCoordMap(["x1", "y1"])
    r.SetFormat(lorvane.Array([0, 0], lower=1), 'number_format="0.0"')
    patterns, formats = Ref(type="Variant()"), Ref(type="String()")
    r.GetFormats(patterns, formats)
    assert formats.value == ['number_format="0.0"'] and formats.value.type == "String"
    assert patterns.value[1] == [0, 0]
    r.ClearFormats()
    r.GetFormats(patterns, formats)
    # Left erased: still an array of its declared type, now unallocated.
    assert formats.value.type == "String" and formats.value.bounds == () and list(formats.value) == []


def test_typed_array_reference_refuses_a_scalar(box):
    box.sc_set(5)
    out = Ref(type="String()")
    with pytest.raises(AutomationError) as e:
        box.sc_get(out)
    assert e.value.number == 13
