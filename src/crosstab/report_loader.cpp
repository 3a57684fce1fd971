#include "crosstab/report_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "crosstab/crosstab_error.h"
#include "crosstab/row_batches.h"
#include "crosstab/row_value.h"
#include "crosstab/tuple_ids.h"
#include "lorvane/array.h"
#include "lorvane/error.h"
#include "runtime/convert.h"
#include "server/install.h"

namespace lorvane::crosstab {

namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Interned = std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>;

// The distinct values of one coordinate column: id 0 is the empty value.
struct ColumnValues {
  Interned ids;
  std::vector<Variant> values{Variant(String())};
  // `on_new(text)` sees a value before it is added.
  template <class OnNew>
  uint32_t id_of(std::string_view text, const OnNew& on_new) {
    if (text.empty()) return 0;
    auto it = ids.find(text);
    if (it != ids.end()) return it->second;
    on_new(text);
    const uint32_t id = uint32_t(values.size());
    values.emplace_back(utf16(text));
    ids.emplace(std::string(text), id);
    return id;
  }
};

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
  std::vector<size_t> coord_field;  // field index of each CV position
  size_t value_field = 0;
  size_t needed_fields = 0;
  bool with_value = true;
  bool sub_x = false, sub_y = false;
  int32_t op = 2;
  std::vector<ColumnValues> coords;
  Ref<report::md_report> report;
  Variant cv, value;
  int64_t rows = 0, skipped = 0;
  std::vector<uint32_t> ids;  // the coordinate ids of the row being added

  // The coordinate tuples of each axis met so far, and the report's value index of each (0: none yet).
  TupleIds tx, ty;
  std::vector<int32_t> slot_x, slot_y;
  // Subtotals: the final value of each leaf cell, by (X tuple, Y tuple).
  std::unordered_map<uint64_t, double> leaves;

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
    if (with_value && value_field >= fields) missing = std::min(missing, value_field);
    raise_input(place + ": " + std::to_string(fields) + " field" + (fields == 1 ? "" : "s") + ", no column " +
                quote_text(columns[missing]));
  }

  // The id of the value `text` of coordinate k; `place` names the row for a value no cell can hold.
  template <class Place>
  uint32_t coord_id(size_t k, std::string_view text, const Place& place) {
    return coords[k].id_of(text, [&](std::string_view t) {
      const std::string what = text_problem(t);
      if (!what.empty()) {
        ++rows;
        fail(place(), coord_field[k], quote_text(t) + " " + what);
      }
    });
  }
  // A value already checked (the batch reader checks every value it meets).
  uint32_t checked_coord_id(size_t k, std::string_view text) {
    return coords[k].id_of(text, [](std::string_view) {});
  }

  // A tuple met for the first time: its value index is not known yet, and an empty coordinate on an axis
  // with subtotals would land on the subtotal key of its group (the first row with such a coordinate is
  // the first row of its tuple, so checking here is checking every row).
  template <class Place>
  void new_tuple(bool is_x, const uint32_t* t, const Place& place) {
    (is_x ? slot_x : slot_y).push_back(0);
    if (!(is_x ? sub_x : sub_y)) return;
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

  // The coordinate vector of X tuple `x` and Y tuple `y` into cv.
  void fill_cv(uint32_t x, uint32_t y) {
    Variant* p = cv.array_mut().mutable_data();
    const uint32_t* a = tx.tuple(x);
    const uint32_t* b = ty.tuple(y);
    for (size_t k = 0; k < nx; ++k) p[k] = coords[k].values[a[k]];
    for (size_t k = 0; k < ny; ++k) p[nx + k] = coords[nx + k].values[b[k]];
  }

  // Stores the row of X tuple `x` and Y tuple `y`; `place` gives the row's place for a message. The
  // first row of a pair of tuples goes through SetValue with its coordinate vector; the report's value
  // indexes of the tuples are kept, so later rows store at those indexes directly.
  template <class Place>
  void store(const RowValue& rv, uint32_t x, uint32_t y, const Place& place) {
    ++rows;
    const bool numeric_only = op == 2 || sub_x || sub_y;
    double number = 1;
    switch (rv.kind) {
      case RowValue::Count:
        value = Variant(int32_t{1});
        break;
      case RowValue::Empty:
        ++skipped;
        return;
      case RowValue::Number:
        number = rv.number;
        value = Variant(number);
        break;
      case RowValue::Text:
        if (numeric_only) fail(place(), value_field, quote_text(rv.text) + " is not a number");
        if (!rv.variant) {
          const std::string what = text_problem(rv.text);
          if (!what.empty()) fail(place(), value_field, quote_text(rv.text) + " " + what);
        }
        value = rv.variant ? *rv.variant : Variant(utf16(rv.text));
        break;
      case RowValue::Other: {
        const Variant& v = *rv.variant;
        if (v.is_object() || v.is_array()) fail(place(), value_field, "an object or array is not a value");
        if (numeric_only) {
          if (!v.is_number() && !v.is(VarType::Boolean) && !v.is(VarType::Date))
            fail(place(), value_field, quote_text(utf8(runtime::to_text(v))) + " is not a number");
          number = runtime::to_double(v);
        }
        value = v;
        break;
      }
    }
    int32_t& ix = slot_x[x];
    int32_t& iy = slot_y[y];
    try {
      if (ix && iy) {
        report->set_value_at(ix, iy, value, op);
      } else {
        fill_cv(x, y);
        report->set_value_indexed(cv, value, op, ix, iy);
      }
    } catch (const AutomationError& e) {
      if (op == 2 && (rv.kind == RowValue::Number || rv.kind == RowValue::Other) && ix && iy)
        fail(place(), value_field, "the cell's sum exceeds the largest number (about 1.8e308)");
      raise_input(place() + ": " + utf8(e.description()));
    }
    if (sub_x || sub_y) remember_leaf(x, y, number);
  }

  void remember_leaf(uint32_t x, uint32_t y, double v) {
    const uint64_t key = (uint64_t(x) << 32) | y;
    switch (op) {
      case 2:
        leaves[key] += v;
        break;
      case 1:
        leaves.emplace(key, v);
        break;
      default:
        leaves[key] = v;
    }
  }
};

