#include <cmath>

#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/number_format/number_format.h"
#include "host/range_ops.h"
#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

// Returns the shared width of the first area's columns in character units, or null when they
// differ. Widths are compared in pixels and converted once at the end.
Variant Range::ColumnWidth() const {
  Rect r = first();
  int px = col_px(*sheet_, r.c1);
  if (r.cols() > 1) {
    for (int32_t c = r.c1 + 1; c <= r.c2; ++c) {
      if (col_px(*sheet_, c) != px) return Variant::null();
      // Beyond the custom widths every column has the same width.
      auto it = sheet_->cells.col_px().upper_bound(c);
      // With no custom width between c and the last column, the columns after c up to r.c2 are
      // alike, so testing r.c2 settles the rest and the loop can stop. For columns 3 to 16000 with
      // one custom width on column 4, the loop ends at c = 4 after comparing column 16000.
      if (it == sheet_->cells.col_px().end() || it->first > r.c2) {
        if (c < r.c2 && col_px(*sheet_, r.c2) != px) return Variant::null();
        break;
      }
    }
  }
  return Variant(col_chars(px));
}

// Areas, number, range and protection are all checked before the first write, so a rejected call
// leaves the widths as they were.
void Range::ColumnWidth(const Variant& v) {
  std::vector<Rect> rs = areas();
  double chars = double_arg(v);
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (!(chars >= 0 && chars <= 255)) raise_unable_to_set(u"ColumnWidth");
  check_unprotected(*sheet_, Permission::FormatColumns);
  int px = px_from_chars(chars);
  GridSize g = grid();
  for (const Rect& r : rs) {
    // An area spanning all columns changes the sheet's base width instead of storing an entry per
    // column. The custom widths must go as well, or they would remain beside the new base.
    if (r.c1 == 1 && r.c2 == g.cols) {
      sheet_->base_col_px = px;
      sheet_->cells.col_px().clear();
      continue;
    }
    for (int32_t c = r.c1; c <= r.c2; ++c) sheet_->cells.col_px()[c] = px;
  }
  changed(*sheet_);
}

// Returns the common height of the first area's rows in points, or null when they differ. Only
// rows with a custom height are walked, so a range of whole columns stays cheap.
Variant Range::RowHeight() const {
  Rect r = first();
  double h = row_pt(*sheet_, r.r1);
  auto& m = sheet_->cells.row_pt();
  for (auto it = m.lower_bound(r.r1); it != m.end() && it->first <= r.r2; ++it)
    if (it->second != h) return Variant::null();
  // Rows without a height of their own have the default one.
  int64_t custom = std::distance(m.lower_bound(r.r1), m.upper_bound(r.r2));
  // Fewer custom entries than rows means at least one row has the default height, which must then
  // match too. With rows 1 and 2 set to 20 and row 3 left at a default of 15, the loop finds no
  // mismatch, but 2 < 3 and 15 differs from 20, so the result is null.
  if (custom < r.rows() && row_pt(*sheet_, -1) != h) return Variant::null();
  return Variant(h);
}

void Range::RowHeight(const Variant& v) {
  std::vector<Rect> rs = areas();
  double pt = double_arg(v);
  if (!(pt >= 0 && pt <= kMaxRowHeight)) raise_unable_to_set(u"RowHeight");
  check_unprotected(*sheet_, Permission::FormatRows);
  GridSize g = grid();
  for (const Rect& r : rs) {
    // As with columns, an area covering all rows replaces the base height and drops the custom
    // ones.
    if (r.r1 == 1 && r.r2 == g.rows) {
      sheet_->base_row_pt = pt;
      sheet_->cells.row_pt().clear();
      continue;
    }
    for (int32_t row = r.r1; row <= r.r2; ++row) sheet_->cells.row_pt()[row] = pt;
  }
  changed(*sheet_);
}

double Range::Width() const {
  Rect r = first();
  return cols_width_pt(*sheet_, r.c1, r.c2);
}
double Range::Height() const {
  Rect r = first();
  return rows_height_pt(*sheet_, r.r1, r.r2);
}
// Distance in points from the sheet's left edge: for an area starting at column 3 it is the width
// of columns 1 to 2. Column 1 is handled apart because nothing lies before it.
double Range::Left() const {
  Rect r = first();
  return r.c1 > 1 ? cols_width_pt(*sheet_, 1, r.c1 - 1) : 0;
}
double Range::Top() const {
  Rect r = first();
  return r.r1 > 1 ? rows_height_pt(*sheet_, 1, r.r1 - 1) : 0;
}

