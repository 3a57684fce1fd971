#include "crosstab/report_loader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "crosstab/crosstab_error.h"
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
  uint32_t id_of(std::string_view text) {
    if (text.empty()) return 0;
    auto it = ids.find(text);
    if (it != ids.end()) return it->second;
    const uint32_t id = uint32_t(values.size());
    values.emplace_back(utf16(text));
    ids.emplace(std::string(text), id);
    return id;
  }
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A number written the way data files write one: optional sign, digits, decimal point, exponent.
bool parse_number(std::string_view s, double& out) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + quote_text(n);
  return out;
}

Variant string_array(const std::vector<std::string>& items) {
  Array a(VarType::String, {ArrayBound{1, int32_t(items.size())}});
  for (size_t i = 0; i < items.size(); ++i) a.put({int32_t(i + 1)}, Variant(utf16(items[i])));
  return Variant(std::move(a));
}

// The tuples of coordinate ids of one axis (leaves and their prefixes), each with an id of its own.
struct AxisTuples {
  std::unordered_map<std::string, uint32_t> ids;
  std::vector<std::vector<uint32_t>> tuples;
  std::vector<std::vector<uint32_t>> prefixes;  // by tuple id: its parent tuples, innermost parent first
  uint32_t id_of(const std::vector<uint32_t>& t) {
    std::string key(reinterpret_cast<const char*>(t.data()), t.size() * sizeof(uint32_t));
    auto [it, added] = ids.emplace(std::move(key), uint32_t(tuples.size()));
    if (added) {
      tuples.push_back(t);
      prefixes.emplace_back();
    }
    return it->second;
  }
};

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
  Variant cv;
  int64_t rows = 0, skipped = 0;

  // Subtotals: the final value of each leaf cell, by (X tuple, Y tuple).
  AxisTuples tx, ty;
  std::unordered_map<uint64_t, double> leaves;
  std::vector<uint32_t> ids, part;

  size_t field_of(const std::string& name, const char* what) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return i;
    raise_input(std::string("unknown ") + what + " column " + quote_text(name) + " (the columns are " +
                joined(columns) + ")");
  }

  [[noreturn]] void fail(const RowSource& source, size_t field, const std::string& what) const {
    raise_input(source.place() + ": column " + quote_text(columns[field]) + ": " + what);
  }

  void remember_leaf(double v) {
    std::vector<uint32_t>& ids_ref = ids;
    part.assign(ids_ref.begin(), ids_ref.begin() + std::ptrdiff_t(nx));
    const uint32_t x = tx.id_of(part);
    part.assign(ids_ref.begin() + std::ptrdiff_t(nx), ids_ref.end());
    const uint32_t y = ty.id_of(part);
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
  }
  for (size_t f : s.coord_field) s.needed_fields = std::max(s.needed_fields, f + 1);
  if (s.with_value) s.needed_fields = std::max(s.needed_fields, s.value_field + 1);
  if (!options.names.empty() && options.names.size() != s.nx + s.ny)
    raise_input(std::to_string(options.names.size()) + " coordinate names given for " +
                std::to_string(s.nx + s.ny) + " coordinates");
  s.sub_x = options.subtotals == Subtotals::X || options.subtotals == Subtotals::Both;
  s.sub_y = options.subtotals == Subtotals::Y || options.subtotals == Subtotals::Both;
  s.op = options.count ? 2 : int32_t(options.combine);
  s.coords.resize(s.nx + s.ny);
  s.ids.resize(s.nx + s.ny);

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
  ++s.rows;
  if (row.size() < s.needed_fields) {
    // A short row names the first column it lacks.
    size_t missing = s.needed_fields - 1;
    for (size_t f : s.coord_field)
      if (f >= row.size()) missing = std::min(missing, f);
    if (s.with_value && s.value_field >= row.size()) missing = std::min(missing, s.value_field);
    raise_input(source.place() + ": " + std::to_string(row.size()) + " field" + (row.size() == 1 ? "" : "s") +
                ", no column " + quote_text(s.columns[missing]));
  }
  const size_t n = s.nx + s.ny;
  Variant* p = s.cv.array_mut().mutable_data();
  if (row.textual) {
    for (size_t k = 0; k < n; ++k) {
      const uint32_t id = s.coords[k].id_of(row.text[s.coord_field[k]]);
      s.ids[k] = id;
      p[k] = s.coords[k].values[id];
    }
  } else {
    for (size_t k = 0; k < n; ++k) {
      const Variant& v = row.values[s.coord_field[k]];
      if (v.is_object() || v.is_array())
        s.fail(source, s.coord_field[k], "an object or array is not a coordinate value");
      if (v.is_null() || v.is_empty()) {
        s.ids[k] = 0;
        p[k] = s.coords[k].values[0];
      } else {
        const std::string text = utf8(report::text_of(v));
        const uint32_t id = s.coords[k].id_of(text);
        s.ids[k] = id;
        p[k] = s.coords[k].values[id];
      }
    }
  }
  if (s.sub_x || s.sub_y) {
    // An empty coordinate would land on the subtotal key of its group.
    for (size_t k = 0; k < n; ++k)
      if (s.ids[k] == 0 && ((k < s.nx && s.sub_x) || (k >= s.nx && s.sub_y)))
        s.fail(source, s.coord_field[k], "an empty value cannot be told apart from a subtotal");
  }

  const bool numeric_only = s.op == 2 || s.sub_x || s.sub_y;
  double number = 1;
  Variant value;
  if (!s.with_value) {
    value = Variant(int32_t{1});
  } else if (row.textual) {
    const std::string_view text = row.text[s.value_field];
    if (trimmed(text).empty()) {
      ++s.skipped;
      return;
    }
    if (parse_number(text, number)) {
      value = Variant(number);
    } else if (numeric_only) {
      s.fail(source, s.value_field, quote_text(text) + " is not a number");
    } else {
      value = Variant(utf16(text));
    }
  } else {
    const Variant& v = row.values[s.value_field];
    if (v.is_empty() || v.is_null()) {
      ++s.skipped;
      return;
    }
    if (v.is_object() || v.is_array()) s.fail(source, s.value_field, "an object or array is not a value");
    if (v.is_string()) {
      if (parse_number(utf8(v.string()), number)) {
        value = Variant(number);
      } else if (numeric_only) {
        s.fail(source, s.value_field, quote_text(utf8(v.string())) + " is not a number");
      } else {
        value = v;
      }
    } else {
      value = v;
      if (numeric_only) {
        if (!v.is_number() && !v.is(VarType::Boolean) && !v.is(VarType::Date))
          s.fail(source, s.value_field, quote_text(utf8(runtime::to_text(v))) + " is not a number");
        number = runtime::to_double(v);
      }
    }
  }
  try {
    s.report->SetValue(s.cv, value, s.op);
  } catch (const AutomationError& e) {
    raise_input(source.place() + ": " + utf8(e.description()));
  }
  if (s.sub_x || s.sub_y) s.remember_leaf(number);
}