void ReportLoader::load_read_ahead(CsvSource& source, const ProgressFn& progress) {
  State& s = *s_;
  BatchReader reader(source,
                     ReadPlan{s.coord_field, s.nx, s.value_field, s.needed_fields, s.with_value, s.columns.size()});
  const size_t n = s.nx + s.ny;
  // Per batch: its local coordinate ids and tuple ids mapped to the report-wide ones.
  std::vector<std::vector<uint32_t>> coord_map(n);
  std::vector<uint32_t> map_x, map_y;
  for (;;) {
    std::unique_ptr<RowBatch> b = reader.next();
    for (size_t k = 0; k < n; ++k) {
      coord_map[k].assign(1, 0);
      for (std::string_view text : b->values[k]) coord_map[k].push_back(s.checked_coord_id(k, text));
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
      const uint8_t kind = b->kinds[r];
      if (kind == RowBatch::kShort) {
        ++s.rows;
        s.fail_short(place(), b->aux[r]);
      }
      if (kind == RowBatch::kBadText) {
        ++s.rows;
        const RowBatch::BadText& bad = b->bad_texts[b->aux[r]];
        s.fail(place(), s.coord_field[bad.coord], quote_text(bad.text) + " " + bad.what);
      }
      if (next_x < map_x.size() && b->tuples_x.first_row[next_x] == r)
        tuples_at(r, true, next_x, map_x, place);
      if (next_y < map_y.size() && b->tuples_y.first_row[next_y] == r)
        tuples_at(r, false, next_y, map_y, place);
      RowValue v;
      v.kind = RowValue::Kind(kind);
      v.number = b->numbers[r];
      if (v.kind == RowValue::Text) v.text = b->texts[b->aux[r]];
      s.store(v, map_x[b->tx[r]], map_y[b->ty[r]], place);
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
  for (const std::string& c : options.x) s.coord_field.push_back(s.field_of(c, "X"));
  for (const std::string& c : options.y) s.coord_field.push_back(s.field_of(c, "Y"));
  for (size_t i = 0; i < s.coord_field.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (s.coord_field[i] == s.coord_field[j])
        raise_input("column " + quote_text(columns[s.coord_field[i]]) + " is given twice as a coordinate");
  s.with_value = !options.count;
  if (s.with_value) {
    if (options.value.empty()) raise_input("no value column given (or count the rows instead)");
    s.value_field = s.field_of(options.value, "value");
    for (size_t f : s.coord_field)
      if (f == s.value_field)
        raise_input("column " + quote_text(options.value) + " is both a coordinate and the value column");
  }
  for (size_t f : s.coord_field) s.needed_fields = std::max(s.needed_fields, f + 1);
  if (s.with_value) s.needed_fields = std::max(s.needed_fields, s.value_field + 1);
  if (!options.names.empty() && options.names.size() != s.nx + s.ny)
    raise_input(std::to_string(options.names.size()) + " coordinate names given for " +
                std::to_string(s.nx + s.ny) + " coordinates");
  // Texts that become cells of the sheet: the names shown, the heading lines, the total label.
  auto check_text = [](const char* what, const std::string& text) {
    const std::string problem = text_problem(text);
    if (!problem.empty()) raise_input(std::string(what) + " " + quote_text(text) + " " + problem);
  };
  if (options.names.empty())
    for (size_t f : s.coord_field) check_text("column name", columns[f]);
  for (const std::string& n : options.names) check_text("coordinate name", n);
  for (const std::string& t : options.titles) check_text("title", t);
  if (options.subtotals != Subtotals::None) check_text("total label", options.total_label);
  s.sub_x = options.subtotals == Subtotals::X || options.subtotals == Subtotals::Both;
  s.sub_y = options.subtotals == Subtotals::Y || options.subtotals == Subtotals::Both;
  s.op = options.count ? 2 : int32_t(options.combine);
  s.coords.resize(s.nx + s.ny);
  s.ids.resize(s.nx + s.ny);
  s.tx = TupleIds(s.nx);
  s.ty = TupleIds(s.ny);

  // CV order: the X columns, then the Y columns; the outermost column of an axis has the highest position.
  std::vector<std::string> map;
  for (size_t i = 0; i < s.nx; ++i) map.push_back("x" + std::to_string(s.nx - i));
  for (size_t i = 0; i < s.ny; ++i) map.push_back("y" + std::to_string(s.ny - i));
  s.report = make_object<report::md_report>();
  Variant cmap = string_array(map);
  s.report->SetCoordMap(cmap);
  s.cv = Variant(Array::vector(VarType::Variant, 1, int32_t(s.nx + s.ny)));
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
      s.ids[k] = v.is_null() || v.is_empty() ? 0 : s.coord_id(k, utf8(report::text_of(v)), place);
    }
  }
  uint32_t x = 0, y = 0;
  s.tuples_of_ids(x, y, place);
  RowValue value;
  if (!s.with_value) {
    value.kind = RowValue::Count;
  } else if (row.textual) {
    value = RowValue::of_text(row.text[s.value_field]);
  } else {
    const Variant& v = row.values[s.value_field];
    if (v.is_empty() || v.is_null()) {
      value.kind = RowValue::Empty;
    } else if (v.is_string()) {
      const std::string text = utf8(v.string());
      value = RowValue::of_text(text);
      if (value.kind == RowValue::Text) value.variant = &v;
      s.store(value, x, y, place);
      return;
    } else {
      value.kind = RowValue::Other;
      value.variant = &v;
    }
  }
  s.store(value, x, y, place);
}

Ref<report::md_report> ReportLoader::finish() {
  State& s = *s_;
  if (!s.report) raise_work("the report was already finished");
  report::md_report& r = *s.report;
  const size_t n = s.nx + s.ny;
  if (s.sub_x || s.sub_y) {
    // The parent tuples of each leaf tuple: its coordinates cut after 0..size-1 places.
    auto prefixes_of = [](TupleIds& t, bool on) {
      const size_t leaves = t.size();
      std::vector<std::vector<uint32_t>> prefixes(leaves);
      if (!on) return prefixes;
      for (uint32_t id = 0; id < leaves; ++id) {
        std::vector<uint32_t> p(t.tuple(id), t.tuple(id) + t.width());
        for (size_t cut = p.size(); cut-- > 0;) {
          p[cut] = 0;
          prefixes[id].push_back(t.id_of(p));
        }
      }
      return prefixes;
    };
    const std::vector<std::vector<uint32_t>> prefix_x = prefixes_of(s.tx, s.sub_x);
    const std::vector<std::vector<uint32_t>> prefix_y = prefixes_of(s.ty, s.sub_y);
    std::unordered_map<uint64_t, double> sums;
    for (const auto& [key, v] : s.leaves) {
      const uint32_t x = uint32_t(key >> 32), y = uint32_t(key);
      const std::vector<uint32_t>& px = prefix_x[x];
      const std::vector<uint32_t>& py = prefix_y[y];
      for (uint32_t b : py) sums[(uint64_t(x) << 32) | b] += v;
      for (uint32_t a : px) {
        sums[(uint64_t(a) << 32) | y] += v;
        for (uint32_t b : py) sums[(uint64_t(a) << 32) | b] += v;
      }
    }
    // In tuple order, so that the same rows always give the same report.
    std::vector<std::pair<uint64_t, double>> ordered(sums.begin(), sums.end());
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [key, v] : ordered) {
      if (!std::isfinite(v))
        raise_input("a subtotal exceeds the largest number (about 1.8e308): the values add up beyond it");
      s.fill_cv(uint32_t(key >> 32), uint32_t(key));
      r.SetValue(s.cv, Variant(v), 0);
    }
  }

  std::vector<std::string> names = s.options.names;
  if (names.empty())
    for (size_t f : s.coord_field) names.push_back(s.columns[f]);
  Variant cnames = string_array(names);
  r.SetCoordNames(cnames);
  if (!s.options.titles.empty()) {
    Variant heading = string_array(s.options.titles);
    r.SetHeading(heading);
  }

  auto set_format = [&](Variant& pattern, const std::string& format, const std::string& shown) {
    try {
      r.SetFormat(pattern, utf16(format));
    } catch (const AutomationError& e) {
      raise_input("format " + quote_text(shown) + ": " + utf8(e.description()));
    }
  };
  if (!s.options.number_format.empty()) {
    Variant any(Array::vector(VarType::Variant, 1, int32_t(n)));
    for (size_t k = 0; k < n; ++k) any.array_mut().mutable_data()[k] = Variant(int32_t{0});
    std::string quoted_format = "\"";
    for (char c : s.options.number_format)
      quoted_format += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted_format += "\"";
    set_format(any, "number_format=" + quoted_format, s.options.number_format);
  }
  for (const FormatRule& rule : s.options.formats) {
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
  Ref<report::md_report> out = std::move(s.report);
  s.report = Ref<report::md_report>();
  return out;
}

std::string empty_input_message(const RowSource& source) {
  return source.source_name() + ": the input is empty";
}

Ref<report::md_report> load_report(RowSource& source, const CrosstabOptions& options,
                                   const ProgressFn& progress, int64_t* rows) {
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
  return loader.finish();
}

}  // namespace lorvane::crosstab
