// The report's cells: one column per X value index, each column a small open-addressing table from Y
// value index to the value. Absent cells are the empty (null) cells, so memory follows the values
// stored, not the product of the two capacities.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lorvane/variant.h"

namespace lorvane::report {

class CellColumn {
 public:
  CellColumn() = default;
  CellColumn(CellColumn&&) noexcept = default;
  CellColumn& operator=(CellColumn&&) noexcept = default;
  CellColumn(const CellColumn& o);
  CellColumn& operator=(const CellColumn& o);

  const Variant* find(int32_t iy) const noexcept;
  Variant* find(int32_t iy) noexcept {
    return const_cast<Variant*>(static_cast<const CellColumn*>(this)->find(iy));
  }
  // The cell for iy, created (Empty) when absent; `created` tells which.
  Variant& emplace(int32_t iy, bool& created);
  bool erase(int32_t iy) noexcept;
  int32_t size() const noexcept { return size_; }
  void clear() noexcept;

  // Visits every stored cell (iy, value) in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (uint32_t i = 0; i < cap_; ++i)
      if (keys_[i]) f(keys_[i], vals_[i]);
  }
  // Renumbers the Y indexes with `map` (old index -> new index, 0 = unchanged).
  void remap(const std::vector<int32_t>& map);

 private:
  void grow();
  uint32_t slot_of(int32_t iy) const noexcept { return (uint32_t(iy) * 2654435761u) & (cap_ - 1); }
  std::unique_ptr<int32_t[]> keys_;
  std::unique_ptr<Variant[]> vals_;
  uint32_t cap_ = 0;
  int32_t size_ = 0;
};

// Visits the cells of `col` whose row has a rank (1-based position in some ordered list of rows, 0 for
// rows outside it), in rank order: `ranked` holds the value indexes in that order, `rank` maps a value
// index to its rank. A column with few values is sorted instead of walking the whole list, so sparse
// columns cost what their values cost. `f(rank, iy, value)` returns false to stop.
template <class F>
void for_each_ranked(const CellColumn& col, const std::vector<int32_t>& ranked,
                     const std::vector<int32_t>& rank, F&& f) {
  int32_t left = col.size();
  if (left == 0) return;
  if (size_t(left) * 16 < ranked.size()) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    cells.reserve(size_t(left));
    col.for_each([&](int32_t iy, const Variant&) {
      if (size_t(iy) < rank.size() && rank[size_t(iy)]) cells.emplace_back(rank[size_t(iy)], iy);
    });
    std::sort(cells.begin(), cells.end());
    for (const auto& [r, iy] : cells)
      if (!f(r, iy, *col.find(iy))) return;
    return;
  }
  for (size_t i = 0; i < ranked.size() && left > 0; ++i) {
    const int32_t iy = ranked[i];
    if (const Variant* v = col.find(iy)) {
      --left;
      if (!f(int32_t(i) + 1, iy, *v)) return;
    }
  }
}

class ValueMatrix {
 public:
  ValueMatrix() = default;
  // X capacity (number of columns) and Y capacity (length of every column).
  ValueMatrix(int32_t columns, int32_t rows) : columns_(size_t(columns) + 1), rows_(rows) {}

  int32_t columns() const noexcept { return int32_t(columns_.size()) - 1; }
  int32_t rows() const noexcept { return rows_; }
  void set_columns(int32_t columns) { columns_.resize(size_t(columns) + 1); }
  void set_rows(int32_t rows) noexcept { rows_ = rows; }

  const Variant* find(int32_t ix, int32_t iy) const noexcept { return columns_[ix].find(iy); }
  Variant* find(int32_t ix, int32_t iy) noexcept { return columns_[ix].find(iy); }
  CellColumn& column(int32_t ix) noexcept { return columns_[ix]; }
  const CellColumn& column(int32_t ix) const noexcept { return columns_[ix]; }
  void move_column(int32_t from, int32_t to) {
    columns_[to] = std::move(columns_[from]);
    columns_[from] = {};
  }
  size_t stored() const noexcept;

 private:
  std::vector<CellColumn> columns_{1};
  int32_t rows_ = 0;
};

}  // namespace lorvane::report