// Each area is fitted by columns or by rows. A range made through Columns or Rows carries that
// choice in lines_; otherwise the shape decides, and an area covering the whole sheet is fitted by
// rows. A plain block gives no direction and raises an error.
void Range::AutoFit() {
  std::vector<Rect> rs = areas();
  GridSize g = grid();
  for (const Rect& r : rs) {
    if (lines_ == Lines::Columns || (r.whole_cols(g) && !r.whole_rows(g))) {
      // The row span goes along, so the fit can be limited to the cells in the area.
      autofit_columns(*sheet_, r.c1, r.c2, r.r1, r.r2);
    } else if (lines_ == Lines::Rows || r.whole_rows(g)) {
      autofit_rows(*sheet_, r.r1, r.r2);
    } else {
      raise_method_failed(u"AutoFit");
    }
  }
  changed(*sheet_);
}

void Range::AutoFill(const Variant& destination, const Variant& type) {
  Range* dest = range_of(destination);
  if (!dest) runtime::raise_runtime_error(runtime::kTypeMismatch);
  // Compares sheet identity, since auto_fill gets a single sheet for both the source and the
  // destination.
  if (&dest->sheet() != sheet_.get()) raise_method_failed(u"AutoFill");
  // An omitted type is passed on as 0.
  int32_t t = type.is_missing() ? 0 : long_arg(type);
  auto_fill(*sheet_, first(), dest->first(), t);
  dest->notify_change();
}

namespace {

using Get = std::function<Variant(const Style&)>;

// Returns v as an integer if it is in the allowed list; any other number raises the error for the
// named property, so the caller can store the result without another test.
int32_t checked_constant(const Variant& v, std::initializer_list<int32_t> allowed, StringView property) {
  int32_t x = long_arg(v);
  for (int32_t a : allowed)
    if (a == x) return x;
  raise_unable_to_set(property);
}

}  // namespace

