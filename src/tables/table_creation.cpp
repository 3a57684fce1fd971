// riuCreateTable and riuDeleteTable: laying a named table out at an anchor and removing it again.
#include <algorithm>
#include <vector>

#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "names/nm_utils.h"
#include "ranges/formatting_operations.h"
#include "runtime/convert.h"
#include "runtime/like_pattern.h"
#include "runtime/runtime_error.h"
#include "tables/range_iterator_utils.h"
#include "tables/table_host.h"

namespace lorvane::tables {

namespace {

// Builds a table on a worksheet and takes one down again. Creation runs in a fixed order: name
// checks, layout arithmetic, room checks and insertion, then names, heading texts and formatting,
// so a result code of refusal or no room is returned while the sheet is still unchanged. Deletion
// first measures the heading and the surrounding strips, then deletes the dependent names, and
// only then the cells. Both work in 64-bit rows and columns and narrow them when addressing the
// host.
constexpr int32_t xlShiftDown = -4121;
constexpr int32_t xlShiftToRight = -4161;
constexpr int32_t xlShiftUp = -4162;
constexpr int32_t xlTop = -4160;
constexpr int32_t xlCenter = -4108;
// Rows kept free below every table, and the one column kept free at the sheet's right edge.
constexpr int32_t kRowReserve = 10;
constexpr int32_t kColumnReserve = 1;
constexpr int32_t kIndentColumnWidth = 2;

// Both corners are inclusive, so blocks sharing a single row and column intersect, while columns 1
// to 3 and 4 to 6 do not.
struct Rect {
  int64_t r1, c1, r2, c2;
  bool intersects(const Rect& o) const { return r1 <= o.r2 && o.r1 <= r2 && c1 <= o.c2 && o.c1 <= c2; }
};

// Decimal digit k counted from the right, 0 being the units. An outline of 123 gives 3 for the
// data rows, 2 for the edge rows and 1 for the heading.
int32_t digit(int32_t number, int k) {
  for (int i = 0; i < k; ++i) number /= 10;
  return number % 10;
}

// Empty becomes an empty string, which riuCreateTable treats as a field that was not declared.
String text_of(const Variant& v) {
  return v.is_empty() ? String() : runtime::to_text(v);
}

// Whether any name of the workbook (of any scope) refers to cells of `sh` that intersect `area`. Names that
// do not refer to cells are passed over.
bool names_touch(const Variant& book, const Variant& sh, const Rect& area) {
  const Variant names = get(book, u"Names");
  const int32_t n = count_of(names);
  for (int32_t i = 1; i <= n; ++i) {
    Variant target;
    try {
      target = get(item(names, i), u"RefersToRange");
    } catch (const AutomationError&) {
      continue;
    }
    if (!holds_object(target)) continue;
    // A name may cover several separate areas, so they are compared one by one.
    const Variant areas = get(target, u"Areas");
    const int32_t na = count_of(areas);
    for (int32_t k = 1; k <= na; ++k) {
      const Variant a = item(areas, k);
      if (get(a, u"Worksheet").object() != sh.object()) continue;
      const int64_t r = row_of(a), c = column_of(a);
      if (area.intersects(Rect{r, c, r + row_count(a) - 1, c + column_count(a) - 1})) return true;
    }
  }
  return false;
}

// CountA also counts a formula that shows an empty text, so such a cell makes the block non-empty;
// formatting alone does not.
bool block_is_empty(const Variant& app, const Variant& block) {
  return runtime::to_double(call(get(app, u"WorksheetFunction"), u"CountA", {block})) == 0;
}

// Like-pattern escape of a text: "[" and "#" stand for themselves.
String like_escape(StringView text) {
  String out;
  for (char16_t c : text) {
    if (c == u'[') {
      out += u"[[]";
    } else if (c == u'#') {
      out += u"[#]";
    } else {
      out += c;
    }
  }
  return out;
}

// Deletes every name whose formula matches pattern, walking the names from the first.
void delete_names_like(const Variant& book, StringView pattern) {
  const runtime::LikePattern p(pattern, false);
  const Variant names = get(book, u"Names");
  int32_t i = 1;
  // A deletion moves the following names down by one, so the index advances only past a name that
  // stays, and the count is read afresh for each step.
  while (i <= count_of(names)) {
    const Variant name = item(names, i);
    if (p.matches(runtime::to_text(get(name, u"RefersTo")))) {
      call(name, u"Delete");
    } else {
      ++i;
    }
  }
}

}  // namespace

int32_t RangeIteratorUtils::riuCreateTable(Variant& ret_table, CreateTableRequest& q) {
  Ref<RangeIterator> it = make_object<RangeIterator>();
  ret_table = Variant(static_cast<Object*>(it.get()));
  q.default_size = std::max(q.default_size, 0);
  q.pre_indent = std::max(q.pre_indent, 0);
  q.post_indent = std::max(q.post_indent, 0);

  const Variant sh = get(q.anchor, u"Worksheet");
  const Variant book = get(sh, u"Parent");
  const Variant app = get(sh, u"Application");
  auto* decl_list = dynamic_cast<riuColumn*>(&object_of(q.col_decl));
  if (!decl_list) runtime::raise_runtime_error(runtime::kTypeMismatch);
  riuColumn& decl = *decl_list;
  const int32_t ncols = decl.size();
  // No placement takes more columns than the sheet has; refusing here spares walking a huge list.
  if (ncols > sheet_column_count(sh)) return kRiuNoRoom;
  std::vector<Ref<riuColumn>> cols;
  for (int32_t i = 1; i <= ncols; ++i) cols.push_back(decl.el(i));

  // Name checks: nothing on the sheet changes when a name is taken.
  names::NmUtils nm;
  auto scope = [](bool local) { return local ? names::nm_utilsNTLocal : names::nm_utilsNTGlobal; };
  auto exists = [&](StringView name, bool local) {
    return nm.NameExists(sh, name, scope(local), Variant::missing()) != names::nm_utilsNEAbsent;
  };
  // A column name that already gives this column's position is the table's own and may stay.
  auto holds_position = [&](StringView name, int32_t i) {
    return nm.NameExists(sh, name, scope(q.local_col_names), Variant(i)) == names::nm_utilsNEScalarEqual;
  };
  if (!q.table_name.empty() && !q.edit_table_name && exists(q.table_name, q.local_table_name))
    return kRiuRefused;
  if (!q.heading_name.empty() && !q.edit_heading_name && exists(q.heading_name, q.local_heading_name))
    return kRiuRefused;
  // A workbook without names (a new one, as the command's) has none of them: a search of its names for
  // each of thousands of columns would cost the square of their number.
  const bool has_names = count_of(get(book, u"Names")) > 0;
  if (has_names && !(q.edit_col_names && q.local_col_names)) {
    for (int32_t i = 1; i <= ncols; ++i) {
      const String name = text_of(cols[i - 1]->xName());
      if (name.empty()) continue;
      if (!q.edit_col_names && exists(name, q.local_col_names) && !holds_position(name, i))
        return kRiuRefused;
      // A sheet-level name of the same text would hide the new workbook-level one on this sheet.
      if (!q.local_col_names && exists(name, true)) return kRiuRefused;
    }
  }

  // Layout.
  const bool has_title = !q.table_title.is_missing();
  bool has_col_titles = false;
  for (const auto& c : cols) has_col_titles = has_col_titles || !c->xTitle().is_empty();
  const bool has_numbers = q.col_numbers;
  const int32_t heading_rows = int32_t(has_title) + int32_t(has_col_titles) + int32_t(has_numbers);

  const int64_t sheet_rows = sheet_row_count(sh), sheet_cols = sheet_column_count(sh);
  const int64_t last_row = sheet_rows - kRowReserve,
                last_col = sheet_cols - (q.last_column_usable ? 0 : kColumnReserve);
  const int64_t anchor_row = row_of(q.anchor), anchor_col = column_of(q.anchor);
  const bool at_a1 = runtime::to_text(get(q.anchor, u"Address")) == u"$A$1";
  const int64_t below = at_a1 ? 1 : anchor_row + row_count(q.anchor);
  const int64_t right = at_a1 ? 1 : anchor_col + column_count(q.anchor);

  int64_t F = 1, first_col = 0, W = 0, S = 0;
  switch (q.location) {
    case riuTLColumns:
      S = right;
      first_col = S + q.pre_indent;
      W = int64_t(ncols) + q.pre_indent + q.post_indent;
      F = 1;
      break;
    case riuTLRows:
      F = below;
      first_col = 1;
      W = std::max<int64_t>(ncols, last_col);
      break;
    case riuTLRectangle:
      F = below;
      first_col = at_a1 ? 1 : anchor_col;
      W = std::max<int64_t>(ncols, q.min_colcount);
      break;
    case riuTLReserved:
      F = anchor_row;
      first_col = anchor_col;
      W = ncols;
      break;
    default:
      // No room is made; the host refuses the table block at column 0.
      F = anchor_row;
      first_col = 0;
      break;
  }
  const bool indented = q.location != riuTLColumns;
  const int64_t L = F + (indented ? q.pre_indent : 0);  // first heading row
  const int64_t M = L + heading_rows;                   // top edge row
  const int64_t closing = M + q.default_size + 1;
  const int64_t H = (closing - F + 1) + (indented ? q.post_indent : 0);

  // Making room; every requirement is checked before the sheet changes.
  const auto i32 = clamp32;
  switch (q.location) {
    case riuTLColumns: {
      const Variant used = get(sh, u"UsedRange");
      const int64_t U = int64_t(column_of(used)) + column_count(used);
      if (F + H - 1 > last_row || std::max(S, U) + W - 1 > last_col) return kRiuNoRoom;
      if (names_touch(book, sh, Rect{1, sheet_cols - W, sheet_rows, sheet_cols})) return kRiuNoRoom;
      const Variant columns = get(sheet_block(sh, 1, i32(S), 1, i32(W)), u"EntireColumn");
      call(columns, u"Insert", {xlShiftToRight});
      const Variant added = get(sheet_block(sh, 1, i32(S), 1, i32(W)), u"EntireColumn");
      if (q.clear_level == 2) call(added, u"ClearFormats");
      put(added, u"ColumnWidth", get(sh, u"StandardWidth"));
      if (q.pre_indent > 0)
        put(get(sheet_block(sh, 1, i32(S), 1, q.pre_indent), u"EntireColumn"), u"ColumnWidth",
            kIndentColumnWidth);
      if (q.post_indent > 0)
        put(get(sheet_block(sh, 1, i32(S + W - q.post_indent), 1, q.post_indent), u"EntireColumn"),
            u"ColumnWidth", kIndentColumnWidth);
      break;
    }
    case riuTLRows: {
      if (first_col + W - 1 > last_col) return kRiuNoRoom;
      const Variant used = get(sh, u"UsedRange");
      const int64_t Q = std::max<int64_t>(F, int64_t(row_of(used)) + row_count(used));
      if (Q + H - 1 > last_row) return kRiuNoRoom;
      if (names_touch(book, sh, Rect{sheet_rows - H - kRowReserve + 1, 1, sheet_rows, sheet_cols}))
        return kRiuNoRoom;
      call(get(sheet_block(sh, i32(F), 1, i32(H), 1), u"EntireRow"), u"Insert", {xlShiftDown});
      if (q.clear_level == 2) call(get(sheet_block(sh, i32(F), 1, i32(H), 1), u"EntireRow"), u"ClearFormats");
      break;
    }
    case riuTLRectangle: {
      if (first_col + W - 1 > last_col || F + H - 1 > last_row) return kRiuNoRoom;
      const int64_t tail_rows = H + kRowReserve;
      const Rect tail{sheet_rows - tail_rows + 1, first_col, sheet_rows, first_col + W - 1};
      if (!block_is_empty(app, sheet_block(sh, i32(tail.r1), i32(first_col), i32(tail_rows), i32(W))) ||
          names_touch(book, sh, tail))
        return kRiuNoRoom;
      call(sheet_block(sh, i32(F), i32(first_col), i32(H), i32(W)), u"Insert", {xlShiftDown});
      if (q.clear_level == 2) call(sheet_block(sh, i32(F), i32(first_col), i32(H), i32(W)), u"ClearFormats");
      break;
    }
    case riuTLReserved: {
      if (F + H - 1 > last_row || first_col + W - 1 > last_col) return kRiuNoRoom;
      const Variant block = sheet_block(sh, i32(F), i32(first_col), i32(H), i32(W));
      if (q.clear_level == 2) call(block, u"Clear");
      if (q.clear_level == 1) call(block, u"ClearContents");
      break;
    }
    default:
      break;
  }

  // The table and its names.
  const int32_t top = i32(M), fc = i32(first_col), rows = i32(int64_t(q.default_size) + 2);
  const Variant table = sheet_block(sh, top, fc, rows, ncols);
  it->init(table, Variant(int32_t(1)));
  if (!q.table_name.empty())
    nm.EditName(q.table_name, sh, q.local_table_name, Variant(u"=" + sheet_reference(sh, table)));
  const Variant heading = heading_rows > 0 ? sheet_block(sh, i32(L), fc, heading_rows, ncols) : Variant();
  if (heading_rows > 0 && !q.heading_name.empty())
    nm.EditName(q.heading_name, sh, q.local_heading_name, Variant(u"=" + sheet_reference(sh, heading)));

  String origin;
  if (!q.table_name.empty()) {
    origin = q.local_table_name
                 ? q.table_name
                 : names::NmUtils::sh_prefix(runtime::to_text(get(book, u"Name")), q.table_name);
  } else {
    origin = sheet_reference(sh, sheet_block(sh, top, fc, rows, 1));
  }
  const String numbers_formula = u"=column()-column(" + origin + u")+1";

  const int32_t title_row = has_title ? 1 : 0;
  const int32_t titles_row = has_col_titles ? title_row + 1 : 0;
  const int32_t numbers_row = has_numbers ? std::max(title_row, titles_row) + 1 : 0;
  Array heading_cells;
  if (heading_rows > 0) heading_cells = Array::matrix(VarType::Variant, 1, heading_rows, 1, ncols);
  if (has_title) heading_cells.ref({title_row, 1}) = Variant(runtime::to_text(q.table_title));

  for (int32_t i = 1; i <= ncols; ++i) {
    const riuColumn& c = *cols[i - 1];
    const String name = text_of(c.xName());
    if (!name.empty() && (q.edit_col_names || !has_names || !holds_position(name, i))) {
      const String self = sheet_reference(sh, sheet_cell(sh, top, fc + i - 1));
      nm.EditName(name, sh, q.local_col_names, Variant(u"=column(" + self + u")-column(" + origin + u")+1"));
    }
    const String format = text_of(c.xFormat());
    if (!format.empty()) put(sheet_block(sh, top, fc + i - 1, rows, 1), u"NumberFormat", Variant(format));
    if (has_col_titles) {
      const String title = text_of(c.xTitle());
      if (!title.empty()) heading_cells.ref({titles_row, i}) = Variant(title);
    }
    if (has_numbers) heading_cells.ref({numbers_row, i}) = Variant(numbers_formula);
  }

  auto heading_row = [&](int32_t k) { return sheet_block(sh, i32(L) + k - 1, fc, 1, ncols); };
  if (has_title) {
    put(get(heading_row(title_row), u"Font"), u"Size", 10);
    put(sheet_cell(sh, i32(L) + title_row - 1, fc), u"NumberFormat", Variant(String(u"@")));
  }
  if (has_col_titles) {
    const Variant r = heading_row(titles_row);
    put(get(r, u"Font"), u"Size", 8);
    put(r, u"NumberFormat", Variant(String(u"@")));
    put(r, u"WrapText", true);
    put(r, u"VerticalAlignment", xlTop);
  }
  if (has_numbers) {
    const Variant r = heading_row(numbers_row);
    put(get(r, u"Font"), u"Size", 10);
    put(r, u"HorizontalAlignment", xlCenter);
  }
  put(get(table, u"Font"), u"Size", 8);

  const Variant edges =
      call(app, u"Union", {sheet_block(sh, top, fc, 1, ncols), sheet_block(sh, i32(closing), fc, 1, ncols)});
  ranges::set_outline(edges, digit(q.outline, 1));
  ranges::set_fill_color(edges, q.border_color_index);

  if (heading_rows > 0) {
    ranges::set_outline(heading, digit(q.outline, 2));
    put(heading, u"Formula", Variant(heading_cells));
    if (has_numbers) {
      const Variant r = heading_row(numbers_row);
      put(r, u"Formula", get(sheet_cell(sh, i32(L) + numbers_row - 1, fc), u"Formula"));
    }
  }
  if (has_title) ranges::set_borders(heading_row(title_row), 10, 1);
  if (q.default_size > 0)
    ranges::set_outline(sheet_block(sh, top + 1, fc, q.default_size, ncols), digit(q.outline, 0));

  const bool lower_written = !q.lower_edge.empty();
  if (lower_written) put(sheet_cell(sh, i32(closing), fc), u"Value", Variant(q.lower_edge));
  if (!q.right_edge.empty() && !(ncols == 1 && lower_written))
    put(sheet_cell(sh, i32(closing), fc + ncols - 1), u"Value", Variant(q.right_edge));

  it->to_beg();
  return kRiuDone;
}

// Returns no room for an unknown location and refused when foreign data lies in the area to be
// removed, in both cases before names or cells are touched.
int32_t RangeIteratorUtils::riuDeleteTable(RangeIterator& target, DeleteTableRequest& q) {
  q.pre_indent = std::max(q.pre_indent, 0);
  q.post_indent = std::max(q.post_indent, 0);
  if (q.location < riuTLColumns || q.location > riuTLReserved) return kRiuNoRoom;

  const Variant t = target.refrn();
  const Variant sh = target.refsh();
  const Variant book = get(sh, u"Parent");
  const Variant app = get(sh, u"Application");
  // The table range includes its edge rows, so R0 + H is the first row below the bottom edge.
  const int64_t R0 = row_of(t), H = row_count(t), C0 = column_of(t), Wt = column_count(t);
  const int64_t sheet_rows = sheet_row_count(sh), sheet_cols = sheet_column_count(sh);
  const auto i32 = clamp32;
  auto block = [&](int64_t r1, int64_t c1, int64_t r2, int64_t c2) {
    return sheet_block(sh, i32(r1), i32(c1), i32(r2 - r1 + 1), i32(c2 - c1 + 1));
  };
  auto empty = [&](int64_t r1, int64_t c1, int64_t r2, int64_t c2) {
    // A strip of no width or height counts as empty, which spares the callers a case for a missing
    // indent: pre_indent 0 gives a left strip from C0 to C0 - 1.
    return r2 < r1 || c2 < c1 || block_is_empty(app, block(r1, c1, r2, c2));
  };

  // The heading area: the non-empty rows right above the table, at most heading_limit of them.
  int64_t c = R0;
  for (int64_t r = R0 - 1, k = 0; k < q.heading_limit && r >= 1; --r, ++k) {
    if (empty(r, C0, r, C0 + Wt - 1)) break;
    c = r;
  }

  // R2 is one past the last row, whereas C2 below is the last column itself. The indents are cut
  // off at the sheet's edges.
  int64_t R1 = 0, R2 = 0, C1 = 0, Wd = 0;
  if (q.location == riuTLColumns) {
    R1 = c;
    R2 = R0 + H;
    C1 = std::max<int64_t>(C0 - q.pre_indent, 1);
    Wd = std::min<int64_t>(C0 + Wt + q.post_indent, sheet_cols + 1) - C1;
  } else {
    R1 = std::max<int64_t>(c - q.pre_indent, 1);
    R2 = std::min<int64_t>(R0 + H + q.post_indent, sheet_rows + 1);
    if (q.location == riuTLRows) {
      C1 = 1;
      Wd = sheet_cols;
    } else {
      C1 = C0;
      Wd = std::min<int64_t>(sheet_cols - C1 + 1, std::max<int64_t>(Wt, q.min_colcount));
    }
  }
  const int64_t C2 = C1 + Wd - 1, T2 = C0 + Wt - 1;

  if (!q.ignore_extra_data) {
    bool clean;
    if (q.location == riuTLColumns) {
      // Four strips are tested: left, right, below the table and above its heading. They span the
      // sheet's full height because whole columns will go; the other placements test only rows R1
      // to R2 - 1.
      clean = empty(1, C1, sheet_rows, C0 - 1) && empty(1, T2 + 1, sheet_rows, C2) &&
              empty(R0 + H, C0, sheet_rows, T2) && empty(1, C0, c - 1, T2);
    } else {
      clean = empty(R1, C1, R2 - 1, C0 - 1) && empty(R1, T2 + 1, R2 - 1, C2) &&
              empty(R0 + H, C0, R2 - 1, T2) && empty(R1, C0, c - 1, T2);
    }
    if (!clean) return kRiuRefused;
  }

  // The table's names, the names built on them, and the names over its cells.
  const String book_name = runtime::to_text(get(book, u"Name"));
  // A range may carry a sheet-level and a workbook-level name, and the host reports one at a time,
  // so the second pass picks up the other after the first is deleted. A read that fails means no
  // name is left.
  for (int pass = 0; pass < 2; ++pass) {
    Variant name;
    try {
      name = get(t, u"Name");
    } catch (const AutomationError&) {
      break;
    }
    const String n = runtime::to_text(get(name, u"Name"));
    String qualified;
    // An exclamation mark inside the name shows that it already carries its sheet, so one search
    // for the qualified text suffices.
    if (runtime::like(n, u"?*!?*")) {
      qualified = n;
    } else {
      delete_names_like(book, u"=" + like_escape(n) + u"*");
      // Finds the bare name inside a formula, as in =column(Sheet1!$E$10)-column(Tab)+1. Excluding
      // a preceding exclamation mark passes over a name of the same text qualified by another
      // sheet.
      delete_names_like(book, u"=*[!!]" + like_escape(n) + u"*");
      delete_names_like(book, u"=*" + like_escape(u"'" + book_name + u"'!" + n) + u"*");
      qualified = book_name + u"!" + n;
    }
    delete_names_like(book, u"=*" + like_escape(qualified) + u"*");
    call(name, u"Delete");
  }
  const String sheet_name = runtime::to_text(get(sh, u"Name"));
  const String address = runtime::to_text(get(t, u"Address"));
  // The host writes apostrophes around a sheet name only where needed, so both spellings are
  // searched. This must precede the deletion, after which the formulas would no longer contain the
  // address.
  delete_names_like(book, u"=*" + like_escape(quoted_sheet_name(sh) + u"!" + address) + u"*");
  delete_names_like(book, u"=*" + like_escape(sheet_name + u"!" + address) + u"*");

  switch (q.location) {
    case riuTLColumns:
      call(get(block(1, C1, 1, C2), u"EntireColumn"), u"Delete");
      break;
    case riuTLRows:
      call(get(block(R1, 1, R2 - 1, 1), u"EntireRow"), u"Delete");
      break;
    case riuTLRectangle:
      call(block(R1, C1, R2 - 1, C2), u"Delete", {xlShiftUp});
      break;
    default:
      // The reserved placement empties the cells but shifts nothing, so neighbouring cells keep
      // their position.
      call(block(R1, C1, R2 - 1, C2), u"Clear");
      break;
  }
  // The iterator is unbound because the table it referred to no longer exists.
  target.init(Variant::nothing(), Variant(int32_t(1)));
  return kRiuDone;
}

}  // namespace lorvane::tables
