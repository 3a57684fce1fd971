"""lorvane.pivot_table: pandas' pivot_table computed by the library's cross-table loader.

The rows are aggregated in C++ (totals from the rows of each group), and the result is a report that
renders as a formatted workbook and converts to a pandas DataFrame shaped as pandas shapes it.
"""

import csv
import math
import os

from . import _lorvane

# Aggregations by the names pandas takes, and the callables pandas users pass for them.
_AGG_WORDS = ("sum", "count", "size", "mean", "min", "max", "median", "nunique", "first", "last", "std",
              "var")


def _agg_name(func):
    if isinstance(func, str):
        return func
    name = getattr(func, "__name__", None)
    if func is len:
        return "size"
    known = {"sum": "sum", "nansum": "sum", "mean": "mean", "nanmean": "mean", "amin": "min", "min": "min",
             "nanmin": "min", "amax": "max", "max": "max", "nanmax": "max", "median": "median",
             "nanmedian": "median", "std": "std", "nanstd": "std", "var": "var", "nanvar": "var"}
    if name in known:
        return known[name]
    raise TypeError(f"aggfunc names an aggregation ({', '.join(_AGG_WORDS)}, pNN, qF), not {func!r}")


def _as_list(x):
    if x is None:
        return []
    if isinstance(x, (str, bytes)) or not hasattr(x, "__iter__"):
        return [x]
    return list(x)


def _is_frame(data):
    return hasattr(data, "columns") and hasattr(data, "iloc") and hasattr(data, "itertuples")


class PivotReport:
    """The result of pivot_table: the md_report (its members are this object's), and its numbers.

    to_frame() gives the pandas DataFrame, to_excel(path) the formatted workbook, to_csv(path),
    to_markdown(path) and to_html(path) the table it shows, as the command writes them."""

    def __init__(self, report, table, params, layout):
        self.report = report
        self._table = table
        self._params = params
        self._layout = layout

    def __getattr__(self, name):
        return getattr(self.report, name)

    def _render(self):
        book = _host().Workbooks.Add()
        sheet = book.Worksheets(1)
        self.report.Visualize(sheet, self._params)
        return book, sheet

    def to_excel(self, path):
        book, _ = self._render()
        try:
            book.SaveAs(os.fspath(path))
        finally:
            book.Close(False)

    def to_csv(self, path):
        """The rendered sheet as a spreadsheet saves it as CSV: its heading rows, each value as its number
        format shows it, a text that a spreadsheet would take for a formula behind an apostrophe."""
        self._write(path, ".csv")

    def to_markdown(self, path):
        """The table as Markdown: one header row, the values right-aligned."""
        self._write(path, ".md")

    def to_html(self, path):
        """One self-contained page with the merged headings and the formatted values."""
        self._write(path, ".html")

    def _write(self, path, extension):
        path = os.fspath(path)
        if not path.lower().endswith(extension) and not (extension == ".html" and path.lower().endswith(".htm")):
            raise ValueError(f"the path of this output ends in {extension}: {path!r}")
        book, _ = self._render()
        try:
            _lorvane._write_report(self.report, book, path)
        finally:
            book.Close(False)

    def to_frame(self):
        import pandas as pd

        lay = self._layout
        t = self._table
        index_keys = [_frame_key(k, lay["index_kinds"], lay["margins_name"], total)
                      for k, total in zip(t["index"], t["index_totals"])]
        col_keys = []
        for k, total in zip(t["columns"], t["column_totals"]):
            keys = k[:-1] if lay["measure_level"] else k
            label = k[-1] if lay["measure_level"] else None
            keys = keys[1:] if lay["dummy_x"] else keys
            keys = _frame_key(keys, lay["column_kinds"], lay["margins_name"], total)
            outer = lay["outer"][label] if lay["measure_level"] else lay["outer"][None]
            col_keys.append(tuple(outer) + tuple(keys))
        cells = t["cells"]
        # pandas puts the measures outermost across, in its own order of them.
        order = sorted(range(len(col_keys)), key=lambda i: lay["rank"][self._measure_of(i)])
        columns = [col_keys[i] for i in order]
        data = [[_cell(row[i]) for i in order] for row in cells]
        names_x = [None] * lay["outer_levels"] + lay["column_names"]
        if len(names_x) == 1:
            col_index = pd.Index([c[0] for c in columns], name=names_x[0])
        else:
            col_index = pd.MultiIndex.from_tuples(columns, names=names_x)
        if len(lay["index_names"]) == 1:
            row_index = pd.Index([k[0] for k in index_keys], name=lay["index_names"][0])
        else:
            row_index = pd.MultiIndex.from_tuples(index_keys, names=lay["index_names"])
        frame = pd.DataFrame(data, index=row_index, columns=col_index, dtype="float64")
        # Counts (and sums of integers) are integers, as in pandas: when no cell of the frame is empty.
        if not frame.isna().to_numpy().any():
            for pos, i in enumerate(order):
                if lay["integral"][self._measure_of(i)]:
                    frame.isetitem(pos, frame.iloc[:, pos].astype("int64"))
        return frame

    def _measure_of(self, column):
        if not self._layout["measure_level"]:
            return None
        return self._table["columns"][column][-1]


