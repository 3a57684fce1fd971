#include "crosstab/table_output.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "crosstab/crosstab_error.h"
#include "crosstab/page_fit.h"
#include "crosstab/report_loader.h"
#include "crosstab/row_batches.h"
#include "crosstab/row_value.h"
#include "crosstab/workbook_io.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "lorvane/error.h"
#include "lorvane/factory.h"
#include "ranges/range_io.h"
#include "runtime/convert.h"
#include "server/install.h"
#include "tables/range_iterator.h"
#include "tables/range_iterator_utils.h"
#include "tables/riu_column.h"

namespace lorvane::crosstab {

namespace {

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// "A1", "xfd1048576", "R1C1", "r", "c": texts the host reads as references rather than names.
bool reads_as_reference(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && ascii_letter(s[i])) ++i;
  // One to three letters followed by nothing but digits: "A1" gives i = 1 and j = 2, the full
  // length. The limits of a sheet are not checked, so "abc99999999" counts as a reference too.
  // "ABCD1" has four letters and goes on to the tests below.
  if (i > 0 && i <= 3 && i < s.size()) {
    size_t j = i;
    while (j < s.size() && ascii_digit(s[j])) ++j;
    if (j == s.size()) return true;
  }
  std::string lower;
  for (char c : s) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "r" || lower == "c") return true;
  if (!lower.empty() && (lower[0] == 'r' || lower[0] == 'c')) {
    size_t k = 1;
    while (k < lower.size() && ascii_digit(lower[k])) ++k;
    if (k == lower.size() && k > 1) return true;
    // Row and column form, where either number may be absent: "r1c1" stops at k = 2 on the "c" and
    // then at m = 4, the end; "rc" has k = 1 and m = 2. "r1cx" stops short of the end and is an
    // ordinary name.
    if (lower[0] == 'r' && k < lower.size() && lower[k] == 'c') {
      size_t m = k + 1;
      while (m < lower.size() && ascii_digit(lower[m])) ++m;
      if (m == lower.size()) return true;
    }
  }
  return false;
}

// Rows held until the table's size is known, in blocks of `block_rows` rows. A cell takes 16 bytes plus
// its text's bytes; a value from a sheet or a caller's rows that is neither a number nor empty is kept
// as it came.
class PackedRows {
 public:
  PackedRows(size_t columns, size_t block_rows) : columns_(columns), block_rows_(block_rows) {}

  size_t size() const noexcept { return rows_; }  // every row added, also those already taken
  bool empty() const noexcept { return blocks_.empty(); }
  size_t front_rows() const noexcept { return blocks_.front().cells.size() / columns_; }

  void start_row() {
    if (blocks_.empty() || blocks_.back().cells.size() == block_rows_ * columns_) {
      if (!blocks_.empty()) blocks_.back().texts.shrink_to_fit();
      blocks_.emplace_back();
      blocks_.back().cells.reserve(block_rows_ * columns_);
    }
    ++rows_;
  }
  void add_empty() { blocks_.back().cells.push_back(Cell{}); }
  void add_number(double d) {
    Cell c;
    c.kind = Kind::Number;
    c.number = d;
    blocks_.back().cells.push_back(c);
  }
  void add_text(std::string_view text) {
    Block& b = blocks_.back();
    Cell c;
    c.kind = Kind::Text;
    c.at = b.texts.size();
    c.length = uint32_t(text.size());
    b.texts.append(text);
    b.cells.push_back(c);
  }
  void add_value(const Variant& v) {
    if (v.is_empty()) return add_empty();
    if (v.is(VarType::Double)) return add_number(v.double_value());
    Block& b = blocks_.back();
    Cell c;
    c.kind = Kind::Value;
    c.at = b.values.size();
    b.values.push_back(v);
    b.cells.push_back(c);
  }
  void finish() {
    if (!blocks_.empty()) blocks_.back().texts.shrink_to_fit();
  }

