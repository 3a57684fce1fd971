#include "ranges/range_io.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>
#include <vector>

#include "frame/error_description.h"
#include "frame/report_errors.h"
#include "hoststate/mode_switch.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "ranges/cell_form.h"
#include "ranges/companion_value.h"
#include "ranges/host_calls.h"
#include "ranges/host_constants.h"
#include "ranges/rm_utils_enums.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::ranges {

namespace {

const frame::ErrorConvention& convention() {
  static const frame::ErrorConvention c(kRmUtilsClassName);
  return c;
}

String caught_description() {
  return frame::as_automation_error(std::current_exception()).description();
}

bool is_null_reference(const Variant& v) {
  return v.is_nothing();
}

// ---- reading

Variant one_by_one(Variant v) {
  Array a = Array::matrix(VarType::Variant, 1, 1, 1, 1);
  a.put({1, 1}, v);
  return Variant(std::move(a));
}

// Linear reading into the caller's companion object: it is filled in place.
void read_linear_into(const Variant& src, const CompanionValue& list, const char16_t* prop) {
  Variant areas = areas_of(src);
  int32_t n_areas = count_of(areas);
  int32_t i = 1;
  for (int32_t k = 1; k <= n_areas; ++k) {
    Variant area = item(areas, k);
    Variant v = get(area, prop);
    if (count_of(area) == 1) {
      list.append(v);
      ++i;
      continue;
    }
    if (!v.is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
    const Array& a = v.array();
    int32_t rows = a.ubound(1), cols = a.ubound(2);
    int64_t grown = int64_t(list.size()) + int64_t(rows) * cols;
    if (grown > INT32_MAX) runtime::raise_runtime_error(runtime::kOverflow);
    list.set_size(static_cast<int32_t>(grown));
    for (int32_t r = 1; r <= rows; ++r) {
      for (int32_t c = 1; c <= cols; ++c) list.set_element(i++, a(r, c));
    }
  }
}

// Linear reading into a new list: the cells are gathered here and handed to the companion in one call,
// also when a later area fails, so that io_dest holds what was read before the failure.
void read_linear_new(const Variant& src, Variant& io_dest, const char16_t* prop) {
  std::vector<Variant> cells;
  auto publish = [&] {
    if (cells.size() > size_t(INT32_MAX)) runtime::raise_runtime_error(runtime::kOverflow);
    Array flat = Array::vector(VarType::Variant, 1, static_cast<int32_t>(cells.size()));
    Variant* out = flat.mutable_data();
    for (size_t j = 0; j < cells.size(); ++j) out[j] = std::move(cells[j]);
    io_dest = CompanionValue::list_of(Variant(std::move(flat))).object();
  };
  try {
    Variant areas = areas_of(src);
    int32_t n_areas = count_of(areas);
    for (int32_t k = 1; k <= n_areas; ++k) {
      Variant area = item(areas, k);
      Variant v = get(area, prop);
      if (count_of(area) == 1) {
        cells.push_back(std::move(v));
        continue;
      }
      if (!v.is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
      const Array& a = v.array();
      const int32_t rows = a.ubound(1), cols = a.ubound(2);
      const int32_t l1 = a.lbound(1), l2 = a.lbound(2);
      if (l1 != 1 || l2 != 1) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
      const Variant* in = a.data();
      cells.reserve(cells.size() + size_t(rows) * size_t(cols));
      for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) cells.push_back(in[size_t(r) + size_t(c) * size_t(rows)]);
      }
    }
  } catch (...) {
    try {
      publish();
    } catch (...) {
    }
    throw;
  }
  publish();
}

// ---- writing

// The number of dimensions as the writer counts them: up to the first missing or empty one; -1 for a
// value that is not an array.
int counted_dims(const Variant& v) {
  if (!v.is_array()) return -1;
  const Array& a = v.array();
  int n = 0;
  while (n < a.dims() && a.bound(n + 1).count() > 0) ++n;
  return n;
}

// A block the size of an area, all Empty. An area too large to hold in memory (a whole sheet is 17 billion
// cells) is refused as the runtime refuses such an allocation, before anything is written to it.
Array new_block(int32_t rows, int32_t cols) {
  constexpr int64_t kMaxBlockCells = int64_t(1) << 26;
  if (rows < 1 || cols < 1 || int64_t(rows) * cols > kMaxBlockCells)
    runtime::raise_runtime_error(runtime::kOutOfMemory);
  return Array::matrix(VarType::Variant, 1, rows, 1, cols);
}

struct FormulaCell {
  int32_t row, col;  // in the area, 1-based
  Variant cell;
  Variant text;
};

class Writer {
 public:
  Writer(bool preformat, bool formulas) : preformat_(preformat), formulas_(formulas) {}

