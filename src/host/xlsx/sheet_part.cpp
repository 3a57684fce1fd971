#include "host/xlsx/sheet_part.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "host/value_entry.h"
#include "host/xlsx/future_functions.h"
#include "host/xlsx/password_verifier.h"
#include "host/xlsx/shared_strings_part.h"
#include "host/xlsx/workbook_part.h"
#include "host/xlsx/xlsx_read_error.h"
#include "platform/font_column_width.h"

namespace lorvane::host::xlsx {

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
    if (std::sscanf(t.c_str(), "%d:%d:%lf", &hh, &mm, &ss) >= 2) return (hh * 3600 + mm * 60 + ss) / 86400.0;
    return std::nullopt;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // Days since the civil epoch, then shifted to the 1899-12-30 origin.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = era * 146097.0 + doe - 719468.0 + 25569.0;
  return days + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// A whole number, or `def` when the text is not one.
class SheetHandler final : public XmlHandler {
 public:
  SheetHandler(SheetModel& sheet, const SheetContext& ctx, const std::string& part)
      : s_(sheet), ctx_(ctx), grid_(sheet.cells.grid()), part_(part) {
    shown_ = "sheet '" + utf8(sheet.name) + "'";
  }

  bool selected = false;

  void start(std::string_view name, const XmlAttrs& a) override {
    if (in_cell_) return cell_child(name, a);
    if (name == "row") return row_start(a);
    if (name == "c") return cell_start(a);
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
    if (in_cell_) {
      if (name == "c") return cell_end();
      if (name == "f")
        in_f_ = false;
      else if (name == "v")
        in_v_ = false;
      else if (name == "is")
        in_is_ = false;
      else if (in_is_)
        inline_.end(name);
      return;
    }
    if (name == "sheetView") in_first_view_ = false;
  }

  void text(std::string_view data) override {
    if (in_f_)
      f_text_.append(data);
    else if (in_v_)
      v_text_.append(data);
    else if (in_is_)
      inline_.text(data);
  }

 private:
  [[noreturn]] void bad(const std::string& what) { fail(part_ + ": " + what); }
  void lose(const std::string& what) {
    if (ctx_.lost) ctx_.lost->insert(what + " on " + shown_);
  }

  void row_start(const XmlAttrs& a) {
    long r = a.has("r") ? to_long(a.str("r")) : row_ + 1;
    if (r < 1 || r > grid_.rows || r <= row_) bad("row " + std::to_string(r) + " is out of order or place");
    row_ = static_cast<int32_t>(r);
    col_ = 0;
    int32_t last = last_guess_;
    if (const char* spans = a.get("spans")) {
      const char* colon = std::strchr(spans, ':');
      long hi = colon ? to_long(colon + 1) : 0;
      if (hi > 0 && hi <= grid_.cols) last = static_cast<int32_t>(hi);
    }
    cursor_.emplace(s_.cells.row_cursor(row_, std::max(last, 1)));
    const bool hidden = xml_bool(a, "hidden");
    if (hidden) {
      s_.cells.row_pt()[row_] = 0;
    } else if (xml_bool(a, "customHeight") && a.has("ht")) {
      double ht = std::strtod(a.get("ht"), nullptr);
      if (std::isfinite(ht) && ht >= 0 && ht <= kMaxRowHeight) s_.cells.row_pt()[row_] = ht;
    }
    if (xml_bool(a, "customFormat") && a.has("s")) {
      uint32_t st = style(a.str("s"));
      if (st != s_.cells.sheet_style()) apply_layer(Rect{row_, 1, row_, grid_.cols}, st);
      // The layer changed the row: the cursor looks it up again.
      cursor_.emplace(s_.cells.row_cursor(row_, std::max(last, 1)));
    }
  }

  uint32_t style(std::string_view s) {
    if (s.empty()) return (*ctx_.styles)[0];
    long i = to_long(s, -1);
    if (i < 0 || size_t(i) >= ctx_.styles->size()) bad("style index " + std::string(s) + " is out of range");
    return (*ctx_.styles)[size_t(i)];
  }

  void apply_layer(const Rect& r, uint32_t st) {
    const Style target = s_.book->styles.get(st);
    StyleEdit edit(s_.book->styles, [&target](Style& x) { x = target; });
    s_.cells.apply_style(r, edit);
  }

