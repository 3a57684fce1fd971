"""Values of the automation runtime that have no Python type of their own.

These classes are what the extension module converts to and from: Null, Missing and Nothing markers,
ErrorValue, Currency, Integer, Single and Byte, Array (any bounds and element type), Ref (by-reference
arguments) and the AutomationError exception.
"""

import collections as _collections
import datetime as _datetime
import operator as _operator
import decimal as _decimal
import struct as _struct


class AutomationError(Exception):
    """A failure raised by the library, as an automation client receives it.

    ``number`` is the error number (a runtime error such as 13, a host error such as 1004, or an
    object-defined number above 0x80040000 as a negative 32-bit value), ``source`` the component that
    raised it and ``description`` its text.
    """

    def __init__(self, number, source, description):
        super().__init__(number, source, description)
        self.number = number
        self.source = source
        self.description = description

    def __str__(self):
        return f"{self.description} (number {self.number}, source {self.source})"


class MemberNotFound(AutomationError, AttributeError):
    """Error 438, "Object doesn't support this property or method": also an AttributeError, so that
    ``hasattr(obj, name)`` and ``getattr(obj, name, default)`` work on the library's objects."""


class _Marker:
    __slots__ = ("_name",)

    def __init__(self, name):
        self._name = name

    def __repr__(self):
        return f"lorvane.{self._name}"

    def __reduce__(self):
        return self._name

    def __bool__(self):
        return False


#: The Null value (VarType 1).
Null = _Marker("Null")
#: An omitted optional argument (the missing-argument error value).
Missing = _Marker("Missing")
#: An object reference to no object.
Nothing = _Marker("Nothing")


class ErrorValue:
    """An error value (VarType 10) such as a cell's #N/A: ``ErrorValue(2042)``."""

    __slots__ = ("code",)

    def __init__(self, code):
        code = int(code)
        if not -(2**31) <= code < 2**32:
            raise AutomationError(6, "lorvane", "Overflow: an error code is a 32-bit number")
        self.code = code - 2**32 if code >= 2**31 else code

    def __eq__(self, other):
        return isinstance(other, ErrorValue) and other.code == self.code

    def __hash__(self):
        return hash(("ErrorValue", self.code))

    def __repr__(self):
        return f"lorvane.ErrorValue({self.code})"


def _whole(value, what):
    """An integer from an int (or anything with __index__) or a float rounded half to even, as CInt rounds."""
    if isinstance(value, float):
        if value != value or value in (float("inf"), float("-inf")):
            raise AutomationError(6, "lorvane", f"Overflow: {value!r} is not {what}")
        return round(value)
    if isinstance(value, (str, bytes)) or not hasattr(value, "__index__"):
        raise AutomationError(13, "lorvane", f"Type mismatch: {value!r} is not a number")
    return _operator.index(value)


class Integer(int):
    """An Integer value (VarType 2, 16 bits): ``lorvane.Integer(5)``; a float is rounded half to even, a
    value outside -32768..32767 raises Overflow (6). An int otherwise; passed as an Integer, alone or as an
    element of a list or Array."""

    __slots__ = ()

    def __new__(cls, value=0):
        v = _whole(value, "an Integer")
        if not -32768 <= v <= 32767:
            raise AutomationError(6, "lorvane", f"Overflow: {v} is outside the Integer range -32768..32767")
        return super().__new__(cls, v)

    def __repr__(self):
        return f"lorvane.Integer({int(self)})"

    def __reduce__(self):
        return (Integer, (int(self),))


class Byte(int):
    """A Byte value (VarType 17, 0..255): ``lorvane.Byte(7)``; a float is rounded half to even, a value
    outside 0..255 raises Overflow (6)."""

    __slots__ = ()

    def __new__(cls, value=0):
        v = _whole(value, "a Byte")
        if not 0 <= v <= 255:
            raise AutomationError(6, "lorvane", f"Overflow: {v} is outside the Byte range 0..255")
        return super().__new__(cls, v)

    def __repr__(self):
        return f"lorvane.Byte({int(self)})"

    def __reduce__(self):
        return (Byte, (int(self),))