  // W1: one value into a one-cell range.
  void write_single(Variant v, const Variant& cell) const {
    bool pf = preformat_;
    if (formulas_ && is_formula_text(v)) pf = false;
    if (v.is_object() || v.is_array() || pf) worksheet_preformat(v);
    put(cell, formulas_ ? u"FormulaR1C1" : u"Value", v);
  }

  // W2: a block (a 2-D array with lower bounds 1) or Empty into an area.
  void write_block(Variant block, const Variant& area) {
    if (!block.is_array()) {
      call(area, u"ClearContents");
      return;
    }
    pending_.clear();
    {
      Array& a = block.array_mut();
      const int32_t rows = a.ubound(1);
      const int32_t cols = a.ubound(2);
      Variant* data = a.mutable_data();
      for (int32_t r = 1; r <= rows; ++r) {
        for (int32_t c = 1; c <= cols; ++c) {
          Variant& x = data[size_t(r - 1) + size_t(c - 1) * size_t(rows)];
          if (formulas_ && is_formula_text(x)) {
            pending_.push_back({r, c, cell_at(area, r, c), std::move(x)});
            x.clear();
          } else if (x.is_object() || x.is_array() || preformat_) {
            worksheet_preformat(x);
          }
        }
      }
    }
    put_block(block, area);
  }

  // W3: one value into an area of its own size.
  void write_area(const Variant& s, const Variant& area) {
    if (s.is_empty()) {
      write_block(Variant(), area);
      return;
    }
    const int32_t rows = row_count(area);
    const int32_t cols = column_count(area);
    Array block = new_block(rows, cols);
    Variant* out = block.mutable_data();
    if (counted_dims(s) != 2) {
      out[0] = s;
      write_block(Variant(std::move(block)), area);
      return;
    }
    const Array& a = s.array();
    if (a.dims() != 2) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
    const ArrayBound b1 = a.bound(1), b2 = a.bound(2);
    const Variant* in = a.data();
    const int64_t n1 = b1.count();
    // The source's own indices place each element; what lies outside the area is dropped. Each element
    // goes into the block in its written form at once, so a value that changes is never copied first.
    pending_.clear();
    const int32_t r0 = std::max(b1.lower, 1), r1 = std::min(b1.upper, rows);
    const int32_t c0 = std::max(b2.lower, 1), c1 = std::min(b2.upper, cols);
    for (int32_t c = c0; c <= c1; ++c) {
      const Variant* column = in + size_t((int64_t(c) - b2.lower) * n1);
      Variant* slot = out + size_t(c - 1) * size_t(rows);
      for (int32_t r = r0; r <= r1; ++r) {
        const Variant& x = column[int64_t(r) - b1.lower];
        if (formulas_ && is_formula_text(x)) {
          pending_.push_back({r, c, Variant(), x});
        } else if (!((x.is_object() || x.is_array() || preformat_) && cell_form_of(x, slot[r - 1]))) {
          slot[r - 1] = x;
        }
      }
    }
    // Formula cells are set in row order, as the block reads.
    std::stable_sort(pending_.begin(), pending_.end(), [](const FormulaCell& x, const FormulaCell& y) {
      return x.row != y.row ? x.row < y.row : x.col < y.col;
    });
    for (FormulaCell& f : pending_) f.cell = cell_at(area, f.row, f.col);
    put_block(Variant(std::move(block)), area);
  }

 private:
  static bool is_formula_text(const Variant& v) {
    return v.is_string() && !v.string().empty() && v.string()[0] == u'=';
  }

  // The block in one call; then the formula texts, which never go through the block's Value, each set
  // alone in R1C1 notation.
  void put_block(const Variant& block, const Variant& area) {
    put(area, u"Value", block);
    for (const FormulaCell& f : pending_) put(f.cell, u"FormulaR1C1", f.text);
    pending_.clear();
  }

