// SUM, MIN, MAX, AVERAGE, COUNT and COUNTA. A value written as an argument is converted (TRUE is 1, a
// numeric text is its number); in a reference, even to one cell, only numbers count: logicals, texts
// and blanks are skipped.
#include <algorithm>
#include <optional>

#include "host/formula/function_call.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

// The numbers of the arguments; false with the error that stops the function.
bool collect(F& f, std::vector<double>& nums, int32_t& error) {
  for (size_t i = 0; i < f.count(); ++i) {
    if (f.missing(i)) {
      nums.push_back(0);
      continue;
    }
    EvalValue v = f.eval(i);
    if (v.is_ref()) {
      bool failed = false;
      for (const auto& area : v.areas) {
        f.host().for_each_value(area, [&](const Variant& x) {
          if (failed) return;
          if (x.is_error()) {
            error = x.error().scode;
            failed = true;
          } else if (auto d = held_number(x)) {
            nums.push_back(*d);
          }
        });
        if (failed) return false;
      }
      continue;
    }
    double d;
    if (!number_of(v.value, d, error)) return false;
    nums.push_back(d);
  }
  return true;
}

EvalValue sum(F& f) {
  std::vector<double> nums;
  int32_t e = 0;
  if (!collect(f, nums, e)) return F::error(e);
  double s = 0;
  for (double d : nums) s += d;
  return F::value(number_result(s));
}

template <bool Max>
EvalValue extreme(F& f) {
  std::vector<double> nums;
  int32_t e = 0;
  if (!collect(f, nums, e)) return F::error(e);
  if (nums.empty()) return F::value(Variant(0.0));
  return F::value(Variant(Max ? *std::max_element(nums.begin(), nums.end())
                              : *std::min_element(nums.begin(), nums.end())));
}

EvalValue average(F& f) {
  std::vector<double> nums;
  int32_t e = 0;
  if (!collect(f, nums, e)) return F::error(e);
  if (nums.empty()) return F::error(kErrDiv0);
  double s = 0;
  for (double d : nums) s += d;
  return F::value(number_result(s / double(nums.size())));
}

// Numbers only, errors not counted; a written argument counts when it converts to a number.
EvalValue count(F& f) {
  double n = 0;
  for (size_t i = 0; i < f.count(); ++i) {
    if (f.missing(i)) continue;
    EvalValue v = f.eval(i);
    if (v.is_ref()) {
      for (const auto& area : v.areas)
        f.host().for_each_value(area, [&](const Variant& x) { n += held_number(x) ? 1 : 0; });
      continue;
    }
    double d;
    int32_t e = 0;
    if (number_of(v.value, d, e)) ++n;
  }
  return F::value(Variant(n));
}

// Every value that is not blank, errors and "" included.
EvalValue counta(F& f) {
  double n = 0;
  for (size_t i = 0; i < f.count(); ++i) {
    if (f.missing(i)) {
      ++n;
      continue;
    }
    EvalValue v = f.eval(i);
    if (v.is_ref()) {
      for (const auto& area : v.areas)
        f.host().for_each_value(area, [&](const Variant& x) { n += x.is_empty() ? 0 : 1; });
    } else {
      ++n;
    }
  }
  return F::value(Variant(n));
}

// The sum of the products of ranges of one size, cell by cell; a cell that holds no number counts 0.
EvalValue sumproduct(F& f) {
  std::vector<AreaRef> areas;
  for (size_t i = 0; i < f.count(); ++i) {
    EvalValue v = f.eval(i);
    if (!v.is_ref()) {
      // A single value is a one-cell array.
      if (v.value.is_error()) return F::value(v.value);
      if (f.count() > 1) return F::error(kErrValue);
      return F::value(Variant(held_number(v.value).value_or(0.0)));
    }
    if (v.areas.size() != 1) return F::error(kErrValue);
    const Rect& r = v.areas[0].rect;
    if (!areas.empty() && (r.rows() != areas[0].rect.rows() || r.cols() != areas[0].rect.cols()))
      return F::error(kErrValue);
    areas.push_back(v.areas[0]);
  }
  // Cells outside the used part of every range are blank: their products are 0. Within it, an error
  // in any range is the result.
  std::optional<Rect> box;
  for (const auto& a : areas) {
    if (auto b = f.host().content_box(a)) {
      Rect off{b->r1 - a.rect.r1, b->c1 - a.rect.c1, b->r2 - a.rect.r1, b->c2 - a.rect.c1};
      box = box ? bounding(*box, off) : off;
    }
  }
  if (!box) return F::value(Variant(0.0));
  double total = 0;
  for (int32_t dr = box->r1; dr <= box->r2; ++dr) {
    for (int32_t dc = box->c1; dc <= box->c2; ++dc) {
      double product = 1;
      for (const auto& a : areas) {
        const Variant x = f.host().cell_value(a.sheet, a.rect.r1 + dr, a.rect.c1 + dc);
        if (x.is_error()) return F::value(x);
        auto d = held_number(x);
        product *= d ? *d : 0;
      }
      total += product;
    }
  }
  return F::value(number_result(total));
}

}  // namespace

void register_stat_functions(FunctionTable& t) {
  t[u"SUM"] = {sum, 1};
  t[u"MIN"] = {extreme<false>, 1};
  t[u"MAX"] = {extreme<true>, 1};
  t[u"AVERAGE"] = {average, 1};
  t[u"COUNT"] = {count, 1};
  t[u"COUNTA"] = {counta, 1};
  t[u"SUMPRODUCT"] = {sumproduct, 1};
}

}  // namespace lorvane::host
