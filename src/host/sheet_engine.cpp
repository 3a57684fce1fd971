#include "host/sheet_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "host/formula/displace.h"
#include "host/formula/function_call.h"
#include "host/host_error.h"
#include "host/value_entry.h"
#include "host/xlsx/kept_moves.h"
#include "runtime/ascii_case.h"
#include "runtime/convert.h"

namespace lorvane::host {

namespace {

// Deeper chains of formulas are finished by a sweep in sheet order, which keeps the stack small.
constexpr int kMaxEvalDepth = 200;

// Cells whose chains of precedents went deeper than kMaxEvalDepth.
struct DeepChains {
  bool overflow = false;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> frontier;  // sheet, row, column
  // The formulas being computed, outermost first, and the lowest place among them that a circular
  // reference reached: every formula from there up is in the loop.
  std::vector<std::tuple<int32_t, int32_t, int32_t>> computing;
  size_t loop_from = SIZE_MAX;
};

class BookEval final : public EvalHost {
 public:
  BookEval(WorkbookModel& book, int depth, DeepChains* overflow)
      : book_(book), depth_(depth), overflow_(overflow) {}
  GridSize grid() const override { return book_.app ? book_.app->grid : kGridXlsx; }

  Variant cell_value(int32_t sheet_id, int32_t r, int32_t c) override {
    SheetModel* s = book_.sheet_by_id(sheet_id);
    if (!s) return Variant(ErrorValue{kErrRef});
    Cell* cell = s->cells.find(r, c);
    if (!cell) return Variant();
    if (cell->formula && cell->calculating) {
      // A circular reference: the application, not iterating, gives the formulas of the loop 0.
      const auto& open = overflow_->computing;
      for (size_t i = open.size(); i-- > 0;)
        if (open[i] == std::make_tuple(sheet_id, r, c)) {
          overflow_->loop_from = std::min(overflow_->loop_from, i);
          break;
        }
      return Variant(0.0);
    }
    if (cell->formula && cell->calc_epoch != book_.epoch && !cell->calculating &&
        (book_.app == nullptr || book_.app->automatic())) {
      if (depth_ >= kMaxEvalDepth) {
        overflow_->overflow = true;
        overflow_->frontier.emplace_back(sheet_id, r, c);
      } else {
        recompute(*s, *cell, r, depth_ + 1, overflow_);
        cell = s->cells.find(r, c);
      }
    }
    return cell ? cell->value : Variant();
  }

  void for_each_value(const AreaRef& a, const std::function<void(const Variant&)>& f) override {
    SheetModel* s = book_.sheet_by_id(a.sheet);
    if (!s) return;
    // Formula cells are evaluated after the walk, since recomputing them writes to the cells being
    // walked. The callback thus gets constants first and formula results second, not in sheet
    // order; blank cells are skipped.
    std::vector<std::pair<int32_t, int32_t>> formulas;
    s->cells.for_each(a.rect, [&](int32_t r, const Cell& cell) {
      if (cell.formula)
        formulas.emplace_back(r, cell.col);
      else if (!cell.value.is_empty())
        f(cell.value);
    });
    for (auto [r, c] : formulas) f(cell_value(a.sheet, r, c));
  }

  std::optional<Rect> content_box(const AreaRef& a) override {
    SheetModel* s = book_.sheet_by_id(a.sheet);
    if (!s) return std::nullopt;
    std::optional<Rect> box;
    s->cells.for_each(a.rect, [&](int32_t r, const Cell& cell) {
      if (!cell.has_content()) return;
      Rect one{r, cell.col, r, cell.col};
      box = box ? bounding(*box, one) : one;
    });
    return box;
  }

