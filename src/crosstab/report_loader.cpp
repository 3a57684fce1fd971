#include "crosstab/report_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "crosstab/crosstab_error.h"
#include "crosstab/derived_key.h"
#include "crosstab/key_order.h"
#include "crosstab/measure_cells.h"
#include "crosstab/row_batches.h"
#include "crosstab/row_value.h"
#include "crosstab/tuple_ids.h"
#include "lorvane/array.h"
#include "lorvane/error.h"
#include "runtime/convert.h"
#include "server/install.h"

namespace lorvane::crosstab {

namespace {

// Together with std::equal_to<>, is_transparent lets find() take a string_view, so looking up a
// known value builds no std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Interned = std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>;

// The distinct values of one coordinate column: id 0 is the empty value. A derived column maps each
// field to its derived key (many fields to one key) and keeps the rank of each key.
struct ColumnValues {
  Interned ids;   // field text -> id
  Interned keys;  // derived key text -> id
  std::vector<Variant> values{Variant(String())};
  std::vector<double> ranks{0};
  std::optional<DerivedKey> derived;

  // The id of `text`, or UINT32_MAX with `problem` set when a derived column cannot read the field.
  // `on_new(text)` sees a key before it is added.
  template <class OnNew>
  uint32_t id_of(std::string_view text, const OnNew& on_new, std::string& problem) {
    if (text.empty()) return 0;
    auto it = ids.find(text);
    if (it != ids.end()) return it->second;
    if (!derived) {
      on_new(text);
      const uint32_t id = uint32_t(values.size());
      values.emplace_back(utf16(text));
      ids.emplace(std::string(text), id);
      return id;
    }
    std::optional<DerivedKey::Key> key = derived->of_text(text, problem);
    if (!key) return UINT32_MAX;
    const uint32_t id = key_id(*key);
    ids.emplace(std::string(text), id);
    return id;
  }
  uint32_t key_id(const DerivedKey::Key& key) {
    if (!derived) {
      // A key of a plain column is its own text.
      auto own = ids.find(key.text);
      if (own != ids.end()) return own->second;
      const uint32_t id = uint32_t(values.size());
      values.emplace_back(utf16(key.text));
      ids.emplace(key.text, id);
      return id;
    }
    auto it = keys.find(key.text);
    if (it != keys.end()) return it->second;
    const uint32_t id = uint32_t(values.size());
    values.emplace_back(utf16(key.text));
    ranks.push_back(key.rank);
    keys.emplace(key.text, id);
    return id;
  }
};

// A lone line break is the report's own marker of a group: no key can be one.
bool is_line_break(std::string_view t) {
  return t == "\r" || t == "\n";
}

// What keeps `text` from being a key, or empty.
std::string key_problem(std::string_view text) {
  if (is_line_break(text)) return "cannot be a key (a lone line break)";
  return text_problem(text);
}

std::string joined(const std::vector<std::string>& names) {
  // A file of thousands of columns gets the first few named.
  constexpr size_t kListed = 20;
  std::string out;
  for (size_t i = 0; i < names.size() && i < kListed; ++i) out += (i ? ", " : "") + quote_text(names[i]);
  if (names.size() > kListed) out += " and " + std::to_string(names.size() - kListed) + " more";
  return out;
}

Variant string_array(const std::vector<std::string>& items) {
  Array a(VarType::String, {ArrayBound{1, int32_t(items.size())}});
  for (size_t i = 0; i < items.size(); ++i) a.put({int32_t(i + 1)}, Variant(utf16(items[i])));
  return Variant(std::move(a));
}

}  // namespace

struct ReportLoader::State {
  CrosstabOptions options;
  std::vector<std::string> columns;
  size_t nx = 0, ny = 0;
  std::vector<size_t> coord_field;   // field index of each CV position (the source of a derived key)
  std::vector<size_t> value_fields;  // the distinct value columns, one slot each
  size_t needed_fields = 0;
  bool sub_x = false, sub_y = false;
  std::vector<ColumnValues> coords;
  Ref<report::md_report> report;
  int64_t rows = 0, skipped = 0;
  std::vector<uint32_t> ids;  // the coordinate ids of the row being added

  std::vector<Measure> measures;
  std::vector<size_t> measure_slot;  // per measure: its value slot, SIZE_MAX for a Rows measure
  std::vector<MeasureCells> cells;   // per measure
  bool counts_rows = false;          // a Rows measure: a row without any value still reaches its cell
  bool counts_values = false;        // a Count or Distinct measure, likewise
  bool numeric_totals = false;       // a kept value added into totals must be a number
  std::vector<RowValue> slot_values;
  std::vector<std::string> slot_texts;  // a caller's texts behind the views of slot_values

  // The coordinate tuples of each axis met so far, and the cells (pairs of tuples) rows reached.
  TupleIds tx, ty;
  TupleIds cell_ids{2};           // the cells, once the dense table below is given up
  std::vector<uint32_t> cell_xy;  // the cells (x, y end to end) while it is in use
  uint32_t last_x = UINT32_MAX, last_y = UINT32_MAX, last_cell = 0;

