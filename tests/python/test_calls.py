"""Late-bound members from Python: properties, methods, named and omitted arguments, errors, release."""
import gc
import pickle

import pytest

import lorvane
from lorvane import AutomationError, Missing


def test_methods_and_properties_case_insensitively():
    r = lorvane.create("md_report")
    r.SetCoordMap(["x1", "y1"])
    r.setvalue(["a", "b"], 5)
    R = r
    assert R.GETVALUE(["a", "b"]) == 5
    assert r.ValueCountX == 1 and r.valuecounty == 1 and r.DimCountCV == 2
    assert isinstance(r.SetValue, lorvane.Member)


def test_full_prog_id_and_companion_classes():
    assert lorvane.create("lorvane_1_1.md_report")._type_name() == "md_report"
    assert lorvane.create("korvo_1_1.korvo_hash")._type_name() == "korvo_hash"
    assert lorvane.global_object("emm_utils")._type_name() == "emm_utils"
    with pytest.raises(AutomationError) as e:
        lorvane.create("no_such_class")
    assert e.value.number == 429


def test_host_chain_put_and_default_member(app):
    book = app.Workbooks.Add()
    try:
        ws = book.Worksheets(1)
        ws.Range("A1").Value = 5
        assert ws.Range("a1").value == 5
        assert ws.Cells(1, 1).Value == 5
        ws.Name = "Data"
        assert book.Worksheets("Data").Name == "Data"
    finally:
        book.Close(False)


def test_named_arguments_and_omitted_ones(sheet):
    target = sheet.Range("B2")
    moved = target.Offset(ColumnOffset=2)
    assert moved.Address == "$D$2"
    assert target.Offset(Missing, 1).Address == "$C$2"
    assert target.Offset(RowOffset=1, ColumnOffset=1).Address == "$C$3"
    # Read without arguments, a property with optional ones is its plain value.
    assert target.Offset.Address == "$B$2"
    assert target._get("Address", False, False) == "B2"
    with pytest.raises(AutomationError) as e:
        target.Offset(NoSuchArgument=1)
    assert e.value.number == 448


@pytest.mark.parametrize("call, number", [
    (lambda r: r.NoSuchMember, 438),
    (lambda r: r.NoSuchMember(1), 438),
    (lambda r: setattr(r, "NoSuchMember", 1), 438),
    (lambda r: r.SetCoordMap(), 449),
    (lambda r: r.SetCoordMap(["x1"], 1, 2, 3, 4), 450),
    (lambda r: setattr(r, "ValueCountX", 3), 438),   # a property without a put
])
def test_wrong_calls_raise_the_library_error(call, number):
    r = lorvane.create("md_report")
    with pytest.raises(AutomationError) as e:
        call(r)
    assert e.value.number == number


def test_a_method_is_not_run_by_reading_its_name(app):
    count = app.Workbooks.Count
    add = app.Workbooks.Add
    assert app.Workbooks.Count == count
    book = add()
    assert app.Workbooks.Count == count + 1
    book.Close(False)


def test_explicit_call_get_put_and_indexed_members(sheet):
    sheet._put("Name", "Explicit")
    assert sheet._get("Name") == "Explicit"
    assert sheet._call("Range", "A1:B2").Count == 4
    # A property whose argument is required is indexed or called; one with optional arguments goes
    # through _get and _put.
    box = lorvane.create("korvo_1_1.korvo")
    box.kitem["north"] = 5
    assert box.kitem["north"] == 5 and box.kitem("north") == 5
    frame = lorvane.create("range_frame")
    frame.resize(2)
    inner = lorvane.create("range_frame")
    frame._put("el", inner, 2)
    assert frame._get("el", 2) == inner


def test_with_block_releases_and_restores_host_modes(app):
    emm = lorvane.global_object("emm_utils")
    assert app.ScreenUpdating is True
    with emm.emm_utils_mode(changeScreenUpdating=True, newScreenUpdating=False) as state:
        assert app.ScreenUpdating is False
    assert app.ScreenUpdating is True
    with pytest.raises(AutomationError) as e:
        state.anything
    assert e.value.number == 91


def test_dropping_the_python_object_releases_it(app):
    emm = lorvane.global_object("emm_utils")
    state = emm.emm_utils_mode(changeScreenUpdating=True, newScreenUpdating=False)
    assert app.ScreenUpdating is False
    del state
    gc.collect()
    assert app.ScreenUpdating is True


def test_unknown_member_is_also_an_attribute_error():
    r = lorvane.create("md_report")
    assert not hasattr(r, "NoSuchMember") and hasattr(r, "DimCountCV")
    assert getattr(r, "NoSuchMember", "default") == "default"
    with pytest.raises(AttributeError) as e:
        r.NoSuchMember
    assert isinstance(e.value, AutomationError) and e.value.number == 438


def test_reading_a_name_runs_no_put():
    # arS_ is a put and a method of the universal value: reading the name runs neither.
    box = lorvane.create("korvo_1_1.korvo")
    box.utype(1)
    member = box.arS_
    assert isinstance(member, lorvane.Member)
    assert box.ar_has(1) is False


def test_a_property_with_optional_arguments_is_called_with_them(sheet):
    cell = sheet.Range("B2")
    assert cell.Address == "$B$2"
    assert cell.Address(False, False) == "B2"
    assert cell.Address(RowAbsolute=False) == "$B2"
    # The value read once stays callable, and is the text otherwise (a plain text when pickled).
    a = cell.Address
    assert isinstance(a, str) and a.upper() == "$B$2" and a(False, False) == "B2"
    plain = pickle.loads(pickle.dumps(a))
    assert plain == "$B$2" and type(plain) is str
    # Wrong arguments are the property's own errors.
    with pytest.raises(AutomationError) as e:
        cell.Address(1, 2, 3, 4, 5, 6)
    assert e.value.number == 450
