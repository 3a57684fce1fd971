// Rows of a CSV source turned into batches of small numbers on several threads. One thread takes the
// rows from the source and copies the fields a cross-table needs into blocks; a few workers each take a
// block and give every coordinate value and every tuple of an axis's coordinates an id local to the
// block (in the order they are first met), and read the value field. The batches come out in input
// order, so the caller only maps each block's few local ids to its own and stores the rows.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crosstab/csv_source.h"
#include "crosstab/row_value.h"

namespace lorvane::crosstab {

// Which fields of a row the cross-table reads: the coordinates (X first) and the values.
struct ReadPlan {
  std::vector<size_t> coord_field;
  size_t nx = 0;
  std::vector<size_t> value_fields;
  size_t needed_fields = 0;
  // The columns the source names: a row with more fields is refused unless the ones beyond are empty.
  size_t columns = SIZE_MAX;
};

struct RowBatch {
  static constexpr uint8_t kShort = 255;  // a row lacking a column or with extra fields; aux: its field count
  static constexpr uint8_t kBadText = 254;  // a coordinate no cell can hold; aux indexes bad_texts
  struct BadText {
    size_t coord = 0;  // the coordinate position (X columns, then Y columns)
    std::string what;  // text_problem() of the value
    std::string_view text;
  };
  std::vector<BadText> bad_texts;
  size_t rows = 0;
  size_t stride = 1;  // value slots per row (at least one: a row without values has a Count slot)
  // Per row: the local X and Y tuple ids and the line; per row and value slot (kinds, numbers, aux), the
  // value read and its text (Text: index into texts). kShort and kBadText stand in the row's first slot.
  std::vector<uint32_t> tx, ty;
  std::vector<uint8_t> kinds;
  std::vector<double> numbers;
  std::vector<uint32_t> aux;
  std::vector<std::string_view> texts;
  std::vector<int64_t> lines;
  // Per coordinate column: the distinct non-empty values of the block; local id i + 1 is values[k][i],
  // local id 0 the empty value.
  std::vector<std::vector<std::string_view>> values;
  // The distinct tuples of each axis, in the order first met, as local coordinate ids end to end, and
  // the row that met each first.
  struct Tuples {
    std::vector<uint32_t> ids;
    std::vector<uint32_t> first_row;
  } tuples_x, tuples_y;
  SourceProgress progress;
  std::exception_ptr error;  // what the source raised after the rows above
  bool last = false;
  std::string arena;  // the fields the views above point into
};

class BatchReader {
 public:
  // Starts reading `source` (which parses ahead from here on) with `workers` threads besides the one
  // that takes the rows; 0 picks a number from the machine's cores.
  BatchReader(CsvSource& source, ReadPlan plan, unsigned workers = 0);
  // Stops every thread (the batches not taken are dropped).
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // The next batch in input order; the batch with `last` set ends the rows.
  std::unique_ptr<RowBatch> next();

 private:
  struct Shared;
  std::unique_ptr<Shared> s_;
};

}  // namespace lorvane::crosstab
