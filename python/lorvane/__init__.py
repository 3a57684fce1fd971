"""lorvane: the library's classes from Python, as an automation client uses them, and one-call cross-tables.

Objects
-------
``create("md_report")`` (or the full ProgID ``"lorvane_1_1.md_report"``) makes an instance of a creatable
class; ``global_object("emm_utils")`` gives the thread's instance of a global class; ``host()`` the
in-memory host's Application. Their attributes are the library's members, late-bound and
case-insensitive::

    r = lorvane.create("md_report")
    r.SetCoordMap(["x1", "y1"])          # a method
    n = r.XKeysCount                     # a property read
    ws = lorvane.host().Workbooks.Add().Worksheets(1)
    ws.Range("A1").Value = 5             # a property put
    ws.Range("A1").Value2                # ...

Keyword arguments are named arguments; ``Missing`` omits an optional one. A member called with the wrong
arguments, or a name no member has, raises the library's AutomationError (449, 450, 448, 438). Calling
an object calls its ``Item`` member (``wb.Worksheets(1)``). A property with optional arguments reads as its value, and
that value is callable with the arguments (``ri.valdf(1)``; True, False and None are not: use
``obj._get("valdf", 1)``, which always works). ``obj.Name[i] = v`` and ``obj._put(name, v,
*indexes)`` assign a property that takes arguments; ``obj._call``/``obj._get`` name a member explicitly.
An object is released when its Python object goes, or on exit of a ``with`` block (``emm_state``
restores the host's modes there). ``obj.on("LangModeChanged", callback)`` connects an event for as long
as the returned Connection lives; a callback's KeyboardInterrupt or SystemExit stops the call that raised
the event and reaches its caller (other exceptions go to ``sys.unraisablehook``).

Conversions
-----------
=========================================  =============================================================
Python                                     automation value
=========================================  =============================================================
``int``                                    Long; beyond 32 bits a Double (error 6 beyond the Double
                                           range). Integer, Long and Byte come back as ``int``
``float``                                  Double (Single comes back as ``float`` too)
``str``                                    String (UTF-16; a lone surrogate is refused, error 5)
``bool``                                   Boolean
``None``                                   Empty
``Null``                                   Null
``Missing``                                an omitted optional argument (the missing-argument Error)
``Nothing``                                an object reference to no object
``datetime.datetime`` / ``datetime.date``  Date (years 100-9999; no time zone). A Date comes back as
                                           ``datetime.datetime``, to the serial's precision (1 us today)
``decimal.Decimal``                        Decimal (96 bits, scale 0-28, rounded half to even to fit)
``Currency``                               Currency
``Integer(5)`` / ``Byte(7)``               Integer / Byte (int subclasses, checked for range; alone or as
                                           array elements alike)
``Single(1.5)``                            Single (a float subclass rounded to 32 bits)
``ErrorValue(2042)``                       an Error value (#N/A); other codes alike
``list`` / ``tuple``                       a one-dimensional Variant array, lower bound 0; a list of
                                           equal-length lists a two-dimensional one (rows first)
``Array(values, lower=1, type="String")``  an array with exact bounds and element type;
``Array2D(rows, lower=1, type=...)``       the two-dimensional counterpart
``Object``                                 the object itself
=========================================  =============================================================

Arrays coming back are ``Array`` objects: ``a[i]`` / ``a[i, j]`` (also ``a(i)``) index by the array's own
bounds, ``a.bounds`` is ``((lower, upper), ...)``, ``a.type`` the element type, ``list(a)`` the elements
(rows as lists), and ``a == [...]`` compares elements. Any other Python value raises Type mismatch (13);
integer and float types with ``__index__`` / ``__float__`` (numpy's) pass as Long/Double and Double.

By reference: ``Ref(value)`` passes a Variant variable, ``Ref(value, type="String")`` a variable declared
with that type (``type="String()"`` a typed dynamic array); after the call ``.value`` holds what the
member wrote. Plain values pass by value.

Errors: every failure is an ``AutomationError`` with ``number``, ``source`` and ``description``; error
438 (no such member) is a ``MemberNotFound``, also an ``AttributeError``, so ``hasattr`` works.

Threads: objects are called only from the thread that made them (another thread's call raises error
-2147417842, RPC_E_WRONG_THREAD); the GIL is released during Visualize, SaveAs, Save, read_range and
write_range, so other Python threads run meanwhile.
"""

from ._values import (AutomationError, MemberNotFound, Null, Missing, Nothing, ErrorValue, Currency, Integer, Single,
                      Byte, Array, Array2D, Ref, Progress, ELEMENT_TYPES)
from . import _values
from . import _lorvane

_lorvane._setup(_values)

from ._lorvane import Object, Member, Connection, create, global_object, host, crosstab  # noqa: E402
from .pivot import pivot_table, PivotReport  # noqa: E402

__version__ = _lorvane.__version__

__all__ = ["AutomationError", "MemberNotFound", "Null", "Missing", "Nothing", "ErrorValue", "Currency", "Integer", "Single",
           "Byte", "Array", "Array2D", "Ref",
           "Object", "Member", "Connection", "create", "global_object", "host", "crosstab", "pivot_table",
           "PivotReport", "Progress", "__version__"]
