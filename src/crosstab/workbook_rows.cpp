#include "crosstab/workbook_rows.h"

#include <algorithm>

#include "crosstab/crosstab_error.h"
#include "crosstab/workbook_info.h"
#include "crosstab/workbook_io.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::crosstab {

namespace {

bool has_sheet(const Variant& book, const std::string& name) {
  Variant sheets = get(book, u"Worksheets");
  const int32_t count = runtime::to_long(get(sheets, u"Count"));
  for (int32_t i = 1; i <= count; ++i)
    if (utf8(get(get(sheets, u"Item", {byval(Variant(i))}), u"Name").string()) == name) return true;
  return false;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The sheet and address of a name's formula "='Sheet 1'!$A$3:$D$9"; false for another formula.
bool split_reference(const std::string& formula, std::string& sheet, std::string& address) {
  const size_t bang = formula.rfind('!');
  if (formula.empty() || formula[0] != '=' || bang == std::string::npos) return false;
  sheet = formula.substr(1, bang - 1);
  address = formula.substr(bang + 1);
  if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
    std::string unquoted;
    for (size_t i = 1; i + 1 < sheet.size(); ++i) {
      unquoted += sheet[i];
      if (sheet[i] == '\'' && sheet[i + 1] == '\'') ++i;
    }
    sheet = unquoted;
  }
  return !sheet.empty() && !address.empty();
}

// A table of the library's kind: `name` (empty: the only one on `sheet_name`) with its range's sheet and
// address; false when there is none.
bool find_table(const Variant& book, const std::string& name, const std::string& sheet_name,
                std::string& table_sheet, std::string& address, std::string& table_name) {
  const WorkbookInfo info = describe_workbook(book);
  int found = 0;
  for (const TableInfo& t : info.tables) {
    std::string s, a;
    if (!split_reference(t.range, s, a)) continue;
    const size_t bang = t.name.rfind('!');
    const std::string bare = bang == std::string::npos ? t.name : t.name.substr(bang + 1);
    if (!name.empty() ? lower(bare) == lower(name) : s == sheet_name) {
      ++found;
      table_sheet = s;
      address = a;
      table_name = bare;
    }
  }
  return found == 1;
}

// The number of values in row `r` of `values`.
int32_t filled(const Array& values, int32_t r, int32_t cols) {
  int32_t n = 0;
  for (int32_t c = 0; c < cols; ++c) n += !values(r, values.lbound(2) + c).is_empty();
  return n;
}

}  // namespace

