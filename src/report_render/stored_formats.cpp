// The grid, the default format of the value block and the report's stored formats, most specific last.
#include <algorithm>

#include "frame/companion_api.h"
#include "frame/providers.h"
#include "lorvane/array.h"
#include "lorvane/dispatch.h"
#include "ranges/formatting_operations.h"
#include "report_render/format_priority.h"
#include "report_render/renderer.h"
#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::report_render {

namespace {

// Sets the look of the whole value block before the stored formats, so a stored format changes
// just the keys it names.
constexpr char16_t kDefaultValueFormat[] =
    u"number_format=General; font_name=Arial; text_formatting=s8 aV0; outline=4 ;fill_color_index; "
    u"text_color_index=1";

// Matches a zero held as Long or Integer; a zero of another type, such as Double, counts as a
// fixed coordinate.
bool is_wildcard(const Variant& e) {
  return (e.is(VarType::Long) && e.long_value() == 0) || (e.is(VarType::Integer) && e.integer() == 0);
}

// A width key: its value as text, the leading number of that text; negative counts as unset.
double width_value(const ParamTable& t, StringView key) {
  std::optional<Variant> v = t.find(key);
  if (!v) return 0;
  const double w = runtime::leading_number(runtime::to_text(*v));
  // 0 tells apply_one_format to leave the width alone, so an earlier format's width survives a
  // later format without the key.
  return w > 0 ? w : 0;
}

struct FormatKey {
  const char16_t* name;
};
// Keys outside this list are passed over by apply_format_params; the highlight and width keys are
// read in apply_one_format instead.
constexpr FormatKey kFormatKeys[] = {{u"number_format"}, {u"font_name"},        {u"text_formatting"},
                                     {u"outline"},       {u"fill_color_index"}, {u"text_color_index"}};

// The last branch takes whatever name is left, so a new entry in kFormatKeys needs a branch of its
// own here.
void apply_key(const Variant& range, StringView key, const Variant& value) {
  if (key == u"number_format") {
    put(range, u"NumberFormat", value);
  } else if (key == u"font_name") {
    put(get(range, u"Font"), u"Name", value);
  } else if (key == u"text_formatting") {
    ranges::set_text_formatting(range, runtime::to_text(value));
  } else if (key == u"outline") {
    ranges::set_outline(range, runtime::to_long(value));
  } else if (key == u"fill_color_index") {
    ranges::set_fill_color(range, value);
  } else {
    ranges::set_text_color(range, value);
  }
}

}  // namespace

// The batch must be finished first, since for_each does not visit the open union. Three keys on
// four unions cost twelve apply_key calls, however many cells the unions hold.
void Renderer::apply_format_params(const RangeBatch& batch, const ParamTable& table) const {
  for (const FormatKey& k : kFormatKeys) {
    std::optional<Variant> v = table.find(k.name);
    if (!v) continue;
    batch.for_each([&](const Variant& range) { apply_key(range, k.name, *v); });
  }
}

void Renderer::apply_format_params(const Variant& range, const ParamTable& table) const {
  for (const FormatKey& k : kFormatKeys) {
    if (std::optional<Variant> v = table.find(k.name)) apply_key(range, k.name, *v);
  }
}

void Renderer::draw_grid() {
  ranges::set_borders(block(ge_ + 1, 1, am_ + ny_, al_ + nx_), 222222, 1);
  default_format_ = ParamTable::parse(kDefaultValueFormat);
  apply_format_params(block(am_ + 1, al_ + 1, am_ + ny_, al_ + nx_), default_format_);
  if (dx_ >= 2) {
    for (int32_t j = 1; j <= nx_; ++j) {
      // A group of the second heading level gets its own frame around its values: with al_ = 2, j
      // = 4 and s = 3 it covers columns 6 to 8. Positions without text or span are passed over.
      const int32_t s = tx_.span(2, j);
      if (tx_.text(2, j).empty() || s == 0) continue;
      ranges::set_borders(block(am_ + 1, al_ + j, am_ + ny_, al_ + j + s - 1), 200, 2);
    }
  }
  if (dy_ >= 2) {
    for (int32_t i = 1; i <= ny_; ++i) {
      const int32_t s = ty_.span(2, i);
      if (ty_.text(2, i).empty() || s == 0) continue;
      ranges::set_borders(block(am_ + i, al_ + 1, am_ + i + s - 1, al_ + nx_), 200000, 2);
    }
  }
}