class Single(float):
    """A Single value (VarType 4, 32-bit float): ``lorvane.Single(1.5)``; the number is rounded to the
    nearest Single, a finite number beyond the Single range raises Overflow (6)."""

    __slots__ = ()

    def __new__(cls, value=0.0):
        if isinstance(value, (str, bytes)):
            raise AutomationError(13, "lorvane", f"Type mismatch: {value!r} is not a number")
        try:
            d = float(value)
        except (TypeError, ValueError):
            raise AutomationError(13, "lorvane", f"Type mismatch: {value!r} is not a number") from None
        try:
            (f,) = _struct.unpack("<f", _struct.pack("<f", d))
        except OverflowError:
            raise AutomationError(6, "lorvane", f"Overflow: {d!r} is outside the Single range") from None
        return super().__new__(cls, f)

    def __repr__(self):
        return f"lorvane.Single({float(self)!r})"

    def __reduce__(self):
        return (Single, (float(self),))


class _BoundValue:
    """The value of a property that takes optional arguments, read without them: calling it reads the
    property again with the arguments (``ri.valdf(1)``). Otherwise the plain value it holds."""

    def __call__(self, *args, **named):
        return self._lorvane_owner._get(self._lorvane_name, *args, **named)

    def __reduce__(self):
        return (self._plain, (self._plain(self),))


class _BoundStr(_BoundValue, str):
    _plain = str


class _BoundInt(_BoundValue, int):
    _plain = int


class _BoundFloat(_BoundValue, float):
    _plain = float


class _BoundDecimal(_BoundValue, _decimal.Decimal):
    _plain = _decimal.Decimal


class _BoundDatetime(_BoundValue, _datetime.datetime):
    def __reduce__(self):
        return (_datetime.datetime, (self.year, self.month, self.day, self.hour, self.minute, self.second,
                                     self.microsecond))


_BOUND = {str: _BoundStr, int: _BoundInt, float: _BoundFloat, _decimal.Decimal: _BoundDecimal}


def _bind_value(value, owner, name):
    """``value`` made callable as the property ``name`` of ``owner`` with arguments; a value whose type
    cannot carry that (True/False, None, the markers, arrays, ErrorValue, Currency) is returned as it is."""
    t = type(value)
    if t is _datetime.datetime:
        v = _BoundDatetime(value.year, value.month, value.day, value.hour, value.minute, value.second,
                           value.microsecond)
    elif t in _BOUND:
        v = _BOUND[t](value)
    else:
        return value
    v._lorvane_owner = owner
    v._lorvane_name = name
    return v


_CURRENCY_MIN = -(2**63)
_CURRENCY_MAX = 2**63 - 1


class Currency:
    """A Currency value: a 64-bit integer count of ten-thousandths.

    ``Currency("12.3456")``, ``Currency(12)``, ``Currency(decimal.Decimal("0.5"))`` or
    ``Currency(1.25)``; a value with more than four decimals is rounded half to even, as the runtime's
    CCur rounds. ``scaled`` is the integer count, ``value`` the amount as a decimal.Decimal.
    """

    __slots__ = ("scaled",)

    def __init__(self, value=0):
        if isinstance(value, Currency):
            scaled = value.scaled
        else:
            if isinstance(value, float):
                value = _decimal.Decimal(repr(value))
            elif isinstance(value, bool):
                raise AutomationError(13, "lorvane", "Type mismatch: a Currency is made from a number or a text")
            try:
                amount = _decimal.Decimal(value)
            except (_decimal.InvalidOperation, TypeError, ValueError):
                raise AutomationError(13, "lorvane", f"Type mismatch: {value!r} is not an amount") from None
            if not amount.is_finite():
                raise AutomationError(6, "lorvane", "Overflow: a Currency amount is finite")
            if amount.is_zero():
                scaled = 0
            elif amount.adjusted() >= 19:
                # 10**19 and beyond, whatever the exponent: no count of ten-thousandths to compute.
                raise AutomationError(6, "lorvane", "Overflow: the amount is outside the Currency range")
            else:
                # Rounded once, from the exact amount: decimal arithmetic would round to its context's
                # precision first.
                sign, digits, exp = amount.as_tuple()
                scaled = _scaled_digits(digits, exp + 4)
                if sign:
                    scaled = -scaled
        if not _CURRENCY_MIN <= scaled <= _CURRENCY_MAX:
            raise AutomationError(6, "lorvane", "Overflow: the amount is outside the Currency range")
        self.scaled = scaled

    @classmethod
    def _from_scaled(cls, scaled):
        c = cls.__new__(cls)
        c.scaled = scaled
        return c

    @property
    def value(self):
        return _decimal.Decimal(self.scaled).scaleb(-4)

    def __eq__(self, other):
        if isinstance(other, Currency):
            return other.scaled == self.scaled
        if isinstance(other, (int, _decimal.Decimal)) and not isinstance(other, bool):
            return self.value == other
        return NotImplemented

    def __hash__(self):
        return hash(self.value)

    def __float__(self):
        return self.scaled / 10000

    def __repr__(self):
        return f"lorvane.Currency('{self.value}')"