  // kBookScope searches the book's names only, a sheet qualifier that sheet's names only, and no
  // qualifier the home sheet first and then the book.
  bool eval_name(StringView name, int32_t qualifier, int32_t home, int32_t row, int32_t col, int depth,
                 EvalValue& out) override {
    NameDef* def = qualifier == kBookScope ? find_name(book_, name, kNoSheet)
                   : qualifier != kNoSheet ? find_name(book_, name, qualifier)
                                           : lookup_name(book_, name, home);
    if (!def || !def->formula) return false;
    BookEval inner(book_, depth_ + 1, overflow_);
    EvalContext ctx{inner, def->scope != kNoSheet ? def->scope : home, row, col, depth};
    // The name's formula is taken as written for row 1, column 1, so relative references move by
    // the caller's distance from there: a caller in row 5, column 3 shifts them by 4 rows and 2
    // columns.
    ctx.shift_rows = row - 1;
    ctx.shift_cols = col - 1;
    out = evaluate(*def->formula, ctx);
    return true;
  }

  static void recompute(SheetModel& s, Cell& cell, int32_t r, int depth, DeepChains* deep) {
    const int32_t col = cell.col;
    if (kept_array_result(s, cell, r)) {
      cell.calc_epoch = s.book->epoch;
      return;
    }
    BookEval host(*s.book, depth, deep);
    EvalContext ctx{host, s.id, r, col, 0};
    const bool outer = deep->overflow;
    deep->overflow = false;
    cell.calculating = true;
    const size_t place = deep->computing.size();
    deep->computing.emplace_back(s.id, r, col);
    const Node* tree = cell.formula.get();
    EvalValue v;
    Variant result;
    try {
      v = evaluate(*tree, ctx);
      result = scalar_of(v, ctx);
    } catch (...) {
      cell.calculating = false;
      deep->overflow = outer;
      deep->computing.resize(place);
      if (deep->loop_from >= place) deep->loop_from = SIZE_MAX;
      throw;
    }
    deep->computing.resize(place);
    const bool in_loop = deep->loop_from <= place;
    if (deep->loop_from >= place) deep->loop_from = SIZE_MAX;  // the loop closes here
    if (in_loop) result = Variant(0.0);
    const bool mine = deep->overflow;
    deep->overflow = outer || mine;
    Cell* again = s.cells.find(r, col);
    if (!again || again->formula.get() != tree) return;
    again->calculating = false;
    again->value = result.is_empty()            ? Variant(0.0)
                   : result.is(VarType::Double) ? cell_number(result)
                                                : result;
    // A result that waited on a chain too deep to follow is computed again by the sweep.
    if (!mine) again->calc_epoch = s.book->epoch;
  }

  // The first cell of an array formula from a file keeps the result the file gave it while its formula is
  // the one read: computed here as a single value it would give another (the host has no array formulas).
  static bool kept_array_result(const SheetModel& s, const Cell& cell, int32_t r) {
    if (s.array_formulas.empty()) return false;
    auto it = s.array_formulas.find({r, cell.col});
    if (it == s.array_formulas.end()) return false;
    // The text must be produced with the same options as the stored one, or the comparison would
    // fail for an untouched formula. Once the formula is edited the texts differ and the cell is
    // computed normally.
    FormatOptions fo = format_options(*s.book, false);
    fo.home_sheet = s.id;
    fo.hides = nullptr;
    return format_formula(*cell.formula, fo) == it->second;
  }