  size_t field_of(const std::string& name, const char* what) const {
    size_t found = SIZE_MAX;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] != name) continue;
      if (found != SIZE_MAX)
        raise_input("columns " + std::to_string(found + 1) + " and " + std::to_string(i + 1) +
                    " are both named " + quote_text(name) + "; rename one (or use --no-header)");
      found = i;
    }
    if (found != SIZE_MAX) return found;
    raise_input(std::string("unknown ") + what + " column " + quote_text(name) + " (the columns are " +
                joined(columns) + ")");
  }

  [[noreturn]] void fail(const std::string& place, size_t field, const std::string& what) const {
    raise_input(place + ": column " + quote_text(columns[field]) + ": " + what);
  }

  // A row of `fields` fields lacks a column (the message names the first one it lacks), or has non-empty
  // fields beyond the last column.
  [[noreturn]] void fail_short(const std::string& place, size_t fields) const {
    if (fields > columns.size())
      raise_input(place + ": " + std::to_string(fields) + " fields, more than the " +
                  std::to_string(columns.size()) + " columns (a comma that is not inside quotes?)");
    size_t missing = needed_fields - 1;
    for (size_t f : coord_field)
      if (f >= fields) missing = std::min(missing, f);
    for (size_t f : value_fields)
      if (f >= fields) missing = std::min(missing, f);
    raise_input(place + ": " + std::to_string(fields) + " field" + (fields == 1 ? "" : "s") + ", no column " +
                quote_text(columns[missing]));
  }

  // The id of the value `text` of coordinate k; `place` names the row for a value no cell can hold.
  template <class Place>
  uint32_t coord_id(size_t k, std::string_view text, const Place& place) {
    std::string problem;
    const uint32_t id = coords[k].id_of(
        text,
        [&](std::string_view t) {
          const std::string what = key_problem(t);
          if (!what.empty()) {
            ++rows;
            fail(place(), coord_field[k], quote_text(t) + " " + what);
          }
        },
        problem);
    if (id == UINT32_MAX) {
      ++rows;
      fail(place(), coord_field[k], quote_text(text) + " " + problem);
    }
    return id;
  }
  // A coordinate of a caller's value (a derived column reads dates and numbers as they are).
  template <class Place>
  uint32_t coord_id_of_variant(size_t k, const Variant& v, const Place& place) {
    if (v.is_null() || v.is_empty()) return 0;
    if (coords[k].derived && !v.is_string()) {
      std::string problem;
      std::optional<DerivedKey::Key> key = coords[k].derived->of_variant(v, problem);
      if (!key) {
        ++rows;
        fail(place(), coord_field[k], quote_text(utf8(report::text_of(v))) + " " + problem);
      }
      return coords[k].key_id(*key);
    }
    return coord_id(k, utf8(report::text_of(v)), place);
  }

  // A tuple met for the first time: an empty coordinate on an axis with subtotals would land on the
  // subtotal key of its group (the first row with such a coordinate is the first row of its tuple, so
  // checking here is checking every row).
  template <class Place>
  void new_tuple(bool is_x, const uint32_t* t, const Place& place) {
    if (!(is_x ? sub_x : sub_y) || options.drop_empty_keys) return;
    const size_t width = is_x ? nx : ny, first = is_x ? 0 : nx;
    for (size_t k = 0; k < width; ++k)
      if (t[k] == 0) {
        ++rows;
        fail(place(), coord_field[first + k], "an empty value cannot be told apart from a subtotal");
      }
  }

  // The tuple ids of the coordinate ids in `ids`, registering new tuples.
  template <class Place>
  void tuples_of_ids(uint32_t& x, uint32_t& y, const Place& place) {
    bool added = false;
    x = tx.id_of(ids.data(), added);
    if (added) new_tuple(true, ids.data(), place);
    y = ty.id_of(ids.data() + nx, added);
    if (added) new_tuple(false, ids.data() + nx, place);
  }

  // The cell of tuples (x, y). While the tuples of the two axes make a table of moderate size, a dense
  // table of cell ids finds it with one look (rows of a large file reach cells at random, and a hash
  // lookup costs more cache misses than one index); beyond that the pairs' own hash does.
  static constexpr size_t kDenseCells = size_t(1) << 22;
  std::vector<uint32_t> dense;  // cell id + 1 at x * dense_y + y, 0 for none
  size_t dense_x = 0, dense_y = 0;
  bool dense_on = true;

  uint32_t* dense_slot(uint32_t x, uint32_t y) {
    if (!dense_on) return nullptr;
    if (x >= dense_x || y >= dense_y) {
      size_t nx2 = std::max<size_t>(dense_x, 16), ny2 = std::max<size_t>(dense_y, 16);
      while (nx2 <= x) nx2 *= 2;
      while (ny2 <= y) ny2 *= 2;
      if (nx2 * ny2 > kDenseCells) {
        // From here on the pairs' hash finds the cells: it learns the ones met so far, in id order.
        dense_on = false;
        dense = {};
        bool added = false;
        for (size_t c = 0; c < cell_xy.size() / 2; ++c) cell_ids.id_of(cell_xy.data() + 2 * c, added);
        cell_xy = {};
        return nullptr;
      }
      std::vector<uint32_t> grown(nx2 * ny2, 0);
      for (size_t i = 0; i < dense_x; ++i)
        std::copy(dense.begin() + ptrdiff_t(i * dense_y), dense.begin() + ptrdiff_t((i + 1) * dense_y),
                  grown.begin() + ptrdiff_t(i * ny2));
      dense = std::move(grown);
      dense_x = nx2;
      dense_y = ny2;
    }
    return &dense[size_t(x) * dense_y + y];
  }

  uint32_t cell_of(uint32_t x, uint32_t y) {
    if (x == last_x && y == last_y) return last_cell;
    uint32_t* slot = dense_slot(x, y);
    uint32_t c = 0;
    bool added = false;
    if (slot) {
      c = *slot - 1;
      if (!*slot) {
        c = uint32_t(cell_xy.size() / 2);
        cell_xy.push_back(x);
        cell_xy.push_back(y);
        *slot = c + 1;
        added = true;
      }
    } else {
      const uint32_t pair[2] = {x, y};
      c = cell_ids.id_of(pair, added);
    }
    if (added)
      for (MeasureCells& m : cells) m.resize(size_t(c) + 1);
    last_x = x;
    last_y = y;
    last_cell = c;
    return c;
  }

  // Stores the row of X tuple `x` and Y tuple `y` with the values of its slots; `place` gives the row's
  // place for a message.
  bool has_empty_key(uint32_t x, uint32_t y) const {
    const uint32_t* a = tx.tuple(x);
    const uint32_t* b = ty.tuple(y);
    for (size_t k = 0; k < nx; ++k)
      if (a[k] == 0) return true;
    for (size_t k = 0; k < ny; ++k)
      if (b[k] == 0) return true;
    return false;
  }

  template <class Place>
  void store(const RowValue* values, uint32_t x, uint32_t y, const Place& place) {
    ++rows;
    if (options.drop_empty_keys && has_empty_key(x, y)) {
      ++skipped;
      return;
    }
    // A count is 0 for rows without a value: such a row still makes its cell.
    bool any = counts_rows || counts_values;
    for (size_t i = 0; i < value_fields.size() && !any; ++i) any = values[i].kind != RowValue::Empty;
    if (!any) {
      ++skipped;
      return;
    }
    const uint32_t c = cell_of(x, y);
    for (size_t m = 0; m < measures.size(); ++m) {
      MeasureCells& mc = cells[m];
      const size_t slot = measure_slot[m];
      if (slot == SIZE_MAX) {
        mc.add_row(c);
        continue;
      }
      const RowValue& rv = values[slot];
      const size_t field = value_fields[slot];
      const Aggregation& agg = mc.aggregation();
      const bool numbers_only = !agg.takes_text() || numeric_totals;
      switch (rv.kind) {
        case RowValue::Empty:
        case RowValue::Count:
          break;
        case RowValue::Number:
          if (!mc.add_number(c, rv.number, rows))
            fail(place(), field, "the cell's sum exceeds the largest number (about 1.8e308)");
          break;
        case RowValue::Text:
          if (numbers_only) fail(place(), field, quote_text(rv.text) + " is not a number");
          if (rv.variant) {
            mc.add_variant(c, *rv.variant, rows);
          } else {
            const std::string what = text_problem(rv.text);
            if (!what.empty()) fail(place(), field, quote_text(rv.text) + " " + what);
            mc.add_text(c, rv.text, rows);
          }
          break;
        case RowValue::Other: {
          const Variant& v = *rv.variant;
          if (v.is_object() || v.is_array()) fail(place(), field, "an object or array is not a value");
          const bool numeric = v.is_number() || v.is(VarType::Boolean) || v.is(VarType::Date);
          if (numbers_only && !numeric)
            fail(place(), field, quote_text(utf8(runtime::to_text(v))) + " is not a number");
          if (!numeric) {
            mc.add_variant(c, v, rows);
            break;
          }
          const double number = runtime::to_double(v);
          // NaN is how a data frame writes a missing value.
          if (std::isnan(number)) break;
          if (!std::isfinite(number)) fail(place(), field, "an infinite number is not a value");
          if (agg.kind == AggKind::First || agg.kind == AggKind::Last) {
            mc.add_variant(c, v, rows);
          } else if (!mc.add_number(c, number, rows)) {
            fail(place(), field, "the cell's sum exceeds the largest number (about 1.8e308)");
          }
          break;
        }
      }
    }
  }

  // The rows of one batch row into `slot_values` (stride slots).
  void fill_slots(const RowBatch& b, size_t r) {
    for (size_t i = 0; i < value_fields.size(); ++i) {
      const size_t at = r * b.stride + i;
      RowValue& v = slot_values[i];
      v = RowValue();
      v.kind = RowValue::Kind(b.kinds[at]);
      v.number = b.numbers[at];
      if (v.kind == RowValue::Text) v.text = b.texts[b.aux[at]];
    }
  }

  Ref<report::md_report> finish(CrossTable* table);
};