# Element type words of typed arrays and typed references, as TypeName spells them.
ELEMENT_TYPES = ("Variant", "Integer", "Long", "Single", "Double", "Currency", "Date", "String", "Object",
                 "Boolean", "Decimal", "Byte")


def _element_type(word):
    for t in ELEMENT_TYPES:
        if t.lower() == str(word).lower():
            return t
    raise AutomationError(13, "lorvane", f"Type mismatch: {word!r} is not an element type ({', '.join(ELEMENT_TYPES)})")


def _shape_of(rows, ndim):
    """The extent of each dimension of nested lists, checking they are rectangular."""
    shape = []
    level = [rows]
    for d in range(ndim):
        extent = None
        nxt = []
        for item in level:
            if not isinstance(item, (list, tuple)):
                raise AutomationError(5, "lorvane", f"Invalid procedure call or argument: a {ndim}-dimensional array needs lists nested {ndim} deep")
            if extent is None:
                extent = len(item)
            elif len(item) != extent:
                raise AutomationError(5, "lorvane", "Invalid procedure call or argument: the rows of an array must have equal lengths")
            nxt.extend(item)
        shape.append(extent or 0)
        level = nxt
    return shape, level


def _nest(flat, shape):
    if len(shape) <= 1:
        return list(flat)
    step = 1
    for n in shape[1:]:
        step *= n
    return [_nest(flat[i * step:(i + 1) * step], shape[1:]) for i in range(shape[0])]


class Array:
    """An automation array: one or more dimensions with their own lower bounds, and an element type.

    ``Array(values, lower=1, type="String")`` makes a one-dimensional array; ``Array2D(rows, ...)`` a
    two-dimensional one. Arrays coming back from the library are Arrays too: ``a[i]`` (``a[i, j]`` for
    two dimensions) indexes by the array's own bounds, ``a.bounds`` gives ``((lower, upper), ...)``,
    ``list(a)`` gives the elements (rows as lists for two dimensions), and an Array compares equal to a
    list holding the same elements.
    """

    __slots__ = ("_bounds", "_data", "type")

    def __init__(self, values=(), lower=0, type="Variant"):
        values = list(values)
        lower = int(lower)
        self.type = _element_type(type)
        self._bounds = ((lower, lower + len(values) - 1),)
        self._data = values

    @classmethod
    def _make(cls, bounds, data, type):
        a = cls.__new__(cls)
        a._bounds = tuple(bounds)
        a._data = data
        a.type = type
        return a

    @property
    def bounds(self):
        return self._bounds

    @property
    def ndim(self):
        return len(self._bounds)

    def _offsets(self, index):
        if not isinstance(index, tuple):
            index = (index,)
        if len(index) != len(self._bounds):
            raise AutomationError(9, "lorvane", f"Subscript out of range: the array has {len(self._bounds)} dimension(s)")
        out = []
        for i, (lo, hi) in zip(index, self._bounds):
            # Subscripts are integers, as for a list: a float or a text is refused, not truncated.
            i = _operator.index(i)
            if not lo <= i <= hi:
                raise AutomationError(9, "lorvane", f"Subscript out of range: {i} is outside {lo}..{hi}")
            out.append(i - lo)
        return out

    def __getitem__(self, index):
        node = self._data
        for k in self._offsets(index):
            node = node[k]
        return node

    def __setitem__(self, index, value):
        offsets = self._offsets(index)
        node = self._data
        for k in offsets[:-1]:
            node = node[k]
        node[offsets[-1]] = value

    def __call__(self, *index):
        # a(i, j), as the runtime indexes arrays.
        return self[index]

    def __len__(self):
        return len(self._data)

    def __iter__(self):
        if len(self._bounds) <= 1:
            return iter(list(self._data))
        return iter([_copy_nested(r) for r in self._data])

    def tolist(self):
        return list(self)

    def __eq__(self, other):
        if isinstance(other, Array):
            return self._bounds == other._bounds and self.type == other.type and self._data == other._data
        if isinstance(other, (list, tuple)):
            return list(self) == [list(x) if isinstance(x, tuple) else x for x in other]
        return NotImplemented

    __hash__ = None

    def __repr__(self):
        return f"lorvane.Array({list(self)!r}, bounds={self._bounds!r}, type={self.type!r})"


