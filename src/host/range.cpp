#include <algorithm>
#include <cmath>

#include "host/address_resolver.h"
#include "host/host_error.h"
#include "host/host_objects.h"
#include "host/name_rules.h"
#include "host/range_ops.h"
#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "host/value_entry.h"
#include "lorvane/array.h"
#include "runtime/convert.h"
#include "runtime/date_text.h"
#include "runtime/runtime_error.h"

namespace lorvane::host {

Ref<Range> make_range(const AppPtr& app, const SheetPtr& sheet, const std::vector<Rect>& areas) {
  return Ref<Range>(new Range(app, sheet, areas));
}

Range::Range(AppPtr app, SheetPtr sheet, const std::vector<Rect>& areas)
    : app_(std::move(app)), sheet_(std::move(sheet)) {
  // The body uses sheet_ because the parameter has been moved from by now.
  areas_.reserve(areas.size());
  for (const Rect& r : areas) areas_.push_back(sheet_->tracker.track(r));
}

// Makes the same tests as areas() on the sheet and the areas, without copying the rectangles.
void Range::check_live() const {
  check_alive(*sheet_);
  for (const auto& a : areas_)
    if (!a->valid) raise_object_gone();
}

// Returns a copy, so callers can edit the sheet while the tracked rectangles move beneath them.
// One deleted area makes the whole range unusable.
std::vector<Rect> Range::areas() const {
  check_alive(*sheet_);
  std::vector<Rect> out;
  out.reserve(areas_.size());
  for (const auto& a : areas_) {
    // The cells of this range were deleted: the object is gone, as in the application.
    if (!a->valid) raise_object_gone();
    out.push_back(a->rect);
  }
  // An empty list raises too, so callers may use element 0 of the result without a test.
  if (out.empty()) raise_object_gone();
  return out;
}

namespace {

// The most cells one Value or Formula put fills one by one.
constexpr int64_t kMaxFilledCells = 20'000'000;

// Value of a cell as Value reads it: dates under a date format, Currency under a currency format.
class ValueReader {
 public:
  ValueReader(SheetModel& s, bool typed) : s_(s), typed_(typed) {}
  Variant read(int32_t r, const Cell& cell) {
    // A formula cell is read through read_value; other cells give their stored value directly.
    Variant v = cell.formula ? read_value(s_, r, cell.col) : cell.value;
    // With typed false, or for a value that is not a Double, the cell's format does not matter.
    if (!typed_ || !v.is(VarType::Double)) return v;
    int kind = kind_of(cell.style);
    if (kind == 1) {
      // A number outside the date range stays a number, as its cell cannot show it as a date.
      double d = v.double_value();
      if (d > runtime::kMinDateSerial - 1.0 && d < runtime::kMaxDateSerial + 1e-8) return Variant(Date{d});
      return v;
    }
    if (kind == 2) {
      double d = v.double_value();
      // Currency holds ten-thousandths in 64 bits: 12.34 becomes 123400. The limit keeps the
      // product under about 9.2e18, just inside the int64 range; a larger number stays a Double.
      if (std::fabs(d) < 9.2e14) return Variant(Currency{static_cast<int64_t>(std::llround(d * 10000))});
    }
    return v;
  }

 private:
  // Classifies a style's number format as 1 for date, 2 for currency and 0 for others. The cache
  // is indexed by style number with -1 as "not looked up", so a large block tests a format once.
  int kind_of(uint32_t style) {
    if (style >= cache_.size()) cache_.resize(style + 1, -1);
    int8_t& k = cache_[style];
    if (k < 0) {
      const String& f = s_.book->styles.get(style).number_format;
      k = is_date_format(f) ? 1 : is_currency_format(f) ? 2 : 0;
    }
    return k;
  }
  SheetModel& s_;
  bool typed_;
  std::vector<int8_t> cache_;
};

// Gives a plain value for one cell and a 1-based two-dimensional array for a block. A single cell
// that is not stored reads as Empty.
Variant read_block(SheetModel& sheet, const Rect& r, bool typed) {
  ValueReader reader(sheet, typed);
  if (r.r1 == r.r2 && r.c1 == r.c2) {
    const Cell* cell = sheet.cells.find(r.r1, r.c1);
    return cell ? reader.read(r.r1, *cell) : Variant();
  }
  if (r.cells() > 100'000'000) runtime::raise_runtime_error(runtime::kOutOfMemory);
  Array a =
      Array::matrix(VarType::Variant, 1, static_cast<int32_t>(r.rows()), 1, static_cast<int32_t>(r.cols()));
  Variant* data = a.mutable_data();
  const int64_t rows = r.rows();
  sheet.cells.for_each(r, [&](int32_t row, const Cell& cell) {
    // The array is stored column by column, so an element's index is its row offset plus its
    // column offset times the row count. In a block of three rows the top of the second column is
    // element 3.
    data[(row - r.r1) + (cell.col - r.c1) * rows] = reader.read(row, cell);
  });
  return Variant(std::move(a));
}

// Fills the cells of a target block that lie beyond the assigned array.
Variant na() {
  return Variant(ErrorValue{kErrNA});
}

// The number format a typed entry gives a General cell, as the sheet's entry stores it, remembering the
// styles made during one put so that a block of dates interns its format once.
class EntryFormats {
 public:
  explicit EntryFormats(StyleTable& styles) : styles_(styles) {}
  void store(Cell& cell, StringView format) {
    // An empty format means the entry asks for no change of style.
    if (format.empty()) return;
    for (const Made& m : made_) {
      if (m.from == cell.style && m.format == format) {
        cell.style = m.to;
        return;
      }
    }
    uint32_t to = styles_.with_entry_format(cell.style, format);
    // The pair is recorded before cell.style changes, because the old style is the search key.
    // Past 16 pairs the result is the same, but it is no longer remembered.
    if (made_.size() < 16) made_.push_back({cell.style, String(format), to});
    cell.style = to;
  }

