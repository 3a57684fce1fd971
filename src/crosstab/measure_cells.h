// The state of one measure in every cell of a cross-table as rows arrive, and the measure's value over
// any group of cells. Mergeable aggregations keep a few numbers per cell (count, sum, mean and M2, the
// extreme, the first and last row); the value of a group merges them, so a total costs its cells, not
// its rows. Median, quantiles and distinct counts keep the values of each cell, and a group's value is
// computed over the values of all its cells: a total is always that of its rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crosstab/aggregation.h"
#include "lorvane/variant.h"

namespace lorvane::crosstab {

class MeasureCells {
 public:
  explicit MeasureCells(Aggregation agg) : agg_(agg) {}

  const Aggregation& aggregation() const noexcept { return agg_; }
  // Makes room for cells 0..cells-1.
  void resize(size_t cells);

  // A row of the cell: a number, a text, another value (a first or last keeps it as it is), a row
  // whatever its value (Rows). `seq` orders the rows. add_number returns false when the cell's sum
  // leaves the range of numbers (a mean or variance beyond it shows in value()).
  bool add_number(uint32_t cell, double v, int64_t seq);
  void add_text(uint32_t cell, std::string_view text, int64_t seq);
  void add_variant(uint32_t cell, const Variant& v, int64_t seq);
  void add_row(uint32_t cell) { ++n_[cell]; }

  // The measure over the cells `cells` (one cell or all the cells of a group); Empty when they hold no
  // value. `overflow` is set when the result leaves the range of numbers.
  Variant value(const uint32_t* cells, size_t count, bool& overflow) const;

  // The cell's values end to end (memory held), for the memory-minded caller.
  size_t bytes() const noexcept;

 private:
  uint32_t text_id(std::string_view text);

  Aggregation agg_;
  std::vector<int64_t> n_;
  std::vector<double> a_, b_;  // sum, mean and M2, or the extreme
  std::vector<int64_t> seq_;   // first / last
  std::vector<Variant> kept_;  // first / last
  std::vector<std::vector<double>> values_;
  // Distinct: the numbers met (as they are; sorted and made unique from time to time) and the ids of
  // the texts met.
  std::vector<std::vector<double>> numbers_;
  std::vector<std::vector<uint32_t>> ids_;
  std::unordered_map<std::string, uint32_t> texts_;
  mutable std::vector<double> scratch_;
  mutable std::vector<uint32_t> scratch_ids_;
};

}  // namespace lorvane::crosstab
