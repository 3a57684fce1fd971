#include "host/xlsx/xlsx_writer.h"

#include <xlsxwriter.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "host/formula/writer.h"
#include "host/host_error.h"
#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "host/xlsx/future_functions.h"
#include "host/xlsx/kept_restore.h"
#include "host/xlsx/workbook_part_patch.h"

namespace lorvane::host {

namespace {

// The writer prints numbers with 16 significant digits; those nearest the largest double would print as
// a number beyond it, which readers take as infinite. They are written as the largest one that prints.
double printable(double v) {
  constexpr double kLargestPrinted = 1.797693134862315e308;
  return std::fabs(v) > kLargestPrinted ? std::copysign(kLargestPrinted, v) : v;
}

using xlsx::add_future_prefixes;

// A cell the file cannot take as it is; the save fails naming it, and no file is written.
struct CellNotSaved {
  String cell;
};

// A number format code longer than the writing library keeps (it would cut it short); the save fails.
struct FormatNotSaved {
  String code;
};

// A text in the file's escaped form, for cell texts, formula texts and formula results alike: "_xHHHH_"
// stands for the UTF-16 unit HHHH, so the units XML cannot carry are written so: the control characters
// (all but tab and line feed; NUL, which the writer's C strings cannot carry either), the non-characters
// U+FFFE and U+FFFF, and a surrogate without its other half (UTF-8 has no form for it). An underscore
// that begins such a sequence is written as "_x005F_". Read back, every text is whole. In an attribute
// (`attribute`), where a reader turns tab and line feed into blanks, those two are escaped as well.
std::string file_text(StringView text, bool attribute = false) {
  auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  auto escaped = [&](size_t i) {
    const char16_t c = text[i];
    if (c < 0x20) return attribute || (c != u'\t' && c != u'\n');
    if (c == 0xFFFE || c == 0xFFFF) return true;
    if (high(c)) return i + 1 >= text.size() || !low(text[i + 1]);
    if (low(c)) return i == 0 || !high(text[i - 1]);
    return false;
  };
  auto hex = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f');
  };
  bool plain = true;
  for (size_t i = 0; i < text.size() && plain; ++i) plain = !escaped(i) && text[i] != u'_';
  if (plain) return utf8(text);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (escaped(i)) {
      out += u"_x";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
      out += u'_';
    } else if (c == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && hex(text[i + 2]) &&
               hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) &&
               (text[i + 6] == u'_' || escaped(i + 6))) {
      // A unit written escaped right after "_xHHHH" begins with "_": a lookalike too.
      out += u"_x005F_";
    } else {
      out += c;
    }
  }
  return utf8(out);
}