// Ranks each stored format by which pattern coordinates are fixed, has the priorities sorted and
// applies the formats in that order. Where two formats set the same key on a cell, the one applied
// later wins.
void Renderer::apply_stored_formats() {
  const auto& entries = r_.formats().entries();
  if (entries.empty()) return;
  const report::CoordSystem& cs = r_.coord_system();
  struct Ranked {
    int32_t index;
    int32_t format_class;
  };
  std::vector<Ranked> ranked;
  std::vector<double> priorities;
  for (size_t k = 0; k < entries.size(); ++k) {
    Array pattern;
    try {
      pattern = r_.decode_pattern(entries[k].first);
    } catch (const AutomationError&) {
      continue;  // a pattern that no longer fits the map
    }
    // key_x_to_cv and key_y_to_cv hold 1-based places in the pattern, while linear counts from 0.
    std::vector<bool> fixed_x(size_t(dx_) + 1), fixed_y(size_t(dy_) + 1);
    for (int32_t p = 1; p <= dx_; ++p)
      fixed_x[size_t(p)] = !is_wildcard(pattern.linear(size_t(cs.key_x_to_cv[size_t(p)] - 1)));
    for (int32_t p = 1; p <= dy_; ++p)
      fixed_y[size_t(p)] = !is_wildcard(pattern.linear(size_t(cs.key_y_to_cv[size_t(p)] - 1)));
    FormatRank rank = rank_format(fixed_x, fixed_y);
    // ranked and priorities grow together, and skipped patterns enter neither. If entry 1 of 0, 1,
    // 2 is skipped, ranked[1] holds index 2, so sorted positions must be looked up in ranked.
    ranked.push_back(Ranked{int32_t(k), rank.format_class});
    priorities.push_back(rank.priority);
  }
  if (ranked.empty()) return;
  // The companion sorts: formats of equal priority keep whatever order its sort gives them.
  Array values = Array::vector(VarType::Double, 1, int32_t(priorities.size()));
  for (size_t k = 0; k < priorities.size(); ++k) values.mutable_data()[k] = Variant(priorities[k]);
  ObjectRef util = frame::companion_utility();
  Variant perm =
      call(Variant(util.get()), frame::companion::kSortDoubles, {byval(Variant(std::move(values)))});
  if (!perm.is_array()) runtime::raise_runtime_error(runtime::kTypeMismatch);
  const Array& order = perm.array();
  for (size_t k = 0; k < order.size(); ++k) {
    // The positions are 1-based: 2, 3, 1 applies ranked[1], ranked[2] and then ranked[0]. The
    // companion supplies them, so each is checked before it is used as an index.
    const int32_t at = runtime::to_long(order.linear(k));
    if (at < 1 || at > int32_t(ranked.size())) runtime::raise_runtime_error(runtime::kSubscriptOutOfRange);
    apply_one_format(ranked[size_t(at - 1)].index, ranked[size_t(at - 1)].format_class);
  }
}

