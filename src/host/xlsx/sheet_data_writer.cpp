#include "host/xlsx/sheet_data_writer.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

#include "host/formula/writer.h"
#include "host/sheet_engine.h"
#include "host/sizes.h"
#include "host/xlsx/file_text.h"
#include "host/xlsx/future_functions.h"
#include "host/xlsx/sheet_elements.h"
#include "platform/parallel_tasks.h"

namespace lorvane::host::xlsx {

namespace {

// A cell holds at most this many characters (counted in the file's escaped form).
constexpr size_t kMaxCellText = 32767;

void append_int(std::string& out, uint64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, size_t(end - buf));
}

void append_utf8_escaped(std::string& out, StringView text) {
  append_xml_escaped(out, file_text(text));
}

size_t code_points(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// One row of the sheet to write: its cells (or none) and its own height and format.
struct RowJob {
  int32_t r;
  const CellRow* row;
  const CellStore::Band* runs;  // format-only blocks across the row
  double pt;                    // -1: the sheet's default height
  uint32_t style;               // 0: none of its own
  uint32_t formulas_before;
  LineOutline outline{};  // level 0, not collapsed: outside every group
};

struct Band {
  size_t first, last;                // rows [first, last)
  std::vector<uint32_t> string_ids;  // local ids, then global ones, in the order the cells come
  std::vector<StringView> local_texts;
  std::vector<std::unique_ptr<String>> owned;
  DeflatedRun deflated;
  std::optional<Rect> bounds;
};

bool textual(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Double:
    case VarType::Boolean:
    case VarType::Error:
      return false;
    default:
      return true;
  }
}

String cell_name(const SheetModel& s, int32_t r, int32_t c) {
  return quote_sheet_name(s.name, s.cells.grid()) + u"!" +
         a1_rect_text(Rect{r, c, r, c}, false, false, s.cells.grid());
}

struct ColumnNames {
  ColumnNames() {
    for (int32_t c = 1; c <= kCols; ++c) {
      char buf[4];
      int n = 0;
      for (int32_t x = c; x > 0; x = (x - 1) / 26) buf[n++] = char('A' + (x - 1) % 26);
      Name& name = names[c];
      name.size = uint8_t(n);
      for (int i = 0; i < n; ++i) name.text[i] = buf[n - 1 - i];
    }
  }
  static constexpr int32_t kCols = 16384;
  struct Name {
    char text[3];
    uint8_t size;
  };
  Name names[kCols + 1]{};
};

const ColumnNames& column_names() {
  static const ColumnNames names;
  return names;
}

}  // namespace

void append_cell_ref(std::string& out, int32_t row, int32_t col) {
  const ColumnNames& names = column_names();
  if (col >= 1 && col <= ColumnNames::kCols) {
    out.append(names.names[col].text, names.names[col].size);
  } else {
    char buf[8];
    int n = 0;
    for (int32_t x = col; x > 0 && n < 8; x = (x - 1) / 26) buf[n++] = char('A' + (x - 1) % 26);
    while (n) out += buf[--n];
  }
  append_int(out, uint64_t(row));
}

void append_number(std::string& out, double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, size_t(end - buf));
}

uint32_t SharedStringTable::add(StringView text) {
  auto [it, added] = index_.try_emplace(text, uint32_t(texts_.size()));
  if (added) texts_.push_back(text);
  return it->second;
}

StringView SharedStringTable::keep(String text) {
  kept_.push_back(std::make_unique<String>(std::move(text)));
  return *kept_.back();
}

void SharedStringTable::keep_all(std::vector<std::unique_ptr<String>>&& texts) {
  for (auto& t : texts) kept_.push_back(std::move(t));
  texts.clear();
}

std::string SharedStringTable::part_xml() const {
  std::string out;
  size_t guess = 256;
  for (StringView t : texts_) guess += t.size() + 16;
  out.reserve(guess);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
  append_int(out, references);
  out += "\" uniqueCount=\"";
  append_int(out, texts_.size());
  out += "\">";
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  for (StringView t : texts_) {
    // Blanks at either end are kept only when the element says so.
    if (!t.empty() && (blank(t.front()) || blank(t.back())))
      out += "<si><t xml:space=\"preserve\">";
    else
      out += "<si><t>";
    append_utf8_escaped(out, t);
    out += "</t></si>";
  }
  out += "</sst>";
  return out;
}

