#include "crosstab/workbook_rows.h"

#include "crosstab/crosstab_error.h"
#include "crosstab/workbook_io.h"
#include "lorvane/dispatch.h"
#include "runtime/convert.h"

namespace lorvane::crosstab {

WorkbookRows::WorkbookRows(const std::string& path, bool header) {
  const WorkbookPath wp = WorkbookPath::parse(path);
  file_ = wp.file;
  book_ = open_workbook(file_);
  try {
    Variant sheet = worksheet_of(book_, wp.sheet, file_);
    sheet_name_ = utf8(get(sheet, u"Name").string());
    Variant used = get(sheet, u"UsedRange");
    top_row_ = runtime::to_long(get(used, u"Row"));
    // The values are read as one block: a used range stretched by a stray cell far away would take
    // more memory than the machine has.
    const int64_t cells = int64_t(runtime::to_long(get(get(used, u"Rows"), u"Count"))) *
                          int64_t(runtime::to_long(get(get(used, u"Columns"), u"Count")));
    if (cells > kMaxCells)
      raise_input(file_ + ":" + sheet_name_ + ": the used range " + utf8(get(used, u"Address").string()) +
                  " holds " + std::to_string(cells) + " cells, more than the " + std::to_string(kMaxCells) +
                  " read at most (a stray value or format far beyond the data?)");
    Variant v = get(used, u"Value");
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
    if (header && rows_ > 0) {
      for (int32_t c = 1; c <= cols_; ++c) {
        const Variant& name = values_(values_.lbound(1), values_.lbound(2) + c - 1);
        columns_.push_back(name.is_string() ? utf8(name.string()) : utf8(runtime::to_text(name)));
      }
      first_data_ = next_row_ = 2;
    } else {
      for (int32_t c = 1; c <= cols_; ++c) columns_.push_back(std::to_string(c));
    }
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

std::string WorkbookRows::place() const {
  return file_ + ":" + sheet_name_ + ":" + std::to_string(top_row_ + next_row_ - 2);
}

}  // namespace lorvane::crosstab