void Renderer::apply_one_format(int32_t index, int32_t format_class) {
  const auto& entry = r_.formats().entries()[size_t(index)];
  Variant pattern;
  ParamTable table;
  try {
    pattern = Variant(r_.decode_pattern(entry.first));
    table = ParamTable::parse(entry.second);
  } catch (...) {
    return;  // an unreadable format is left out; the others still apply
  }
  // Without a value the heading is left alone, whereas a highlight switched off still writes its
  // own text formatting.
  std::optional<ParamTable> hx_table, hy_table;
  if (std::optional<Variant> v = table.find(u"highlight_x1")) {
    bool on = false;
    try {
      on = runtime::to_boolean(*v);
    } catch (...) {
      errors_.raise_VisParameters(u"Visualize");
    }
    hx_table = ParamTable::pair(u"text_formatting", Variant(String(on ? u"b1" : u"b0")));
  }
  if (std::optional<Variant> v = table.find(u"highlight_y1")) {
    const bool on = runtime::to_boolean(*v);
    hy_table = ParamTable::pair(u"text_formatting", Variant(String(on ? u"b1" : u"b0")));
  }
  const double norm_w = width_value(table, u"norm_w");
  const double max_w = width_value(table, u"max_w");

  RangeBatch cells_batch, hx_batch, hy_batch;
  auto x_effects = [&](int32_t j) {
    if (hx_table) {
      hx_batch.add(app_, block(am_ - 1, al_ + j, am_, al_ + j));
      bx_[size_t(j)] = true;
    }
    // Only noted here; size_table puts the widths on the sheet, so the last format that sets one
    // for a column decides.
    if (norm_w > 0) nw_[size_t(j)] = norm_w;
    if (max_w > 0) mw_[size_t(j)] = max_w;
  };
  auto y_effects = [&](int32_t i) {
    if (hy_table) {
      hy_batch.add(app_, cell(am_ + i, al_));
      by_[size_t(i)] = true;
    }
  };
  std::vector<int32_t> xs, ys;
  if (format_class == kWholeColumns) {
    r_.select_axis_keys(pattern, true, true, xs, u"xSelectAxisKeys");
    for (int32_t num : xs) {
      const int32_t j = order_x_.position(num);
      cells_batch.add(app_, block(am_ + 1, al_ + j, am_ + ny_, al_ + j));
      x_effects(j);
    }
  } else if (format_class == kWholeRows) {
    r_.select_axis_keys(pattern, true, false, ys, u"xSelectAxisKeys");
    for (int32_t num : ys) {
      const int32_t i = order_y_.position(num);
      cells_batch.add(app_, block(am_ + i, al_ + 1, am_ + i, al_ + nx_));
      y_effects(i);
    }
  } else {
    r_.select_axis_keys(pattern, true, true, xs, u"xSelectAxisKeys");
    // Both selections are tested before x_effects runs, so a pattern that matches nothing on one
    // axis changes no widths or flags.
    if (xs.empty()) return;
    r_.select_axis_keys(pattern, true, false, ys, u"xSelectAxisKeys");
    if (ys.empty()) return;
    const int32_t i1 = order_y_.position(ys.front());
    // Holds the selected columns in one row; the other rows are made by shifting it. 200 columns
    // and 300 rows then take 200 cells plus one shift per further row and union, not 60000 single
    // cells.
    RangeBatch row_template;
    for (int32_t num : xs) {
      const int32_t j = order_x_.position(num);
      row_template.add(app_, cell(am_ + i1, al_ + j));
      x_effects(j);
    }
    row_template.finish(app_);
    // Every range of the template is shifted: a template of more unions than one must not lose any.
    for (int32_t num : ys) {
      const int32_t i = order_y_.position(num);
      row_template.for_each([&](const Variant& t) {
        // With i1 = 4, row 9 is the template moved by 5 and row 2 the template moved by -2.
        cells_batch.add(app_, i == i1 ? t : get(t, u"Offset", {i - i1, 0}));
      });
      y_effects(i);
    }
  }
  // Closes the open unions; ranges still held in them would otherwise miss their format.
  cells_batch.finish(app_);
  hx_batch.finish(app_);
  hy_batch.finish(app_);
  apply_format_params(cells_batch, table);
  if (hx_table && format_class != kWholeRows) apply_format_params(hx_batch, *hx_table);
  if (hy_table && format_class != kWholeColumns) apply_format_params(hy_batch, *hy_table);
}

}  // namespace lorvane::report_render