  // The first block as a rows x columns array of values (column-major, as the automation runtime lays
  // out two dimensions), and the block released.
  Array take_front() {
    Block& b = blocks_.front();
    const size_t n = b.cells.size() / columns_;
    Array block = Array::matrix(VarType::Variant, 1, int32_t(n), 1, int32_t(columns_));
    Variant* p = block.mutable_data();
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c < columns_; ++c) {
        const Cell& cell = b.cells[r * columns_ + c];
        Variant& out = p[c * n + r];
        switch (cell.kind) {
          case Kind::Empty:
            break;
          case Kind::Number:
            out = Variant(cell.number);
            break;
          case Kind::Text:
            out = text_value(std::string_view(b.texts).substr(cell.at, cell.length));
            break;
          case Kind::Value:
            out = std::move(b.values[cell.at]);
            break;
        }
      }
    blocks_.pop_front();
    return block;
  }

 private:
  // Equal texts share one string (a value's text is shared by its copies), so a column of repeated
  // keys costs one string per distinct key while the cache holds them.
  Variant text_value(std::string_view text) {
    if (text.size() > kSharedTextBytes) return Variant(utf16(text));
    if (shared_.size() >= kSharedTexts) shared_.clear();
    auto [at, added] = shared_.try_emplace(std::string(text));
    if (added) at->second = Variant(utf16(text));
    return at->second;
  }
  static constexpr size_t kSharedTextBytes = 64, kSharedTexts = 1 << 14;

  enum class Kind : uint8_t { Empty, Number, Text, Value };
  struct Cell {
    union {
      double number;
      uint64_t at = 0;  // of a text in the block's texts, of a value in its values
    };
    uint32_t length = 0;
    Kind kind = Kind::Empty;
  };
  static_assert(sizeof(Cell) == 16);
  struct Block {
    std::vector<Cell> cells;  // row by row
    std::string texts;        // UTF-8, as read
    std::vector<Variant> values;
  };

  size_t columns_, block_rows_;
  size_t rows_ = 0;
  std::deque<Block> blocks_;
  std::unordered_map<std::string, Variant> shared_;
};

// Workbook names are the same whatever the case of their letters, as the host compares them.
String folded(const std::string& name) {
  return runtime::fold_case(utf16(name));
}

constexpr size_t kSheetColumns = 16384;
constexpr size_t kMaxNameLength = 255;
constexpr int64_t kSheetRows = 1048576;
// Cells put into the sheet at once: large enough that a put costs little per cell, small enough that
// one block's values are a small part of the peak.
constexpr size_t kBatchCells = 65536;

}  // namespace

bool number_would_change(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') return true;
  if (i < text.size() && text[i] == '-') ++i;
  // Leading zeros: a code ("00501"), not the number 501; "0" and "0.5" are numbers.
  if (i + 1 < text.size() && text[i] == '0' && text[i + 1] >= '0' && text[i + 1] <= '9') return true;
  // A double holds 15 significant digits: a card or account number of more would lose its last ones.
  int digits = 0;
  bool significant = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    significant = significant || c != '0';
    if (significant) ++digits;
  }
  return digits > 15;
}

std::string workbook_name_of(const std::string& column) {
  std::string out;
  for (unsigned char c : column) {
    // Letters beyond ASCII (UTF-8 bytes) are kept: names may hold them.
    out +=
        (ascii_letter(char(c)) || ascii_digit(char(c)) || c == '_' || c == '.' || c >= 0x80) ? char(c) : '_';
  }
  std::string lower;
  for (char c : out) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // TRUE and FALSE are the logical constants, "_xlnm." starts the built-in names (a print area, a
  // filter's range): user data never becomes one of them.
  if (out.empty() || ascii_digit(out[0]) || out[0] == '.' || reads_as_reference(out) || lower == "true" ||
      lower == "false" || lower.rfind("_xlnm.", 0) == 0)
    out = "_" + out;
  // A name holds at most 255 characters (UTF-16 units); the cut never splits a character.
  size_t units = 0, at = 0;
  while (at < out.size()) {
    const unsigned char c = static_cast<unsigned char>(out[at]);
    const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    const size_t width = n == 4 ? 2 : 1;
    if (units + width > kMaxNameLength) break;
    units += width;
    at += n;
  }
  out.resize(std::min(at, out.size()));
  return out;
}

