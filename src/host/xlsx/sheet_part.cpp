#include "host/xlsx/sheet_part.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "host/value_entry.h"
#include "host/xlsx/future_functions.h"
#include "host/xlsx/password_verifier.h"
#include "host/xlsx/shared_strings_part.h"
#include "host/xlsx/sheet_chunks.h"
#include "host/xlsx/workbook_part.h"
#include "host/xlsx/xlsx_read_error.h"
#include "platform/font_column_width.h"

namespace lorvane::host::xlsx {

// Reads an A1 reference with letters in either case and no dollar signs. Letters count in base 26
// with A as 1, so "AB12" gives column 1 * 26 + 2 = 28 and row 12. Checking against the grid after
// each character also keeps the sums from overflowing on long input. The outputs are written only
// on success.
bool parse_cell_ref(std::string_view t, GridSize grid, int32_t& row, int32_t& col) {
  size_t i = 0;
  int64_t c = 0, r = 0;
  while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) {
    c = c * 26 + ((t[i] | 0x20) - 'a' + 1);
    if (c > grid.cols) return false;
    ++i;
  }
  if (i == 0 || i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    r = r * 10 + (t[i] - '0');
    if (r > grid.rows) return false;
  }
  if (r < 1 || c < 1) return false;
  row = static_cast<int32_t>(r);
  col = static_cast<int32_t>(c);
  return true;
}