 private:
  struct Made {
    uint32_t from;
    String format;
    uint32_t to;
  };
  StyleTable& styles_;
  std::vector<Made> made_;
};

// One element of a Value put through the cursor of its row: the same entry as enter_value for the kinds
// a block mostly holds. False, with nothing changed, for the others (formulas among them), which take
// the sheet's own entry.
bool enter_in_row(SheetModel& sheet, CellStore::RowCursor& row, int32_t c, const Variant& v,
                  EntryFormats& formats) {
  if (v.is_array()) return false;
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      // Uses find and not touch, so clearing a blank position does not create a cell.
      if (Cell* cell = row.find(c)) {
        cell->formula.reset();
        cell->apostrophe = false;
        cell->value.clear();
      }
      return true;
    case VarType::Double:
    case VarType::Boolean:
    case VarType::Error: {
      Cell& cell = row.touch(c);
      cell.formula.reset();
      cell.apostrophe = false;
      cell.value = v.is(VarType::Double) ? cell_number(v) : v;
      return true;
    }
    case VarType::String: {
      const String& text = v.string();
      // Returns before touch, so the cell is unchanged when the sheet's own entry takes over. A
      // lone "=" is not a formula and stays here as text.
      if (text.size() > 1 && text[0] == u'=') return false;
      Cell& cell = row.touch(c);
      cell.formula.reset();
      cell.apostrophe = false;
      const String& format = sheet.book->styles.get(cell.style).number_format;
      // Under the text format "@" the entry is not parsed, so "007" keeps its zeros.
      if (format.size() == 1 && format[0] == u'@') {
        cell.value = v;
        return true;
      }
      ParsedEntry e = parse_entry(text);
      if (e.plain_text) {
        cell.value = v;  // shares the caller's text
        return true;
      }
      cell.value = std::move(e.value);
      cell.apostrophe = e.apostrophe;
      // The parsed entry may bring a number format along; it is applied after the value is stored.
      formats.store(cell, e.number_format);
      return true;
    }
    default:
      return false;
  }
}

// Checks an array put into the areas `rs` before the first cell changes, so that a refused array changes
// nothing: its shape, its elements' types, and the texts and formulas that land in a cell.
void check_block(const SheetModel& sheet, const Array& a, const std::vector<Rect>& rs, bool r1c1) {
  const int dims = a.dims();
  if (dims == 0 || dims > 2) runtime::raise_runtime_error(runtime::kTypeMismatch);
  const int64_t n1 = a.bound(1).count();
  const Variant* data = a.data();
  for (size_t k = 0, size = a.size(); k < size; ++k) {
    const Variant& x = data[k];
    // Element types are tested over the whole array, including elements that fall outside the
    // target.
    if (x.is_array() || x.is_object()) runtime::raise_runtime_error(runtime::kTypeMismatch);
    if (!x.is_string()) continue;
    // Turns the storage index into a row and column offset. With three rows, element 4 is row
    // offset 1, column offset 1. A one-dimensional array is a single row, so its index is the
    // column offset.
    const int64_t i = dims == 1 ? 0 : int64_t(k) % n1, j = dims == 1 ? int64_t(k) : int64_t(k) / n1;
    for (const Rect& r : rs) {
      // An element beyond this area reaches no cell in it, so its text is not examined here.
      if (i >= r.rows() || j >= r.cols()) continue;
      check_entered_text(x.string());
      if (x.string().size() > 1 && x.string()[0] == u'=') {
        try {
          // Parsed for its syntax alone, at the cell where it would land; the tree is discarded.
          parse_formula(StringView(x.string()).substr(1),
                        parse_options(*sheet.book, r1c1, static_cast<int32_t>(r.r1 + i),
                                      static_cast<int32_t>(r.c1 + j)));
        } catch (const FormulaSyntaxError&) {
          raise_host_error();
        }
      }
    }
  }
}

// Columns may be given as letters, so "C" gives 3. column_number returns 0 for text that is no
// column, which raises.
int32_t index_arg(const Variant& v, int32_t max_col, bool column) {
  if (column && v.is_string()) {
    int32_t c = column_number(v.string(), max_col);
    if (!c) raise_host_error();
    return c;
  }
  return long_arg(v);
}

}  // namespace