namespace {

class SheetWriter {
 public:
  SheetWriter(SheetModel& sheet, SharedStringTable& strings, const SheetDataOptions& options)
      : sheet_(sheet), strings_(strings), options_(options) {}

  WrittenSheetData run() {
    collect_rows();
    prepare();
    split();
    platform::run_parallel(bands_.size(), options_.threads, [&](size_t i) { intern(bands_[i]); });
    merge_strings();
    // Bands finished on other threads are reported by the caller's, after each band of its own.
    std::atomic<uint64_t> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    platform::run_parallel(bands_.size(), options_.threads, [&](size_t i) {
      write(bands_[i]);
      uint64_t entries = 0;
      for (size_t j = bands_[i].first; j < bands_[i].last; ++j)
        entries += jobs_[j].row ? jobs_[j].row->cells.size() : 0;
      const uint64_t now = done += entries;
      if (options_.written && std::this_thread::get_id() == caller) options_.written(now);
    });
    entries_ = done;
    if (options_.written) options_.written(done);
    WrittenSheetData out;
    out.cells = cells_;
    out.entries = entries_;
    std::optional<Rect> box;
    if (!bands_.empty()) out.rows = std::make_shared<DeflatedRun>();
    for (Band& b : bands_) {
      if (b.bounds) box = box ? bounding(*box, *b.bounds) : *b.bounds;
      for (DeflatedBlock& block : b.deflated.blocks) out.rows->blocks.push_back(std::move(block));
    }
    if (!box && !jobs_.empty()) box = Rect{jobs_.front().r, 1, jobs_.back().r, 1};
    if (!box) box = Rect{1, 1, 1, 1};
    if (box->r1 == box->r2 && box->c1 == box->c2) {
      append_cell_ref(out.dimension, box->r1, box->c1);
    } else {
      append_cell_ref(out.dimension, box->r1, box->c1);
      out.dimension += ':';
      append_cell_ref(out.dimension, box->r2, box->c2);
    }
    return out;
  }

 private:
  static Rect bounding(const Rect& a, const Rect& b) {
    return Rect{std::min(a.r1, b.r1), std::min(a.c1, b.c1), std::max(a.r2, b.r2), std::max(a.c2, b.c2)};
  }

  // Rows with cells (entries or format-only blocks) and rows with a height, format or outline level of
  // their own, in order. The blocks are walked as they are: giving each of their cells an entry would cost
  // the memory of those cells again.
  void collect_rows() {
    const CellStore& store = sheet_.cells;
    const auto& rows = store.entries();
    const auto& pts = store.row_pt();
    const auto& styles = store.row_styles();
    const auto& blocks = store.blocks();
    const auto& outlines = store.row_outline();
    auto oi = outlines.begin();
    auto ri = rows.begin();
    auto pi = pts.begin();
    auto si = styles.begin();
    auto bi = blocks.begin();
    while (bi != blocks.end() && bi->second.empty()) ++bi;
    if (bi != blocks.end()) block_row_ = bi->first;
    jobs_.reserve(rows.size() + pts.size() + styles.size() + outlines.size());
    const int32_t last_row = store.grid().rows;
    // The last row of a band: bands reach from their key to the row before the next one.
    auto band_end = [&](std::map<int32_t, CellStore::Band>::const_iterator it) {
      auto next = std::next(it);
      return next == blocks.end() ? last_row : next->first - 1;
    };
    for (;;) {
      int32_t r = INT32_MAX;
      if (ri != rows.end()) r = std::min(r, ri->first);
      if (pi != pts.end()) r = std::min(r, pi->first);
      if (si != styles.end()) r = std::min(r, si->first);
      if (oi != outlines.end()) r = std::min(r, oi->first);
      if (bi != blocks.end()) r = std::min(r, block_row_);
      if (r == INT32_MAX) break;
      RowJob job{r, nullptr, nullptr, -1.0, 0, 0};
      if (ri != rows.end() && ri->first == r) job.row = &(ri++)->second;
      if (pi != pts.end() && pi->first == r) job.pt = (pi++)->second;
      if (si != styles.end() && si->first == r) job.style = (si++)->second;
      if (oi != outlines.end() && oi->first == r) job.outline = (oi++)->second;
      if (bi != blocks.end() && block_row_ == r) {
        job.runs = &bi->second;
        if (r >= band_end(bi)) {
          ++bi;
          while (bi != blocks.end() && bi->second.empty()) ++bi;
          if (bi != blocks.end()) block_row_ = bi->first;
        } else {
          block_row_ = r + 1;
        }
      }
      if (job.row && job.row->cells.empty() && !job.runs && job.pt < 0 && !job.style &&
          job.outline == LineOutline{})
        continue;
      jobs_.push_back(job);
    }
  }