namespace {

// The corners may come in any order: "C5:A1" gives rows 1 to 5 and columns 1 to 3. A single
// reference gives a rectangle of one cell.
bool parse_rect(std::string_view t, GridSize grid, Rect& out) {
  size_t colon = t.find(':');
  int32_t r1, c1, r2, c2;
  if (!parse_cell_ref(t.substr(0, colon), grid, r1, c1)) return false;
  if (colon == std::string_view::npos) {
    r2 = r1, c2 = c1;
  } else if (!parse_cell_ref(t.substr(colon + 1), grid, r2, c2)) {
    return false;
  }
  out = Rect{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

// Days from 1899-12-30 of an ISO 8601 date-time ("2024-03-01T12:00:00"); nullopt when malformed.
std::optional<double> iso_serial(std::string_view s) {
  int y, m, d, hh = 0, mm = 0;
  double ss = 0;
  std::string t(s);
  int n = std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &m, &d, &hh, &mm, &ss);
  if (n < 3) {
    // A time without a date is accepted as a fraction of a day, so "06:00" gives 0.25.
    if (std::sscanf(t.c_str(), "%d:%d:%lf", &hh, &mm, &ss) >= 2) return (hh * 3600 + mm * 60 + ss) / 86400.0;
    return std::nullopt;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // Days since the civil epoch, then shifted to the 1899-12-30 origin.
  y -= m <= 2;
  // Years here start in March, which puts the leap day last, and are grouped in 400-year eras of
  // 146097 days. For 2024-03-01 the era is 5, yoe 24, doy 0 and doe 8766, so the result is 730485
  // + 8766 - 719468 + 25569 = 45352.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = era * 146097.0 + doe - 719468.0 + 25569.0;
  return days + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// The outline attributes of a row or col element. A level outside 1..7 is no group (the application
// nests no deeper).
LineOutline outline_of(const XmlAttrs& a) {
  LineOutline o;
  if (const char* v = a.get("outlineLevel")) {
    const long level = to_long(v);
    if (level >= 1 && level <= kMaxOutlineLevel) o.level = static_cast<uint8_t>(level);
  }
  o.collapsed = xml_bool(a, "collapsed");
  return o;
}

// ---- Rows, read apart from the sheet
//
// The cells of sheetData are read in two steps: a RowParser turns row and cell elements into records,
// needing nothing but the part's text, so that parsers on several threads can read separate pieces of the
// rows at once; the SheetHandler then stores the records in file order on one thread, resolving what
// needs the workbook (shared strings, cell formats, formulas, the order of rows).

constexpr uint32_t kNoStyle = UINT32_MAX;

struct FormulaRecord {
  std::string text, master_ref;
  long shared = -1;
  bool array = false;
  bool has_result = false;  // the file gives the cell a result
  bool str_result = false;  // ... as a formula text result (t="str")
  // A formula of its own in a row of known number, parsed where it was read: its text as the host shows
  // it and its tree (null when the host cannot read it).
  bool parsed = false;
  String a1;
  NodePtr tree;
};

struct CellRecord {
  int32_t ref_row = 0;  // the row its reference names; 0 without a reference
  int32_t col = 0;
  uint32_t xf = 0;          // the file's cell format index
  long shared_string = -1;  // the value is this shared string
  bool number = false;      // a plain number (which a 1904 date format shifts)
  // The common formula (its own text, a number result, no array, in a numbered row) parsed where it was
  // read: its tree (null when the host cannot read it) and whether the file gives its result. Any other
  // formula comes whole in `formula`.
  bool parsed = false, has_result = false;
  NodePtr tree;
  Variant value;
  std::unique_ptr<FormulaRecord> formula;
};

struct RowRecord {
  int32_t given = 0;  // its r attribute; 0 without one (the row after the previous); -1 for the rest of
                      // the previous block's last row
  int32_t span_last = 0;
  bool hidden = false;
  double height = -1;      // a custom height
  uint32_t xf = kNoStyle;  // a format of the whole row
  size_t cells_end = 0;    // its cells are those before this index of the block's cells
  LineOutline outline{};
};

struct RowBlock {
  std::vector<RowRecord> rows;
  std::vector<CellRecord> cells;
  std::vector<std::string> lost;
  FuturePrefixes future;  // the prefixes its parsed formulas' functions had
  void clear() {
    rows.clear();
    cells.clear();
    lost.clear();
    future.clear();
  }
};

// Hands out the cells the workbook may still take, a batch at a time, so that threads seldom meet.
class CellAllowance {
 public:
  explicit CellAllowance(std::atomic<uint64_t>* left) : left_(left) {}
  CellAllowance(const CellAllowance&) = delete;
  ~CellAllowance() { give_back(); }
  void take_one() {
    if (mine_ == 0) refill();
    --mine_;
  }
  void give_back() {
    if (left_ && mine_) left_->fetch_add(mine_);
    taken_ -= mine_;
    mine_ = 0;
  }
  // The cells taken from the workbook's count and not given back.
  uint64_t taken() const noexcept { return taken_; }

 private:
  void refill() {
    uint64_t want = kBatch;
    uint64_t have = left_->load();
    for (;;) {
      if (have == 0) fail("the workbook holds more cells than can be opened");
      const uint64_t got = std::min(have, want);
      if (left_->compare_exchange_weak(have, have - got)) {
        mine_ = got;
        taken_ += got;
        return;
      }
    }
  }
  static constexpr uint64_t kBatch = 4096;
  std::atomic<uint64_t>* left_;
  uint64_t mine_ = 0, taken_ = 0;
};

class RowParser {
  // A cell's t attribute; an unknown type reads as a number, as no attribute does.
  enum class Type : uint8_t { Number, Shared, InlineString, FormulaText, Boolean, Error, Date };
  static Type type_of(const char* t) {
    if (!t) return Type::Number;
    const std::string_view v(t);
    if (v == "s") return Type::Shared;
    if (v == "str") return Type::FormulaText;
    if (v == "inlineStr") return Type::InlineString;
    if (v == "b") return Type::Boolean;
    if (v == "e") return Type::Error;
    if (v == "d") return Type::Date;
    return Type::Number;
  }

 public:
  // `book`, `sheet`: where the cells go, which formulas are parsed against (only read here).
  RowParser(const SheetContext& ctx, GridSize grid, const std::string& part, RowBlock& out,
            const WorkbookModel& book, int32_t sheet)
      : grid_(grid),
        part_(part),
        out_(out),
        book_(book),
        sheet_(sheet),
        options_(parse_options(book, false)),
        cells_left_(ctx.cells_left),
        meter_(ctx.budget, "cells") {}

  // Whether an element belongs to the rows: a row, a cell or what a cell holds.
  bool wants(std::string_view name) const { return in_cell_ || name == "row" || name == "c"; }
  bool in_cell() const { return in_cell_; }

  // The path every cell takes, with all it calls inlined (the compiler does not always choose to).
  [[gnu::flatten]] void start(std::string_view name, const XmlAttrs& a) {
    if (in_cell_) return cell_child(name, a);
    if (name == "row") return row_start(a);
    if (name == "c") return cell_start(a);
  }

  void end(std::string_view name) {
    if (!in_cell_) return;
    if (name == "c") return cell_end();
    if (name == "f")
      in_f_ = false;
    else if (name == "v")
      in_v_ = false;
    else if (name == "is")
      in_is_ = false;
    else if (in_is_)
      inline_.end(name);
  }

  void text(std::string_view data) {
    if (in_f_)
      f_text_.append(data);
    else if (in_v_)
      v_text_.append(data);
    else if (in_is_)
      inline_.text(data);
  }

  // Passes the charges on and gives back the cells not used.
  void done() {
    meter_.flush();
    cells_left_.give_back();
  }
  // What this parser took from the budget and from the workbook's cells (after done, or after a failure
  // and give_back), so that a read that starts over can return it.
  void give_back() { cells_left_.give_back(); }
  uint64_t charged() const noexcept { return meter_.flushed(); }
  uint64_t cells_taken() const noexcept { return cells_left_.taken(); }

 private:
  [[noreturn]] void bad(const std::string& what) { fail(part_ + ": " + what); }

  void row_start(const XmlAttrs& a) {
    in_row_ = true;
    RowRecord row;
    if (a.has("r")) {
      const long r = to_long(a.str("r"));
      if (r < 1 || r > grid_.rows) bad("row " + std::to_string(r) + " is out of order or place");
      row.given = static_cast<int32_t>(r);
    }
    if (const char* spans = a.get("spans")) {
      const char* colon = std::strchr(spans, ':');
      long hi = colon ? to_long(colon + 1) : 0;
      if (hi > 0 && hi <= grid_.cols) row.span_last = static_cast<int32_t>(hi);
    }
    row.hidden = xml_bool(a, "hidden");
    if (!row.hidden && xml_bool(a, "customHeight") && a.has("ht")) {
      double ht = std::strtod(a.get("ht"), nullptr);
      if (std::isfinite(ht) && ht >= 0 && ht <= kMaxRowHeight) row.height = ht;
    }
    if (xml_bool(a, "customFormat") && a.has("s")) row.xf = xf_of(a.str("s"));
    row.outline = outline_of(a);
    row.cells_end = out_.cells.size();
    out_.rows.push_back(row);
    col_ = 0;
    meter_.charge(MemoryCost::row);
  }

  uint32_t xf_of(std::string_view s) {
    if (s.empty()) return 0;
    long i = to_long(s, -1);
    if (i < 0 || uint64_t(i) >= kNoStyle) bad("style index " + std::string(s) + " is out of range");
    return static_cast<uint32_t>(i);
  }

  void cell_start(const XmlAttrs& a) {
    const char *ref = nullptr, *type = nullptr, *style_text = nullptr;
    a.each([&](std::string_view n, const char* v) {
      if (n.size() != 1) return;
      if (n[0] == 'r')
        ref = v;
      else if (n[0] == 't')
        type = v;
      else if (n[0] == 's')
        style_text = v;
    });
    if (!in_row_) bad("a cell outside a row");
    // A cell after its row's end, past the rows stored so far, still belongs to that row.
    if (out_.rows.empty()) out_.rows.push_back(RowRecord{-1});
    CellRecord& cell = out_.cells.emplace_back();
    int32_t r = 0, c = col_ + 1;
    if (ref && !parse_cell_ref(ref, grid_, r, c)) bad("invalid cell reference '" + std::string(ref) + "'");
    if (c <= col_ || c > grid_.cols) bad("cells out of order in a row");
    cells_left_.take_one();
    meter_.charge(MemoryCost::cell);
    col_ = c;
    cell.ref_row = r;
    cell.col = c;
    cell.xf = style_text ? xf_of(style_text) : 0;
    in_cell_ = true;
    type_ = type_of(type);
    v_text_.clear();
    f_text_.clear();
    has_f_ = has_v_ = false;
    formula_ = FormulaRecord{};
  }

  void cell_child(std::string_view name, const XmlAttrs& a) {
    if (name == "v") {
      in_v_ = has_v_ = true;
    } else if (name == "f") {
      in_f_ = has_f_ = true;
      std::string_view t = a.str("t");
      if (t == "shared" && a.has("si")) {
        formula_.shared = to_long(a.str("si"), -1);
        if (formula_.shared < 0) bad("invalid shared formula index");
        if (a.has("ref")) formula_.master_ref = a.str("ref");
      } else if (t == "array") {
        out_.lost.push_back("array formulas");  // kept as plain formulas of their first cell
        formula_.array = true;
      } else if (t == "dataTable") {
        has_f_ = false;  // a what-if table: the values stay
        out_.lost.push_back("data tables");
      }
    } else if (name == "is") {
      in_is_ = true;
    } else if (in_is_) {
      inline_.start(name);
    }
  }

  void cell_value(CellRecord& cell) {
    if (type_ == Type::InlineString) {
      meter_.charge(MemoryCost::text + 2 * inline_.size());
      cell.value = Variant(inline_.take());
      return;
    }
    if (!has_v_) return;
    if (type_ == Type::Shared) {
      cell.shared_string = to_long(v_text_, -1);
      if (cell.shared_string < 0) bad("shared string index " + v_text_ + " is out of range");
      return;
    }
    if (type_ == Type::FormulaText) {
      meter_.charge(MemoryCost::text + 2 * v_text_.size());
      cell.value = Variant(decode_escapes(v_text_));
      return;
    }
    if (type_ == Type::Boolean) {
      cell.value = Variant(v_text_ == "1" || v_text_ == "true");
      return;
    }
    if (type_ == Type::Error) {
      int32_t code = error_code_of(utf16(v_text_));
      cell.value = Variant(ErrorValue{code ? code : kErrNA});
      return;
    }
    if (type_ == Type::Date) {
      auto d = iso_serial(v_text_);
      if (!d) bad("invalid date '" + v_text_ + "'");
      cell.value = Variant(*d);
      return;
    }
    if (v_text_.empty()) return;
    double d = 0;
    const char* first = v_text_.data();
    const char* last = first + v_text_.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    auto [end, ec] = std::from_chars(first, last, d);
    if (ec != std::errc() || end != last || !std::isfinite(d)) bad("invalid number '" + v_text_ + "'");
    cell.value = Variant(d);
    cell.number = true;
  }

  void cell_end() {
    in_cell_ = in_f_ = in_v_ = in_is_ = false;
    CellRecord& cell = out_.cells.back();
    cell_value(cell);
    if (has_f_) {
      meter_.charge(MemoryCost::formula + 16 * f_text_.size());
      formula_.text = std::move(f_text_);
      f_text_.clear();
      formula_.has_result =
          (has_v_ && (!v_text_.empty() || type_ == Type::FormulaText)) || type_ == Type::InlineString;
      formula_.str_result = type_ == Type::FormulaText;
      const int32_t row = out_.rows.back().given;
      if (formula_.shared < 0 && !formula_.text.empty() && row > 0) {
        parse_here(row, cell.col);
        if (!formula_.str_result && !formula_.array) {
          cell.parsed = true;
          cell.has_result = formula_.has_result;
          cell.tree = std::move(formula_.tree);
        }
      }
      if (!cell.parsed) cell.formula = std::make_unique<FormulaRecord>(std::move(formula_));
    }
    out_.rows.back().cells_end = out_.cells.size();
  }

  // A cell's own formula, parsed as the store would parse it.
  void parse_here(int32_t row, int32_t col) {
    formula_.parsed = true;
    formula_.a1 = strip_future_prefixes(decode_escapes(formula_.text), out_.future);
    options_.origin_row = row;
    options_.origin_col = col;
    try {
      formula_.tree = parse_formula(formula_.a1, options_);
      bind_sheet_names(*formula_.tree, const_cast<WorkbookModel&>(book_), sheet_);
    } catch (const FormulaSyntaxError&) {
      formula_.tree.reset();
    }
  }

  GridSize grid_;
  const std::string& part_;
  RowBlock& out_;
  const WorkbookModel& book_;
  int32_t sheet_;
  ParseOptions options_;
  CellAllowance cells_left_;
  Meter meter_;
  bool in_row_ = false;
  int32_t col_ = 0;
  bool in_cell_ = false, in_f_ = false, in_v_ = false, in_is_ = false;
  bool has_f_ = false, has_v_ = false;
  Type type_ = Type::Number;
  std::string v_text_, f_text_;
  FormulaRecord formula_;
  TextCollector inline_;
};

// Parses one piece of the rows on its own (wrapped as a sheetData element of its own).
class PieceHandler final : public XmlHandler {
 public:
  PieceHandler(const SheetContext& ctx, GridSize grid, const std::string& part, RowBlock& out,
               const WorkbookModel& book, int32_t sheet)
      : rows_(ctx, grid, part, out, book, sheet) {}
  void start(std::string_view name, const XmlAttrs& a) override {
    if (rows_.wants(name)) return rows_.start(name, a);
    // The piece's own wrapper comes first; another sheetData means the cut went wrong.
    if (name == "sheetData" && wrapped_++) fail("a sheetData inside the rows");
  }
  void end(std::string_view name) override { rows_.end(name); }
  void text(std::string_view data) override { rows_.text(data); }
  void done() { rows_.done(); }
  void give_back() { rows_.give_back(); }
  uint64_t charged() const noexcept { return rows_.charged(); }
  uint64_t cells_taken() const noexcept { return rows_.cells_taken(); }

 private:
  RowParser rows_;
  int wrapped_ = 0;
};

class SheetHandler final : public XmlHandler {
 public:
  SheetHandler(SheetModel& sheet, const SheetContext& ctx, const std::string& part)
      : s_(sheet),
        ctx_(ctx),
        grid_(sheet.cells.grid()),
        part_(part),
        rows_(ctx, sheet.cells.grid(), part_, pending_, *sheet.book, sheet.id),
        merges_meter_(ctx.budget, "merged areas"),
        areas_meter_(ctx.budget, "selection areas") {
    shown_ = "sheet '" + utf8(sheet.name) + "'";
  }

  bool selected = false;

  void done() {
    store_pending();
    rows_.done();
    merges_meter_.flush();
    areas_meter_.flush();
  }

  void start(std::string_view name, const XmlAttrs& a) override {
    if (rows_.wants(name)) {
      // Rows read here are stored one at a time, before the next begins.
      if (name == "row" && !rows_.in_cell()) store_pending();
      return rows_.start(name, a);
    }
    store_pending();
    if (name == "sheetData" && stream_ && rows_begin_ == kNowhere)
      rows_begin_ = stream_->byte_index() + stream_->byte_count();
    if (name == "col") return col(a);
    if (name == "sheetFormatPr") return format_pr(a);
    if (name == "mergeCell") return merge(a);
    if (name == "sheetView") {
      if (!view_seen_) selected = xml_bool(a, "tabSelected");
      in_first_view_ = !view_seen_;
      view_seen_ = true;
      return;
    }
    if (name == "pane" && in_first_view_) return pane(a);
    if (name == "selection" && in_first_view_) return selection(a);
    if (name == "sheetProtection") return protection(a);
    if (name == "pageSetUpPr") {
      fit_to_page_ = xml_bool(a, "fitToPage");
      if (fit_to_page_) s_.page.zoom = Variant(false);
      return;
    }
    if (name == "pageMargins") return margins(a);
    if (name == "pageSetup") return page_setup(a);
    // Conditional formats, validations, hyperlinks, drawings and the other elements after the cells are
    // kept whole beside the sheet (kept_capture) and written back.
  }

  void end(std::string_view name) override {
    if (rows_.in_cell()) return rows_.end(name);
    if (name == "sheetView") in_first_view_ = false;
    if (name == "sheetData" && stream_ && rows_begin_ != kNowhere) rows_end_ = stream_->byte_index();
  }

  // The stream this handler is fed by, which tells where the rows begin and end in the part.
  void watch(const XmlStream* stream) { stream_ = stream; }
  static constexpr uint64_t kNowhere = UINT64_MAX;
  uint64_t rows_begin() const noexcept { return rows_begin_; }
  uint64_t rows_end() const noexcept { return rows_end_; }

  void text(std::string_view data) override { rows_.text(data); }

  // Stores rows parsed elsewhere, in file order, as if they had been read here.
  void store(RowBlock& block) {
    for (const std::string& what : block.lost) lose(what);
    for (auto& [name, prefix] : block.future) s_.book->future_functions.emplace(name, prefix);
    size_t next = 0;
    for (const RowRecord& row : block.rows) {
      if (row.given >= 0) begin_row(row);
      for (; next < row.cells_end; ++next) put_cell(block.cells[next]);
    }
    block.clear();
  }

 private:
  [[noreturn]] void bad(const std::string& what) { fail(part_ + ": " + what); }
  void lose(const std::string& what) {
    // The list of losses is optional; without one nothing is noted.
    if (ctx_.lost) ctx_.lost->insert(what + " on " + shown_);
  }

  void store_pending() {
    if (!pending_.rows.empty() || !pending_.lost.empty()) store(pending_);
  }

  uint32_t style(uint32_t xf) {
    if (xf >= ctx_.styles->size()) bad("style index " + std::to_string(xf) + " is out of range");
    return (*ctx_.styles)[xf];
  }

  uint32_t style(std::string_view s) {
    // A missing style index means the file's first style, so the table from the context must have
    // at least one entry. The result is an id in the workbook's style table, not the file's index.
    if (s.empty()) return (*ctx_.styles)[0];
    long i = to_long(s, -1);
    if (i < 0 || size_t(i) >= ctx_.styles->size()) bad("style index " + std::string(s) + " is out of range");
    return (*ctx_.styles)[size_t(i)];
  }

  void apply_layer(const Rect& r, uint32_t st) {
    // The style is held as a copy, because the edit works on the same style table it comes from.
    // The edit replaces the whole style, so nothing of what the cells had before is merged in.
    const Style target = s_.book->styles.get(st);
    StyleEdit edit(s_.book->styles, [&target](Style& x) { x = target; });
    s_.cells.apply_style(r, edit);
  }

  void begin_row(const RowRecord& row) {
    const int32_t r = row.given ? row.given : row_ + 1;
    if (r < 1 || r > grid_.rows || r <= row_) bad("row " + std::to_string(r) + " is out of order or place");
    row_ = r;
    const int32_t last = row.span_last ? row.span_last : last_guess_;
    cursor_.emplace(s_.cells.row_cursor(row_, std::max(last, 1)));
    if (row.hidden)
      s_.cells.row_pt()[row_] = 0;
    else if (row.height >= 0)
      s_.cells.row_pt()[row_] = row.height;
    if (row.outline != LineOutline{}) s_.cells.row_outline()[row_] = row.outline;
    if (row.xf != kNoStyle) {
      uint32_t st = style(row.xf);
      if (st != s_.cells.sheet_style()) apply_layer(Rect{row_, 1, row_, grid_.cols}, st);
      // The layer changed the row: the cursor looks it up again.
      cursor_.emplace(s_.cells.row_cursor(row_, std::max(last, 1)));
    }
  }

  bool date_style(uint32_t st) {
    // The answer is remembered per style id, as -1 for not yet asked, 0 for no and 1 for yes, so
    // that a number format is examined once and not for every cell.
    if (st >= date_kind_.size()) date_kind_.resize(st + 1, -1);
    if (date_kind_[st] < 0) date_kind_[st] = is_date_format(s_.book->styles.get(st).number_format) ? 1 : 0;
    return date_kind_[st] == 1;
  }

  // A formula as the file writes it, as the host shows it.
  String file_formula(const std::string& text) {
    return strip_future_prefixes(decode_escapes(text), s_.book->future_functions);
  }

  // The formula text of the cell: its own, or its shared formula's moved to it.
  std::optional<String> formula_text(const FormulaRecord& f) {
    if (f.shared < 0) return f.text.empty() ? std::nullopt : std::optional<String>(file_formula(f.text));
    auto it = shared_.find(f.shared);
    if (!f.text.empty() && !f.master_ref.empty()) {
      // The master: its text, kept in R1C1 relative to itself for the cells that share it.
      String a1 = file_formula(f.text);
      try {
        NodePtr tree = parse_formula(a1, parse_options(*s_.book, false, row_, col_));
        FormatOptions fo = format_options(*s_.book, true, row_, col_);
        fo.home_sheet = s_.id;
        shared_[f.shared] = format_formula(*tree, fo);
      } catch (const FormulaSyntaxError&) {
        shared_[f.shared] = String();
      }
      return a1;
    }
    if (it == shared_.end()) bad("a shared formula used before its master");
    if (it->second.empty()) return String();
    // The R1C1 text read from this cell, written back in A1.
    try {
      NodePtr tree = parse_formula(it->second, parse_options(*s_.book, true, row_, col_));
      FormatOptions fo = format_options(*s_.book, false, row_, col_);
      fo.home_sheet = s_.id;
      return format_formula(*tree, fo);
    } catch (const FormulaSyntaxError&) {
      return String();
    }
  }

  const Variant& shared_string(long i) {
    if (!strings_)
      strings_ = ctx_.shared_strings  ? ctx_.shared_strings
                 : ctx_.later_strings ? &ctx_.later_strings->get()
                                      : &no_strings_;
    if (size_t(i) >= strings_->size()) bad("shared string index " + std::to_string(i) + " is out of range");
    return (*strings_)[size_t(i)];
  }

  void put_cell(CellRecord& rec) {
    if (rec.ref_row && rec.ref_row != row_)
      bad("cell " + utf8(column_letters(rec.col)) + std::to_string(rec.ref_row) + " lies outside its row");
    col_ = rec.col;
    const uint32_t st = style(rec.xf);
    Variant value = rec.shared_string >= 0                          ? shared_string(rec.shared_string)
                    : rec.number && ctx_.date1904 && date_style(st) ? Variant(rec.value.double_value() + 1462)
                                                                    : std::move(rec.value);
    std::optional<String> ftext;
    NodePtr tree;
    bool unreadable = false;
    if (rec.parsed) {
      tree = std::move(rec.tree);
      unreadable = !tree;
    } else if (rec.formula && rec.formula->parsed) {
      ftext = std::move(rec.formula->a1);
      tree = std::move(rec.formula->tree);
      unreadable = !tree;
    } else if (rec.formula) {
      ftext = formula_text(*rec.formula);
      if (ftext) {
        try {
          if (ftext->empty()) throw FormulaSyntaxError("shared formula");
          tree = parse_formula(*ftext, parse_options(*s_.book, false, row_, col_));
          bind_sheet_names(*tree, *s_.book, s_.id);
        } catch (const FormulaSyntaxError&) {
          tree.reset();
          unreadable = true;
        }
      }
    }
    if (unreadable && !unreadable_seen_)
      lose("formulas the host cannot read (the first in " + utf8(column_letters(col_)) +
           std::to_string(row_) + ")");
    unreadable_seen_ = unreadable_seen_ || unreadable;
    // An error constant, which the file has no plain cell type for when it comes from libxlsxwriter, is
    // written as its literal as a formula with the same literal as its text result.
    if (tree && rec.formula && rec.formula->str_result && value.is_string() && *ftext == value.string() &&
        error_code_of(*ftext) != 0) {
      value = Variant(ErrorValue{error_code_of(*ftext)});
      tree.reset();
    }
    if (!tree && value.is_empty() && st == s_.cells.background_style(row_, col_)) return;
    Cell& cell = cursor_->touch(col_);
    cell.style = st;
    // A finite number other than zero is stored as it is; the rest as a cell holds it.
    if (value.is(VarType::Double) && (value.double_value() == 0 || !std::isfinite(value.double_value())))
      cell.value = cell_number(value);
    else
      cell.value = std::move(value);
    if (tree) {
      const bool array = rec.formula && rec.formula->array;
      if (array) {
        FormatOptions fo = format_options(*s_.book, false);
        fo.home_sheet = s_.id;
        fo.hides = nullptr;
        s_.array_formulas[{row_, col_}] = format_formula(*tree, fo);
      }
      cell.formula = std::move(tree);
      // A cached result stands until something changes; a formula saved without one is computed when read.
      // A file that asks for a full calculation on load (libxlsxwriter's always do) has no results to trust:
      // it could not write an error or a boolean result. The host cannot compute an array formula, so the
      // result the file gives the first cell of one is kept in any case.
      const bool has_result = rec.formula ? rec.formula->has_result : rec.has_result;
      const bool cached = has_result && (!ctx_.full_calc_on_load || array);
      cell.calc_epoch = cached ? s_.book->epoch : 0;
      if (!cached) cell.value = Variant(0.0);
    }
    last_guess_ = std::max(last_guess_, col_);
  }

  void col(const XmlAttrs& a) {
    long lo = to_long(a.str("min")), hi = to_long(a.str("max"));
    if (lo < 1 || hi < lo || lo > grid_.cols) bad("invalid column span");
    hi = std::min<long>(hi, grid_.cols);
    // Overlapping spans could make a small part cost a great deal of time: the columns described are counted.
    col_sets_ += hi - lo + 1;
    if (col_sets_ > 4 * int64_t(grid_.cols)) bad("too many column descriptions");
    const bool hidden = xml_bool(a, "hidden");
    std::optional<int> px;
    if (hidden) {
      px = 0;
    } else if (a.has("width")) {
      double w = std::strtod(a.get("width"), nullptr);
      if (std::isfinite(w) && w >= 0 && w <= 255) {
        px = platform::column_px_from_file_width(w, standard_mdw());
      }
    }
    if (px) {
      if (lo == 1 && hi == grid_.cols && *px > 0) {
        s_.base_col_px = *px;  // 0 there would mean the standard width
      } else if (*px != default_col_px(s_) || hidden || (xml_bool(a, "customWidth") && hi - lo < 1024)) {
        for (long c = lo; c <= hi; ++c) s_.cells.col_px()[int32_t(c)] = *px;
      }
    }
    if (a.has("style")) {
      uint32_t st = style(a.str("style"));
      if (st != s_.cells.sheet_style()) apply_layer(Rect{1, int32_t(lo), grid_.rows, int32_t(hi)}, st);
    }
    if (const LineOutline o = outline_of(a); o != LineOutline{})
      for (long c = lo; c <= hi; ++c) s_.cells.col_outline()[int32_t(c)] = o;
  }

  void format_pr(const XmlAttrs& a) {
    if (const char* h = a.get("defaultRowHeight")) {
      double ht = std::strtod(h, nullptr);
      // A height that matches the host's standard is not stored, and the tolerance absorbs
      // rounding in the text. Zero, negative and oversized heights are ignored, not treated as
      // errors.
      if (std::isfinite(ht) && ht > 0 && ht <= kMaxRowHeight && std::fabs(ht - kDefaultRowHeight) > 1e-9)
        s_.base_row_pt = ht;
    }
    if (const char* w = a.get("defaultColWidth")) {
      double cw = std::strtod(w, nullptr);
      if (std::isfinite(cw) && cw > 0 && cw <= 255) {
        int px = platform::column_px_from_file_width(cw, standard_mdw());
        if (px != default_col_px(s_)) s_.base_col_px = px;
      }
    }
  }

  void merge(const XmlAttrs& a) {
    Rect r;
    if (!parse_rect(a.str("ref"), grid_, r)) bad("invalid merge '" + std::string(a.str("ref")) + "'");
    merges_meter_.charge(MemoryCost::merge);
    if (r.cells() > 1) s_.merges.push_back(r);
  }

  void pane(const XmlAttrs& a) {
    std::string_view state = a.str("state");
    if (state != "frozen" && state != "frozenSplit") {
      if (a.has("xSplit") || a.has("ySplit")) lose("split windows");
      return;
    }
    // Frozen splits count columns and rows; a writer may put them as decimals ("1.0").
    const double x = std::strtod(std::string(a.str("xSplit")).c_str(), nullptr);
    const double y = std::strtod(std::string(a.str("ySplit")).c_str(), nullptr);
    if (!(x >= 0 && x < grid_.cols && y >= 0 && y < grid_.rows)) bad("invalid frozen pane");
    s_.split_col = static_cast<int32_t>(x);
    s_.split_row = static_cast<int32_t>(y);
    s_.freeze = x > 0 || y > 0;
  }

  void selection(const XmlAttrs& a) {
    int32_t r, c;
    if (const char* cell = a.get("activeCell"); cell && parse_cell_ref(cell, grid_, r, c)) {
      s_.active_row = r;
      s_.active_col = c;
    }
    std::vector<Rect> areas;
    std::string_view sq = a.str("sqref");
    size_t start = 0;
    while (start < sq.size()) {
      size_t sp = sq.find(' ', start);
      if (sp == std::string_view::npos) sp = sq.size();
      Rect rc;
      areas_meter_.charge(MemoryCost::area);
      if (parse_rect(sq.substr(start, sp - start), grid_, rc)) areas.push_back(rc);
      start = sp + 1;
    }
    if (!areas.empty()) s_.selection = areas;
  }

  // Margins in inches, as points.
  void margins(const XmlAttrs& a) {
    PageSetupModel& p = s_.page;
    auto inches = [&a](std::string_view n, double& out) {
      const std::string_view t = a.str(n);
      double v = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      // 0.75 inches becomes 54 points. A missing, malformed or out-of-range margin leaves the
      // model's value alone.
      if (!t.empty() && ec == std::errc() && end == t.data() + t.size() && v >= 0 && v < 50) out = v * 72;
    };
    inches("left", p.left_margin);
    inches("right", p.right_margin);
    inches("top", p.top_margin);
    inches("bottom", p.bottom_margin);
    inches("header", p.header_margin);
    inches("footer", p.footer_margin);
  }

  // Orientation and scaling; pages across and down count only when the sheet fits to pages
  // (0 there is "as many as needed").
  void page_setup(const XmlAttrs& a) {
    PageSetupModel& p = s_.page;
    if (a.str("orientation") == "landscape") p.orientation = 2;
    if (fit_to_page_) {
      auto pages = [&a](std::string_view n) {
        const long v = to_long(a.str(n), 1);
        // Zero or less becomes False, which leaves that direction unlimited; text that is not a
        // number counts as one page, and large counts stop at 32767.
        return v <= 0 ? Variant(false) : Variant(int32_t(std::min(v, 32767L)));
      };
      p.fit_wide = a.has("fitToWidth") ? pages("fitToWidth") : Variant(1);
      p.fit_tall = a.has("fitToHeight") ? pages("fitToHeight") : Variant(1);
    } else if (a.has("scale")) {
      const long v = to_long(a.str("scale"), 100);
      // A scale outside 10 to 400 percent is ignored and the model keeps its zoom.
      if (v >= 10 && v <= 400) p.zoom = Variant(int32_t(v));
    }
  }

  void protection(const XmlAttrs& a) {
    if (!xml_bool(a, "sheet")) return;
    ProtectionModel& p = s_.protection;
    // Starts from fresh defaults, so nothing set earlier remains beside the flags of this element.
    p = ProtectionModel{};
    p.on = true;
    p.contents = true;
    // In the file a set flag locks the action; the host's flags say what is allowed.
    p.drawing = xml_bool(a, "objects");
    p.scenarios = xml_bool(a, "scenarios");
    // A missing attribute counts as locked, so formatCells="0" has to be present for the action to
    // be allowed. The two flags above are taken over without this inversion.
    p.format_cells = !xml_bool(a, "formatCells", true);
    p.format_columns = !xml_bool(a, "formatColumns", true);
    p.format_rows = !xml_bool(a, "formatRows", true);
    p.insert_columns = !xml_bool(a, "insertColumns", true);
    p.insert_rows = !xml_bool(a, "insertRows", true);
    p.delete_columns = !xml_bool(a, "deleteColumns", true);
    p.delete_rows = !xml_bool(a, "deleteRows", true);
    p.verifier = read_verifier(a, "password", "");
  }

  SheetModel& s_;
  const SheetContext& ctx_;
  bool fit_to_page_ = false;
  GridSize grid_;
  std::string part_, shown_;
  RowBlock pending_;
  RowParser rows_;
  int32_t row_ = 0, col_ = 0, last_guess_ = 1;
  std::optional<CellStore::RowCursor> cursor_;
  std::map<long, String> shared_;  // shared formula index -> R1C1 text relative to its master
  const std::vector<Variant>* strings_ = nullptr;
  const std::vector<Variant> no_strings_;
  const XmlStream* stream_ = nullptr;
  uint64_t rows_begin_ = kNowhere, rows_end_ = kNowhere;
  std::vector<int8_t> date_kind_;
  bool view_seen_ = false, in_first_view_ = false;
  bool unreadable_seen_ = false;
  int64_t col_sets_ = 0;
  Meter merges_meter_, areas_meter_;
};

}  // namespace

// ---- Rows read on several threads
//
// One thread inflates the part and cuts its rows into pieces where a row starts; a pool parses the pieces
// into blocks of records; this thread parses the head, stores the blocks in file order as they are done and
// parses the tail, so the three overlap. A piece that does not parse alone (the cut fell inside a comment,
// a CDATA section or a nested element) stops it all: the sheet starts again empty and the part is read
// serially, which decides what it holds.

namespace {

struct Piece {
  std::string_view text;
  RowBlock block;
  enum State { Queued, Parsing, Done, Failed } state = Queued;
};

class PieceReader {
 public:
  PieceReader(Package& pkg, const std::string& part, const SheetContext& ctx, unsigned threads,
              const SheetModel& sheet)
      : pkg_(pkg), part_(part), ctx_(ctx), book_(*sheet.book), sheet_(sheet.id) {
    const ReadLimits& limits = pkg.limits();
    // Room for the whole part at once: the pieces are views of it while it grows.
    xml_.reserve(std::min<uint64_t>(pkg.declared_size(part), limits.part_bytes));
    base_ = xml_.data();
    target_ = std::max<size_t>(limits.piece_bytes, xml_.capacity() / (size_t(threads) * 4));
    producer_ = std::thread([this] { produce(); });
    for (unsigned t = 1; t < threads; ++t) pool_.emplace_back([this] { parse_pieces(); });
  }
  // On the way out after a failure here, the part need not be read to its end.
  ~PieceReader() {
    {
      std::lock_guard<std::mutex> lock(m_);
      abandoned_ = true;
    }
    stop();
  }
  PieceReader(const PieceReader&) = delete;

  // Waits for the head; false when the part is not read in pieces (then `whole` gives it all).
  bool head(std::string_view& out) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return head_known_ || failed_ || inflated_; });
    if (failed_ || !head_known_) return false;
    out = std::string_view(base_, body_);
    return true;
  }
  // Waits for piece `i`: its block, or null after the last piece or on a failure (see failed()).
  RowBlock* piece(size_t i) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] {
      return failed_ || (i < pieces_.size() && pieces_[i].state >= Piece::Done) ||
             (inflated_ && i >= pieces_.size());
    });
    if (failed_ || i >= pieces_.size()) return nullptr;
    return &pieces_[i].block;
  }
  bool failed() {
    std::lock_guard<std::mutex> lock(m_);
    return failed_;
  }
  std::string_view tail() { return std::string_view(xml_).substr(end_); }

  // Stops the threads; what the pieces took from the budget and the cells goes back when the part is
  // read again. Rethrows a spent budget.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (producer_.joinable()) producer_.join();
    for (auto& t : pool_)
      if (t.joinable()) t.join();
  }
  void give_back() {
    if (ctx_.budget) ctx_.budget->refund(charged_, "cells");
    if (ctx_.cells_left) *ctx_.cells_left += cells_taken_;
    charged_ = cells_taken_ = 0;
  }
  void rethrow_budget() {
    if (budget_spent_) std::rethrow_exception(budget_spent_);
  }
  // The whole part, after stop (read to its end when the reading stopped early).
  std::string whole() {
    if (producer_error_) std::rethrow_exception(producer_error_);
    return std::move(xml_) + rest_;
  }

 private:
  void fail_all() {
    failed_ = true;
    cv_.notify_all();
  }

  void produce() {
    try {
      pkg_.stream_part(part_, [this](const char* d, size_t n) { take(d, n); });
      std::lock_guard<std::mutex> lock(m_);
      finish_cutting();
      inflated_ = true;
    } catch (const Abandoned&) {
      std::lock_guard<std::mutex> lock(m_);
      inflated_ = true;
      fail_all();
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_);
      producer_error_ = std::current_exception();
      inflated_ = true;
      fail_all();
    }
    cv_.notify_all();
  }

  struct Abandoned {};

  void take(const char* d, size_t n) {
    if (abandoned_) throw Abandoned{};
    if (overflow_ || xml_.size() + n > xml_.capacity()) {
      // More than the archive declared: the views must not move, the rest waits for the serial read.
      if (!overflow_) {
        std::lock_guard<std::mutex> lock(m_);
        overflow_ = true;
        fail_all();
      }
      rest_.append(d, n);
      return;
    }
    xml_.append(d, n);
    std::lock_guard<std::mutex> lock(m_);
    if (stopping_ || failed_) return;
    const std::string_view xml(xml_);
    if (!head_known_) {
      switch (find_rows_start(xml, body_, prefix_)) {
        case RowsStart::NotYet:
          return;
        case RowsStart::Never:
          return fail_all();
        case RowsStart::Found:
          head_known_ = true;
          next_ = body_;
          cv_.notify_all();
      }
    }
    bool added = false;
    while (xml.size() > next_ + target_) {
      // What was searched already is not searched again: a very long row arrives in many blocks.
      const size_t cut = next_row_start(xml, std::max(next_ + target_, searched_), prefix_);
      if (cut == std::string_view::npos) {
        searched_ = xml.size() > kTagRoom ? xml.size() - kTagRoom : 0;
        break;
      }
      pieces_.emplace_back().text = xml.substr(next_, cut - next_);
      next_ = cut;
      added = true;
    }
    if (added) cv_.notify_all();
  }

  void finish_cutting() {
    if (failed_ || !head_known_) return;
    const std::string_view xml(xml_);
    end_ = find_rows_end(xml, prefix_);
    if (end_ == std::string_view::npos || end_ < next_) return fail_all();
    pieces_.emplace_back().text = xml.substr(next_, end_ - next_);
  }

  void parse_pieces() {
    for (;;) {
      Piece* piece = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return stopping_ || failed_ || next_parse_ < pieces_.size() || inflated_; });
        if (stopping_ || failed_ || next_parse_ >= pieces_.size()) {
          if (stopping_ || failed_ || inflated_) return;
          continue;
        }
        piece = &pieces_[next_parse_++];
        piece->state = Piece::Parsing;
      }
      RowBlock& block = piece->block;
      // Room for the piece's records at once: growing them would map and unmap memory, which stalls the
      // other threads.
      block.cells.reserve(piece->text.size() / 24 + 16);
      block.rows.reserve(piece->text.size() / 512 + 16);
      PieceHandler h(ctx_, ctx_.grid, part_, block, book_, sheet_);
      bool ok = true;
      std::exception_ptr spent;
      try {
        XmlStream x(h, part_);
        x.feed("<sheetData>", 11);
        x.feed(piece->text.data(), piece->text.size());
        x.feed("</sheetData>", 12);
        x.finish();
        h.done();
      } catch (const BudgetError&) {
        spent = std::current_exception();
        ok = false;
      } catch (const std::exception&) {
        ok = false;
      }
      h.give_back();
      std::lock_guard<std::mutex> lock(m_);
      charged_ += h.charged();
      cells_taken_ += h.cells_taken();
      if (spent && !budget_spent_) budget_spent_ = spent;
      piece->state = ok ? Piece::Done : Piece::Failed;
      if (!ok) failed_ = true;
      cv_.notify_all();
    }
  }

  Package& pkg_;
  const std::string& part_;
  const SheetContext& ctx_;
  const WorkbookModel& book_;
  int32_t sheet_;
  size_t target_ = 0;
  static constexpr size_t kTagRoom = 64;  // more than a row's start tag with its prefix
  std::string xml_, rest_, prefix_;
  const char* base_ = nullptr;  // xml_'s bytes, which stay in place
  size_t searched_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Piece> pieces_;  // stays in place as it grows
  size_t next_parse_ = 0, body_ = 0, next_ = 0, end_ = 0;
  bool head_known_ = false, inflated_ = false, failed_ = false, stopping_ = false, overflow_ = false;
  std::atomic<bool> abandoned_{false};
  uint64_t charged_ = 0, cells_taken_ = 0;
  std::exception_ptr budget_spent_, producer_error_;
  std::thread producer_;
  std::vector<std::thread> pool_;
};