Variant write_table(RowSource& source, const TableOptions& options, const ProgressFn& progress,
                    int64_t* rows) {
  server::install();
  const std::vector<std::string> columns = source.columns();
  if (columns.empty()) raise_input(empty_input_message(source));
  if (columns.size() > kSheetColumns)
    raise_input(source.place() + ": " + std::to_string(columns.size()) +
                " columns; a sheet holds at most 16,384");
  auto check_text = [](const std::string& what, const std::string& text) {
    const std::string problem = text_problem(text);
    if (!problem.empty()) raise_input(what + quote_text(text) + " " + problem);
  };
  for (const std::string& c : columns) check_text(source.place() + ": column name ", c);
  if (!options.title.empty()) check_text("title ", options.title);
  // The title row (when there is one), the column titles, the rows.
  const int64_t max_rows = kSheetRows - 1 - (options.title.empty() ? 0 : 1);
  // Columns kept as texts whatever they hold (--text-columns).
  std::vector<bool> as_text(columns.size(), false);
  for (const std::string& name : options.text_columns) {
    const auto at = std::find(columns.begin(), columns.end(), name);
    if (at == columns.end()) {
      std::string list;
      for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + quote_text(c);
      raise_input("--text-columns: unknown column " + quote_text(name) + " (the columns are " + list + ")");
    }
    as_text[size_t(at - columns.begin())] = true;
  }
  // Rows are kept packed (a number in place, a text as its bytes) in blocks of the size written at once,
  // and each block is released once its cells are in the sheet: the peak is the sheet's cells, not
  // the cells plus every row as values plus one array of them all.
  const size_t batch_rows = std::max<size_t>(2, kBatchCells / columns.size());
  PackedRows data(columns.size(), batch_rows);
  Row row;
  while (source.next(row)) {
    if (has_extra_fields(row, columns.size()))
      raise_input(source.place() + ": " + std::to_string(row.size()) + " fields, more than the " +
                  std::to_string(columns.size()) + " columns (a comma that is not inside quotes?)");
    if (int64_t(data.size()) >= max_rows)
      raise_input(source.place() + ": more rows than a sheet holds (1,048,576 with the title rows)");
    data.start_row();
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c >= row.size()) {
        data.add_empty();
      } else if (row.textual) {
        const std::string_view text = row.text[c];
        const std::string problem = text_problem(text);
        if (!problem.empty())
          raise_input(source.place() + ": column " + quote_text(columns[c]) + ": " + quote_text(text) + " " +
                      problem);
        double d = 0;
        if (!as_text[c] && parse_number(text, d) && !number_would_change(text))
          data.add_number(d);
        else if (text.empty())
          data.add_empty();
        else
          data.add_text(text);
      } else if (as_text[c] && !row.values[c].is_empty() && !row.values[c].is_string()) {
        data.add_value(Variant(runtime::to_text(row.values[c])));
      } else {
        data.add_value(row.values[c]);
      }
    }
    if (progress && (data.size() & 8191) == 0) {
      const SourceProgress sp = source.progress();
      progress(ProgressEvent{Phase::Loading, int64_t(data.size()), sp.done, sp.total, false});
    }
  }
  data.finish();
  if (rows) *rows = int64_t(data.size());
  if (progress) {
    const SourceProgress sp = source.progress();
    progress(ProgressEvent{Phase::Loading, int64_t(data.size()), sp.done, sp.total, true});
    progress(ProgressEvent{Phase::Rendering, int64_t(data.size()), 0, 0, false});
  }
  const std::string table_name = workbook_name_of(options.name);
  std::vector<std::string> names;
  // Folded name -> its column, so that the widest sheet is checked in one pass.
  std::unordered_map<String, size_t> seen_names;
  const String table_folded = folded(table_name);
  for (const std::string& c : columns) {
    std::string n = workbook_name_of(c);
    const String f = folded(n);
    if (auto [at, added] = seen_names.emplace(f, names.size()); !added) {
      const std::string& seen = names[at->second];
      raise_input("columns " + quote_text(c) + " and another give the same name " + quote_text(n) +
                  (seen == n ? "" : " (names do not tell upper from lower case)"));
    }
    if (f == table_folded) raise_input("column " + quote_text(c) + " has the table's name " + quote_text(n));
    names.push_back(n);
  }

  Variant book = new_workbook();
  try {
    Variant sheet = get(get(book, u"Worksheets"), u"Item", {byval(Variant(int32_t{1}))});
    if (!options.sheet_name.empty()) {
      try {
        put(sheet, u"Name", Variant(utf16(options.sheet_name)));
      } catch (const AutomationError& e) {
        raise_input("sheet name " + quote_text(options.sheet_name) + ": " + utf8(e.description()));
      }
    }
    Ref<tables::riuColumn> decl = make_object<tables::riuColumn>();
    for (size_t c = 0; c < columns.size(); ++c) {
      const Variant name(utf16(names[c])), title(utf16(columns[c]));
      if (c == 0)
        decl->setx(name, Variant::missing(), title);
      else
        decl->addx(name, Variant::missing(), title);
    }
    tables::CreateTableRequest q;
    q.anchor = get(sheet, u"Range", {byval(Variant(u"A1"))});
    q.table_name = utf16(table_name);
    q.col_decl = Variant(static_cast<Object*>(decl.get()));
    q.location = tables::riuTLRows;
    q.default_size = int32_t(data.size());
    q.local_table_name = true;
    q.local_col_names = true;
    // The sheet is the table's own: it may take every column, up to the widest sheet.
    q.last_column_usable = true;
    q.pre_indent = 0;
    // Heading area: a thin frame with hairline columns; edge rows: a thin frame; data rows: a hairline grid.
    q.outline = 534;
    if (!options.title.empty()) q.table_title = Variant(utf16(options.title));
    Variant table;
    int32_t code = 0;
    try {
      code = tables::RangeIteratorUtils::riuCreateTable(table, q);
    } catch (const AutomationError& e) {
      raise_work("creating the table: " + utf8(e.description()));
    }
    if (code != tables::kRiuDone)
      raise_work(
          "creating the table: riuCreateTable gave " + std::to_string(code) +
          (code == tables::kRiuNamingFailed ? " (a column name the host refuses as a workbook name)" : ""));
    if (!data.empty()) {
      Variant first =
          call(get(table, u"refrn"), u"Offset", {byval(Variant(int32_t{1})), byval(Variant(int32_t{0}))});
      int32_t done = 0;
      while (!data.empty()) {
        const int32_t n = int32_t(data.front_rows());
        Variant target = call(first, u"Offset", {byval(Variant(done)), byval(Variant(int32_t{0}))});
        target = call(target, u"Resize", {byval(Variant(n)), byval(Variant(int32_t(columns.size())))});
        try {
          ranges::write_range(false, Variant(data.take_front()), target, true, false);
        } catch (const AutomationError& e) {
          raise_work("writing the table: " + utf8(e.description()));
        }
        done += n;
      }
    }
    call(get(get(table, u"refrn"), u"Columns"), u"AutoFit");
    fit_slightly_wider_table(sheet);
  } catch (...) {
    close_workbook(book);
    throw;
  }
  if (progress) progress(ProgressEvent{Phase::Rendering, rows ? *rows : 0, 0, 0, true});
  return book;
}

}  // namespace lorvane::crosstab