void ReportLoader::load_read_ahead(CsvSource& source, const ProgressFn& progress) {
  State& s = *s_;
  BatchReader reader(source,
                     ReadPlan{s.coord_field, s.nx, s.value_fields, s.needed_fields, s.columns.size()});
  const size_t n = s.nx + s.ny;
  // Per batch: its local coordinate ids and tuple ids mapped to the report-wide ones.
  std::vector<std::vector<uint32_t>> coord_map(n);
  std::vector<uint32_t> map_x, map_y;
  RowValue count;
  count.kind = RowValue::Count;
  for (;;) {
    std::unique_ptr<RowBatch> b = reader.next();
    for (size_t k = 0; k < n; ++k) {
      coord_map[k].assign(1, 0);
      for (size_t i = 0; i < b->values[k].size(); ++i) {
        const std::string_view text = b->values[k][i];
        std::string problem;
        uint32_t id = s.coords[k].id_of(
            text,
            [&](std::string_view t) {
              if (is_line_break(t)) problem = key_problem(t);
            },
            problem);
        if (!problem.empty()) id = UINT32_MAX;
        if (id == UINT32_MAX) {
          // A field a derived column cannot read: the first row of the batch that holds it.
          const bool is_x = k < s.nx;
          const RowBatch::Tuples& list = is_x ? b->tuples_x : b->tuples_y;
          const size_t width = is_x ? s.nx : s.ny, at = is_x ? k : k - s.nx;
          size_t row = b->rows;
          for (size_t t = 0; t < list.first_row.size(); ++t)
            if (list.ids[t * width + at] == i + 1) row = std::min<size_t>(row, list.first_row[t]);
          s.rows += int64_t(row) + 1;
          s.fail(source.name() + ":" + std::to_string(row < b->rows ? b->lines[row] : 0), s.coord_field[k],
                 quote_text(text) + " " + problem);
        }
        coord_map[k].push_back(id);
      }
    }
    map_x.assign(b->tuples_x.first_row.size(), 0);
    map_y.assign(b->tuples_y.first_row.size(), 0);
    size_t next_x = 0, next_y = 0;
    // The tuples the batch met first at row r: their report-wide ids, X before Y as a row names them.
    auto tuples_at = [&](size_t r, bool is_x, size_t& next, std::vector<uint32_t>& map, const auto& place) {
      const RowBatch::Tuples& list = is_x ? b->tuples_x : b->tuples_y;
      const size_t width = is_x ? s.nx : s.ny, first = is_x ? 0 : s.nx;
      TupleIds& mine = is_x ? s.tx : s.ty;
      for (; next < list.first_row.size() && list.first_row[next] == r; ++next) {
        for (size_t k = 0; k < width; ++k)
          s.ids[first + k] = coord_map[first + k][list.ids[next * width + k]];
        bool added = false;
        map[next] = mine.id_of(s.ids.data() + first, added);
        if (added) s.new_tuple(is_x, s.ids.data() + first, place);
      }
    };
    for (size_t r = 0; r < b->rows; ++r) {
      auto place = [&] { return source.name() + ":" + std::to_string(b->lines[r]); };
      const uint8_t kind = b->kinds[r * b->stride];
      if (kind == RowBatch::kShort) {
        ++s.rows;
        s.fail_short(place(), b->aux[r * b->stride]);
      }
      if (kind == RowBatch::kBadText) {
        ++s.rows;
        const RowBatch::BadText& bad = b->bad_texts[b->aux[r * b->stride]];
        s.fail(place(), s.coord_field[bad.coord], quote_text(bad.text) + " " + bad.what);
      }
      if (next_x < map_x.size() && b->tuples_x.first_row[next_x] == r)
        tuples_at(r, true, next_x, map_x, place);
      if (next_y < map_y.size() && b->tuples_y.first_row[next_y] == r)
        tuples_at(r, false, next_y, map_y, place);
      s.fill_slots(*b, r);
      s.store(s.value_fields.empty() ? &count : s.slot_values.data(), map_x[b->tx[r]], map_y[b->ty[r]],
              place);
    }
    if (progress) progress(ProgressEvent{Phase::Loading, s.rows, b->progress.done, b->progress.total, false});
    if (b->error) std::rethrow_exception(b->error);
    if (b->last) break;
  }
}