WorkbookRows::WorkbookRows(const std::string& path, bool header) {
  const WorkbookPath wp = WorkbookPath::parse(path);
  file_ = wp.file;
  book_ = open_workbook(file_);
  try {
    // "book.xlsx:NAME" names a sheet, else a table; a sheet holding one table of the library's kind (what
    // lorvane table writes) is read as that table.
    std::string table_sheet, address, table_name;
    const bool named_table = !wp.sheet.empty() && !has_sheet(book_, wp.sheet);
    Variant sheet, block;
    bool table = false;
    if (named_table) {
      if (!find_table(book_, wp.sheet, "", table_sheet, address, table_name))
        worksheet_of(book_, wp.sheet, file_);  // raises, naming the sheets there are
      table = true;
    } else {
      sheet = worksheet_of(book_, wp.sheet, file_);
      table = find_table(book_, "", utf8(get(sheet, u"Name").string()), table_sheet, address, table_name);
    }
    if (table) {
      sheet = worksheet_of(book_, table_sheet, file_);
      block = get(sheet, u"Range", {byval(Variant(utf16(address)))});
    } else {
      block = get(sheet, u"UsedRange");
    }
    sheet_name_ = utf8(get(sheet, u"Name").string());
    top_row_ = runtime::to_long(get(block, u"Row"));
    const int32_t block_rows = runtime::to_long(get(get(block, u"Rows"), u"Count"));
    // A table's heading (its column titles) stands in the row above its range.
    if (table && header && top_row_ > 1) {
      block = call(block, u"Offset", {byval(Variant(int32_t{-1})), byval(Variant(int32_t{0}))});
      block = call(block, u"Resize", {byval(Variant(block_rows + 1))});
      --top_row_;
    }
    // The values are read as one block: a used range stretched by a stray cell far away would take
    // more memory than the machine has.
    const int64_t cells = int64_t(runtime::to_long(get(get(block, u"Rows"), u"Count"))) *
                          int64_t(runtime::to_long(get(get(block, u"Columns"), u"Count")));
    if (cells > kMaxCells)
      raise_input(file_ + ":" + sheet_name_ + ": the used range " + utf8(get(block, u"Address").string()) +
                  " holds " + std::to_string(cells) + " cells, more than the " + std::to_string(kMaxCells) +
                  " read at most (a stray value or format far beyond the data?)");
    Variant v = get(block, u"Value");
    if (v.is_array()) {
      values_ = v.array();
      rows_ = int32_t(values_.ubound(1) - values_.lbound(1) + 1);
      cols_ = int32_t(values_.ubound(2) - values_.lbound(2) + 1);
    } else if (!v.is_empty()) {
      // A single used cell comes back as a plain value.
      values_ = Array::matrix(VarType::Variant, 1, 1, 1, 1);
      values_.put({1, 1}, v);
      rows_ = cols_ = 1;
    }
    int32_t header_row = 1;
    if (table) {
      // The range's first and last rows are the table's edges, not data.
      first_data_ = header ? 3 : 2;
      rows_ = std::max(first_data_ - 1, rows_ - 1);
    } else if (header && rows_ > 1) {
      // Title lines above the header: leading rows of one value, while a row of several follows.
      int32_t r = 1;
      const int32_t lb = values_.lbound(1);
      while (r < rows_ && r <= 20 && filled(values_, lb + r - 1, cols_) <= 1) ++r;
      if (r > 1 && filled(values_, lb + r - 1, cols_) > 1) header_row = r;
      first_data_ = header_row + 1;
    } else if (header) {
      first_data_ = 2;
    }
    next_row_ = first_data_;
    if (header && rows_ > 0) {
      for (int32_t c = 1; c <= cols_; ++c) {
        const Variant& name = values_(values_.lbound(1) + header_row - 1, values_.lbound(2) + c - 1);
        columns_.push_back(name.is_string() ? utf8(name.string()) : utf8(runtime::to_text(name)));
      }
    } else {
      for (int32_t c = 1; c <= cols_; ++c) columns_.push_back(std::to_string(c));
    }
    if (named_table) sheet_name_ = table_name;
  } catch (...) {
    close_workbook(book_);
    throw;
  }
}

WorkbookRows::~WorkbookRows() {
  close_workbook(book_);
}

bool WorkbookRows::next(Row& row) {
  // Rows without any value are skipped, as the blank lines of a CSV file are.
  for (; next_row_ <= rows_; ++next_row_) {
    const int32_t r = values_.lbound(1) + next_row_ - 1, c0 = values_.lbound(2);
    bool blank = true;
    for (int32_t c = 0; c < cols_ && blank; ++c) blank = values_(r, c0 + c).is_empty();
    if (blank) continue;
    row.textual = false;
    row.values.resize(size_t(cols_));
    for (int32_t c = 0; c < cols_; ++c) row.values[size_t(c)] = values_(r, c0 + c);
    ++next_row_;
    return true;
  }
  return false;
}

// next_row_ is already one past the row last returned: with top_row_ 5 and a header, the first
// data row leaves it at 3, which gives sheet row 6.
std::string WorkbookRows::place() const {
  return file_ + ":" + sheet_name_ + ":" + std::to_string(top_row_ + next_row_ - 2);
}

}  // namespace lorvane::crosstab