Ref<report::md_report> ReportLoader::finish() {
  State& s = *s_;
  if (!s.report) raise_work("the report was already finished");
  report::md_report& r = *s.report;
  const size_t n = s.nx + s.ny;
  if (s.sub_x || s.sub_y) {
    // The parent tuples of each leaf tuple: its coordinates cut after 0..size-1 places.
    auto fill_prefixes = [](AxisTuples& t, bool on) {
      const size_t leaves = t.tuples.size();
      for (uint32_t id = 0; id < leaves; ++id) {
        if (!on) continue;
        std::vector<uint32_t> p = t.tuples[id];
        std::vector<uint32_t> found;
        for (size_t cut = p.size(); cut-- > 0;) {
          p[cut] = 0;
          found.push_back(t.id_of(p));
        }
        t.prefixes[id] = std::move(found);
      }
    };
    fill_prefixes(s.tx, s.sub_x);
    fill_prefixes(s.ty, s.sub_y);
    std::unordered_map<uint64_t, double> sums;
    for (const auto& [key, v] : s.leaves) {
      const uint32_t x = uint32_t(key >> 32), y = uint32_t(key);
      const std::vector<uint32_t>& px = s.tx.prefixes[x];
      const std::vector<uint32_t>& py = s.ty.prefixes[y];
      for (uint32_t b : py) sums[(uint64_t(x) << 32) | b] += v;
      for (uint32_t a : px) {
        sums[(uint64_t(a) << 32) | y] += v;
        for (uint32_t b : py) sums[(uint64_t(a) << 32) | b] += v;
      }
    }
    Variant* p = s.cv.array_mut().mutable_data();
    for (const auto& [key, v] : sums) {
      const std::vector<uint32_t>& a = s.tx.tuples[key >> 32];
      const std::vector<uint32_t>& b = s.ty.tuples[uint32_t(key)];
      for (size_t k = 0; k < s.nx; ++k) p[k] = s.coords[k].values[a[k]];
      for (size_t k = 0; k < s.ny; ++k) p[s.nx + k] = s.coords[s.nx + k].values[b[k]];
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

Ref<report::md_report> load_report(RowSource& source, const CrosstabOptions& options,
                                   const ProgressFn& progress, int64_t* rows) {
  ReportLoader loader(options, source.columns());
  Row row;
  int64_t count = 0;
  auto report_progress = [&](bool finished) {
    if (!progress) return;
    const SourceProgress sp = source.progress();
    progress(ProgressEvent{Phase::Loading, count, sp.done, sp.total, finished});
  };
  report_progress(false);
  while (source.next(row)) {
    loader.add(row, source);
    if ((++count & 8191) == 0) report_progress(false);
  }
  report_progress(true);
  if (rows) *rows = count;
  return loader.finish();
}

}  // namespace lorvane::crosstab
