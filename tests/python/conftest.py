import pytest

import lorvane


@pytest.fixture
def app():
    return lorvane.host()


@pytest.fixture
def book(app):
    wb = app.Workbooks.Add()
    yield wb
    wb.Close(False)


@pytest.fixture
def sheet(book):
    return book.Worksheets(1)


@pytest.fixture
def box():
    """A universal value of the companion library: it stores a Variant as given and hands it back."""
    return lorvane.create("korvo_1_1.korvo")


def round_trip(box, value):
    box.sc_set(value)
    return box.sc_get()