Variant Range::Value() const {
  return read_block(*sheet_, first(), true);
}
// Passes typed as false, so a number under a date or currency format comes back as a plain Double.
Variant Range::Value2() const {
  return read_block(*sheet_, first(), false);
}

// Writes a value, an array or another range's values into all areas. One value fills the whole
// area, while an array is laid over each area from its top left corner.
void Range::Value(const Variant& v0) {
  // A range assigned as a value stands for its values, as the default member gives them.
  const Variant v = range_of(v0) ? range_of(v0)->Value() : v0;
  std::vector<Rect> rs = areas();
  // All areas are tested before any is written, so a locked cell in the last one does not leave
  // the first ones changed.
  for (const Rect& r : rs) check_unlocked(*sheet_, r);
  // A block too large to fill is refused before anything changes.
  for (const Rect& r : rs)
    if (r.cells() > kMaxFilledCells && !v.is_empty() && !v.is_null()) raise_unable_to_set(u"Value");
  if (v.is_array()) check_block(*sheet_, v.array(), rs, false);
  if (v.is_string()) check_entered_text(v.string());
  for (const Rect& r : rs) {
    if (v.is_array()) {
      const Array& a = v.array();
      int dims = a.dims();
      if (dims == 0 || dims > 2) runtime::raise_runtime_error(runtime::kTypeMismatch);
      int32_t l1 = a.lbound(1), u1 = a.ubound(1);
      // For a one-dimensional array these bounds make an empty second dimension; the code below
      // then uses the column offset alone.
      int32_t l2 = dims == 2 ? a.lbound(2) : 0, u2 = dims == 2 ? a.ubound(2) : -1;
      const Variant* data = a.data();
      const int64_t n1 = int64_t(u1) - l1 + 1;
      // Row by row, each row's cells walked in order by one cursor.
      const Variant missing = na();
      EntryFormats formats(sheet_->book->styles);
      for (int32_t row = r.r1; row <= r.r2; ++row) {
        CellStore::RowCursor cursor = sheet_->cells.row_cursor(row, r.c2);
        for (int32_t col = r.c1; col <= r.c2; ++col) {
          int64_t i = row - r.r1, j = col - r.c1;
          // Stays null where the array has no element for the cell, which then gets #N/A: a 2 by 2
          // array put into a 3 by 3 block leaves five such cells.
          const Variant* x = nullptr;
          if (dims == 1) {
            // A one-dimensional array is one row, repeated down the block.
            if (j < n1) x = &data[j];
          } else if (i < n1 && j < int64_t(u2) - l2 + 1) {
            x = &data[i + j * n1];
          }
          if (x && x->is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
          const Variant& value = x ? *x : missing;
          // The quick path handles most simple kinds through the cursor; what it declines goes
          // through the sheet's own entry.
          if (!enter_in_row(*sheet_, cursor, col, value, formats)) {
            enter_value(*sheet_, row, col, value);
            cursor = sheet_->cells.row_cursor(row, r.c2);  // that entry may have changed the row
          }
        }
      }
    } else if (r.cells() == 1) {
      enter_value(*sheet_, r.r1, r.c1, v);
    } else if (v.is_empty() || v.is_null()) {
      // Clears contents and keeps formats in one call, which is why Empty and Null are exempt from
      // the size limit above.
      sheet_->cells.clear(r, true, false);
    } else {
      for (int32_t row = r.r1; row <= r.r2; ++row)
        for (int32_t col = r.c1; col <= r.c2; ++col) enter_value(*sheet_, row, col, v);
    }
  }
  // Comes before the notification, so event handlers run after the sheet has registered the
  // change.
  changed(*sheet_);
  notify_change();
}

// Returns a text for one cell and an array of texts for a block, in A1 or R1C1 form as r1c1 asks.
Variant Range::Formula(bool r1c1) const {
  Rect r = first();
  if (r.cells() == 1) return Variant(read_formula(*sheet_, r.r1, r.c1, r1c1));
  if (r.cells() > 100'000'000) runtime::raise_runtime_error(runtime::kOutOfMemory);
  Array a =
      Array::matrix(VarType::Variant, 1, static_cast<int32_t>(r.rows()), 1, static_cast<int32_t>(r.cols()));
  Variant* data = a.mutable_data();
  // Prefills with empty text, so a cell that the walk below does not visit reads as "" and not as
  // Empty.
  for (int64_t k = 0; k < r.cells(); ++k) data[k] = Variant(String());
  // The positions are collected first, so read_formula runs outside the walk over the cell store.
  std::vector<std::pair<int32_t, int32_t>> cells;
  sheet_->cells.for_each(r, [&](int32_t row, const Cell& cell) { cells.emplace_back(row, cell.col); });
  for (auto [row, col] : cells)
    data[(row - r.r1) + (col - r.c1) * r.rows()] = Variant(read_formula(*sheet_, row, col, r1c1));
  return Variant(std::move(a));
}

// Enters formulas or constants into all areas. Arrays go in element by element; a single formula
// is adjusted for each cell so that its relative references follow.
void Range::Formula(const Variant& v, bool r1c1) {
  std::vector<Rect> rs = areas();
  for (const Rect& r : rs) check_unlocked(*sheet_, r);
  // Unlike Value, this has no exemption for Empty, because the cells are filled one by one in that
  // case as well.
  for (const Rect& r : rs)
    if (r.cells() > kMaxFilledCells) raise_unable_to_set(r1c1 ? u"FormulaR1C1" : u"Formula");
  if (v.is_array()) check_block(*sheet_, v.array(), rs, r1c1);
  if (v.is_string()) check_entered_text(v.string());
  for (const Rect& r : rs) {
    if (v.is_array()) {
      const Array& a = v.array();
      int dims = a.dims();
      if (dims == 0 || dims > 2) runtime::raise_runtime_error(runtime::kTypeMismatch);
      int64_t n1 = a.bound(1).count(), n2 = dims == 2 ? a.bound(2).count() : 0;
      for (int32_t row = r.r1; row <= r.r2; ++row)
        for (int32_t col = r.c1; col <= r.c2; ++col) {
          int64_t i = row - r.r1, j = col - r.c1;
          const Variant* x = nullptr;
          if (dims == 1 && j < n1) x = &a.data()[j];
          if (dims == 2 && i < n1 && j < n2) x = &a.data()[i + j * n1];
          enter_formula(*sheet_, row, col, x ? *x : na(), r1c1);
        }
      continue;
    }
    // One cell needs no adjusting, and neither does a constant, so the value is entered as it is.
    if (r.cells() == 1 || !v.is_string() || v.string().size() < 2 || v.string()[0] != u'=') {
      for (int32_t row = r.r1; row <= r.r2; ++row)
        for (int32_t col = r.c1; col <= r.c2; ++col) enter_formula(*sheet_, row, col, v, r1c1);
      continue;
    }
    // One formula into a block: relative references move with each cell, as R1C1 reads them.
    String rel = v.string();
    // Text already in R1C1 form suits all cells of the block and is used directly.
    if (!r1c1) {
      NodePtr tree;
      try {
        // The formula is read as standing in the area's top left cell. =A1 put into B1:B3 becomes
        // =RC[-1], which B2 then reads as A2.
        tree = parse_formula(StringView(rel).substr(1), parse_options(*sheet_->book, false, r.r1, r.c1));
      } catch (const FormulaSyntaxError&) {
        raise_host_error();
      }
      rel = u"=" + format_formula(*tree, format_options(*sheet_->book, true, r.r1, r.c1));
    }
    for (int32_t row = r.r1; row <= r.r2; ++row)
      for (int32_t col = r.c1; col <= r.c2; ++col) enter_formula(*sheet_, row, col, Variant(rel), true);
  }
  changed(*sheet_);
  notify_change();
}

// Writes the areas as text joined by commas, with both row and column absolute unless told
// otherwise.
String Range::Address(const Variant& row_abs, const Variant& col_abs, const Variant& style,
                      const Variant& external, const Variant& relative_to) const {
  bool ra = opt_bool(row_abs, true), ca = opt_bool(col_abs, true);
  // Style 1 selects the A1 form and -4150 the R1C1 form; others are refused.
  int32_t st = style.is_missing() ? 1 : long_arg(style);
  // A Boolean is accepted as well, and here True means A1. This must override the number long_arg
  // made of it.
  if (style.is(VarType::Boolean)) st = style.boolean() ? 1 : -4150;
  if (st != 1 && st != -4150) raise_host_error();
  bool ext = opt_bool(external, false);
  // Relative R1C1 offsets are measured from this cell, which is row 1, column 1 unless RelativeTo
  // gives a range.
  int32_t orow = 1, ocol = 1;
  if (!relative_to.is_missing() && !relative_to.is_empty()) {
    Range* rel = range_of(relative_to);
    if (!rel) runtime::raise_runtime_error(runtime::kTypeMismatch);
    orow = rel->Row();
    ocol = rel->Column();
  }
  GridSize g = grid();
  String prefix;
  if (ext) {
    String inner = u"[" + sheet_->book->name + u"]" + sheet_->name;
    // Book and sheet share one pair of quotes, so either name can make them necessary: a space in
    // the book name gives '[My Book.xlsx]Sheet1'!$A$1.
    bool quote = sheet_name_needs_quotes(sheet_->name, g) ||
                 std::any_of(sheet_->book->name.begin(), sheet_->book->name.end(), [](char16_t c) {
                   return !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                            (c >= u'a' && c <= u'z') || c == u'_' || c == u'.' || c >= 0x80);
                 });
    if (quote) {
      String q = u"'";
      for (char16_t c : inner) {
        q += c;
        // An apostrophe inside the quotes is doubled so that it does not end them.
        if (c == u'\'') q += c;
      }
      inner = q + u"'";
    }
    prefix = inner + u"!";
  }
  String out;
  for (const Rect& r : areas()) {
    if (!out.empty()) out += u',';
    out += prefix;
    out += st == 1 ? a1_rect_text(r, ra, ca, g) : r1c1_rect_text(r, ra, ca, orow, ocol, g);
  }
  return out;
}