void Range::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  check_live();
  static const DispatchTable<Range> table = [] {
    DispatchTable<Range> t;
    auto self_ref = [](Range& r) { return Ref<Range>(&r); };
    // Values and formulas.
    t.get(u"Value", {{u"RangeValueDataType", true}}, [](Range& r, CallFrame& f) { f.result() = r.Value(); });
    t.put(u"Value", {{u"RangeValueDataType", true}}, [](Range& r, CallFrame& f) { r.Value(f.value()); });
    t.get(u"Value2", [](Range& r, CallFrame& f) { f.result() = r.Value2(); });
    t.put(u"Value2", [](Range& r, CallFrame& f) { r.Value(f.value()); });
    t.get(u"Formula", [](Range& r, CallFrame& f) { f.result() = r.Formula(false); });
    t.put(u"Formula", [](Range& r, CallFrame& f) { r.Formula(f.value(), false); });
    t.get(u"FormulaR1C1", [](Range& r, CallFrame& f) { f.result() = r.Formula(true); });
    t.put(u"FormulaR1C1", [](Range& r, CallFrame& f) { r.Formula(f.value(), true); });
    t.get(u"HasFormula", [](Range& r, CallFrame& f) {
      Rect a = r.first();
      int64_t formulas = 0, cells = 0;
      r.sheet().cells.for_each(a, [&](int32_t, const Cell& c) { formulas += c.formula ? 1 : 0, ++cells; });
      f.result() = formulas == 0 ? Variant(false) : formulas == a.cells() ? Variant(true) : Variant::null();
    });
    t.get(u"Text", [](Range& r, CallFrame& f) {
      Rect a = r.first();
      Variant v = read_value(r.sheet(), a.r1, a.c1);
      const Style& s = r.sheet().book->styles.get(r.sheet().cells.style_at(a.r1, a.c1));
      f.result() = Variant(display_text(v, s.number_format));
    });
    t.get(u"PrefixCharacter", [](Range& r, CallFrame& f) {
      Rect a = r.first();
      const Cell* c = r.sheet().cells.find(a.r1, a.c1);
      f.result() = Variant(String(c && c->apostrophe ? u"'" : u""));
    });
    // Geometry.
    t.get(u"Address",
          {{u"RowAbsolute", true},
           {u"ColumnAbsolute", true},
           {u"ReferenceStyle", true},
           {u"External", true},
           {u"RelativeTo", true}},
          [](Range& r, CallFrame& f) {
            f.result() = Variant(r.Address(f.arg(0), f.arg(1), f.arg(2), f.arg(3), f.arg(4)));
          });
    t.get(u"Offset", {{u"RowOffset", true}, {u"ColumnOffset", true}},
          [](Range& r, CallFrame& f) { f.result() = Variant(r.Offset(f.arg(0), f.arg(1)).get()); });
    t.get(u"Resize", {{u"RowSize", true}, {u"ColumnSize", true}},
          [](Range& r, CallFrame& f) { f.result() = Variant(r.Resize(f.arg(0), f.arg(1)).get()); });
    t.get(u"Cells", {{u"RowIndex", true}, {u"ColumnIndex", true}},
          [](Range& r, CallFrame& f) { f.result() = Variant(r.Cells(f.arg(0), f.arg(1)).get()); });
    auto item = [](Range& r, CallFrame& f) {
      if (r.lines() == Lines::Rows && !f.given(1)) {
        f.result() = Variant(r.Rows(f.arg(0)).get());
      } else if (r.lines() == Lines::Columns && !f.given(1)) {
        f.result() = Variant(r.Columns(f.arg(0)).get());
      } else {
        f.result() = Variant(r.Cells(f.arg(0), f.arg(1)).get());
      }
    };
    t.get(u"Item", {{u"RowIndex"}, {u"ColumnIndex", true}}, item);
    t.get(u"_Default", {{u"RowIndex", true}, {u"ColumnIndex", true}}, [item](Range& r, CallFrame& f) {
      if (!f.given(0) && !f.given(1)) {
        f.result() = r.Value();
        return;
      }
      item(r, f);
    });
    t.put(u"_Default", [](Range& r, CallFrame& f) { r.Value(f.value()); });
    t.get(u"EntireRow", [](Range& r, CallFrame& f) { f.result() = Variant(r.EntireRow().get()); });
    t.get(u"EntireColumn", [](Range& r, CallFrame& f) { f.result() = Variant(r.EntireColumn().get()); });
    t.get(u"Rows", {{u"Index", true}},
          [](Range& r, CallFrame& f) { f.result() = Variant(r.Rows(f.arg(0)).get()); });
    t.get(u"Columns", {{u"Index", true}},
          [](Range& r, CallFrame& f) { f.result() = Variant(r.Columns(f.arg(0)).get()); });
    t.get(u"Count", [](Range& r, CallFrame& f) { f.result() = r.Count(); });
    t.get(u"CountLarge", [](Range& r, CallFrame& f) { f.result() = Variant(double(r.CountLarge())); });
    t.get(u"Row", [](Range& r, CallFrame& f) { f.result() = Variant(r.Row()); });
    t.get(u"Column", [](Range& r, CallFrame& f) { f.result() = Variant(r.Column()); });
    t.get(u"Areas", {{u"Index", true}}, [self_ref](Range& r, CallFrame& f) {
      if (f.given(0)) {
        int32_t i = long_arg(f.arg(0));
        auto rs = r.areas();
        if (i < 1 || size_t(i) > rs.size()) raise_host_error();
        f.result() = Variant(make_range(r.app(), r.sheet_ptr(), {rs[i - 1]}).get());
        return;
      }
      f.result() = Variant(ObjectRef(new Areas(self_ref(r))).get());
    });
    t.get(u"Worksheet", [](Range& r, CallFrame& f) {
      f.result() = Variant(worksheet_object(r.app(), r.sheet_ptr()).get());
    });
    t.get(u"Parent", [](Range& r, CallFrame& f) {
      f.result() = Variant(worksheet_object(r.app(), r.sheet_ptr()).get());
    });
    t.get(u"Application",
          [](Range& r, CallFrame& f) { f.result() = Variant(application_object(r.app()).get()); });
    t.get(u"Range", {{u"Cell1"}, {u"Cell2", true}}, [](Range& r, CallFrame& f) {
      // Relative to the top-left cell of this range.
      ObjectRef ws = worksheet_object(r.app(), r.sheet_ptr());
      Variant inner = static_cast<Worksheet&>(*ws).Range(f.arg(0), f.arg(1));
      Range* x = range_of(inner);
      Rect o = r.first();
      f.result() = Variant(x->Offset(Variant(o.r1 - 1), Variant(o.c1 - 1)).get());
    });
    t.get(u"Name", [](Range& r, CallFrame& f) { f.result() = r.Name(); });
    t.put(u"Name", [](Range& r, CallFrame& f) { r.Name(f.value()); });
    t.get(u"MergeArea", [](Range& r, CallFrame& f) {
      Rect a = r.first();
      f.result() = Variant(make_range(r.app(), r.sheet_ptr(), {merge_area(r.sheet(), a.r1, a.c1)}).get());
    });
    t.get(u"MergeCells", [](Range& r, CallFrame& f) {
      Rect a = r.first();
      bool any = false, all = false;
      for (const Rect& m : r.sheet().merges) {
        if (m.contains(a)) all = true;
        if (intersect(m, a)) any = true;
      }
      f.result() = all ? Variant(true) : any ? Variant::null() : Variant(false);
    });
    t.put(u"MergeCells", [](Range& r, CallFrame& f) {
      if (bool_arg(f.value()))
        r.Merge(Variant::missing());
      else
        r.UnMerge();
    });
    // Methods.
    t.method(u"Clear", {}, [](Range& r, CallFrame&) { r.Clear(); });
    t.method(u"ClearContents", {}, [](Range& r, CallFrame&) { r.ClearContents(); });
    t.method(u"ClearFormats", {}, [](Range& r, CallFrame&) { r.ClearFormats(); });
    t.method(u"Insert", {{u"Shift", true}, {u"CopyOrigin", true}}, [](Range& r, CallFrame& f) {
      r.Insert(f.arg(0), f.arg(1));
      f.result() = Variant(true);
    });
    t.method(u"Delete", {{u"Shift", true}}, [](Range& r, CallFrame& f) {
      r.Delete(f.arg(0));
      f.result() = Variant(true);
    });
    t.method(u"Merge", {{u"Across", true}}, [](Range& r, CallFrame& f) { r.Merge(f.arg(0)); });
    t.method(u"UnMerge", {}, [](Range& r, CallFrame&) { r.UnMerge(); });
    t.method(u"Select", {}, [](Range& r, CallFrame& f) {
      r.Select();
      f.result() = Variant(true);
    });
    t.method(u"Activate", {}, [](Range& r, CallFrame& f) {
      Rect a = r.first();
      SheetModel& s = r.sheet();
      bool inside = false;
      for (const Rect& x : s.selection) inside = inside || x.contains(a.r1, a.c1);
      if (!inside) {
        r.Select();
      } else {
        s.active_row = a.r1;
        s.active_col = a.c1;
      }
      f.result() = Variant(true);
    });
    t.method(u"AutoFit", {}, [](Range& r, CallFrame& f) {
      r.AutoFit();
      f.result() = Variant(true);
    });
    t.method(u"AutoFill", {{u"Destination"}, {u"Type", true}}, [](Range& r, CallFrame& f) {
      r.AutoFill(f.arg(0), f.arg(1));
      f.result() = Variant(true);
    });
    t.method(u"Calculate", {}, [](Range& r, CallFrame&) { calculate(*r.sheet().book); });
    // Sizes.
    t.get(u"ColumnWidth", [](Range& r, CallFrame& f) { f.result() = r.ColumnWidth(); });
    t.put(u"ColumnWidth", [](Range& r, CallFrame& f) { r.ColumnWidth(f.value()); });
    t.get(u"RowHeight", [](Range& r, CallFrame& f) { f.result() = r.RowHeight(); });
    t.put(u"RowHeight", [](Range& r, CallFrame& f) { r.RowHeight(f.value()); });
    t.get(u"Width", [](Range& r, CallFrame& f) { f.result() = Variant(r.Width()); });
    t.get(u"Height", [](Range& r, CallFrame& f) { f.result() = Variant(r.Height()); });
    t.get(u"Left", [](Range& r, CallFrame& f) { f.result() = Variant(r.Left()); });
    t.get(u"Top", [](Range& r, CallFrame& f) { f.result() = Variant(r.Top()); });
    // Formats.
    auto fmt = [&t](StringView name, Get get,
                    std::function<std::function<void(Style&)>(const Variant&)> make) {
      t.get(name, [get](Range& r, CallFrame& f) { f.result() = r.read_format(get); });
      t.put(name, [make](Range& r, CallFrame& f) { r.write_format(make(f.value())); });
    };
    fmt(
        u"NumberFormat", [](const Style& s) { return Variant(s.number_format); },
        [](const Variant& v) {
          String n = text_arg(v);
          if (n.empty()) n = u"General";
          if (n.size() > 255 || !valid_number_format(n)) raise_unable_to_set(u"NumberFormat");
          return [n](Style& s) { s.number_format = n; };
        });
    fmt(
        u"Locked", [](const Style& s) { return Variant(s.locked); },
        [](const Variant& v) {
          bool b = bool_arg(v);
          return [b](Style& s) { s.locked = b; };
        });
    fmt(
        u"HorizontalAlignment", [](const Style& s) { return Variant(s.halign); },
        [](const Variant& v) {
          int32_t x =
              checked_constant(v, {1, -4131, -4108, -4152, 5, -4130, 7, -4117}, u"HorizontalAlignment");
          return [x](Style& s) { s.halign = x; };
        });
    fmt(
        u"VerticalAlignment", [](const Style& s) { return Variant(s.valign); },
        [](const Variant& v) {
          int32_t x = checked_constant(v, {-4160, -4108, -4107, -4130, -4117}, u"VerticalAlignment");
          return [x](Style& s) { s.valign = x; };
        });
    fmt(
        u"WrapText", [](const Style& s) { return Variant(s.wrap); },
        [](const Variant& v) {
          bool b = bool_arg(v);
          return [b](Style& s) { s.wrap = b; };
        });
    fmt(
        u"ShrinkToFit", [](const Style& s) { return Variant(s.shrink); },
        [](const Variant& v) {
          bool b = bool_arg(v);
          return [b](Style& s) { s.shrink = b; };
        });
    fmt(
        u"IndentLevel", [](const Style& s) { return Variant(s.indent); },
        [](const Variant& v) {
          int32_t x = long_arg(v);
          if (x < 0 || x > 15) raise_unable_to_set(u"IndentLevel");
          return [x](Style& s) { s.indent = x; };
        });
    fmt(
        u"Orientation", [](const Style& s) { return Variant(s.orientation); },
        [](const Variant& v) {
          int32_t x = long_arg(v);
          bool constant = x == -4170 || x == -4128 || x == -4171 || x == -4166;
          if (!constant && (x < -90 || x > 90)) raise_unable_to_set(u"Orientation");
          if (x == 0) x = -4128;
          return [x](Style& s) { s.orientation = x; };
        });
    t.get(u"Font", [self_ref](Range& r, CallFrame& f) {
      f.result() = Variant(ObjectRef(new Font(self_ref(r))).get());
    });
    t.get(u"Interior", [self_ref](Range& r, CallFrame& f) {
      f.result() = Variant(ObjectRef(new Interior(self_ref(r))).get());
    });
    t.get(u"Borders", {{u"Index", true}}, [self_ref](Range& r, CallFrame& f) {
      if (f.given(0)) {
        int32_t i = long_arg(f.arg(0));
        if (i < 5 || i > 12) raise_unable_to_get(u"Item", u"Borders");
        f.result() = Variant(ObjectRef(new Border(self_ref(r), i)).get());
        return;
      }
      f.result() = Variant(ObjectRef(new Borders(self_ref(r))).get());
    });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

// An Areas object keeps no list of its own: it asks its range for the areas on every call, and
// that range must still be live.
void Areas::invoke(StringView member, InvokeKind kind, Arguments& args, Variant& result) {
  range_->check_live();
  static const DispatchTable<Areas> table = [] {
    DispatchTable<Areas> t;
    auto item = [](Areas& a, CallFrame& f) {
      int32_t i = long_arg(f.arg(0));
      auto rs = a.range_->areas();
      // Same one-based bounds as the indexed form of Areas on a range; the result is a new range
      // holding just that area.
      if (i < 1 || size_t(i) > rs.size()) raise_host_error();
      f.result() = Variant(make_range(a.range_->app(), a.range_->sheet_ptr(), {rs[i - 1]}).get());
    };
    t.get(u"Item", {{u"Index"}}, item);
    t.get(u"_Default", {{u"Index"}}, item);
    t.get(u"", {{u"Index"}}, item);
    t.get(u"Count", [](Areas& a, CallFrame& f) { f.result() = Variant(int32_t(a.range_->areas().size())); });
    return t;
  }();
  table.invoke(*this, member, kind, args, result);
}

}  // namespace lorvane::host