  void cell_start(const XmlAttrs& a) {
    if (row_ == 0) bad("a cell outside a row");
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
    int32_t r = row_, c = col_ + 1;
    if (ref) {
      if (!parse_cell_ref(ref, grid_, r, c)) bad("invalid cell reference '" + std::string(ref) + "'");
      if (r != row_) bad("cell " + std::string(ref) + " lies outside its row");
    }
    if (c <= col_ || c > grid_.cols) bad("cells out of order in row " + std::to_string(row_));
    if (*ctx_.cells_left == 0) fail("the workbook holds more cells than can be opened");
    --*ctx_.cells_left;
    col_ = c;
    in_cell_ = true;
    if (type)
      type_.assign(type);
    else
      type_.clear();
    style_ = style(style_text ? std::string_view(style_text) : std::string_view());
    v_text_.clear();
    f_text_.clear();
    has_f_ = has_v_ = false;
    f_shared_ = -1;
    f_array_ = false;
    f_master_ref_.clear();
  }

  void cell_child(std::string_view name, const XmlAttrs& a) {
    if (name == "v") {
      in_v_ = has_v_ = true;
    } else if (name == "f") {
      in_f_ = has_f_ = true;
      std::string_view t = a.str("t");
      if (t == "shared" && a.has("si")) {
        f_shared_ = to_long(a.str("si"), -1);
        if (f_shared_ < 0) bad("invalid shared formula index");
        if (a.has("ref")) f_master_ref_ = a.str("ref");
      } else if (t == "array") {
        lose("array formulas");  // kept as plain formulas of their first cell
        f_array_ = true;
      } else if (t == "dataTable") {
        has_f_ = false;  // a what-if table: the values stay
        lose("data tables");
      }
    } else if (name == "is") {
      in_is_ = true;
    } else if (in_is_) {
      inline_.start(name);
    }
  }

  Variant cell_value() {
    if (type_ == "inlineStr") return Variant(inline_.take());
    if (!has_v_) return Variant();
    if (type_ == "s") {
      long i = to_long(v_text_, -1);
      if (i < 0 || !ctx_.shared_strings || size_t(i) >= ctx_.shared_strings->size())
        bad("shared string index " + v_text_ + " is out of range");
      return (*ctx_.shared_strings)[size_t(i)];
    }
    if (type_ == "str") return Variant(decode_escapes(v_text_));
    if (type_ == "b") return Variant(v_text_ == "1" || v_text_ == "true");
    if (type_ == "e") {
      int32_t code = error_code_of(utf16(v_text_));
      return Variant(ErrorValue{code ? code : kErrNA});
    }
    if (type_ == "d") {
      auto d = iso_serial(v_text_);
      if (!d) bad("invalid date '" + v_text_ + "'");
      return Variant(*d);
    }
    if (v_text_.empty()) return Variant();
    double d = 0;
    const char* first = v_text_.data();
    const char* last = first + v_text_.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    auto [end, ec] = std::from_chars(first, last, d);
    if (ec != std::errc() || end != last || !std::isfinite(d)) bad("invalid number '" + v_text_ + "'");
    if (ctx_.date1904 && date_style(style_)) d += 1462;
    return Variant(d);
  }

  bool date_style(uint32_t st) {
    if (st >= date_kind_.size()) date_kind_.resize(st + 1, -1);
    if (date_kind_[st] < 0) date_kind_[st] = is_date_format(s_.book->styles.get(st).number_format) ? 1 : 0;
    return date_kind_[st] == 1;
  }

  // A formula as the file writes it, as the host shows it.
  String file_formula(const std::string& text) {
    return strip_future_prefixes(decode_escapes(text), s_.book->future_functions);
  }