lxw_color_t rgb_of(int32_t color_index) {
  int32_t bgr = host_palette_color(color_index);
  return static_cast<lxw_color_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

uint8_t border_of(const BorderLine& b) {
  const bool medium = b.weight == -4138, thick = b.weight == 4, hair = b.weight == 1;
  switch (b.line_style) {
    case 1:
      return hair ? LXW_BORDER_HAIR : medium ? LXW_BORDER_MEDIUM : thick ? LXW_BORDER_THICK : LXW_BORDER_THIN;
    case -4115:
      return medium || thick ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case -4118:
      return hair ? LXW_BORDER_HAIR : LXW_BORDER_DOTTED;
    case -4119:
      return LXW_BORDER_DOUBLE;
    case 4:
      return medium || thick ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case 5:
      return medium || thick ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case 13:
      return LXW_BORDER_SLANT_DASH_DOT;
    default:
      return LXW_BORDER_NONE;
  }
}

uint8_t halign_of(int32_t a) {
  switch (a) {
    case -4131:
      return LXW_ALIGN_LEFT;
    case -4108:
      return LXW_ALIGN_CENTER;
    case -4152:
      return LXW_ALIGN_RIGHT;
    case 5:
      return LXW_ALIGN_FILL;
    case -4130:
      return LXW_ALIGN_JUSTIFY;
    case 7:
      return LXW_ALIGN_CENTER_ACROSS;
    case -4117:
      return LXW_ALIGN_DISTRIBUTED;
    default:
      return LXW_ALIGN_NONE;
  }
}

uint8_t valign_of(int32_t a) {
  switch (a) {
    case -4160:
      return LXW_ALIGN_VERTICAL_TOP;
    case -4108:
      return LXW_ALIGN_VERTICAL_CENTER;
    case -4130:
      return LXW_ALIGN_VERTICAL_JUSTIFY;
    case -4117:
      return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default:
      return LXW_ALIGN_NONE;
  }
}

uint8_t underline_of(int32_t u) {
  switch (u) {
    case 2:
      return LXW_UNDERLINE_SINGLE;
    case -4119:
      return LXW_UNDERLINE_DOUBLE;
    case 4:
      return LXW_UNDERLINE_SINGLE_ACCOUNTING;
    case 5:
      return LXW_UNDERLINE_DOUBLE_ACCOUNTING;
    default:
      return LXW_UNDERLINE_NONE;
  }
}

class Writer {
 public:
  Writer(WorkbookModel& book, lxw_workbook* wb) : book_(book), wb_(wb) {}

  lxw_format* format(uint32_t id) {
    if (id == StyleTable::kDefault) return default_format();
    auto it = formats_.find(id);
    if (it != formats_.end()) return it->second;
    const Style& s = book_.styles.get(id);
    lxw_format* f = workbook_add_format(wb_);
    fill(f, s);
    formats_.emplace(id, f);
    return f;
  }

  void write_sheet(SheetModel& s) {
    lxw_worksheet* ws = workbook_add_worksheet(wb_, utf8(s.name).c_str());
    if (!ws) fail();
    sheets_.push_back(ws);
    const GridSize g = s.cells.grid();
    // Sizes and the formats of whole rows and columns.
    const int def_px = default_col_px(s);
    worksheet_set_default_row(ws, s.base_row_pt > 0 ? s.base_row_pt : kDefaultRowHeight, LXW_FALSE);
    // Sizes of -1 stand for "none of its own"; 0 is a hidden line.
    std::map<int32_t, std::pair<int, uint32_t>> cols;
    for (auto [c, px] : s.cells.col_px()) cols.try_emplace(c, -1, 0).first->second.first = px;
    for (auto [c, st] : s.cells.col_styles()) cols.try_emplace(c, -1, 0).first->second.second = st;
    if (def_px != 64 || s.cells.sheet_style() != StyleTable::kDefault) {
      // A non-standard default width or a whole-sheet format: every column carries it.
      int32_t last = 0;
      for (auto& [c, v] : cols) {
        if (c > last + 1)
          worksheet_set_column(ws, last, c - 2, col_chars(def_px), format(s.cells.sheet_style()));
        last = c;
      }
      if (last < g.cols)
        worksheet_set_column(ws, last, g.cols - 1, col_chars(def_px), format(s.cells.sheet_style()));
    }
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    for (auto& [c, v] : cols) {
      int px = v.first >= 0 ? v.first : def_px;
      uint32_t st = v.second ? v.second : s.cells.sheet_style();
      if (px == 0)
        worksheet_set_column_opt(ws, c - 1, c - 1, col_chars(def_px), st ? format(st) : nullptr, &hidden);
      else
        worksheet_set_column(ws, c - 1, c - 1, col_chars(px), st ? format(st) : nullptr);
    }
    std::map<int32_t, std::pair<double, uint32_t>> rows;
    for (auto [r, pt] : s.cells.row_pt()) rows.try_emplace(r, -1.0, 0).first->second.first = pt;
    for (auto [r, st] : s.cells.row_styles()) rows.try_emplace(r, -1.0, 0).first->second.second = st;
    for (auto& [r, v] : rows) {
      double pt = v.first >= 0 ? v.first : row_pt(s, -1);
      if (pt == 0)
        worksheet_set_row_opt(ws, r - 1, row_pt(s, -1), v.second ? format(v.second) : nullptr, &hidden);
      else
        worksheet_set_row(ws, r - 1, pt, v.second ? format(v.second) : nullptr);
    }
    for (const Rect& m : s.merges) {
      uint32_t st = s.cells.style_at(m.r1, m.c1);
      worksheet_merge_range(ws, m.r1 - 1, m.c1 - 1, m.r2 - 1, m.c2 - 1, "", format(st));
    }
    FormatOptions fo = format_options(book_, false);
    fo.home_sheet = s.id;
    fo.hides = nullptr;  // the file names the workbook after itself: no qualifier by the book's name
    for (auto& [r, row] : s.cells.rows()) {
      for (auto& cell : row.cells) write_cell(s, ws, r, cell, fo);
    }
    if (s.freeze && (s.split_row > 0 || s.split_col > 0))
      worksheet_freeze_panes(ws, s.split_row, s.split_col);
    page_setup(s, ws);
    if (s.protection.on) {
      lxw_protection p{};
      p.no_content = !s.protection.contents;
      p.objects = !s.protection.drawing;
      p.scenarios = !s.protection.scenarios;
      p.format_cells = s.protection.format_cells;
      p.format_columns = s.protection.format_columns;
      p.format_rows = s.protection.format_rows;
      p.insert_columns = s.protection.insert_columns;
      p.insert_rows = s.protection.insert_rows;
      p.delete_columns = s.protection.delete_columns;
      p.delete_rows = s.protection.delete_rows;
      // A protection read from a file keeps only its verifier: a password with the same legacy hash.
      String password =
          s.protection.password.empty() ? s.protection.verifier.legacy_equivalent() : s.protection.password;
      worksheet_protect(ws, password.empty() ? nullptr : utf8(password).c_str(), &p);
    }
    if (s.visible != -1) worksheet_hide(ws);
  }

  void names() {
    GridSize g = book_.app ? book_.app->grid : kGridXlsx;
    FormatOptions fo = format_options(book_, false);
    fo.hides = nullptr;
    for (const auto& n : book_.names) {
      if (!n.formula) continue;
      String name = n.name;
      if (n.scope != kNoSheet) {
        SheetModel* s = book_.sheet_by_id(n.scope);
        if (!s) continue;
        name = quote_sheet_name(s->name, g) + u"!" + name;
      }
      fo.home_sheet = n.scope;
      String formula = u"=" + add_future_prefixes(format_formula(*n.formula, fo), book_.future_functions);
      workbook_define_name(wb_, utf8(name).c_str(), file_text(formula).c_str());
    }
  }

  void activate(size_t i) {
    if (i < sheets_.size()) worksheet_activate(sheets_[i]);
  }

  [[noreturn]] void fail() { throw std::runtime_error("xlsx"); }

  // What the library leaves out of the workbook part: the hidden flag of names, the workbook protection.
  xlsx::WorkbookPatch patch() const {
    xlsx::WorkbookPatch p;
    for (const auto& n : book_.names) {
      if (n.visible || !n.formula) continue;
      xlsx::HiddenName h{utf8(n.name), -1};
      if (n.scope != kNoSheet) {
        for (size_t i = 0; i < book_.sheets.size(); ++i)
          if (book_.sheets[i]->id == n.scope) h.local_sheet = static_cast<int32_t>(i);
        if (h.local_sheet < 0) continue;
      }
      p.hidden_names.push_back(std::move(h));
    }
    for (size_t i = 0; i < book_.sheets.size(); ++i)
      if (book_.sheets[i]->visible == 2) p.very_hidden_sheets.push_back(i);
    p.lock_structure = book_.protect_structure;
    p.lock_windows = book_.protect_windows;
    if (book_.password_set) {
      p.verifier.present = p.verifier.legacy = true;
      p.verifier.legacy_hash = legacy_password_hash(book_.password);
    } else {
      p.verifier = book_.verifier;
    }
    return p;
  }

 private:
  // The file's Normal style is the writer's Calibri 11; cells in this host's standard font say so.
  lxw_format* default_format() {
    if (!standard_) {
      standard_ = workbook_add_format(wb_);
      fill(standard_, Style{});
    }
    return standard_;
  }

  void fill(lxw_format* f, const Style& s) {
    if (s.number_format != u"General") {
      const std::string code = file_text(s.number_format, true);
      if (code.size() >= LXW_FORMAT_FIELD_LEN) throw FormatNotSaved{s.number_format};
      format_set_num_format(f, code.c_str());
    }
    format_set_font_name(f, utf8(s.font_name).c_str());
    format_set_font_size(f, s.font_size);
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    if (s.underline != -4142) format_set_underline(f, underline_of(s.underline));
    if (s.font_color > 0) format_set_font_color(f, rgb_of(s.font_color));
    if (s.fill_color > 0) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_fg_color(f, rgb_of(s.fill_color));
    }
    if (uint8_t h = halign_of(s.halign)) format_set_align(f, h);
    if (uint8_t v = valign_of(s.valign)) format_set_align(f, v);
    if (s.wrap) format_set_text_wrap(f);
    if (s.shrink) format_set_shrink(f);
    if (s.indent) format_set_indent(f, static_cast<uint8_t>(s.indent));
    if (s.orientation != -4128) {
      int16_t angle = s.orientation == -4171   ? 90
                      : s.orientation == -4170 ? -90
                      : s.orientation == -4166 ? 270
                                               : static_cast<int16_t>(s.orientation);
      format_set_rotation(f, angle);
    }
    if (!s.locked) format_set_unlocked(f);
    auto side = [&](const BorderLine& b, void (*set)(lxw_format*, uint8_t),
                    void (*color)(lxw_format*, lxw_color_t)) {
      if (b.none()) return;
      set(f, border_of(b));
      if (b.color_index > 0) color(f, rgb_of(b.color_index));
    };
    side(s.borders[kLeft], format_set_left, format_set_left_color);
    side(s.borders[kTop], format_set_top, format_set_top_color);
    side(s.borders[kRight], format_set_right, format_set_right_color);
    side(s.borders[kBottom], format_set_bottom, format_set_bottom_color);
    const BorderLine& dd = s.borders[kDiagDown];
    const BorderLine& du = s.borders[kDiagUp];
    if (!dd.none() || !du.none()) {
      format_set_diag_type(f, !dd.none() && !du.none() ? LXW_DIAGONAL_BORDER_UP_DOWN
                              : !dd.none()             ? LXW_DIAGONAL_BORDER_DOWN
                                                       : LXW_DIAGONAL_BORDER_UP);
      const BorderLine& d = !dd.none() ? dd : du;
      format_set_diag_border(f, border_of(d));
      if (d.color_index > 0) format_set_diag_color(f, rgb_of(d.color_index));
    }
  }

  void write_cell(SheetModel& s, lxw_worksheet* ws, int32_t r, const Cell& cell, const FormatOptions& fo) {
    const lxw_row_t row = r - 1;
    const lxw_col_t col = cell.col - 1;
    lxw_format* f = format(cell.style);
    // Every refusal of the writer fails the save: a cell is never left out of the file unnoticed.
    auto check = [&](lxw_error e) {
      if (e != LXW_NO_ERROR)
        throw CellNotSaved{quote_sheet_name(s.name, s.cells.grid()) + u"!" +
                           a1_rect_text(Rect{r, cell.col, r, cell.col}, false, false, s.cells.grid())};
    };
    if (cell.formula) {
      const String shown = format_formula(*cell.formula, fo);
      std::string text = "=" + file_text(add_future_prefixes(shown, book_.future_functions));
      Variant v = read_value(s, r, cell.col);
      // The first cell of an array formula from the file, unchanged: an array formula of that one cell,
      // which gives the result it had (the other cells of its range keep theirs as values).
      auto array = s.array_formulas.find({r, cell.col});
      if (array != s.array_formulas.end() && array->second == shown) {
        if (v.is(VarType::Double) && std::isfinite(v.double_value()))
          check(worksheet_write_array_formula_num(ws, row, col, row, col, text.c_str(), f, v.double_value()));
        else
          check(worksheet_write_array_formula(ws, row, col, row, col, text.c_str(), f));
        return;
      }
      if (v.is_string())
        check(worksheet_write_formula_str(ws, row, col, text.c_str(), f, file_text(v.string()).c_str()));
      else if (v.is(VarType::Double) && std::isfinite(v.double_value()))
        check(worksheet_write_formula_num(ws, row, col, text.c_str(), f, printable(v.double_value())));
      else
        check(worksheet_write_formula(ws, row, col, text.c_str(), f));
      return;
    }
    const Variant& v = cell.value;
    auto write_error = [&](int32_t scode) {
      std::string lit = utf8(error_literal(scode));
      if (lit.empty()) lit = "#N/A";
      check(worksheet_write_formula_str(ws, row, col, lit.c_str(), f, lit.c_str()));
    };
    switch (v.type()) {
      case VarType::Empty:
        if (cell.style != StyleTable::kDefault) check(worksheet_write_blank(ws, row, col, f));
        return;
      case VarType::Double:
        // A number the application cannot hold is written as the #NUM! its cell shows.
        if (!std::isfinite(v.double_value())) return write_error(kErrNum);
        check(worksheet_write_number(ws, row, col, printable(v.double_value()), f));
        return;
      case VarType::String:
        check(worksheet_write_string(ws, row, col, file_text(v.string()).c_str(), f));
        return;
      case VarType::Boolean:
        check(worksheet_write_boolean(ws, row, col, v.boolean(), f));
        return;
      case VarType::Error:
        write_error(v.error().scode);
        return;
      default:
        check(worksheet_write_string(ws, row, col, file_text(value_text(v)).c_str(), f));
        return;
    }
  }

  void page_setup(SheetModel& s, lxw_worksheet* ws) {
    const PageSetupModel& p = s.page;
    worksheet_set_margins(ws, p.left_margin / 72, p.right_margin / 72, p.top_margin / 72,
                          p.bottom_margin / 72);
    if (p.orientation == 2) worksheet_set_landscape(ws);
    auto lines = [&](const String& text, bool rows) {
      if (text.empty()) return;
      auto r = parse_formula(text, parse_options(book_, false));
      if (r->kind != NodeKind::Ref) return;
      const Rect& x = r->ref.rect;
      if (rows)
        worksheet_repeat_rows(ws, x.r1 - 1, x.r2 - 1);
      else
        worksheet_repeat_columns(ws, x.c1 - 1, x.c2 - 1);
    };
    try {
      lines(p.print_title_rows, true);
      lines(p.print_title_columns, false);
    } catch (const FormulaSyntaxError&) {
    }
    if (p.zoom.is(VarType::Boolean) && !p.zoom.boolean()) {
      auto pages = [](const Variant& v) -> uint16_t {
        return v.is(VarType::Boolean) ? 0 : static_cast<uint16_t>(v.long_value());
      };
      worksheet_fit_to_pages(ws, pages(p.fit_wide), pages(p.fit_tall));
    } else if (p.zoom.is(VarType::Long) && p.zoom.long_value() != 100) {
      worksheet_set_print_scale(ws, static_cast<uint16_t>(p.zoom.long_value()));
    }
  }

  WorkbookModel& book_;
  lxw_workbook* wb_;
  std::unordered_map<uint32_t, lxw_format*> formats_;
  lxw_format* standard_ = nullptr;
  std::vector<lxw_worksheet*> sheets_;
};