  // Computes the stale formulas: first the cells where deep chains stopped, deepest first, then the
  // rest in sheet order, until nothing is left waiting.
  static void sweep(WorkbookModel& book, DeepChains& deep) {
    // A circular chain longer than the depth limit would come back forever: the work is bounded and
    // what is left keeps its last value, as a circular reference does.
    size_t formulas = 0;
    for (auto& s : book.sheets)
      for (auto& [r, row] : s->cells.entries())
        for (auto& cell : row.cells) formulas += cell.formula ? 1 : 0;
    // A chain of n cells needs about n / 100 steps here.
    size_t budget = formulas / 16 + 64;
    size_t last_left = SIZE_MAX;
    for (int pass = 0; pass < 256; ++pass) {
      DeepChains next;
      // The frontier is a stack. Starting from cell 1 of a long chain, cells 1 to 201 are entered
      // at depths 0 to 200 and cell 202 is reported here; it is then computed from depth 0, and so
      // on to the end of the chain.
      while (!deep.frontier.empty()) {
        if (budget-- == 0) return;
        auto [sid, r, c] = deep.frontier.back();
        deep.frontier.pop_back();
        SheetModel* s = book.sheet_by_id(sid);
        Cell* cell = s ? s->cells.find(r, c) : nullptr;
        // The same cell can be reported several times, and may meanwhile have been computed as a
        // precedent of another.
        if (!cell || !cell->formula || cell->calc_epoch == book.epoch) continue;
        recompute(*s, *cell, r, 0, &next);
        if (next.overflow) {
          // Follow the chain to its end first, then come back to this cell.
          deep.frontier.emplace_back(sid, r, c);
          // Pushed above the cell just put back, so the deeper cells are popped and computed
          // first.
          for (auto& f : next.frontier) deep.frontier.push_back(f);
        }
        // Cleared for the next step, since next collects only what a single recompute reports.
        next.frontier.clear();
        next.overflow = false;
      }
      size_t left = 0;
      for (auto& s : book.sheets) {
        // Positions are collected before computing, so the rows are not being iterated while
        // evaluation writes to cells.
        std::vector<std::pair<int32_t, int32_t>> stale;
        for (auto& [r, row] : s->cells.entries())
          for (auto& cell : row.cells)
            if (cell.formula && cell.calc_epoch != book.epoch) stale.emplace_back(r, cell.col);
        for (auto [r, c] : stale) {
          Cell* cell = s->cells.find(r, c);
          // A cell collected as stale may have been computed since, as a precedent of one before
          // it.
          if (cell && cell->calc_epoch != book.epoch) recompute(*s, *cell, r, 0, &next);
          if (cell && cell->calc_epoch != book.epoch) ++left;
        }
      }
      // Stop when everything is computed, or when a pass made no progress (a circle).
      if (!next.overflow || left >= last_left) return;
      last_left = left;
      // The places where this pass stopped become the starting points of the next.
      deep = std::move(next);
    }
  }