namespace {
// Takes 64-bit bounds so that the callers' sums cannot wrap, and narrows them after they are known
// to lie on the grid. A reversed rectangle is refused too.
Rect checked(int64_t r1, int64_t c1, int64_t r2, int64_t c2, GridSize g) {
  if (r1 < 1 || c1 < 1 || r2 > g.rows || c2 > g.cols || r1 > r2 || c1 > c2) raise_host_error();
  return Rect{int32_t(r1), int32_t(c1), int32_t(r2), int32_t(c2)};
}
}  // namespace

// Moves all areas by the same distance. If one of them would leave the grid, the whole call fails.
Ref<Range> Range::Offset(const Variant& rows, const Variant& cols) const {
  int64_t dr = rows.is_missing() ? 0 : long_arg(rows), dc = cols.is_missing() ? 0 : long_arg(cols);
  std::vector<Rect> out;
  for (const Rect& r : areas()) out.push_back(checked(r.r1 + dr, r.c1 + dc, r.r2 + dr, r.c2 + dc, grid()));
  return make_range(app_, sheet_, out);
}

// Keeps the top left cell and changes the size; a missing argument keeps that dimension. A1:B2
// with 3 rows gives A1:B3. Sizes below 1 raise.
Ref<Range> Range::Resize(const Variant& rows, const Variant& cols) const {
  Rect r = first();
  int64_t nr = rows.is_missing() ? r.rows() : long_arg(rows),
          nc = cols.is_missing() ? r.cols() : long_arg(cols);
  if (nr < 1 || nc < 1) raise_host_error();
  return make_range(app_, sheet_, {checked(r.r1, r.c1, r.r1 + nr - 1, r.c1 + nc - 1, grid())});
}