// libxlsxwriter reports its failures as lines on standard error and has no option to turn them off; while
// it works, standard error goes to a temporary file so that its lines join the host's error instead.
class LibraryStderr {
 public:
  LibraryStderr() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = file_ ? ::dup(STDERR_FILENO) : -1;
    if (saved_ >= 0 && ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
      ::close(saved_);
      saved_ = -1;
    }
  }
  ~LibraryStderr() { restore(); }
  // Restores standard error; returns libxlsxwriter's lines joined by blanks.
  std::string restore() {
    std::string lines;
    if (saved_ < 0) return lines;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    std::rewind(file_);
    std::string line;
    for (int c = std::fgetc(file_);; c = std::fgetc(file_)) {
      if (c == EOF || c == '\n') {
        if (line.rfind("[ERROR]", 0) == 0 || line.rfind("[WARNING]", 0) == 0)
          lines += (lines.empty() ? "" : " ") + line;
        line.clear();
        if (c == EOF) break;
      } else {
        line += char(c);
      }
    }
    std::fclose(file_);
    return lines;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace

void save_xlsx(WorkbookModel& book, StringView path) {
  const String shown(path);
  LibraryStderr library_stderr;
  auto failed = [&shown, &library_stderr]() {
    const std::string lines = library_stderr.restore();
    raise_host_error(u"Microsoft Excel cannot access the file '" + shown +
                     u"'. The file may be read-only, or the "
                     u"folder may not exist." +
                     (lines.empty() ? String() : u" (" + utf16(lines) + u")"));
  };
  // A NUL would end the name the file system sees: another file would be written.
  if (path.empty() || path.find(u'\0') != StringView::npos || book.sheets.empty()) failed();
  const std::string target = utf8(path);
  // The save replaces the file by renaming over it, which its permission bits would not stop (nor would
  // they stop the superuser): a read-only file is refused here and stays as it was.
  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    raise_host_error(u"Cannot access read-only document '" + shown + u"'.");
  // A temporary file beside the target, renamed at the end: a failure never leaves half a file.
  const std::string temp = target + ".~" + std::to_string(::getpid()) + ".tmp";
  lxw_workbook* wb = workbook_new(temp.c_str());
  if (!wb) failed();
  bool ok = true;
  String refused_cell, refused_format;
  xlsx::WorkbookPatch patch;
  try {
    Writer w(book, wb);
    patch = w.patch();
    for (auto& s : book.sheets) w.write_sheet(*s);
    w.names();
    w.activate(std::min(book.active_sheet, book.sheets.size() - 1));
  } catch (const CellNotSaved& e) {
    ok = false;
    refused_cell = e.cell;
  } catch (const FormatNotSaved& e) {
    ok = false;
    refused_format = e.code;
  } catch (const std::exception&) {
    ok = false;
  }
  lxw_error closed = workbook_close(wb);
  if (!refused_format.empty()) {
    std::remove(temp.c_str());
    raise_host_error(u"The file '" + shown + u"' was not saved: the number format '" + refused_format +
                     u"' is longer than the file writer allows.");
  }
  if (!refused_cell.empty()) {
    std::remove(temp.c_str());
    raise_host_error(u"The file '" + shown + u"' was not saved: the text of cell " + refused_cell +
                     u" is longer than the file format allows.");
  }
  String refused_kept;
  if (ok && closed == LXW_NO_ERROR) {
    try {
      xlsx::patch_workbook_file(temp, patch);
      // What the file the workbook was opened from held beyond the host's model goes back in.
      xlsx::restore_kept_file(temp, book, target);
    } catch (const xlsx::KeptRefusal& e) {
      refused_kept = utf16(e.what());
    } catch (const std::exception&) {
      ok = false;
    }
  }
  if (!refused_kept.empty()) {
    std::remove(temp.c_str());
    raise_host_error(u"The file '" + shown + u"' was not saved: " + refused_kept + u".");
  }
  if (!ok || closed != LXW_NO_ERROR || std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    failed();
  }
}

}  // namespace lorvane::host
