"""Events to Python callbacks, and the thread rule of the library's objects."""
import gc
import sys
import threading
import time

import pytest

import lorvane
from lorvane import AutomationError

WRONG_THREAD = 0x8001010E - 2**32


@pytest.fixture
def conf():
    c = lorvane.create("conf_lorvane")
    yield c
    c.LangMode_reset()


def test_event_reaches_the_callback_until_the_handle_is_dropped(conf):
    seen = []
    handle = conf.cam.on("langmodechanged", lambda *args: seen.append(args))
    assert handle.connected
    conf.LangMode_set(1)
    assert seen == [()]
    del handle
    gc.collect()
    conf.LangMode_set(4)
    assert seen == [()]


def test_callback_that_holds_its_own_connection_is_collected(conf):
    # The cycle runs through the library (connection -> subscription -> callback -> connection): the
    # garbage collector sees it and ends the connection.
    seen = []

    def connect():
        handle = None

        def callback():
            seen.append(handle)
        handle = conf.cam.on("LangModeChanged", callback)

    connect()
    gc.collect()
    conf.LangMode_set(1)
    assert seen == []


def test_disconnect_and_with_block(conf):
    seen = []
    with conf.cam.on("LangModeChanged", lambda: seen.append(1)) as handle:
        conf.LangMode_set(1)
    assert not handle.connected
    conf.LangMode_set(4)
    assert seen == [1]


def test_failing_callback_does_not_fail_the_call(conf):
    reported = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda u: reported.append(u.exc_value)
    try:
        handle = conf.cam.on("LangModeChanged", lambda: 1 / 0)
        conf.LangMode_set(1)
        assert conf.LangMode == 1
        assert len(reported) == 1 and isinstance(reported[0], ZeroDivisionError)
        del handle
    finally:
        sys.unraisablehook = old


def test_event_arguments_are_converted(app, book, sheet):
    changes = []
    handle = app.on("SheetChange", lambda sh, target: changes.append((sh.Name, target.Address)))
    sheet.Range("B3").Value = 1
    del handle
    gc.collect()
    sheet.Range("B4").Value = 1
    assert changes == [(sheet.Name, "$B$3")]


def test_object_without_events_refuses_a_callback():
    with pytest.raises(AutomationError) as e:
        lorvane.create("md_report").on("Changed", print)
    assert e.value.number == 438


def run_in_thread(fn):
    out = {}

    def body():
        try:
            out["value"] = fn()
        except Exception as e:  # noqa: BLE001 - handed back to the test
            out["error"] = e

    t = threading.Thread(target=body)
    t.start()
    t.join()
    return out


def test_call_from_another_thread_is_refused():
    r = lorvane.create("md_report")
    r.SetCoordMap(["x1", "y1"])
    out = run_in_thread(lambda: r.SetValue(["a", "b"], 1))
    err = out["error"]
    assert isinstance(err, AutomationError) and err.number == WRONG_THREAD
    assert "another thread" in err.description
    assert r.ValueCountX == 0
    # Objects a thread makes itself are its own.
    assert run_in_thread(lambda: lorvane.create("md_report")._type_name()) == {"value": "md_report"}


def test_object_of_another_thread_is_refused_as_an_argument():
    box = lorvane.create("korvo_1_1.korvo")
    out = run_in_thread(lambda: lorvane.create("korvo_1_1.korvo").sc_set(box))
    assert isinstance(out["error"], AutomationError) and out["error"].number == WRONG_THREAD


def test_object_dropped_on_another_thread_is_released_on_its_own(app):
    emm = lorvane.global_object("emm_utils")
    holder = [emm.emm_utils_mode(changeScreenUpdating=True, newScreenUpdating=False)]
    assert app.ScreenUpdating is False
    run_in_thread(lambda: holder.clear())
    # Released by the owner thread at its next call, not by the thread that dropped it.
    assert app.ScreenUpdating is True


def test_other_threads_run_during_a_long_call(book, sheet, tmp_path):
    # While SaveAs writes a large sheet, a Python thread keeps running: the call gave up the GIL. Holding
    # it, the thread could run only before the call began (one switch interval), never in its middle.
    # Two million cells: the writer is fast enough that fewer end the call before the thread is seen.
    sheet.Range("A1:T100000").Value = 0.123456789
    ticks = []
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            ticks.append(time.perf_counter())

    spinner = threading.Thread(target=spin)
    spinner.start()
    while not ticks:
        time.sleep(0.001)
    begin = time.perf_counter()
    book.SaveAs(str(tmp_path / "large.xlsx"))
    end = time.perf_counter()
    stop.set()
    spinner.join()
    margin = 0.02
    assert end - begin > 4 * margin, "the save was too quick to tell"
    assert any(begin + margin < t < end - margin for t in ticks)


@pytest.mark.parametrize("stop", [KeyboardInterrupt, SystemExit])
def test_ctrl_c_and_exit_in_a_callback_reach_the_caller(conf, stop):
    reported = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda u: reported.append(u.exc_value)
    seen = []

    def callback():
        seen.append(1)
        raise stop("from the callback")

    try:
        handle = conf.cam.on("LangModeChanged", callback)
        with pytest.raises(stop, match="from the callback"):
            conf.LangMode_set(1)
        assert seen == [1] and reported == []
        # Nothing is left over for the next call.
        handle.disconnect()
        conf.LangMode_set(4)
        assert conf.LangMode == 4
    finally:
        sys.unraisablehook = old