// Positions count from the range's top left cell and may point outside the range, as long as they
// stay on the grid.
Ref<Range> Range::Cells(const Variant& row, const Variant& col) const {
  Rect r = first();
  if (row.is_missing() && col.is_missing()) return make_range(app_, sheet_, areas());
  if (col.is_missing()) {
    // One index counts across the range's rows, left to right.
    int64_t i = long_arg(row);
    if (i < 1) raise_host_error();
    int64_t w = r.cols();
    // In B2:D3, three columns wide, index 5 gives row 2 + 4/3 = 3 and column 2 + 4%3 = 3, so C3.
    // Index 7 runs on below the range to B4.
    int64_t rr = r.r1 + (i - 1) / w, cc = r.c1 + (i - 1) % w;
    return make_range(app_, sheet_, {checked(rr, cc, rr, cc, grid())});
  }
  int64_t i = row.is_missing() ? 1 : index_arg(row, grid().cols, false);
  int64_t j = index_arg(col, grid().cols, true);
  // Index 1 is the range's own first row or column, so 0 means the one before it.
  int64_t rr = r.r1 + i - 1, cc = r.c1 + j - 1;
  return make_range(app_, sheet_, {checked(rr, cc, rr, cc, grid())});
}

// Widens each area by itself; areas that share rows are not merged, so Count counts those rows
// again.
Ref<Range> Range::EntireRow() const {
  std::vector<Rect> out;
  for (const Rect& r : areas()) out.push_back(Rect{r.r1, 1, r.r2, grid().cols});
  return make_range(app_, sheet_, out);
}