  static uint64_t width(const RowJob& job) {
    uint64_t n = job.row ? job.row->cells.size() : 0;
    if (job.runs)
      for (const CellStore::Seg& s : *job.runs) n += uint64_t(s.c2 - s.c1 + 1);
    return n;
  }

  uint32_t xf(uint32_t style) {
    auto [it, added] = xf_.try_emplace(style, 0);
    if (added) it->second = options_.xf_of(style);
    return it->second;
  }

  // On the caller's thread: the formats in use get their numbers, the formulas their results.
  void prepare() {
    uint32_t last_style = UINT32_MAX;
    for (RowJob& job : jobs_) {
      job.formulas_before = uint32_t(results_.size());
      if (job.style) xf(job.style);
      if (job.runs)
        for (const CellStore::Seg& seg : *job.runs) xf(seg.style);
      cells_ += width(job) - (job.row ? job.row->cells.size() : 0);
      if (!job.row) continue;
      for (const Cell& cell : job.row->cells) {
        if (cell.style != last_style) {
          xf(cell.style);
          last_style = cell.style;
        }
        if (cell.formula) results_.push_back(read_value(sheet_, job.r, cell.col));
      }
      cells_ += job.row->cells.size();
    }
    default_pt_ = sheet_.base_row_pt > 0 ? sheet_.base_row_pt : kDefaultRowHeight;
    fo_ = format_options(*sheet_.book, false);
    fo_.home_sheet = sheet_.id;
    fo_.hides = nullptr;  // the file names the workbook after itself: no qualifier by the book's name
    fo_.exact_numbers = true;
  }

  void split() {
    const unsigned threads = std::max(1u, options_.threads);
    // Several bands per thread even out rows of different widths; small sheets stay one band.
    // Bands are small enough that those being written at once hold little markup between them.
    const uint64_t target = std::clamp<uint64_t>(cells_ / (uint64_t(threads) * 4) + 1, 16384, 65536);
    size_t first = 0;
    uint64_t in_band = 0;
    for (size_t i = 0; i < jobs_.size(); ++i) {
      in_band += 1 + width(jobs_[i]);
      if (in_band >= target || i + 1 == jobs_.size()) {
        bands_.push_back(Band{first, i + 1, {}, {}, {}, {}, {}});
        first = i + 1;
        in_band = 0;
      }
    }
  }

  // The texts of the band's cells, numbered within the band.
  void intern(Band& band) {
    std::unordered_map<StringView, uint32_t> local;
    for (size_t j = band.first; j < band.last; ++j) {
      const RowJob& job = jobs_[j];
      if (!job.row) continue;
      for (const Cell& cell : job.row->cells) {
        if (cell.formula || !textual(cell.value)) continue;
        StringView text;
        if (cell.value.is_string()) {
          text = cell.value.string();
        } else {
          band.owned.push_back(std::make_unique<String>(value_text(cell.value)));
          text = *band.owned.back();
        }
        // Escapes make a text at most seven times longer; only long ones are measured.
        if (text.size() > kMaxCellText / 7 &&
            (text.size() > kMaxCellText * 3 || code_points(file_text(text)) > kMaxCellText))
          throw CellNotSaved{cell_name(sheet_, job.r, cell.col)};
        auto [it, added] = local.try_emplace(text, uint32_t(band.local_texts.size()));
        if (added) band.local_texts.push_back(text);
        band.string_ids.push_back(it->second);
      }
    }
  }