ReportLoader::ReportLoader(const CrosstabOptions& options, const std::vector<std::string>& columns)
    : s_(std::make_unique<State>()) {
  server::install();
  State& s = *s_;
  s.options = options;
  s.columns = columns;
  if (options.x.empty()) raise_input("no X columns given");
  if (options.y.empty()) raise_input("no Y columns given");
  s.nx = options.x.size();
  s.ny = options.y.size();
  s.coords.resize(s.nx + s.ny);
  // A key column is a column of the input, or a key derived from one ("month(date)").
  auto key_column = [&](const std::string& c, const char* what, size_t k) {
    for (const std::string& col : columns)
      if (col == c) return s.field_of(c, what);
    if (std::optional<DerivedKey> d = DerivedKey::parse(c)) {
      s.coords[k].derived = d;
      return s.field_of(d->column, what);
    }
    return s.field_of(c, what);
  };
  for (size_t i = 0; i < s.nx; ++i) s.coord_field.push_back(key_column(options.x[i], "X", i));
  for (size_t i = 0; i < s.ny; ++i) s.coord_field.push_back(key_column(options.y[i], "Y", s.nx + i));
  const std::vector<std::string> key_names = [&] {
    std::vector<std::string> k = options.x;
    k.insert(k.end(), options.y.begin(), options.y.end());
    return k;
  }();
  for (size_t i = 0; i < key_names.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (key_names[i] == key_names[j])
        raise_input("column " + quote_text(key_names[i]) + " is given twice as a coordinate");

  if (options.measures.empty() && !options.count && options.value.empty())
    raise_input("no value column given (or count the rows instead)");
  s.measures = effective_measures(options);
  for (const Measure& m : s.measures) {
    if (m.agg.kind == AggKind::Rows) {
      s.measure_slot.push_back(SIZE_MAX);
      s.counts_rows = true;
    } else {
      const size_t f = s.field_of(m.column, "value");
      for (size_t k = 0; k < s.coord_field.size(); ++k)
        if (s.coord_field[k] == f && !s.coords[k].derived)
          raise_input("column " + quote_text(m.column) + " is both a coordinate and the value column");
      size_t slot = std::find(s.value_fields.begin(), s.value_fields.end(), f) - s.value_fields.begin();
      if (slot == s.value_fields.size()) s.value_fields.push_back(f);
      s.measure_slot.push_back(slot);
    }
    if (m.agg.kind == AggKind::Count || m.agg.kind == AggKind::Distinct) s.counts_values = true;
    s.cells.emplace_back(m.agg);
  }
  s.slot_values.resize(std::max<size_t>(1, s.value_fields.size()));
  s.slot_texts.resize(s.slot_values.size());
  for (size_t f : s.coord_field) s.needed_fields = std::max(s.needed_fields, f + 1);
  for (size_t f : s.value_fields) s.needed_fields = std::max(s.needed_fields, f + 1);
  if (!options.names.empty() && options.names.size() != s.nx + s.ny)
    raise_input(std::to_string(options.names.size()) + " coordinate names given for " +
                std::to_string(s.nx + s.ny) + " coordinates");
  // Texts that become cells of the sheet: the names shown, the heading lines, the total label.
  auto check_text = [](const char* what, const std::string& text) {
    const std::string problem = text_problem(text);
    if (!problem.empty()) raise_input(std::string(what) + " " + quote_text(text) + " " + problem);
  };
  if (options.names.empty())
    for (const std::string& k : key_names) check_text("column name", k);
  for (const std::string& n : options.names) check_text("coordinate name", n);
  for (const std::string& t : options.titles) check_text("title", t);
  if (options.subtotals != Subtotals::None) check_text("total label", options.total_label);
  if (s.measures.size() > 1)
    for (size_t i = 0; i < s.measures.size(); ++i) {
      const std::string label = measure_label(s.measures[i]);
      check_text("measure label", label);
      for (size_t j = 0; j < i; ++j)
        if (measure_label(s.measures[j]) == label)
          raise_input("two measures are labelled " + quote_text(label) + "; give one another label");
    }
  if (options.top < 0) raise_input("--top takes a positive number");
  if (options.top > 0) check_text("label", options.other_label);
  for (const auto& [name, order] : options.level_orders)
    if (std::find(key_names.begin(), key_names.end(), name) == key_names.end())
      raise_input("an order is given for " + quote_text(name) + ", which is not a key column (the keys are " +
                  joined(key_names) + ")");
  s.sub_x = options.subtotals == Subtotals::X || options.subtotals == Subtotals::Both;
  s.sub_y = options.subtotals == Subtotals::Y || options.subtotals == Subtotals::Both;
  for (const Measure& m : s.measures)
    if (m.agg.totals_add_leaves && (s.sub_x || s.sub_y)) s.numeric_totals = true;
  s.ids.resize(s.nx + s.ny);
  s.tx = TupleIds(s.nx);
  s.ty = TupleIds(s.ny);
  s.report = make_object<report::md_report>();
}

ReportLoader::~ReportLoader() = default;

int64_t ReportLoader::rows() const noexcept {
  return s_->rows;
}
int64_t ReportLoader::skipped() const noexcept {
  return s_->skipped;
}

void ReportLoader::add(const Row& row, const RowSource& source) {
  State& s = *s_;
  if (!s.report) raise_work("rows added after the report was finished");
  auto place = [&] { return source.place(); };
  if (row.size() < s.needed_fields || has_extra_fields(row, s.columns.size())) {
    ++s.rows;
    s.fail_short(place(), row.size());
  }
  const size_t n = s.nx + s.ny;
  if (row.textual) {
    for (size_t k = 0; k < n; ++k) s.ids[k] = s.coord_id(k, row.text[s.coord_field[k]], place);
  } else {
    for (size_t k = 0; k < n; ++k) {
      const Variant& v = row.values[s.coord_field[k]];
      if (v.is_object() || v.is_array()) {
        ++s.rows;
        s.fail(place(), s.coord_field[k], "an object or array is not a coordinate value");
      }
      s.ids[k] = s.coord_id_of_variant(k, v, place);
    }
  }
  uint32_t x = 0, y = 0;
  s.tuples_of_ids(x, y, place);
  if (s.value_fields.empty()) {
    RowValue count;
    count.kind = RowValue::Count;
    s.store(&count, x, y, place);
    return;
  }
  for (size_t i = 0; i < s.value_fields.size(); ++i) {
    RowValue& value = s.slot_values[i];
    value = RowValue();
    const size_t f = s.value_fields[i];
    if (row.textual) {
      value = RowValue::of_text(row.text[f]);
      continue;
    }
    const Variant& v = row.values[f];
    if (v.is_empty() || v.is_null()) {
      value.kind = RowValue::Empty;
    } else if (v.is_string()) {
      std::string& text = s.slot_texts[i];
      text = utf8(v.string());
      value = RowValue::of_text(text);
      if (value.kind == RowValue::Text) value.variant = &v;
    } else if ((v.is(VarType::Double) && std::isnan(v.double_value())) ||
               (v.is(VarType::Single) && std::isnan(runtime::to_double(v)))) {
      value.kind = RowValue::Empty;  // how a data frame writes a missing value
    } else {
      value.kind = RowValue::Other;
      value.variant = &v;
    }
  }
  s.store(s.slot_values.data(), x, y, place);
}

Ref<report::md_report> ReportLoader::finish(CrossTable* table) {
  State& s = *s_;
  if (!s.report) raise_work("the report was already finished");
  return s.finish(table);
}

namespace {

constexpr uint32_t kTotal = 0x80000000u;  // an entity of the total space: a group of tuples, not a tuple

uint64_t group_key(uint32_t ex, uint32_t ey) {
  return (uint64_t(ex) << 32) | ey;
}

bool numeric_value(const Variant& v, double& out) {
  if (!(v.is_number() || v.is(VarType::Boolean) || v.is(VarType::Date))) return false;
  out = runtime::to_double(v);
  return true;
}

}  // namespace

Ref<report::md_report> ReportLoader::State::finish(CrossTable* table) {
  report::md_report& r = *report;
  const size_t nm = measures.size();
  const size_t ncell = dense_on ? cell_xy.size() / 2 : cell_ids.size();
  const bool totals =
      sub_x || sub_y || options.show != Show::Values || options.sort_by_total || options.top > 0;
  std::vector<uint32_t> cx(ncell), cy(ncell);
  for (uint32_t c = 0; c < ncell; ++c) {
    const uint32_t* pair = dense_on ? cell_xy.data() + 2 * size_t(c) : cell_ids.tuple(c);
    cx[c] = pair[0];
    cy[c] = pair[1];
  }

  // The outermost Y keys beyond the N largest (by the first measure) gather under one key.
  uint32_t other_id = UINT32_MAX;
  if (options.top > 0 && ncell > 0) {
    std::vector<std::vector<uint32_t>> by_key(coords[nx].values.size());
    for (uint32_t c = 0; c < ncell; ++c) by_key[ty.tuple(cy[c])[0]].push_back(c);
    std::vector<std::pair<double, uint32_t>> ranked;
    for (uint32_t k = 0; k < by_key.size(); ++k) {
      if (by_key[k].empty()) continue;
      bool overflow = false;
      double v = -HUGE_VAL;
      numeric_value(cells[0].value(by_key[k].data(), by_key[k].size(), overflow), v);
      ranked.emplace_back(-v, k);
    }
    std::stable_sort(ranked.begin(), ranked.end());
    if (ranked.size() > size_t(options.top)) {
      std::vector<bool> kept(by_key.size(), false);
      for (size_t i = 0; i < size_t(options.top); ++i) kept[ranked[i].second] = true;
      // A kept key of the same name keeps its own: the rest then gather under "Other (rest)".
      std::string label = options.other_label;
      for (;;) {
        const Interned& names = coords[nx].derived ? coords[nx].keys : coords[nx].ids;
        auto it = names.find(label);
        if (it == names.end() || !kept[it->second]) break;
        label += " (rest)";
      }
      other_id = coords[nx].key_id(DerivedKey::Key{label, HUGE_VAL});
      if (other_id != UINT32_MAX) {
        std::vector<uint32_t> t(ny);
        for (uint32_t c = 0; c < ncell; ++c) {
          const uint32_t* old = ty.tuple(cy[c]);
          if (kept[old[0]]) continue;
          t.assign(old, old + ny);
          t[0] = other_id;
          cy[c] = ty.id_of(t);
        }
      }
    }
  }

  // Each cell belongs to its own group and, when totals are wanted, to the total group of every cut of
  // its tuples. Total groups live in their own id space, so that a tuple with an empty key (on an axis
  // without subtotals) is never confused with the total of its parent.
  TupleIds tot_x(nx), tot_y(ny);
  auto entities = [&](TupleIds& leaf, TupleIds& tot, uint32_t id, std::vector<uint32_t>& out) {
    out.assign(1, id);
    if (!totals) return;
    std::vector<uint32_t> p(leaf.tuple(id), leaf.tuple(id) + leaf.width());
    for (size_t cut = p.size(); cut-- > 0;) {
      if (p[cut] == 0 && out.size() > 1) continue;
      p[cut] = 0;
      out.push_back(tot.id_of(p) | kTotal);
    }
  };
  // The entities of every tuple of each axis, end to end (each tuple's own first, then its totals).
  struct EntityLists {
    std::vector<uint32_t> items;
    std::vector<uint32_t> begin{0};
  };
  auto all_entities = [&](TupleIds& leaf, TupleIds& tot) {
    EntityLists out;
    std::vector<uint32_t> one;
    const uint32_t n = uint32_t(leaf.size());
    for (uint32_t id = 0; id < n; ++id) {
      entities(leaf, tot, id, one);
      out.items.insert(out.items.end(), one.begin(), one.end());
      out.begin.push_back(uint32_t(out.items.size()));
    }
    return out;
  };
  const EntityLists ents_x = all_entities(tx, tot_x), ents_y = all_entities(ty, tot_y);
  std::vector<uint64_t> gkey;
  std::vector<size_t> gbegin;
  std::vector<uint32_t> members;
  // Groups number densely when the entities of the two axes make a table of a reasonable size: the
  // members of each group are then placed by counting, in two passes over the cells, in the order
  // group_key sorts them (an axis's own tuples before its totals). Otherwise the (group, cell) pairs sort.
  const size_t leaves_x = tx.size(), leaves_y = ty.size();
  const size_t ex_n = leaves_x + tot_x.size(), ey_n = leaves_y + tot_y.size();
  auto dense_x = [&](uint32_t e) { return (e & kTotal) ? leaves_x + (e & ~kTotal) : size_t(e); };
  auto dense_y = [&](uint32_t e) { return (e & kTotal) ? leaves_y + (e & ~kTotal) : size_t(e); };
  auto for_each_pair = [&](const auto& f) {
    for (uint32_t c = 0; c < ncell; ++c)
      for (uint32_t i = ents_x.begin[cx[c]]; i < ents_x.begin[cx[c] + 1]; ++i)
        for (uint32_t j = ents_y.begin[cy[c]]; j < ents_y.begin[cy[c] + 1]; ++j)
          f(ents_x.items[i], ents_y.items[j], c);
  };
  if (ex_n * ey_n <= std::max<size_t>(size_t(1) << 22, size_t(ncell) * 16)) {
    std::vector<uint32_t> at(ex_n * ey_n + 1, 0);
    size_t total = 0;
    for_each_pair([&](uint32_t a, uint32_t b, uint32_t) {
      ++at[dense_x(a) * ey_n + dense_y(b)];
      ++total;
    });
    members.resize(total);
    size_t run = 0;
    for (size_t d = 0; d < ex_n * ey_n; ++d) {
      const uint32_t n = at[d];
      if (n) {
        const uint32_t ea = d / ey_n < leaves_x ? uint32_t(d / ey_n) : uint32_t(d / ey_n - leaves_x) | kTotal;
        const uint32_t eb = d % ey_n < leaves_y ? uint32_t(d % ey_n) : uint32_t(d % ey_n - leaves_y) | kTotal;
        gkey.push_back(group_key(ea, eb));
        gbegin.push_back(run);
      }
      at[d] = uint32_t(run);
      run += n;
    }
    for_each_pair(
        [&](uint32_t a, uint32_t b, uint32_t c) { members[at[dense_x(a) * ey_n + dense_y(b)]++] = c; });
  } else {
    std::vector<std::pair<uint64_t, uint32_t>> pairs;
    for_each_pair([&](uint32_t a, uint32_t b, uint32_t c) { pairs.emplace_back(group_key(a, b), c); });
    std::sort(pairs.begin(), pairs.end());
    members.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (i == 0 || pairs[i].first != pairs[i - 1].first) {
        gkey.push_back(pairs[i].first);
        gbegin.push_back(i);
      }
      members[i] = pairs[i].second;
    }
  }
  gbegin.push_back(members.size());
  auto content = [&](bool is_x, uint32_t e) {
    TupleIds& t = (e & kTotal) ? (is_x ? tot_x : tot_y) : (is_x ? tx : ty);
    return t.tuple(e & ~kTotal);
  };
  auto keys_text = [&](uint32_t ex, uint32_t ey) {
    std::string out;
    const uint32_t* a = content(true, ex);
    const uint32_t* b = content(false, ey);
    for (size_t k = 0; k < nx + ny; ++k) {
      const uint32_t id = k < nx ? a[k] : b[k - nx];
      out +=
          (k ? ", " : "") + (id ? quote_text(utf8(coords[k].values[id].string())) : std::string("(total)"));
    }
    return out;
  };

  // The value of every group and measure.
  std::vector<Variant> vals(gkey.size() * nm);
  for (size_t g = 0; g < gkey.size(); ++g) {
    const uint32_t* first = members.data() + gbegin[g];
    const size_t count = gbegin[g + 1] - gbegin[g];
    const uint32_t ex = uint32_t(gkey[g] >> 32), ey = uint32_t(gkey[g]);
    for (size_t m = 0; m < nm; ++m) {
      bool overflow = false;
      Variant v;
      if (measures[m].agg.totals_add_leaves && ((ex | ey) & kTotal)) {
        // The kept values of the cells, added up.
        double sum = 0;
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
          const Variant leaf = cells[m].value(first + i, 1, overflow);
          double d = 0;
          if (numeric_value(leaf, d)) {
            sum += d;
            any = true;
          }
        }
        overflow = !std::isfinite(sum);
        if (any) v = Variant(sum);
      } else {
        v = cells[m].value(first, count, overflow);
      }
      if (overflow) {
        if (measures[m].agg.kind == AggKind::Sum || measures[m].agg.totals_add_leaves)
          raise_input("a subtotal exceeds the largest number (about 1.8e308): the values add up beyond it");
        raise_input("the " + measure_label(measures[m]) + " of " + keys_text(ex, ey) +
                    " exceeds the largest number (about 1.8e308)");
      }
      vals[g * nm + m] = std::move(v);
    }
  }
  auto find_group = [&](uint32_t ex, uint32_t ey) -> size_t {
    const uint64_t k = group_key(ex, ey);
    auto it = std::lower_bound(gkey.begin(), gkey.end(), k);
    return it != gkey.end() && *it == k ? size_t(it - gkey.begin()) : SIZE_MAX;
  };
  const uint32_t root_x = totals ? (tot_x.id_of(std::vector<uint32_t>(nx, 0)) | kTotal) : 0;
  const uint32_t root_y = totals ? (tot_y.id_of(std::vector<uint32_t>(ny, 0)) | kTotal) : 0;

  // The entities shown on each axis, in order: those of a shown group that have a value in some group
  // (a row or column with no value in any of its cells is not shown). Marked by entity, leaves before
  // totals, which is the order of their ids.
  std::vector<uint32_t> shown_x, shown_y;
  {
    const size_t lx = tx.size(), ly = ty.size();
    std::vector<uint8_t> mark_x(lx + tot_x.size(), 0), mark_y(ly + tot_y.size(), 0);
    auto at = [](uint32_t e, size_t leaves) { return (e & kTotal) ? leaves + (e & ~kTotal) : size_t(e); };
    for (size_t g = 0; g < gkey.size(); ++g) {
      const uint32_t ex = uint32_t(gkey[g] >> 32), ey = uint32_t(gkey[g]);
      uint8_t bits = 0;
      const bool shown = !(((ex & kTotal) && !sub_x) || ((ey & kTotal) && !sub_y)) &&
                         !(options.grand_totals_only &&
                           (((ex & kTotal) && ex != root_x) || ((ey & kTotal) && ey != root_y)));
      if (shown) bits |= 1;
      for (size_t m = 0; m < nm; ++m)
        if (!vals[g * nm + m].is_empty()) bits |= 2;
      mark_x[at(ex, lx)] |= bits;
      mark_y[at(ey, ly)] |= bits;
    }
    for (size_t i = 0; i < mark_x.size(); ++i)
      if (mark_x[i] == 3) shown_x.push_back(i < lx ? uint32_t(i) : uint32_t(i - lx) | kTotal);
    for (size_t i = 0; i < mark_y.size(); ++i)
      if (mark_y[i] == 3) shown_y.push_back(i < ly ? uint32_t(i) : uint32_t(i - ly) | kTotal);
  }
  std::vector<std::string> key_names = options.x;
  key_names.insert(key_names.end(), options.y.begin(), options.y.end());
  auto level_order = [&](size_t k) {
    KeyOrder order = options.order;
    for (const auto& [name, o] : options.level_orders)
      if (name == key_names[k]) order = o;
    return order;
  };
  std::vector<std::vector<uint32_t>> rank(nx + ny);
  for (size_t k = 0; k < nx + ny; ++k)
    rank[k] = level_ranks(coords[k].values, coords[k].derived ? &coords[k].ranks : nullptr, level_order(k));
  auto order_axis = [&](bool is_x, std::vector<uint32_t>& list) {
    const size_t width = is_x ? nx : ny, first = is_x ? 0 : nx;
    TupleIds& tot = is_x ? tot_x : tot_y;
    TupleIds& leaf = is_x ? tx : ty;
    // Keys in the order first met: a key's place within its group is that of the first row of the group
    // holding it. Tuple ids follow the rows, so numbering the prefixes of the tuples in id order does it.
    std::vector<TupleIds> seen;
    bool by_seen = false;
    for (size_t k = 0; k < width; ++k) by_seen |= level_order(first + k) == KeyOrder::FirstSeen;
    if (by_seen) {
      for (size_t k = 0; k < width; ++k) seen.emplace_back(k + 1);
      for (uint32_t id = 0; id < leaf.size(); ++id)
        for (size_t k = 0; k < width; ++k)
          seen[k].id_of(std::vector<uint32_t>(leaf.tuple(id), leaf.tuple(id) + k + 1));
    }
    auto seen_rank = [&](const uint32_t* t, size_t k) {
      return seen[k].id_of(std::vector<uint32_t>(t, t + k + 1));
    };
    const uint32_t other_root = is_x ? root_y : root_x;
    // The total of the group of `t`'s first k + 1 keys over the other axis, by the first measure.
    std::vector<uint32_t> p(width);
    auto group_total = [&](uint32_t e, size_t k) {
      const uint32_t* t = content(is_x, e);
      uint32_t ge = e;
      if (k + 1 < width || (e & kTotal)) {
        p.assign(t, t + width);
        for (size_t i = k + 1; i < width; ++i) p[i] = 0;
        ge = tot.id_of(p) | kTotal;
      }
      const size_t g = is_x ? find_group(ge, other_root) : find_group(other_root, ge);
      double v = -HUGE_VAL;
      if (g != SIZE_MAX) numeric_value(vals[g * nm], v);
      return v;
    };
    std::stable_sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) {
      const uint32_t* ta = content(is_x, a);
      const uint32_t* tb = content(is_x, b);
      for (size_t k = 0; k < width; ++k) {
        const uint32_t ia = ta[k], ib = tb[k];
        if (ia == ib) continue;
        if (ia == 0 || ib == 0) return ib == 0;
        if (!is_x && k == 0 && (ia == other_id || ib == other_id)) return ib == other_id;
        if (options.sort_by_total) {
          const double va = group_total(a, k), vb = group_total(b, k);
          if (va != vb) return va > vb;
        }
        if (by_seen && level_order(first + k) == KeyOrder::FirstSeen)
          return seen_rank(ta, k) < seen_rank(tb, k);
        return rank[first + k][ia] < rank[first + k][ib];
      }
      return false;
    });
  };
  order_axis(true, shown_x);
  order_axis(false, shown_y);

  // The coordinate vector: the X keys, the measure when it is on X, the Y keys, the measure when on Y.
  const bool level = nm > 1;
  const bool on_y = options.measures_on_y;
  const size_t NX = nx + (level && !on_y), NY = ny + (level && on_y);
  const size_t n = NX + NY;
  const size_t measure_pos = on_y ? NX + ny : nx;
  std::vector<std::string> map;
  for (size_t i = 0; i < NX; ++i) map.push_back("x" + std::to_string(NX - i));
  for (size_t i = 0; i < NY; ++i) map.push_back("y" + std::to_string(NY - i));
  // An empty key of an axis without subtotals goes last: its place is that of a parent key, which
  // comes after its group when the root is not at the beginning.
  auto has_empty = [&](bool is_x, const std::vector<uint32_t>& list) {
    const size_t width = is_x ? nx : ny;
    for (uint32_t e : list)
      for (size_t k = 0; k < width; ++k)
        if (content(is_x, e)[k] == 0) return true;
    return false;
  };
  Variant cmap = string_array(map);
  const bool root_first = !options.totals_last;
  r.SetCoordMap(cmap, sub_x ? root_first : !has_empty(true, shown_x),
                sub_y ? root_first : !has_empty(false, shown_y));
  std::vector<Variant> labels(nm);
  for (size_t m = 0; m < nm; ++m) labels[m] = Variant(utf16(measure_label(measures[m])));
  Variant cv(Array::vector(VarType::Variant, 1, int32_t(n)));
  const size_t mx = level && !on_y ? nm : 1, my = level && on_y ? nm : 1;
  const size_t cols = shown_x.size() * mx, rows_shown = shown_y.size() * my;
  auto fill_cv = [&](size_t i, size_t j) {
    Variant* p = cv.array_mut().mutable_data();
    const uint32_t* a = content(true, shown_x[i / mx]);
    const uint32_t* b = content(false, shown_y[j / my]);
    for (size_t k = 0; k < nx; ++k) p[k] = coords[k].values[a[k]];
    for (size_t k = 0; k < ny; ++k) p[NX + k] = coords[nx + k].values[b[k]];
    if (level) p[measure_pos] = labels[on_y ? j % my : i % mx];
  };
  const bool fill = !options.fill_value.is_empty();
  auto value_at = [&](size_t i, size_t j) -> Variant {
    const uint32_t ex = shown_x[i / mx], ey = shown_y[j / my];
    const size_t m = level ? (on_y ? j % my : i % mx) : 0;
    const size_t g = find_group(ex, ey);
    Variant v = g == SIZE_MAX ? Variant() : vals[g * nm + m];
    if (!v.is_empty() && options.show != Show::Values) {
      uint32_t dx = ex, dy = ey;
      switch (options.show) {
        case Show::PercentOfRow:
          dx = root_x;
          break;
        case Show::PercentOfColumn:
          dy = root_y;
          break;
        case Show::PercentOfTotal:
          dx = root_x;
          dy = root_y;
          break;
        case Show::PercentOfParent: {
          // The group one level up on the Y axis (the grand total's parent is itself).
          std::vector<uint32_t> p(content(false, ey), content(false, ey) + ny);
          size_t k = ny;
          while (k > 0 && p[k - 1] == 0) --k;
          if (k > 0) {
            p[k - 1] = 0;
            dy = tot_y.id_of(p) | kTotal;
          }
          break;
        }
        case Show::Values:
          break;
      }
      const size_t dg = find_group(dx, dy);
      double num = 0, den = 0;
      if (dg != SIZE_MAX && numeric_value(v, num) && numeric_value(vals[dg * nm + m], den) && den != 0)
        v = Variant(num / den);
      else
        v = Variant();
    }
    if (v.is_empty() && fill) v = options.fill_value;
    return v;
  };

  // Keys come out in the order they are first stored: the first row and the first column of the table
  // go in first, in order (a placeholder where such a cell has no value, taken out at the end).
  // The first row and column give every key its value index; the other cells go in by those indexes.
  std::vector<std::pair<size_t, size_t>> placeholders;
  std::vector<int32_t> ix_of(cols, 0), iy_of(rows_shown, 0);
  auto store_cell = [&](size_t i, size_t j, bool always) {
    Variant v = value_at(i, j);
    if (v.is_empty()) {
      if (!always) return;
      placeholders.emplace_back(i, j);
      v = Variant(int32_t{0});
    }
    try {
      if (ix_of[i] && iy_of[j]) {
        r.set_value_at(ix_of[i], iy_of[j], v, 0);
      } else {
        fill_cv(i, j);
        r.set_value_indexed(cv, v, 0, ix_of[i], iy_of[j]);
      }
    } catch (const AutomationError& e) {
      raise_input(utf8(e.description()));
    }
  };
  if (cols > 0 && rows_shown > 0) {
    for (size_t i = 0; i < cols; ++i) store_cell(i, 0, true);
    for (size_t j = 1; j < rows_shown; ++j) store_cell(0, j, true);
    if (fill) {
      for (size_t i = 1; i < cols; ++i)
        for (size_t j = 1; j < rows_shown; ++j) store_cell(i, j, false);
    } else {
      std::unordered_map<uint32_t, size_t> pos_x, pos_y;
      for (size_t i = 0; i < shown_x.size(); ++i) pos_x.emplace(shown_x[i], i);
      for (size_t j = 0; j < shown_y.size(); ++j) pos_y.emplace(shown_y[j], j);
      for (uint64_t k : gkey) {
        auto ix = pos_x.find(uint32_t(k >> 32));
        auto iy = pos_y.find(uint32_t(k));
        if (ix == pos_x.end() || iy == pos_y.end()) continue;
        for (size_t a = 0; a < mx; ++a)
          for (size_t b = 0; b < my; ++b) {
            const size_t i = ix->second * mx + a, j = iy->second * my + b;
            if (i != 0 && j != 0) store_cell(i, j, false);
          }
      }
    }
    for (const auto& [i, j] : placeholders) {
      fill_cv(i, j);
      r.DeleteValue(cv);
    }
  }
  if (table) {
    table->x_levels = NX;
    table->y_levels = NY;
    table->columns = cols;
    table->rows = rows_shown;
    table->x_keys.clear();
    table->y_keys.clear();
    table->x_total.assign(cols, 0);
    table->y_total.assign(rows_shown, 0);
    for (size_t i = 0; i < cols; ++i) table->x_total[i] = (shown_x[i / mx] & kTotal) ? 1 : 0;
    for (size_t j = 0; j < rows_shown; ++j) table->y_total[j] = (shown_y[j / my] & kTotal) ? 1 : 0;
    for (size_t i = 0; i < cols; ++i) {
      const uint32_t* a = content(true, shown_x[i / mx]);
      for (size_t k = 0; k < nx; ++k) table->x_keys.push_back(coords[k].values[a[k]]);
      if (level && !on_y) table->x_keys.push_back(labels[i % mx]);
    }
    for (size_t j = 0; j < rows_shown; ++j) {
      const uint32_t* b = content(false, shown_y[j / my]);
      for (size_t k = 0; k < ny; ++k) table->y_keys.push_back(coords[nx + k].values[b[k]]);
      if (level && on_y) table->y_keys.push_back(labels[j % my]);
    }
    table->cells.assign(cols * rows_shown, Variant());
    for (size_t j = 0; j < rows_shown; ++j)
      for (size_t i = 0; i < cols; ++i) table->cells[j * cols + i] = value_at(i, j);
  }

  std::vector<std::string> names = options.names;
  if (names.empty()) names = key_names;
  if (level) names.insert(names.begin() + ptrdiff_t(measure_pos), "Values");
  Variant cnames = string_array(names);
  r.SetCoordNames(cnames);
  if (!options.titles.empty()) {
    Variant heading = string_array(options.titles);
    r.SetHeading(heading);
  }

  auto set_format = [&](Variant& pattern, const std::string& format, const std::string& shown) {
    try {
      r.SetFormat(pattern, utf16(format));
    } catch (const AutomationError& e) {
      raise_input("format " + quote_text(shown) + ": " + utf8(e.description()));
    }
  };
  auto number_format_rule = [&](const std::string& format, size_t m) {
    Variant pattern(Array::vector(VarType::Variant, 1, int32_t(n)));
    for (size_t k = 0; k < n; ++k) pattern.array_mut().mutable_data()[k] = Variant(int32_t{0});
    if (m != SIZE_MAX) pattern.array_mut().mutable_data()[measure_pos] = labels[m];
    std::string quoted_format = "\"";
    for (char c : format) quoted_format += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted_format += "\"";
    set_format(pattern, "number_format=" + quoted_format, format);
  };
  std::string block_format = options.number_format;
  if (block_format.empty() && options.show != Show::Values) block_format = "0.0%";
  if (!block_format.empty()) number_format_rule(block_format, SIZE_MAX);
  for (size_t m = 0; m < nm; ++m)
    if (!measures[m].number_format.empty())
      number_format_rule(measures[m].number_format, level ? m : SIZE_MAX);
  for (const FormatRule& rule : options.formats) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t comma = rule.pattern.find(',', start);
      fields.push_back(
          rule.pattern.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (fields.size() != n)
      raise_input("format pattern " + quote_text(rule.pattern) + " has " + std::to_string(fields.size()) +
                  " field" + (fields.size() == 1 ? "" : "s") + "; the report has " + std::to_string(n) +
                  " coordinates (" + joined(names) + ")");
    Variant pattern(Array::vector(VarType::Variant, 1, int32_t(n)));
    Variant* q = pattern.array_mut().mutable_data();
    for (size_t k = 0; k < n; ++k) q[k] = fields[k] == "*" ? Variant(int32_t{0}) : Variant(utf16(fields[k]));
    set_format(pattern, rule.format, rule.pattern + "=" + rule.format);
  }
  Ref<report::md_report> out = std::move(report);
  report = Ref<report::md_report>();
  return out;
}

std::string empty_input_message(const RowSource& source) {
  return source.source_name() + ": the input is empty";
}

Ref<report::md_report> load_report(RowSource& source, const CrosstabOptions& options,
                                   const ProgressFn& progress, int64_t* rows, CrossTable* table) {
  if (source.columns().empty()) raise_input(empty_input_message(source));
  ReportLoader loader(options, source.columns());
  Row row;
  int64_t count = 0;
  auto report_progress = [&](bool finished) {
    if (!progress) return;
    const SourceProgress sp = source.progress();
    progress(ProgressEvent{Phase::Loading, count, sp.done, sp.total, finished});
  };
  report_progress(false);
  auto* csv = dynamic_cast<CsvSource*>(&source);
  if (csv && csv->can_read_ahead()) {
    loader.load_read_ahead(*csv, progress);
    count = loader.rows();
  } else {
    while (source.next(row)) {
      loader.add(row, source);
      if ((++count & 8191) == 0) report_progress(false);
    }
  }
  report_progress(true);
  if (rows) *rows = count;
  return loader.finish(table);
}

}  // namespace lorvane::crosstab
