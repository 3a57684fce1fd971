"""lorvane.pivot_table against pandas.pivot_table on generated data, and margins against the groups' rows.

The data has keys at three levels (texts, numbers, missing keys), empty values, negative and huge numbers.
Where pandas is right, to_frame() equals its frame; where pandas' margins are wrong (the table below), the
margins are checked against the aggregation computed over the rows of each group instead.
"""
import math

import numpy as np
import pytest

pd = pytest.importorskip("pandas")

import lorvane  # noqa: E402

# pandas' own medians and deviations of groups without a value warn; those cells are empty on both sides.
pytestmark = pytest.mark.filterwarnings("ignore::RuntimeWarning")


def make_frame(seed, n=400):
    rnd = np.random.default_rng(seed)
    k1 = rnd.choice(["alpha", "beta", "gamma", "delta", "epsilon"], n)
    k2 = rnd.choice(["p", "q", "r", "s"], n).astype(object)
    k2[rnd.random(n) < 0.03] = None  # a missing key: the row is left out (dropna)
    k3 = rnd.integers(1, 13, n)
    v = rnd.normal(0, 1000, n).round(2)
    v[rnd.random(n) < 0.05] *= 1e9  # huge
    v[rnd.random(n) < 0.1] = np.nan  # empty
    w = rnd.integers(-50, 50, n)
    return pd.DataFrame({"k1": k1, "k2": k2, "k3": k3, "v": v, "w": w})


FRAME = make_frame(1)
# Groups whose rows have no value at all: pandas' sum gives 0 there, the report an empty cell.
FRAME.loc[(FRAME.k1 == "beta") & (FRAME.k3 == 7), "v"] = np.nan

AGGS = ["sum", "count", "mean", "min", "max", "median", "nunique", "first", "last", "std", "var", "size"]
SHAPES = [
    (["k1"], ["k2"]),
    (["k1", "k3"], ["k2"]),
    (["k2"], ["k1", "k3"]),
    (["k3"], []),
]


def series_agg(name):
    """The aggregation over a group's rows, as the report defines it (empty values left out)."""
    def q(x):
        return lambda s: s.dropna().quantile(x) if s.notna().any() else np.nan

    table = {
        "sum": lambda s: s.sum(min_count=1),
        "count": lambda s: s.count(),
        "size": lambda s: len(s),
        "mean": lambda s: s.mean(),
        "min": lambda s: s.min(),
        "max": lambda s: s.max(),
        "median": lambda s: s.median(),
        "nunique": lambda s: s.nunique(),
        "first": lambda s: s.dropna().iloc[0] if s.notna().any() else np.nan,
        "last": lambda s: s.dropna().iloc[-1] if s.notna().any() else np.nan,
        "std": lambda s: s.std(),
        "var": lambda s: s.var(),
        "p90": q(0.9),
        "q0.25": q(0.25),
    }
    return table[name]


def rows_truth(df, index, columns, value, agg, margins):
    """The cross-table computed group by group from the rows: every cell, and the margins."""
    df = df.dropna(subset=index + columns)
    f = series_agg(agg)
    keys = index + columns
    cells = df.groupby(keys)[value].agg(f)
    out = cells.unstack(columns) if columns else cells.to_frame(value)
    if margins:
        if columns:
            out["All" if len(columns) == 1 else ("All",) + ("",) * (len(columns) - 1)] = (
                df.groupby(index)[value].agg(f))
        all_key = "All" if len(index) == 1 else ("All",) + ("",) * (len(index) - 1)
        if columns:
            col_part = df.groupby(columns)[value].agg(f)
            row = {c: col_part.get(c if len(columns) > 1 else c, np.nan) for c in out.columns if c in col_part}
            row[out.columns[-1]] = f(df[value])
            out.loc[all_key, :] = pd.Series(row)
        else:
            out.loc[all_key, value] = f(df[value])
    return out


def assert_same(ours, theirs, **kw):
    pd.testing.assert_frame_equal(ours, theirs, check_exact=False, rtol=1e-9, **kw)


