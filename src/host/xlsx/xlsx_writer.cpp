#include "host/xlsx/xlsx_writer.h"

#include <xlsxwriter.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "host/formula/writer.h"
#include "host/host_error.h"
#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "host/xlsx/file_text.h"
#include "host/xlsx/future_functions.h"
#include "host/xlsx/kept_restore.h"
#include "host/xlsx/output_package.h"
#include "host/xlsx/save_progress.h"
#include "host/xlsx/sheet_data_writer.h"
#include "host/xlsx/sheet_elements.h"
#include "host/xlsx/workbook_part_patch.h"
#include "platform/parallel_tasks.h"
#include "platform/temporary_name.h"
#include "platform/usable_cores.h"

namespace lorvane::host {

namespace {

using xlsx::add_future_prefixes;
using xlsx::CellNotSaved;
using xlsx::file_text;

// A number format code longer than the writing library keeps (it would cut it short); the save fails.
struct FormatNotSaved {
  String code;
};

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

  // The number of the style's cell format in the styles part.
  uint32_t xf_of(uint32_t id) { return uint32_t(lxw_format_get_xf_index(format(id))); }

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
    struct ColProps {
      int px = -1;
      uint32_t style = 0;
      LineOutline outline;
    };
    std::map<int32_t, ColProps> cols;
    for (auto [c, px] : s.cells.col_px()) cols[c].px = px;
    for (auto [c, st] : s.cells.col_styles()) cols[c].style = st;
    for (auto [c, o] : s.cells.col_outline()) cols[c].outline = o;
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
    for (auto& [c, v] : cols) {
      const int px = v.px >= 0 ? v.px : def_px;
      const uint32_t st = v.style ? v.style : s.cells.sheet_style();
      lxw_row_col_options opt{};
      opt.hidden = px == 0 ? LXW_TRUE : LXW_FALSE;
      opt.level = v.outline.level;
      opt.collapsed = v.outline.collapsed ? LXW_TRUE : LXW_FALSE;
      worksheet_set_column_opt(ws, c - 1, c - 1, col_chars(px == 0 ? def_px : px), st ? format(st) : nullptr,
                               &opt);
    }
    // The rows are the sheet data writer's, so the library never sees their levels; the sheet's format
    // properties still say how deep they go, as the application's outline bar needs.
    for (auto [r, o] : s.cells.row_outline())
      ws->outline_row_level = std::max(ws->outline_row_level, o.level);
    // Rows, cells and merges are the sheet data writer's (write_sheet_data, merge_cells_xml).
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
    fo.exact_numbers = true;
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

namespace {

// The sheet's cells, rows and merges put into the worksheet part the library wrote without them.
void put_sheet_data(xlsx::OutputPart& part, xlsx::WrittenSheetData&& data, const std::string& merges) {
  std::string xml = merges.empty() ? std::move(part.bytes)
                                   : xlsx::insert_sheet_elements(part.bytes, {{"mergeCells", merges}});
  const size_t at = xml.find("<sheetData/>");
  const size_t dim = xml.find("<dimension ref=\"");
  if (at == std::string::npos || dim == std::string::npos || dim > at)
    throw std::runtime_error("the worksheet part is not the one expected");
  if (data.rows) xml.replace(at, 12, "<sheetData></sheetData>");
  const size_t dim_end = xml.find("\"/>", dim);
  xml.replace(dim + 16, dim_end - (dim + 16), data.dimension);
  part.bytes = std::move(xml);
  part.body = std::move(data.rows);
  part.body_after = part.body ? "<sheetData>" : "";
}

}  // namespace

void save_xlsx(WorkbookModel& book, StringView path) {
  const String shown(path);
  LibraryStderr library_stderr;
  std::string cause;  // the package writer's own report (a full disk, say), joined to the library's
  auto failed = [&shown, &library_stderr, &cause]() {
    std::string lines = library_stderr.restore();
    if (!cause.empty()) lines += (lines.empty() ? "" : " ") + cause;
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
  const std::string temp = platform::temporary_path_beside(target, ".tmp");
  lxw_workbook* wb = workbook_new(temp.c_str());
  if (!wb) failed();
  bool ok = true;
  String refused_cell, refused_format;
  xlsx::WorkbookPatch patch;
  const unsigned threads = platform::worker_threads();
  xlsx::SharedStringTable strings;
  std::vector<xlsx::WrittenSheetData> sheet_data;
  // Progress counts the cells that hold something; the sheets' cells are most of a save's work.
  const SaveProgress progress = save_progress();
  uint64_t total = 0, before = 0;
  try {
    Writer w(book, wb);
    patch = w.patch();
    xlsx::SheetDataOptions options;
    options.xf_of = [&w](uint32_t style) { return w.xf_of(style); };
    options.threads = threads;
    if (progress) {
      for (auto& s : book.sheets)
        for (const auto& [r, row] : s->cells.entries()) total += row.cells.size();
      options.written = [&](uint64_t cells) { progress(std::min(before + cells, total), total); };
    }
    for (auto& s : book.sheets) {
      w.write_sheet(*s);
      sheet_data.push_back(xlsx::write_sheet_data(*s, strings, options));
      before += sheet_data.back().entries;
    }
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
  } catch (...) {
    // From the caller's progress callback (an interrupted save): the file stays as it was.
    workbook_close(wb);
    std::remove(temp.c_str());
    throw;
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
      // The library's file is the package's frame: its sheets get their cells, the workbook what the
      // library cannot write, and the whole is written again at once.
      xlsx::OutputPackage package = xlsx::read_output_package(temp);
      for (size_t i = 0; i < book.sheets.size(); ++i) {
        xlsx::OutputPart* part = package.find("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
        if (!part) throw std::runtime_error("a worksheet part is missing");
        put_sheet_data(*part, std::move(sheet_data[i]), xlsx::merge_cells_xml(*book.sheets[i]));
      }
      if (strings.size()) {
        if (package.find("xl/sharedStrings.xml")) throw std::runtime_error("two string tables");
        package.put("xl/sharedStrings.xml", strings.part_xml());
        xlsx::add_content_type(
            package, "xl/sharedStrings.xml",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
        const std::string rels = "xl/_rels/workbook.xml.rels";
        xlsx::add_relationship(
            package, rels,
            {xlsx::free_relationship_id(package, rels),
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings",
             "sharedStrings.xml", ""});
      }
      if (!patch.empty()) {
        xlsx::OutputPart* workbook = package.find("xl/workbook.xml");
        if (!workbook) throw std::runtime_error("the workbook part is missing");
        workbook->bytes = xlsx::patch_workbook_xml(workbook->bytes, patch);
      }
      // Passes over the package edit it here, before it is written: what the file the workbook was
      // opened from held beyond the host's model goes back in.
      xlsx::restore_kept(package, book, target);
      xlsx::write_output_package(package, temp, threads);
      if (progress) progress(total, total);
    } catch (const xlsx::KeptRefusal& e) {
      refused_kept = utf16(e.what());
    } catch (const std::exception& e) {
      ok = false;
      cause = e.what();
    } catch (...) {
      std::remove(temp.c_str());
      throw;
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