def _host():
    from . import host
    return host()


def _cell(v):
    if v is None:
        return math.nan
    if isinstance(v, bool):
        return float(v)
    if isinstance(v, (int, float)):
        return float(v)
    return v


def _frame_key(keys, kinds, margins_name, total):
    keys = list(keys)
    if total:
        # A total: pandas names the margin at the outermost level.
        return (margins_name,) + ("",) * (len(keys) - 1)
    # An empty key is a missing one (dropna=False), which pandas shows as NaN.
    return tuple(math.nan if k == "" else _typed(k, kind) for k, kind in zip(keys, kinds))


def _typed(key, kind):
    if key == "" or kind == "str":
        return key
    try:
        if kind == "int":
            return int(key)
        if kind == "float":
            return float(key)
        if kind == "datetime":
            import pandas as pd
            return pd.Timestamp(key)
    except (TypeError, ValueError):
        return key
    return key


def _kind_of_frame_column(frame, name):
    import pandas.api.types as t
    if name not in frame.columns:
        return None
    col = frame[name]
    if t.is_bool_dtype(col):
        return "str"
    if t.is_integer_dtype(col):
        return "int"
    if t.is_float_dtype(col):
        return "float"
    if t.is_datetime64_any_dtype(col):
        return "datetime"
    return "str"


def _derived_kind(name):
    head = name.split("(", 1)[0].strip()
    if head in ("year", "quarter", "month", "day", "hour"):
        return "int"
    return "str" if "(" in name else None