  // The formula text of this cell: its own, or its shared formula's moved to it.
  std::optional<String> formula_text() {
    if (!has_f_) return std::nullopt;
    if (f_shared_ < 0) return f_text_.empty() ? std::nullopt : std::optional<String>(file_formula(f_text_));
    auto it = shared_.find(f_shared_);
    if (!f_text_.empty() && !f_master_ref_.empty()) {
      // The master: its text, kept in R1C1 relative to itself for the cells that share it.
      String a1 = file_formula(f_text_);
      try {
        NodePtr tree = parse_formula(a1, parse_options(*s_.book, false, row_, col_));
        FormatOptions fo = format_options(*s_.book, true, row_, col_);
        fo.home_sheet = s_.id;
        shared_[f_shared_] = format_formula(*tree, fo);
      } catch (const FormulaSyntaxError&) {
        shared_[f_shared_] = String();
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

  void cell_end() {
    in_cell_ = in_f_ = in_v_ = in_is_ = false;
    Variant value = cell_value();
    std::optional<String> ftext = formula_text();
    NodePtr tree;
    if (ftext) {
      try {
        if (ftext->empty()) throw FormulaSyntaxError("shared formula");
        tree = parse_formula(*ftext, parse_options(*s_.book, false, row_, col_));
        bind_sheet_names(*tree, *s_.book, s_.id);
      } catch (const FormulaSyntaxError&) {
        tree.reset();
        if (!unreadable_seen_)
          lose("formulas the host cannot read (the first in " + utf8(column_letters(col_)) +
               std::to_string(row_) + ")");
        unreadable_seen_ = true;
      }
    }
    // An error constant, which the file has no plain cell type for when it comes from libxlsxwriter, is
    // written as its literal as a formula with the same literal as its text result.
    if (tree && type_ == "str" && value.is_string() && *ftext == value.string() &&
        error_code_of(*ftext) != 0) {
      value = Variant(ErrorValue{error_code_of(*ftext)});
      tree.reset();
    }
    if (!tree && value.is_empty() && style_ == s_.cells.background_style(row_, col_)) return;
    Cell& cell = cursor_->touch(col_);
    cell.style = style_;
    cell.value = value.is(VarType::Double) ? cell_number(value) : std::move(value);
    if (tree) {
      if (f_array_) {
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
      const bool has_result = (has_v_ && (!v_text_.empty() || type_ == "str")) || type_ == "inlineStr";
      const bool cached = has_result && (!ctx_.full_calc_on_load || f_array_);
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
  }

  void format_pr(const XmlAttrs& a) {
    if (const char* h = a.get("defaultRowHeight")) {
      double ht = std::strtod(h, nullptr);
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
        return v <= 0 ? Variant(false) : Variant(int32_t(std::min(v, 32767L)));
      };
      p.fit_wide = a.has("fitToWidth") ? pages("fitToWidth") : Variant(1);
      p.fit_tall = a.has("fitToHeight") ? pages("fitToHeight") : Variant(1);
    } else if (a.has("scale")) {
      const long v = to_long(a.str("scale"), 100);
      if (v >= 10 && v <= 400) p.zoom = Variant(int32_t(v));
    }
  }

  void protection(const XmlAttrs& a) {
    if (!xml_bool(a, "sheet")) return;
    ProtectionModel& p = s_.protection;
    p = ProtectionModel{};
    p.on = true;
    p.contents = true;
    // In the file a set flag locks the action; the host's flags say what is allowed.
    p.drawing = xml_bool(a, "objects");
    p.scenarios = xml_bool(a, "scenarios");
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
  int32_t row_ = 0, col_ = 0, last_guess_ = 1;
  std::optional<CellStore::RowCursor> cursor_;
  bool in_cell_ = false, in_f_ = false, in_v_ = false, in_is_ = false;
  bool has_f_ = false, has_v_ = false;
  std::string type_, v_text_, f_text_, f_master_ref_;
  uint32_t style_ = 0;
  long f_shared_ = -1;
  bool f_array_ = false;
  std::map<long, String> shared_;  // shared formula index -> R1C1 text relative to its master
  TextCollector inline_;
  std::vector<int8_t> date_kind_;
  bool view_seen_ = false, in_first_view_ = false;
  bool unreadable_seen_ = false;
  int64_t col_sets_ = 0;
};

}  // namespace

void read_sheet_part(Package& pkg, const std::string& part, SheetModel& sheet, const SheetContext& ctx,
                     bool& selected) {
  SheetHandler h(sheet, ctx, part);
  pkg.parse(part, h);
  selected = h.selected;
}

}  // namespace lorvane::host::xlsx