Ref<Range> Range::EntireColumn() const {
  std::vector<Rect> out;
  for (const Rect& r : areas()) out.push_back(Rect{1, r.c1, grid().rows, r.c2});
  return make_range(app_, sheet_, out);
}

Ref<Range> Range::Rows(const Variant& index) const {
  if (index.is_missing()) {
    auto out = make_range(app_, sheet_, areas());
    // The cells are the same as before, but the mark makes Count return rows instead of cells.
    out->set_lines(Lines::Rows);
    return out;
  }
  Rect r = first();
  if (index.is_string()) {
    // Rows("2:4") and Rows("3") count from the range's first row, as numbers do.
    auto lines = resolve_address(
        *sheet_->book, sheet_->id,
        index.string().find(u':') == String::npos ? index.string() + u":" + index.string() : index.string());
    // The text has to resolve to a single area of whole rows; cell addresses and lists are
    // refused.
    if (!lines || lines->areas.size() != 1 || !lines->areas[0].whole_rows(grid())) raise_host_error();
    const Rect& x = lines->areas[0];
    // For B5:D9, Rows("2:4") gives rows 5 + 2 - 1 = 6 to 5 + 4 - 1 = 8, so B6:D8.
    return make_range(app_, sheet_,
                      {checked(int64_t(r.r1) + x.r1 - 1, r.c1, int64_t(r.r1) + x.r2 - 1, r.c2, grid())});
  }
  int64_t i = long_arg(index);
  return make_range(app_, sheet_, {checked(r.r1 + i - 1, r.c1, r.r1 + i - 1, r.c2, grid())});
}

Ref<Range> Range::Columns(const Variant& index) const {
  if (index.is_missing()) {
    auto out = make_range(app_, sheet_, areas());
    out->set_lines(Lines::Columns);
    return out;
  }
  Rect r = first();
  // Text with a colon is resolved as an address of whole columns; a single letter falls through to
  // index_arg.
  if (index.is_string() && index.string().find(u':') != String::npos) {
    auto lines = resolve_address(*sheet_->book, sheet_->id, index.string());
    if (!lines || lines->areas.size() != 1 || !lines->areas[0].whole_cols(grid())) raise_host_error();
    const Rect& x = lines->areas[0];
    return make_range(app_, sheet_,
                      {checked(r.r1, int64_t(r.c1) + x.c1 - 1, r.r2, int64_t(r.c1) + x.c2 - 1, grid())});
  }
  int64_t j = index_arg(index, grid().cols, true);
  // For C1:F9, Columns("B") is column 3 + 2 - 1 = 4, so D1:D9.
  return make_range(app_, sheet_, {checked(r.r1, r.c1 + j - 1, r.r2, r.c1 + j - 1, grid())});
}

int64_t Range::CountLarge() const {
  std::vector<Rect> rs = areas();
  if (lines_ == Lines::Rows) return rs[0].rows();
  if (lines_ == Lines::Columns) return rs[0].cols();
  int64_t n = 0;
  for (const Rect& r : rs) n += r.cells();
  return n;
}

Variant Range::Count() const {
  const int64_t n = CountLarge();
  if (n > INT32_MAX) runtime::raise_runtime_error(runtime::kOverflow);
  return Variant(static_cast<int32_t>(n));
}

void Range::notify_change() const {
  // Tested here as well as in the overload, so the rectangles are not copied when nobody listens.
  if (!app_->enable_events || app_->events.subscriber_count() == 0) return;
  notify_change(areas());
}

// Raises SheetChange with the worksheet and a new range over `rects`. Callers pass the rectangles
// when this range's own areas have moved or gone.
void Range::notify_change(const std::vector<Rect>& rects) const {
  if (!app_->enable_events || app_->events.subscriber_count() == 0) return;
  ObjectRef sh = worksheet_object(app_, sheet_);
  Ref<Range> target = make_range(app_, sheet_, rects);
  Arguments args;
  args.by_value(Variant(sh.get()));
  args.by_value(Variant(target.get()));
  app_->events.raise(u"SheetChange", args);
}