 private:
  WorkbookModel& book_;
  int depth_;
  DeepChains* overflow_;
};

void store_number_format(SheetModel& sheet, Cell& cell, StringView format) {
  cell.style = sheet.book->styles.with_entry_format(cell.style, format);
}

}  // namespace

ParseOptions parse_options(const WorkbookModel& book, bool r1c1, int32_t orow, int32_t ocol,
                           bool comma_union) {
  ParseOptions o;
  o.grid = book.app ? book.app->grid : kGridXlsx;
  o.r1c1 = r1c1;
  o.origin_row = orow;
  o.origin_col = ocol;
  o.comma_union = comma_union;
  // The lookup keeps a pointer to the book, so the options must not outlive it.
  const WorkbookModel* b = &book;
  o.find_sheet = [b](StringView name) {
    SheetModel* s = b->sheet_by_name(name);
    return s ? s->id : kNoSheet;
  };
  o.book_name = book.name;
  return o;
}

FormatOptions format_options(const WorkbookModel& book, bool r1c1, int32_t orow, int32_t ocol) {
  FormatOptions o;
  o.grid = book.app ? book.app->grid : kGridXlsx;
  o.r1c1 = r1c1;
  o.origin_row = orow;
  o.origin_col = ocol;
  const WorkbookModel* b = &book;
  GridSize g = o.grid;
  o.sheet_name = [b, g](int32_t id) {
    SheetModel* s = b->sheet_by_id(id);
    return s ? quote_sheet_name(s->name, g) : String(u"#REF");
  };
  o.book_prefix = quote_sheet_name(book.name, g);
  // The cast is there because find_name takes a mutable book; the lookup changes nothing.
  o.hides = [b](StringView name, int32_t sheet) {
    return find_name(const_cast<WorkbookModel&>(*b), name, sheet) != nullptr;
  };
  return o;
}

// The first attempt recurses. If it met the depth limit its value is provisional, so the sweep
// finishes the chain and the cell is read again.
Variant read_value(SheetModel& sheet, int32_t r, int32_t c) {
  DeepChains deep;
  BookEval host(*sheet.book, 0, &deep);
  Variant v = host.cell_value(sheet.id, r, c);
  if (!deep.overflow) return v;
  BookEval::sweep(*sheet.book, deep);
  return host.cell_value(sheet.id, r, c);
}

// Gives the text that stands for a cell's content: a formula with its equals sign, text with the
// apostrophe it was entered with, a date-formatted number as a date, other values through
// value_text.
String read_formula(SheetModel& sheet, int32_t r, int32_t c, bool r1c1) {
  const Cell* cell = sheet.cells.find(r, c);
  if (!cell) return {};
  if (cell->formula) {
    FormatOptions fo = format_options(*sheet.book, r1c1, r, c);
    fo.home_sheet = sheet.id;
    return u"=" + format_formula(*cell->formula, fo);
  }
  const Variant& v = cell->value;
  if (v.is_empty()) return {};
  if (v.is_string()) return cell->apostrophe ? u"'" + v.string() : v.string();
  if (v.is(VarType::Double)) {
    const Style& st = sheet.book->styles.get(cell->style);
    if (is_date_format(st.number_format)) {
      // If the number cannot be turned into date text, the exception is swallowed and the plain
      // number text below is returned.
      try {
        return runtime::to_text(Variant(Date{v.double_value()}));
      } catch (...) {
      }
    }
  }
  return value_text(v);
}

void enter_value(SheetModel& sheet, int32_t r, int32_t c, const Variant& v0) {
  Variant v = v0;
  if (v.is_array()) {
    // One cell takes the first element of an array.
    const Array& a = v.array();
    v = a.size() ? a.linear(0) : Variant();
  }
  if (v.is_object()) raise_host_error();
  if (v.is_string()) check_entered_text(v.string());  // before the cell changes
  Cell* existing = sheet.cells.find(r, c);
  if (!existing && (v.is_empty() || v.is_null())) return;  // nothing to store
  Cell& cell = existing ? *existing : sheet.cells.touch(r, c);
  cell.formula.reset();
  cell.apostrophe = false;
  if (v.is_empty() || v.is_null()) {
    cell.value.clear();
    return;
  }
  if (v.is_string()) {
    const Style& st = sheet.book->styles.get(cell.style);
    if (st.number_format == u"@") {
      cell.value = v;
      return;
    }
    ParsedEntry e = parse_entry(v.string());
    if (e.plain_text) {
      cell.value = v;  // shares the caller's text
      return;
    }
    if (e.formula) {
      enter_formula(sheet, r, c, Variant(e.formula_text), false);
      return;
    }
    cell.value = e.value.is(VarType::Double) ? cell_number(e.value) : std::move(e.value);
    cell.apostrophe = e.apostrophe;
    store_number_format(sheet, cell, e.number_format);
    return;
  }
  switch (v.type()) {
    case VarType::Double:
      cell.value = cell_number(v);
      return;
    case VarType::Boolean:
    case VarType::Error:
      cell.value = v;
      return;
    case VarType::Date:
      cell.value = Variant(v.date().serial);
      store_number_format(sheet, cell,
                          std::fmod(v.date().serial, 1.0) != 0 && std::floor(v.date().serial) != 0
                              ? u"m/d/yyyy h:mm"
                          : (std::floor(v.date().serial) == 0 && v.date().serial != 0) ? u"h:mm:ss"
                                                                                       : u"m/d/yyyy");
      return;
    case VarType::Currency:
      cell.value = Variant(runtime::to_double(v));
      store_number_format(sheet, cell, u"$#,##0.00_);($#,##0.00)");
      return;
    default:
      cell.value = cell_number(v);
      return;
  }
}

namespace {

// Functions the file format writes behind a prefix: the book remembers them so that saving puts it.
void note_file_prefixes(const Node& n, WorkbookModel& book) {
  if (n.kind == NodeKind::Function)
    if (const FunctionDef* def = find_function(n.text); def && def->file_prefix)
      book.future_functions.emplace(n.text, String(def->file_prefix));
  for (const auto& a : n.args) note_file_prefixes(*a, book);
}

}  // namespace

void enter_formula(SheetModel& sheet, int32_t r, int32_t c, const Variant& v, bool r1c1) {
  if (!v.is_string() || v.string().size() < 2 || v.string()[0] != u'=') {
    if (v.is_string() && sheet.book->styles.get(sheet.cells.style_at(r, c)).number_format == u"@") {
      enter_value(sheet, r, c, v);
      return;
    }
    enter_value(sheet, r, c, v);
    return;
  }
  NodePtr tree;
  try {
    tree = parse_formula(StringView(v.string()).substr(1), parse_options(*sheet.book, r1c1, r, c));
  } catch (const FormulaSyntaxError&) {
    raise_host_error();
  }
  bind_sheet_names(*tree, *sheet.book, sheet.id);
  note_file_prefixes(*tree, *sheet.book);
  Cell& cell = sheet.cells.touch(r, c);
  cell.apostrophe = false;
  // A formula that gives a date shows it as one in a General cell.
  if (StringView format = entry_format(*tree); !format.empty()) store_number_format(sheet, cell, format);
  cell.formula = std::move(tree);
  cell.value = Variant(0.0);
  cell.calc_epoch = 0;
  // Entering a formula computes it, whatever the calculation mode.
  DeepChains deep;
  BookEval::recompute(sheet, cell, r, 0, &deep);
  if (deep.overflow) BookEval::sweep(*sheet.book, deep);
}

// Raising the epoch makes the formulas stale. The sweep recomputes cells directly, but their
// precedents are read through cell_value, which asks whether calculation is automatic; hence the
// mode is switched for the run and then put back.
void calculate(WorkbookModel& book) {
  ++book.epoch;
  // Calculate works in manual mode too: the sweep computes regardless of the mode.
  AppModel* app = book.app;
  int32_t mode = app ? app->calculation : -4105;
  if (app) app->calculation = -4105;
  DeepChains deep;
  BookEval::sweep(book, deep);
  if (app) app->calculation = mode;
}

// The tree is evaluated as if in row 1, column 1. When a chain was too deep, the first result may
// rest on old values, so it is discarded and the tree evaluated again after the sweep.
EvalValue evaluate_tree(WorkbookModel& book, int32_t home_sheet, const Node& tree, int depth) {
  DeepChains deep;
  BookEval host(book, depth, &deep);
  EvalContext ctx{host, home_sheet, 1, 1, depth};
  EvalValue v = evaluate(tree, ctx);
  if (!deep.overflow) return v;
  BookEval::sweep(book, deep);
  return evaluate(tree, ctx);
}

// The leading equals sign is optional and commas may form unions. Unlike enter_formula, this lets
// a FormulaSyntaxError pass to the caller.
EvalValue evaluate_text(WorkbookModel& book, int32_t home_sheet, StringView text) {
  if (!text.empty() && text[0] == u'=') text.remove_prefix(1);
  NodePtr tree = parse_formula(text, parse_options(book, false, 1, 1, true));
  return evaluate_tree(book, home_sheet, *tree);
}

// Matches the exact scope, ignoring case. The pointer leads into the book's list of names, so do
// not keep it across changes to that list.
NameDef* find_name(WorkbookModel& book, StringView name, int32_t scope) {
  for (auto& n : book.names)
    if (n.scope == scope && runtime::equal_ci(n.name, name)) return &n;
  return nullptr;
}

NameDef* lookup_name(WorkbookModel& book, StringView name, int32_t home_sheet) {
  if (home_sheet != kNoSheet)
    if (NameDef* d = find_name(book, name, home_sheet)) return d;
  return find_name(book, name, kNoSheet);
}

// Ties unqualified names that this sheet defines to the sheet, throughout the tree. Names it does
// not define stay unqualified and are resolved at evaluation.
void bind_sheet_names(Node& n, WorkbookModel& book, int32_t sheet) {
  if (sheet == kNoSheet) return;
  if (n.kind == NodeKind::Name && n.name_sheet == kNoSheet && find_name(book, n.text, sheet))
    n.name_sheet = sheet;
  for (auto& a : n.args)
    if (a) bind_sheet_names(*a, book, sheet);
}

// One locked style within r is enough to raise. Protection counts only when it is on, covers
// contents and is not limited to the user interface.
void check_unlocked(SheetModel& sheet, const Rect& r) {
  if (!sheet.protection.on || !sheet.protection.contents || sheet.protection.ui_only) return;
  bool locked = false;
  const StyleTable& styles = sheet.book->styles;
  sheet.cells.for_each_style(r, [&](uint32_t id) { locked = locked || styles.get(id).locked; });
  if (locked) raise_host_error(text::kProtectedCell);
}

void check_unprotected(SheetModel& sheet, Permission needed) {
  const ProtectionModel& p = sheet.protection;
  if (!p.on || !p.contents || p.ui_only) return;
  switch (needed) {
    // No flag grants this permission, so it raises on each sheet that gets past the test above.
    case Permission::Any:
      break;
    case Permission::FormatCells:
      if (p.format_cells) return;
      break;
    case Permission::FormatColumns:
      if (p.format_columns) return;
      break;
    case Permission::FormatRows:
      if (p.format_rows) return;
      break;
    case Permission::InsertColumns:
      if (p.insert_columns) return;
      break;
    case Permission::InsertRows:
      if (p.insert_rows) return;
      break;
    case Permission::DeleteColumns:
      if (p.delete_columns) return;
      break;
    case Permission::DeleteRows:
      if (p.delete_rows) return;
      break;
  }
  raise_host_error(text::kProtectedCell);
}

// Raising the epoch makes the formulas of the whole book stale; nothing is computed here, only on
// a later read or sweep.
void changed(SheetModel& sheet) {
  sheet.book->saved = false;
  ++sheet.book->epoch;
}

namespace {

// Updates whatever refers to cells by position after the cells themselves have shifted: tracked
// areas, merges, the selection, formulas and names. Callers must shift first, so that formulas are
// found at their new places.
void apply_displacement(SheetModel& sheet, const Displacement& d) {
  sheet.tracker.apply(d);
  for (auto it = sheet.merges.begin(); it != sheet.merges.end();) {
    // A merge that lost its cells, or all but one, is gone.
    if (displace(*it, d) == Moved::Deleted || it->cells() < 2)
      it = sheet.merges.erase(it);
    else
      ++it;
  }
  // The move is tried on a copy, so a selection whose cells were deleted keeps its old rectangle.
  for (Rect& s : sheet.selection) {
    Rect t = s;
    if (displace(t, d) != Moved::Deleted) s = t;
  }
  WorkbookModel& book = *sheet.book;
  // All sheets are visited because their formulas can refer to this one; the id passed along tells
  // on which sheet each formula stands.
  for (auto& other : book.sheets)
    for (auto& [r, row] : other->cells.entries())
      for (auto& cell : row.cells)
        if (cell.formula) displace_formula(*cell.formula, d, other->id);
  for (auto& n : book.names)
    if (n.formula) displace_formula(*n.formula, d, n.scope);
  changed(sheet);
}

}  // namespace

void insert_cells(SheetModel& sheet, const Rect& r, bool down, bool format_from_after) {
  GridSize g = sheet.cells.grid();
  Displacement d;
  d.sheet = sheet.id;
  d.grid = g;
  d.along_rows = down;
  if (down) {
    d.at = r.r1;
    d.count = static_cast<int32_t>(r.rows());
    d.band_lo = r.c1;
    d.band_hi = r.c2;
    int32_t last = sheet.cells.last_row_in_band(r.c1, r.c2);
    if (last && int64_t(last) + d.count > g.rows) raise_host_error(text::kInsertOffSheet);
    xlsx::move_kept_refs(sheet, d);
    sheet.cells.shift_rows(d.at, d.count, d.band_lo, d.band_hi, format_from_after);
  } else {
    d.at = r.c1;
    d.count = static_cast<int32_t>(r.cols());
    d.band_lo = r.r1;
    d.band_hi = r.r2;
    int32_t last = sheet.cells.last_col_in_band(r.r1, r.r2);
    if (last && int64_t(last) + d.count > g.cols) raise_host_error(text::kInsertOffSheet);
    xlsx::move_kept_refs(sheet, d);
    sheet.cells.shift_cols(d.at, d.count, d.band_lo, d.band_hi, format_from_after);
  }
  apply_displacement(sheet, d);
}

void delete_cells(SheetModel& sheet, const Rect& r, bool up) {
  Displacement d;
  d.sheet = sheet.id;
  d.grid = sheet.cells.grid();
  d.along_rows = up;
  if (up) {
    d.at = r.r1;
    d.count = -static_cast<int32_t>(r.rows());
    d.band_lo = r.c1;
    d.band_hi = r.c2;
    xlsx::move_kept_refs(sheet, d);
    sheet.cells.shift_rows(d.at, d.count, d.band_lo, d.band_hi);
  } else {
    d.at = r.c1;
    d.count = -static_cast<int32_t>(r.cols());
    d.band_lo = r.r1;
    d.band_hi = r.r2;
    xlsx::move_kept_refs(sheet, d);
    sheet.cells.shift_cols(d.at, d.count, d.band_lo, d.band_hi);
  }
  apply_displacement(sheet, d);
}

// Looks for d, m, y, h or s outside quotes, escapes and brackets. Thus "day" in quotes or [Red]
// does not count, while yyyy does.
bool is_date_format(StringView f) {
  if (f.empty() || f == u"General" || f == u"@") return false;
  bool in_quotes = false, in_brackets = false;
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    if (c == u'"') in_quotes = !in_quotes;
    if (in_quotes) continue;
    // These three characters apply to the one after them, which is skipped so that a letter there
    // is not taken for a date part.
    if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
      continue;
    }
    if (c == u'[' && !in_brackets) {
      // An elapsed-time unit ([h], [mm], [ss]) makes a time format on its own.
      size_t j = i + 1;
      // Runs over repeats of the first letter: [hh] reaches the closing bracket and counts, while
      // [Magenta] stops at its second letter and does not.
      const char16_t unit = j < f.size() ? runtime::ascii_lower(f[j]) : 0;
      while (j < f.size() && runtime::ascii_lower(f[j]) == unit) ++j;
      if ((unit == u'h' || unit == u'm' || unit == u's') && j < f.size() && f[j] == u']') return true;
    }
    if (c == u'[') in_brackets = true;
    if (c == u']') in_brackets = false;
    if (in_brackets) continue;
    char16_t l = runtime::ascii_lower(c);
    if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's') {
      return true;
    }
  }
  return false;
}

bool is_currency_format(StringView f) {
  bool in_quotes = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (c == u'"') in_quotes = !in_quotes;
    if (in_quotes) continue;
    if (c == u'[') {
      // A tag: [$€-407] and [$USD] name a currency symbol, [$-409] only a locale; colours and
      // conditions name none.
      const size_t close = f.find(u']', i);
      const StringView tag = f.substr(i + 1, close == StringView::npos ? StringView::npos : close - i - 1);
      if (tag.size() > 1 && tag[0] == u'$' && tag[1] != u'-') return !is_date_format(f);
      if (close == StringView::npos) break;
      i = close;
      continue;
    }
    if (c == u'$') return !is_date_format(f);
  }
  return false;
}

}  // namespace lorvane::host
