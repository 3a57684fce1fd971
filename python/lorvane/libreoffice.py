"""lorvane.libreoffice: the library's tools on the documents of a running LibreOffice Calc.

``connect()`` gives the office's ``Application``, an object of the same model as ``lorvane.host()``'s:
its ``Workbooks`` are the spreadsheet documents open in the office, and every class of the library works on
them, as on the in-memory host::

    import lorvane, lorvane.libreoffice
    app = lorvane.libreoffice.connect()                  # the office on $LORVANE_OFFICE, or pipe "lorvane"
    ws = app.Workbooks.Add().Worksheets(1)
    lorvane.crosstab("sales.csv", x="region", y="month", value="amount", into=ws)

Where the office is: ``connect("pipe,name=calc")``, ``connect(pipe="calc")``, ``connect(host="localhost",
port=2002)``, or the environment variable ``LORVANE_OFFICE`` (a connection text as above). Start an office
that listens so: ``soffice --accept="pipe,name=lorvane;urp;"``.

``connect(start=True)`` starts a headless office of this process's own (a fresh profile, a pipe named for
it) and stops it when the interpreter exits (or at ``stop(app)``).
"""

import atexit as _atexit
import os as _os

from . import _lorvane

__all__ = ["connect", "stop", "available"]

_started = {}  # id(Application) -> the pid of the office started for it


def available():
    """True when this build has the live host and an office is installed."""
    return bool(getattr(_lorvane, "_has_livehost", False)) and _lorvane._office_installed()


def _connection_text(connection, pipe, host, port):
    if connection is not None:
        return str(connection)
    if pipe is not None:
        return "pipe,name=%s" % pipe
    if host is not None or port is not None:
        return "socket,host=%s,port=%d" % (host or "localhost", int(port or 2002))
    return _os.environ.get("LORVANE_OFFICE") or "pipe,name=lorvane"


def connect(connection=None, *, pipe=None, host=None, port=None, start=False, hidden=None):
    """connect(connection=None, *, pipe=None, host=None, port=None, start=False, hidden=None) -> Application

    The Application of a running office, or (start=True) of a headless one started for this process and
    stopped at exit. hidden: whether the documents Workbooks.Add makes are hidden (default: when started
    here, or when there is no display). Raises lorvane.AutomationError (1004) when no office answers or
    this build has no live host.
    """
    if not getattr(_lorvane, "_has_livehost", False):
        raise RuntimeError("this build of lorvane has no live host (build it with the LibreOffice SDK, "
                           "libreoffice-dev)")
    if start:
        text, pid = _lorvane._office_start()
        app = _lorvane._office_connect(text, True if hidden is None else bool(hidden))
        _started[id(app)] = pid
        _atexit.register(_lorvane._office_stop, pid)
        return app
    if hidden is None:
        hidden = not (_os.environ.get("DISPLAY") or _os.environ.get("WAYLAND_DISPLAY"))
    return _lorvane._office_connect(_connection_text(connection, pipe, host, port), bool(hidden))


def stop(app):
    """Stops the office connect(start=True) started for app (nothing for an office started elsewhere)."""
    pid = _started.pop(id(app), None)
    if pid is not None:
        _lorvane._office_stop(pid)