// Removes contents, formats and merged blocks. The locked test runs over all areas before the
// first is cleared.
void Range::Clear() {
  std::vector<Rect> rs = areas();
  for (const Rect& r : rs) check_unlocked(*sheet_, r);
  for (const Rect& r : rs) {
    sheet_->cells.clear(r, true, true);
    unmerge(*sheet_, r);
  }
  changed(*sheet_);
  notify_change();
}

// Leaves formats and merged blocks in place.
void Range::ClearContents() {
  std::vector<Rect> rs = areas();
  for (const Rect& r : rs) check_unlocked(*sheet_, r);
  for (const Rect& r : rs) sheet_->cells.clear(r, true, false);
  changed(*sheet_);
  notify_change();
}

void Range::ClearFormats() {
  std::vector<Rect> rs = areas();
  // Depends on the sheet's permission to format cells, not on whether the cells are locked. No
  // SheetChange is raised for a change of format.
  check_unprotected(*sheet_, Permission::FormatCells);
  for (const Rect& r : rs) sheet_->cells.clear(r, false, true);
  changed(*sheet_);
}

namespace {

// Areas of an Insert or Delete, bottom-right first so that earlier shifts do not move later areas; several
// areas are accepted only when each is whole rows or whole columns, as the application requires.
std::vector<Rect> areas_for_shift(std::vector<Rect> rs, GridSize g, StringView member) {
  // With rows 2 and 5, row 5 is handled first, so row 2 is still where its rectangle says.
  std::sort(rs.begin(), rs.end(),
            [](const Rect& a, const Rect& b) { return a.r1 != b.r1 ? a.r1 > b.r1 : a.c1 > b.c1; });
  if (rs.size() > 1 &&
      !std::all_of(rs.begin(), rs.end(), [&](const Rect& r) { return r.whole_rows(g) || r.whole_cols(g); }))
    raise_method_failed(member);
  return rs;
}

// Whole rows shift vertically and whole columns horizontally; a block follows the Shift argument
// (`vertical_shift` is its vertical constant), or without one the application's choice by its shape.
bool shifts_vertically(const Rect& r, GridSize g, int32_t shift, int32_t vertical_shift) {
  // Whole rows are tested first, so a rectangle covering the entire sheet shifts vertically.
  if (r.whole_rows(g)) return true;
  if (r.whole_cols(g)) return false;
  // A shift of 0 means none was given. A block at least as wide as it is tall then moves
  // vertically: 2 rows by 3 columns does, 3 rows by 2 columns moves sideways.
  return shift ? shift == vertical_shift : r.cols() >= r.rows();
}

}  // namespace

// Checks arguments and permissions in full before the first shift. Inserting moves this range's
// own tracked areas along with the cells.
void Range::Insert(const Variant& shift, const Variant& copy_origin) {
  std::vector<Rect> rs = areas();
  const std::vector<Rect> inserted = rs;
  const int32_t origin = copy_origin.is_missing() ? 0 : long_arg(copy_origin);
  if (origin != 0 && origin != 1) raise_method_failed(u"Insert");
  GridSize g = grid();
  for (const Rect& r : rs)
    check_unprotected(*sheet_, r.whole_rows(g)   ? Permission::InsertRows
                               : r.whole_cols(g) ? Permission::InsertColumns
                                                 : Permission::Any);
  int32_t s = shift.is_missing() ? 0 : long_arg(shift);
  // -4121 asks for a vertical shift, -4161 for a horizontal one, and 0 leaves the choice to the
  // shape.
  if (s != 0 && s != -4121 && s != -4161) raise_method_failed(u"Insert");
  for (const Rect& r : areas_for_shift(rs, g, u"Insert"))
    insert_cells(*sheet_, r, shifts_vertically(r, g, s, -4121), origin == 1);
  // The target is the inserted cells, where this range stood before it moved.
  notify_change(inserted);
}

// Removes the cells and closes the gap. Arguments, permissions and locks are tested for all areas
// before anything is deleted.
void Range::Delete(const Variant& shift) {
  std::vector<Rect> rs = areas();
  // The copy is needed for the event: once its cells are deleted this range is gone, and asking
  // areas() again would raise.
  const std::vector<Rect> deleted = rs;
  GridSize g = grid();
  for (const Rect& r : rs) {
    check_unprotected(*sheet_, r.whole_rows(g)   ? Permission::DeleteRows
                               : r.whole_cols(g) ? Permission::DeleteColumns
                                                 : Permission::Any);
    check_unlocked(*sheet_, r);  // only unlocked cells may be deleted
  }
  int32_t s = shift.is_missing() ? 0 : long_arg(shift);
  // -4162 is the vertical shift here and -4159 the horizontal one; these differ from the constants
  // of Insert.
  if (s != 0 && s != -4162 && s != -4159) raise_method_failed(u"Delete");
  for (const Rect& r : areas_for_shift(rs, g, u"Delete"))
    delete_cells(*sheet_, r, shifts_vertically(r, g, s, -4162));
  // The target is the cells now at the deleted position, as the application reports it.
  notify_change(deleted);
}