  bool preformat_;
  bool formulas_;
  std::vector<FormulaCell> pending_;
};

enum class SourceKind { List, Scalar, Plain };

SourceKind kind_of(const Variant& src) {
  if (!is_companion_value(src)) return SourceKind::Plain;
  CompanionValue cv(src);
  if (cv.is_list()) return SourceKind::List;
  if (cv.is_scalar()) return SourceKind::Scalar;
  return SourceKind::Plain;
}

void write_linear(SourceKind kind, const Variant& src, const Variant& dest, Writer& w) {
  Variant areas = areas_of(dest);
  const int32_t n_areas = count_of(areas);
  if (kind == SourceKind::List) {
    CompanionValue list(src);
    // No element lies beyond the list's size, so cells past it need no question to the companion.
    const int64_t last = list.size();
    auto element = [&](int64_t i) {
      return i <= last && list.has(static_cast<int32_t>(i)) ? list.element(static_cast<int32_t>(i))
                                                            : Variant();
    };
    int64_t i = 1;
    for (int32_t k = 1; k <= n_areas; ++k) {
      Variant area = item(areas, k);
      if (count_of(area) == 1) {
        w.write_single(element(i), area);
        ++i;
        continue;
      }
      const int32_t rows = row_count(area), cols = column_count(area);
      Array block = new_block(rows, cols);
      Variant* out = block.mutable_data();
      for (int32_t r = 1; r <= rows && i + (r - 1) * int64_t(cols) <= last; ++r) {
        for (int32_t c = 1; c <= cols; ++c) {
          out[size_t(r - 1) + size_t(c - 1) * size_t(rows)] = element(i + (r - 1) * int64_t(cols) + (c - 1));
        }
      }
      i += int64_t(rows) * cols;
      w.write_block(Variant(std::move(block)), area);
    }
    return;
  }
  Variant value = kind == SourceKind::Scalar ? CompanionValue(src).scalar() : src;
  if (count_of(dest) == 1) {
    w.write_single(std::move(value), item(get(dest, u"Cells"), 1));
    return;
  }
  Variant first = item(areas, 1);
  Array block = new_block(row_count(first), column_count(first));
  block.mutable_data()[0] = std::move(value);
  w.write_block(Variant(std::move(block)), first);
  for (int32_t k = 2; k <= n_areas; ++k) call(item(areas, k), u"ClearContents");
}

void write_by_area(SourceKind kind, const Variant& src, const Variant& dest, Writer& w) {
  Variant areas = areas_of(dest);
  const int32_t n_areas = count_of(areas);
  if (kind == SourceKind::List) {
    CompanionValue list(src);
    for (int32_t k = 1; k <= n_areas; ++k) {
      w.write_area(list.has(k) ? list.element(k) : Variant(), item(areas, k));
    }
    return;
  }
  Variant value = kind == SourceKind::Scalar ? CompanionValue(src).scalar() : src;
  w.write_area(value, item(areas, 1));
  for (int32_t k = 2; k <= n_areas; ++k) call(item(areas, k), u"ClearContents");
}

}  // namespace

void read_range(bool linear_mode, const Variant& src, Variant& io_dest, bool read_formulas,
                bool force_1cell_arrays) {
  if (is_null_reference(src) || (io_dest.is_object() && !io_dest.object())) return;
  try {
    const char16_t* prop = read_formulas ? u"FormulaR1C1" : u"Value";
    const bool companion = is_companion_value(io_dest);
    bool single = false;
    if (!force_1cell_arrays) {
      single = linear_mode ? count_of(get(src, u"Cells")) == 1 : count_of(areas_of(src)) == 1;
    }
    if (single) {
      Variant v = get(src, prop);
      if (companion) {
        CompanionValue(io_dest).set_scalar(v);
      } else {
        io_dest = std::move(v);
      }
      return;
    }
    if (linear_mode && !companion) {
      read_linear_new(src, io_dest, prop);  // the new list is made from the cells in one call
      return;
    }
    if (companion) {
      CompanionValue(io_dest).reset_to_list();
    } else {
      io_dest = CompanionValue::create().object();
    }
    CompanionValue list(io_dest);
    if (linear_mode) {
      read_linear_into(src, list, prop);
      return;
    }
    Variant areas = areas_of(src);
    list.set_size(count_of(areas));
    const int32_t n = list.size();
    for (int32_t i = 1; i <= n; ++i) {
      Variant area = item(areas, i);
      Variant v = get(area, prop);
      if (force_1cell_arrays && count_of(area) == 1) v = one_by_one(std::move(v));
      list.set_element(i, v);
    }
  } catch (...) {
    convention().raise(rm_utilsENread,
                       frame::localized(u"(#) Ошибка чтения ячеек.", u"(#) Error reading cells."),
                       u"read_range", caught_description());
  }
}

void write_range(bool linear_mode, const Variant& src, const Variant& dest, bool preformat_values,
                 bool allow_formulas) {
  if (runtime::type_name(src) == u"Nothing" || is_null_reference(dest)) return;
  try {
    Writer w(preformat_values, allow_formulas);
    ObjectRef saved_modes;  // released on every way out, which puts the modes back
    if (allow_formulas || count_of(areas_of(dest)) >= 2) {
      hoststate::ModeRequest modes;
      modes.changeCalculation = true;
      modes.newCalculation = xl::xlCalculationManual;
      modes.changeScreenUpdating = true;
      modes.newScreenUpdating = false;
      saved_modes = hoststate::switch_modes(get(dest, u"Application"), modes);
    }
    SourceKind kind = kind_of(src);
    if (linear_mode) {
      write_linear(kind, src, dest, w);
    } else {
      write_by_area(kind, src, dest, w);
    }
  } catch (...) {
    convention().raise(rm_utilsENedit,
                       frame::localized(u"(#) Ошибка записи в ячейки.", u"(#) Error writing cells."),
                       u"write_range", caught_description());
  }
}

}  // namespace lorvane::ranges