def empty_groups_masked(frame, df, index, columns, margins=False):
    """pandas' frame with an empty cell where a group's rows have no value (pandas' sum shows 0 there), and
    without the rows and columns left with no value."""
    counts = pd.pivot_table(df, values="v", index=index, columns=columns or None, aggfunc="count",
                            margins=margins)
    out = frame.copy()
    for r in counts.index:
        for c in counts.columns:
            if r in out.index and c in out.columns and counts.loc[r, c] == 0:
                out.loc[r, c] = np.nan
    return out.dropna(how="all").dropna(axis=1, how="all")


# pandas' results that are wrong: (aggregation, shape number, margins) -> what is wrong. These are checked
# against the computation over the groups' rows instead.
EMPTY_GROUP = "the margin of a group whose rows have no value is missing instead of 0"
DROPPED = "a row or column whose cells are all empty is dropped though its margin has a value"
RAISES = "pandas raises instead of computing the margins"
LEVEL_LOST = "a level of the column keys is lost"
PANDAS_WRONG = {
    ("count", 1, True): EMPTY_GROUP, ("count", 2, True): EMPTY_GROUP,
    ("nunique", 1, True): EMPTY_GROUP, ("nunique", 2, True): EMPTY_GROUP,
    ("std", 1, True): DROPPED, ("std", 2, True): DROPPED, ("var", 1, True): DROPPED, ("var", 2, True): DROPPED,
    **{(agg, shape, True): RAISES for agg in ("first", "last", "size") for shape in range(len(SHAPES))},
    ("size", 2, False): LEVEL_LOST, ("size", 3, False): RAISES,
}


@pytest.mark.parametrize("agg", AGGS)
def test_every_aggregation_equals_pandas_on_one_and_two_axes(agg):
    for index, columns in SHAPES:
        for margins in (False, True):
            kw = dict(values="v", index=index, columns=columns or None, aggfunc=agg, margins=margins)
            ours = lorvane.pivot_table(FRAME, **kw).to_frame()
            wrong = PANDAS_WRONG.get((agg, SHAPES.index((index, columns)), margins))
            if wrong == RAISES:
                with pytest.raises(Exception):
                    pd.pivot_table(FRAME, **kw)
            if wrong:
                check_against_rows(ours, index, columns, agg, margins)
                continue
            theirs = pd.pivot_table(FRAME, **kw)
            if agg == "sum":
                theirs = empty_groups_masked(theirs, FRAME, index, columns, margins)
            where = f"{agg} index={index} columns={columns} margins={margins}"
            try:
                # pandas' margin of a count is a float beside integer cells.
                assert_same(ours, theirs, check_dtype=not margins)
            except AssertionError as e:
                raise AssertionError(where) from e


def margin_keys(index, columns):
    row = "All" if len(index) == 1 else ("All",) + ("",) * (len(index) - 1)
    col = "All" if len(columns) == 1 else ("All",) + ("",) * (len(columns) - 1)
    return row, col


def check_against_rows(ours, index, columns, agg, margins=True):
    """Every cell of `ours`, margins included, against the aggregation over the rows of its group."""
    truth = rows_truth(FRAME, index, columns, "v", agg, margins).dropna(how="all").dropna(axis=1, how="all")
    assert sorted(map(str, ours.index)) == sorted(map(str, truth.index)), (agg, index, columns)
    assert sorted(map(str, ours.columns)) == sorted(map(str, truth.columns)), (agg, index, columns)
    want = truth.reindex(index=ours.index, columns=ours.columns).astype(float).to_numpy()
    np.testing.assert_allclose(ours.astype(float).to_numpy(), want, rtol=1e-9,
                               err_msg=f"{agg} {index} {columns}")


def test_margins_are_those_of_the_groups_rows():
    for agg in AGGS + ["p90", "q0.25"]:
        for index, columns in SHAPES:
            ours = lorvane.pivot_table(FRAME, values="v", index=index, columns=columns or None, aggfunc=agg,
                                       margins=True).to_frame()
            check_against_rows(ours, index, columns, agg)