void Range::Merge(const Variant& across) {
  std::vector<Rect> rs = areas();
  check_unprotected(*sheet_);
  bool by_row = opt_bool(across, false);
  for (const Rect& r : rs) {
    if (by_row) {
      // With Across each row becomes its own merged block: A1:C2 gives A1:C1 and A2:C2.
      for (int32_t row = r.r1; row <= r.r2; ++row) merge_block(*sheet_, Rect{row, r.c1, row, r.c2});
    } else {
      merge_block(*sheet_, r);
    }
  }
  changed(*sheet_);
}

// Works on the same protection rule as Merge and raises no SheetChange either.
void Range::UnMerge() {
  std::vector<Rect> rs = areas();
  check_unprotected(*sheet_);
  for (const Rect& r : rs) unmerge(*sheet_, r);
  changed(*sheet_);
}

void Range::Select() {
  std::vector<Rect> rs = areas();
  WorkbookModel& book = *sheet_->book;
  WorkbookModel* active = app_->active_book();
  // The sheet must be the active one of the active book. The empty test guards the size() - 1 that
  // follows it.
  bool sheet_active = active == &book && !book.sheets.empty() &&
                      book.sheets[std::min(book.active_sheet, book.sheets.size() - 1)] == sheet_;
  if (!sheet_active) raise_host_error(text::kSelectFailed);
  sheet_->selection = rs;
  // The active cell becomes the top left cell of the first area.
  sheet_->active_row = rs[0].r1;
  sheet_->active_col = rs[0].c1;
}

// Looks for a name whose formula evaluates to exactly these areas, in the same order. Names that
// are constants or cover more or fewer cells do not match, and no match raises.
Variant Range::Name() const {
  std::vector<Rect> rs = areas();
  WorkbookModel& book = *sheet_->book;
  const NameDef* best = nullptr;
  for (const auto& n : book.names) {
    if (!n.formula) continue;
    // A workbook-level name is evaluated as seen from this sheet, a sheet-level one from its own
    // sheet.
    EvalValue v = evaluate_tree(book, n.scope == kNoSheet ? sheet_->id : n.scope, *n.formula);
    if (!v.is_ref() || v.areas.size() != rs.size()) continue;
    bool same = true;
    for (size_t i = 0; i < rs.size(); ++i)
      same = same && v.areas[i].sheet == sheet_->id && v.areas[i].rect == rs[i];
    // Among several matches the alphabetically first one wins, without regard to case.
    if (same && (!best || runtime::fold_case(n.name) < runtime::fold_case(best->name))) best = &n;
  }
  if (!best) raise_host_error();
  return Variant(ObjectRef(new host::Name(app_, book_ptr(app_, &book), best->scope, best->name)).get());
}

// Defines a name for this range through Names::Add on the workbook-level collection, so the same
// validation applies and a text such as Sheet1!Sales creates a sheet-level name.
void Range::Name(const Variant& v) {
  String text = text_arg(v);
  ObjectRef names(new host::Names(app_, book_ptr(app_, sheet_->book), kNoSheet));
  String refers = u"=" + quote_sheet_name(sheet_->name, grid()) + u"!" +
                  Address(Variant::missing(), Variant::missing(), Variant::missing(), Variant::missing(),
                          Variant::missing());
  // Multi-area addresses carry the sheet on every area.
  std::vector<Rect> rs = areas();
  // Address joins the areas without a sheet, so the prefix above reaches the first area alone. For
  // several areas the text is rebuilt, giving =Sheet1!$A$1,Sheet1!$C$3.
  if (rs.size() > 1) {
    refers = u"=";
    for (size_t i = 0; i < rs.size(); ++i) {
      if (i) refers += u',';
      refers += quote_sheet_name(sheet_->name, grid()) + u"!" + a1_rect_text(rs[i], true, true, grid());
    }
  }
  static_cast<host::Names&>(*names).Add(Variant(text), Variant(refers), Variant::missing(),
                                        Variant::missing());
}

}  // namespace lorvane::host