def pivot_table(data, values=None, index=None, columns=None, aggfunc="sum", fill_value=None, margins=False,
                dropna=True, margins_name="All", sort=True, *, path=None, sheet=None, heading=None,
                number_format=None, order=None, sort_by_total=False, top=0, show=None, progress=None):
    """pandas.pivot_table with pandas' meanings, computed by the library.

    data: a DataFrame, a CSV path or an iterable of rows (dicts, or tuples after a header tuple when no
    columns are given). index: the row keys (the report's Y axis), columns: the column keys (X), values: the value
    column(s); aggfunc: a name ("sum", "mean", "median", "nunique", "p90", "q0.25", ...), a list of names, or
    a dict {value column: name or list}. Keys may be derived: "month(date)", "bin(distance,500)". margins adds
    the grand totals named margins_name, computed from the rows. sort=False keeps keys in the order first
    met; order="desc" (or a dict per column) overrides sort. path saves the rendered workbook there. Returns a PivotReport (to_frame, to_excel, to_csv and the
    report's members)."""
    index = _as_list(index)
    columns = _as_list(columns)
    if not index:
        raise ValueError("index names at least one column")
    value_list = _as_list(values)
    # Without columns, pandas names the value across even when it is one.
    values_is_list = isinstance(values, (list, tuple)) or not columns
    if isinstance(aggfunc, dict):
        if not value_list:
            value_list = list(aggfunc)
        requested = []
        for v in value_list:
            funcs = aggfunc.get(v, "sum")
            if isinstance(funcs, (list, tuple)):
                requested += [(v, _agg_name(f), True) for f in funcs]
            else:
                requested.append((v, _agg_name(funcs), False))
        any_list = any(m[2] for m in requested)
        # pandas: the value, then (when a list was given for one) the aggregation, each sorted.
        outer = {}
        rank = {}
        for v, a, _ in requested:
            outer[f"{v} ({a})"] = (v, a) if any_list else (v,)
        for i, key in enumerate(sorted(outer, key=lambda k: outer[k])):
            rank[key] = i
        outer_levels = 2 if any_list else 1
        measures = [(v, a, f"{v} ({a})") for v, a, _ in requested]
    else:
        funcs = aggfunc if isinstance(aggfunc, (list, tuple)) else [aggfunc]
        names = [_agg_name(f) for f in funcs]
        agg_level = isinstance(aggfunc, (list, tuple))
        if not value_list:
            if all(n == "size" for n in names):
                value_list = [None]
            else:
                raise ValueError("values names the value column(s)")
        measures, outer, rank = [], {}, {}
        sorted_values = sorted(value_list, key=lambda v: "" if v is None else str(v)) if sort else value_list
        for ai, a in enumerate(names):
            for vi, v in enumerate(sorted_values):
                label = f"{v} ({a})" if v is not None else a
                measures.append((v, a, label))
                key = ((a,) if agg_level else ()) + ((v,) if values_is_list else ())
                outer[label] = key
                rank[label] = ai * len(sorted_values) + vi
        outer_levels = int(agg_level) + int(values_is_list)
    if len(measures) == 1:
        only = measures[0][2]
        outer = {None: outer[only]}
        rank = {None: 0}
    measure_list = [(v if v is not None else "", a, label) for v, a, label in measures]

    rows = data
    call_columns = None
    dummy_x = not columns
    key_names = index + columns
    frame = _is_frame(data)
    if frame:
        wanted = set(_sources(key_names) + [m[0] for m in measure_list])
        rows = data[[c for c in data.columns if c in wanted]]
        if dummy_x:
            rows = rows.assign(**{_DUMMY: _DUMMY})
    elif not isinstance(data, (str, os.PathLike)):
        rows, call_columns = _rows_and_header(data, dummy_x)
    elif dummy_x:
        rows, call_columns = _rows_and_header(_csv_rows(os.fspath(data)), True)
    x = [_DUMMY] if dummy_x else columns
    subtotals = False
    if margins:
        subtotals = "y" if dummy_x else True
    # A dummy key without a name; the X heading shows the measure instead.
    names = None
    report, table, params = _lorvane.crosstab(
        rows, x=x, y=index, subtotals=subtotals, heading=heading, path=path, sheet=sheet,
        columns=call_columns, measures=[(v, a, label) for v, a, label in measure_list],
        order=order if order is not None else ("asc" if sort else "first-seen"), sort_by_total=sort_by_total, top=top, show=show,
        fill_value=fill_value, grand_totals_only=True, totals_last=True, table=True,
        total_label=margins_name, names=names, number_format=number_format, progress=progress,
        drop_empty_keys=dropna)
    kinds_of = (lambda n: _kind_of_frame_column(data, n)) if frame else (lambda n: None)
    index_kinds = [_derived_kind(n) or kinds_of(n) or "infer" for n in index]
    column_kinds = [_derived_kind(n) or kinds_of(n) or "infer" for n in columns]
    index_kinds = _infer_kinds(index_kinds, [k for k in table["index"]], 0)
    column_kinds = _infer_kinds(column_kinds, [k for k in table["columns"]], 1 if dummy_x else 0)
    integral = {}
    for v, a, label in measure_list:
        key = label if len(measures) > 1 else None
        source_int = frame and v in data.columns and _kind_of_frame_column(data, v) == "int"
        integral[key] = a in ("count", "size", "nunique", "distinct") or (
            source_int and a in ("sum", "min", "max", "first", "last"))
    layout = {
        "measure_level": len(measures) > 1, "outer": outer, "rank": rank, "outer_levels": outer_levels,
        "index_names": index, "column_names": columns, "index_kinds": index_kinds,
        "column_kinds": column_kinds, "margins_name": margins_name, "dummy_x": dummy_x,
        "integral": integral,
    }
    return PivotReport(report, table, params, layout)


_DUMMY = "\u2060"  # a key column (and its one key, an invisible one) when no columns are asked for


def _sources(names):
    out = []
    for n in names:
        if "(" in n and n.endswith(")"):
            inner = n[n.index("(") + 1:-1]
            out.append(inner.split(",")[0].strip())
        else:
            out.append(n)
    return out


def _csv_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        yield from csv.DictReader(f)


def _rows_and_header(rows, dummy):
    """Dicts, or tuples after a header tuple; with `dummy`, one more column holding an empty key."""
    it = iter(rows)
    first = next(it, None)
    if first is None:
        return [], None
    if isinstance(first, dict):
        if not dummy:
            return _chain(first, it), None
        header = list(first)

        def dicts():
            for r in _chain(first, it):
                yield tuple(r.get(c) for c in header) + (_DUMMY,)
        return dicts(), header + [_DUMMY]
    header = [str(c) for c in first]
    if not dummy:
        return it, header

    def tuples():
        for r in it:
            yield tuple(r) + (_DUMMY,)
    return tuples(), header + [_DUMMY]


def _chain(first, it):
    yield first
    yield from it


def _infer_kinds(kinds, keys, skip):
    out = []
    for level, kind in enumerate(kinds):
        if kind != "infer":
            out.append(kind)
            continue
        texts = [k[level + skip] for k in keys if k[level + skip] != ""]
        kind = "str"
        if texts and all(_reads_as(t, int) for t in texts):
            kind = "int"
        elif texts and all(_reads_as(t, float) for t in texts):
            kind = "float"
        out.append(kind)
    return out


def _reads_as(text, type_):
    try:
        type_(text)
        return True
    except (TypeError, ValueError):
        return False