  // The bands' texts join the workbook's table in the order they first appear.
  void merge_strings() {
    for (Band& band : bands_) {
      std::vector<uint32_t> global(band.local_texts.size());
      for (size_t i = 0; i < band.local_texts.size(); ++i) global[i] = strings_.add(band.local_texts[i]);
      for (uint32_t& id : band.string_ids) id = global[id];
      strings_.references += band.string_ids.size();
      strings_.keep_all(std::move(band.owned));
      band.local_texts.clear();
    }
  }

  void write(Band& band) {
    std::string out;
    uint64_t cells = 0;
    for (size_t j = band.first; j < band.last; ++j) cells += width(jobs_[j]);
    out.reserve(size_t(cells) * 28 + (band.last - band.first) * 16 + 64);
    FormatOptions fo = fo_;
    size_t next_string = 0;
    uint32_t last_style = UINT32_MAX;
    std::string style_attr;
    int32_t c1 = INT32_MAX, c2 = 0, r1 = 0, r2 = 0;
    for (size_t j = band.first; j < band.last; ++j) {
      const RowJob& job = jobs_[j];
      out += "<row r=\"";
      append_int(out, uint64_t(job.r));
      out += '"';
      if (job.style) {
        out += " s=\"";
        append_int(out, xf_.at(job.style));
        out += "\" customFormat=\"1\"";
      }
      // 0 is a hidden row; it keeps the default height.
      const bool hidden = job.pt == 0;
      const double pt = job.pt > 0 ? job.pt : default_pt_;
      if (pt != default_pt_) {
        out += " ht=\"";
        append_number(out, pt);
        out += "\" customHeight=\"1\"";
      }
      if (hidden) out += " hidden=\"1\"";
      if (job.outline.level) {
        out += " outlineLevel=\"";
        append_int(out, job.outline.level);
        out += '"';
      }
      if (job.outline.collapsed) out += " collapsed=\"1\"";
      if (width(job) == 0) {
        out += "/>";
        continue;
      }
      out += '>';
      uint32_t formula = job.formulas_before;
      bool wrote = false;
      auto put_style = [&](uint32_t style) {
        if (style != last_style) {
          last_style = style;
          style_attr.clear();
          const uint32_t x = xf_.at(style);
          if (x) {
            style_attr = " s=\"";
            append_int(style_attr, x);
            style_attr += '"';
          }
        }
        out += style_attr;
      };
      auto put_cell = [&](const Cell& cell) {
        if (!cell.formula && cell.value.is_empty() && cell.style == StyleTable::kDefault) return;
        wrote = true;
        c1 = std::min(c1, cell.col);
        c2 = std::max(c2, cell.col);
        out += "<c r=\"";
        append_cell_ref(out, job.r, cell.col);
        out += '"';
        put_style(cell.style);
        if (cell.formula) {
          write_formula(out, job.r, cell, results_[formula++], fo);
        } else {
          write_value(out, cell.value, band.string_ids, next_string);
        }
      };
      // A cell of a block without an entry holds nothing but the block's format.
      auto put_blank = [&](int32_t col, uint32_t style) {
        if (style == StyleTable::kDefault) return;
        wrote = true;
        c1 = std::min(c1, col);
        c2 = std::max(c2, col);
        out += "<c r=\"";
        append_cell_ref(out, job.r, col);
        out += '"';
        put_style(style);
        out += "/>";
      };
      static const std::vector<Cell> kNone;
      const std::vector<Cell>& cells = job.row ? job.row->cells : kNone;
      size_t i = 0;
      if (job.runs) {
        for (const CellStore::Seg& seg : *job.runs) {
          while (i < cells.size() && cells[i].col < seg.c1) put_cell(cells[i++]);
          for (int32_t c = seg.c1; c <= seg.c2; ++c) {
            if (i < cells.size() && cells[i].col == c)
              put_cell(cells[i++]);
            else
              put_blank(c, seg.style);
          }
        }
      }
      while (i < cells.size()) put_cell(cells[i++]);
      out += "</row>";
      if (wrote) {
        if (!r1) r1 = job.r;
        r2 = job.r;
      }
    }
    if (r1) band.bounds = Rect{r1, c1, r2, c2};
    band.deflated.append(out);
  }