// Reads the part in pieces; true with the part but its rows in `whole`, false with the whole part when it
// must be read serially.
bool read_in_pieces(Package& pkg, const std::string& part, SheetModel& sheet, SheetHandler& h,
                    const SheetContext& ctx, unsigned threads, std::string& whole) {
  PieceReader reader(pkg, part, ctx, threads, sheet);
  bool stored_all = false;
  std::string_view head;
  if (reader.head(head)) {
    // The head and the tail are one document to the handler, the rows stored in between.
    XmlStream x(h, part);
    x.feed(head.data(), head.size());
    for (size_t i = 0;; ++i) {
      RowBlock* block = reader.piece(i);
      if (!block) break;
      h.store(*block);
      *block = RowBlock{};  // its memory goes back while the rest is read
    }
    if (!reader.failed()) {
      const std::string_view tail = reader.tail();
      x.feed(tail.data(), tail.size());
      x.finish();
      stored_all = true;
      whole.assign(head);
      whole.append(tail);
    }
  }
  reader.stop();
  reader.rethrow_budget();
  if (stored_all) return true;
  reader.give_back();
  whole = reader.whole();
  return false;
}

}  // namespace

namespace {

// Streams the part through the handler, keeping what lies outside its rows (the head up to the sheetData
// start tag, the tail from its end tag) in `outside`.
void stream_sheet(Package& pkg, const std::string& part, SheetHandler& h, std::string& outside) {
  XmlStream x(h, part);
  h.watch(&x);
  std::string tail, last;  // `last`: the end of the block before, where an end tag may have begun
  constexpr size_t kLast = 4096;
  bool head_done = false, tail_known = true;
  uint64_t at = 0, tail_from = SheetHandler::kNowhere;  // where the block starts in the part
  pkg.stream_part(part, [&](const char* d, size_t n) {
    x.feed(d, n);
    if (!head_done) {
      const uint64_t begin = h.rows_begin();
      // The start tag ends in this block (or later).
      if (begin == SheetHandler::kNowhere)
        outside.append(d, n);
      else if (begin >= at)
        outside.append(d, size_t(std::min<uint64_t>(begin - at, n)));
      else
        outside.resize(size_t(begin));
      head_done = begin != SheetHandler::kNowhere;
    }
    const uint64_t end = h.rows_end();
    if (end != SheetHandler::kNowhere && end != tail_from) {
      // A (later) end tag: the tail starts again from it.
      tail_from = end;
      tail.clear();
      tail_known = end >= at || at - end <= last.size();
      if (end < at && tail_known) tail.append(last, last.size() - size_t(at - end), size_t(at - end));
      const uint64_t from = end > at ? end - at : 0;
      if (from < n) tail.append(d + from, n - size_t(from));
    } else if (tail_from != SheetHandler::kNowhere) {
      tail.append(d, n);
    }
    last.assign(d + (n > kLast ? n - kLast : 0), std::min(n, kLast));
    at += n;
  });
  x.finish();
  h.watch(nullptr);
  if (!head_done) return;  // no rows: `outside` is the whole part
  if (tail_from == SheetHandler::kNowhere || !tail_known)
    outside.clear();  // the reader of the rest reads the part itself
  else
    outside += tail;
}

}  // namespace