def test_several_measures_as_lists_and_dicts():
    cases = [
        dict(values=["w", "v"], aggfunc="mean"),
        dict(values="v", aggfunc=["max", "median", "count"]),
        dict(values=["v", "w"], aggfunc=["min", "std"]),
        dict(values=["v", "w"], aggfunc={"w": "sum", "v": ["mean", "max"]}),
        dict(values=["v", "w"], aggfunc={"w": "nunique", "v": "median"}),
        dict(values=["v", "w"], aggfunc={"w": "max", "v": "median"}),
    ]
    for kw in cases:
        for index, columns in SHAPES[:2]:
            ours = lorvane.pivot_table(FRAME, index=index, columns=columns, **kw).to_frame()
            theirs = pd.pivot_table(FRAME, index=index, columns=columns, **kw)
            # pandas appends a row that only one of the measures has after the others, out of order.
            assert set(ours.index) == set(theirs.index)
            assert ours.index.is_monotonic_increasing or kw.get("margins")
            try:
                assert_same(ours, theirs.reindex(ours.index))
            except AssertionError as e:
                raise AssertionError(f"{kw} {index} {columns}") from e


def test_every_order():
    kw = dict(values="v", index=["k1", "k3"], columns=["k2"], aggfunc="sum")
    theirs = empty_groups_masked(pd.pivot_table(FRAME, **kw), FRAME, ["k1", "k3"], ["k2"])
    assert_same(lorvane.pivot_table(FRAME, **kw).to_frame(), theirs)
    desc = lorvane.pivot_table(FRAME, order="desc", **kw).to_frame()
    assert_same(desc, theirs.sort_index(ascending=False).sort_index(axis=1, ascending=False))
    # First seen: the keys in the order the rows meet them, each within its group. (pandas' sort=False
    # gives the inner keys in another order, which is not that of the rows.)
    seen = lorvane.pivot_table(FRAME, sort=False, **kw).to_frame()
    rows = FRAME.dropna(subset=["k2"])
    outer = list(FRAME.k1.drop_duplicates())
    pairs = list(zip(FRAME.k1, FRAME.k3))  # a key is met by a row left out for its missing k2 too
    expected = sorted(dict.fromkeys(pairs), key=lambda p: (outer.index(p[0]), pairs.index(p)))
    assert list(seen.index) == [p for p in expected if p in set(seen.index)]
    assert list(seen.columns) == list(rows.k2.drop_duplicates())
    assert_same(seen, theirs.loc[seen.index, seen.columns])


def test_a_margin_of_one_measure_keeps_the_rows_another_measure_lacks():
    kw = dict(values=["v", "w"], index="k1", columns="k2", aggfunc={"w": "nunique", "v": "median"},
              margins=True)
    ours = lorvane.pivot_table(FRAME, **kw).to_frame()
    rows = FRAME.dropna(subset=["k2"])
    assert ours.loc["All", ("w", "p")] == rows[rows.k2 == "p"].w.nunique()
    assert ours.loc["All", ("w", "All")] == rows.w.nunique()
    assert ours.loc["All", ("v", "All")] == rows.v.median()
    # pandas leaves out of w's margin row the rows whose v is empty.
    theirs = pd.pivot_table(FRAME, **kw)
    p = rows[rows.k2 == "p"]
    assert theirs.loc["All", ("w", "p")] == p[p.v.notna()].w.nunique() != p.w.nunique()


def test_quantiles_equal_pandas_quantile():
    for agg, q in (("p90", 0.9), ("q0.25", 0.25), ("p50", 0.5)):
        ours = lorvane.pivot_table(FRAME, values="v", index="k1", columns="k2", aggfunc=agg).to_frame()
        theirs = pd.pivot_table(FRAME, values="v", index="k1", columns="k2",
                                aggfunc=lambda s, q=q: s.quantile(q))
        assert_same(ours, theirs)


def test_a_path_and_rows_give_the_frame_of_the_data_frame(tmp_path):
    path = tmp_path / "data.csv"
    FRAME.to_csv(path, index=False)
    kw = dict(values="v", index=["k1", "k3"], columns="k2", aggfunc="mean", margins=True)
    want = lorvane.pivot_table(FRAME, **kw).to_frame()
    assert_same(lorvane.pivot_table(str(path), **kw).to_frame(), want)
    records = FRAME.astype(object).where(FRAME.notna(), None).to_dict("records")
    assert_same(lorvane.pivot_table(records, **kw).to_frame(), want)