  static void write_value(std::string& out, const Variant& v, const std::vector<uint32_t>& ids,
                          size_t& next_string) {
    switch (v.type()) {
      case VarType::Empty:
        out += "/>";
        return;
      case VarType::Double:
        // A number the application cannot hold is the #NUM! its cell shows.
        if (!std::isfinite(v.double_value())) {
          out += " t=\"e\"><v>#NUM!</v></c>";
          return;
        }
        out += "><v>";
        append_number(out, v.double_value());
        out += "</v></c>";
        return;
      case VarType::Boolean:
        out += v.boolean() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
        return;
      case VarType::Error:
        out += " t=\"e\"><v>";
        out += error_text(v.error().scode);
        out += "</v></c>";
        return;
      default:
        out += " t=\"s\"><v>";
        append_int(out, ids[next_string++]);
        out += "</v></c>";
        return;
    }
  }

  static std::string error_text(int32_t scode) {
    std::string lit = utf8(error_literal(scode));
    return lit.empty() ? "#N/A" : lit;
  }

  void write_formula(std::string& out, int32_t r, const Cell& cell, const Variant& v,
                     const FormatOptions& fo) {
    const String shown = format_formula(*cell.formula, fo);
    const std::string text = file_text(add_future_prefixes(shown, sheet_.book->future_functions));
    // The result's type, then the formula and the result.
    std::string value;
    const char* type = nullptr;
    switch (v.type()) {
      case VarType::Empty:
        break;
      case VarType::Double:
        if (std::isfinite(v.double_value())) {
          append_number(value, v.double_value());
        } else {
          type = "e";
          value = "#NUM!";
        }
        break;
      case VarType::Boolean:
        type = "b";
        value = v.boolean() ? "1" : "0";
        break;
      case VarType::Error:
        type = "e";
        value = error_text(v.error().scode);
        break;
      case VarType::String:
        type = "str";
        append_utf8_escaped(value, v.string());
        break;
      default:
        type = "str";
        append_utf8_escaped(value, value_text(v));
        break;
    }
    if (type) {
      out += " t=\"";
      out += type;
      out += '"';
    }
    // The first cell of an array formula from the file, unchanged: an array formula of that one cell,
    // which gives the result it had (the other cells of its range keep theirs as values).
    // The reader keeps the text the formula bar shows, with its 15-digit numbers.
    auto array = sheet_.array_formulas.find({r, cell.col});
    auto bar_text = [&] {
      FormatOptions bar = fo;
      bar.exact_numbers = false;
      return format_formula(*cell.formula, bar);
    };
    if (array != sheet_.array_formulas.end() && array->second == bar_text()) {
      out += "><f t=\"array\" ref=\"";
      append_cell_ref(out, r, cell.col);
      out += "\">";
    } else {
      out += "><f>";
    }
    append_xml_escaped(out, text);
    out += "</f>";
    if (type || !value.empty()) {
      out += "<v>";
      out += value;
      out += "</v>";
    }
    out += "</c>";
  }

  SheetModel& sheet_;
  SharedStringTable& strings_;
  const SheetDataOptions& options_;
  std::vector<RowJob> jobs_;
  std::vector<Variant> results_;
  std::vector<Band> bands_;
  std::unordered_map<uint32_t, uint32_t> xf_;
  uint64_t cells_ = 0;
  uint64_t entries_ = 0;
  int32_t block_row_ = 0;  // the next row of the current band of blocks
  double default_pt_ = kDefaultRowHeight;
  FormatOptions fo_;
};

}  // namespace

WrittenSheetData write_sheet_data(SheetModel& sheet, SharedStringTable& strings,
                                  const SheetDataOptions& options) {
  return SheetWriter(sheet, strings, options).run();
}

std::string merge_cells_xml(const SheetModel& sheet) {
  size_t count = 0;
  for (const Rect& m : sheet.merges) count += !(m.r1 == m.r2 && m.c1 == m.c2);
  if (!count) return {};
  std::string out = "<mergeCells count=\"";
  append_int(out, count);
  out += "\">";
  for (const Rect& m : sheet.merges) {
    if (m.r1 == m.r2 && m.c1 == m.c2) continue;
    out += "<mergeCell ref=\"";
    append_cell_ref(out, m.r1, m.c1);
    out += ':';
    append_cell_ref(out, m.r2, m.c2);
    out += "\"/>";
  }
  out += "</mergeCells>";
  return out;
}

}  // namespace lorvane::host::xlsx