void read_sheet_part(Package& pkg, const std::string& part, SheetModel& sheet, const SheetContext& ctx,
                     bool& selected, unsigned threads, const std::function<SheetModel&()>& fresh,
                     std::string* outside) {
  std::string kept;
  const ReadLimits& limits = pkg.limits();
  const uint64_t size = pkg.declared_size(part);
  // Read on threads, the part is held whole while it is read: only when the budget has room for it.
  const uint64_t held = std::min<uint64_t>(size, limits.part_bytes);
  if (threads < 2 || !fresh || size < limits.pieces_from || (ctx.budget && !ctx.budget->try_take(held))) {
    // Smaller parts are read serially, streamed: threads would gain nothing.
    SheetHandler h(sheet, ctx, part);
    stream_sheet(pkg, part, h, kept);
    h.done();
    selected = h.selected;
    if (outside) *outside = std::move(kept);
    return;
  }
  struct Held {
    ReadBudget* budget;
    uint64_t bytes;
    ~Held() {
      if (budget) budget->give(bytes);
    }
  } given_back{ctx.budget, held};
  {
    SheetHandler h(sheet, ctx, part);
    if (read_in_pieces(pkg, part, sheet, h, ctx, threads, kept)) {
      h.done();
      selected = h.selected;
      if (outside) *outside = std::move(kept);
      return;
    }
  }
  SheetModel& again = fresh();
  SheetHandler h(again, ctx, part);
  parse_xml(kept, h, part);
  h.done();
  selected = h.selected;
  if (outside) *outside = std::move(kept);
}

}  // namespace lorvane::host::xlsx