def _copy_nested(x):
    return [_copy_nested(y) for y in x] if isinstance(x, list) else x


def Array2D(rows, lower=0, type="Variant"):
    """A two-dimensional array from equal-length rows: ``Array2D([[1, 2], [3, 4]], lower=1)``.

    ``lower`` is one lower bound for both dimensions or a pair (rows, columns).
    """
    if isinstance(lower, (tuple, list)):
        lo1, lo2 = (int(x) for x in lower)
    else:
        lo1 = lo2 = int(lower)
    rows = [list(r) if isinstance(r, (list, tuple)) else r for r in rows]
    shape, _ = _shape_of(rows, 2)
    a = Array._make(((lo1, lo1 + shape[0] - 1), (lo2, lo2 + shape[1] - 1)), rows, _element_type(type))
    return a


class Ref:
    """A by-reference argument: the member may write to it, and ``.value`` holds what it wrote.

    ``Ref(value)`` is a Variant variable; ``Ref(value, type="String")`` a variable declared with a type
    (it keeps its type: what the member assigns is converted to it, or the call raises Type mismatch);
    ``type="String()"`` a dynamic array declared with an element type.
    """

    __slots__ = ("value", "type")

    def __init__(self, value=None, type=None):
        self.value = value
        if type is None:
            self.type = None
        elif str(type).endswith("()"):
            self.type = _element_type(str(type)[:-2]) + "()"
        else:
            self.type = _element_type(type)

    def __repr__(self):
        if self.type is None:
            return f"lorvane.Ref({self.value!r})"
        return f"lorvane.Ref({self.value!r}, type={self.type!r})"


def _scaled_digits(digits, exp):
    """The integer nearest to the decimal digits times 10**exp, half to even, rounded once from the exact
    value however many digits it has (their count, not their value, bounds the work)."""
    if exp >= 0:
        return int("".join(map(str, digits))) * 10**exp
    drop = -exp
    keep = len(digits) - drop
    if keep < 0:
        return 0  # below half of the last place: the first dropped digit is an implied zero
    mag = int("".join(map(str, digits[:keep])) or "0")
    first = digits[keep] if drop else 0
    if first > 5 or (first == 5 and (mag % 2 == 1 or any(digits[keep + 1:]))):
        mag += 1
    return mag


def _decimal_parts(d):
    """(negative, scale, hi, lo) of a decimal.Decimal as the 96-bit automation Decimal holds it: rounded half
    to even to at most 28 places, and to fewer when the digits need more than 96 bits."""
    if not d.is_finite():
        raise AutomationError(6, "lorvane", f"Overflow: {d} has no Decimal form")
    sign, digits, exp = d.as_tuple()
    limit = 2**96
    if not any(digits):
        return False, min(max(-exp, 0), 28), 0, 0
    if exp + len(digits) - 1 >= 29:  # 10**29 and beyond exceed 96 bits
        raise AutomationError(6, "lorvane", f"Overflow: {d} is outside the Decimal range")
    if exp >= 0:
        scale = 0
        mag = _scaled_digits(digits, exp)
    else:
        scale = -exp
        # At most 28 places, and at most 29 digits (10**29 exceeds 96 bits); one more place dropped while the
        # rounded digits still need more than 96 bits.
        drop = max(0, scale - 28, len(digits) - 29)
        mag = _scaled_digits(digits, -drop)
        while mag >= limit and drop < scale:
            drop += 1
            mag = _scaled_digits(digits, -drop)
        scale -= drop
    if mag >= limit:
        raise AutomationError(6, "lorvane", f"Overflow: {d} is outside the Decimal range")
    return bool(sign) and mag != 0, scale, mag >> 64, mag & (2**64 - 1)


def _decimal_from_parts(negative, scale, hi, lo):
    mag = (hi << 64) | lo
    return _decimal.Decimal((1 if negative else 0, tuple(int(c) for c in str(mag)), -scale))


class Progress(_collections.namedtuple("Progress", "phase rows done total finished")):
    """What ``crosstab(..., progress=callback)`` reports, one call at a time.

    ``phase`` is ``"loading"``, ``"rendering"`` or ``"saving"``. While loading, ``rows`` is the rows read so
    far and ``done``/``total`` the share of the input read, in its own unit (bytes of a CSV file, rows of a
    sized list; ``total`` is 0 when the input has no known size). Rendering and saving report their start
    and their end (``finished``). A callback that raises stops the call with its exception.
    """

    __slots__ = ()
