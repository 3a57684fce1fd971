#include "host/formula/evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/formula/function_call.h"
#include "host/formula/writer.h"
#include "runtime/convert.h"

namespace lorvane::host {

namespace {

Variant err(int32_t code) {
  return error_value(code);
}
bool is_err(const Variant& v) {
  return v.is_error();
}

class Evaluator {
 public:
  explicit Evaluator(EvalContext& c) : c_(c) {}

  EvalValue eval(const Node& n) {
    EvalValue out;
    switch (n.kind) {
      case NodeKind::Number:
        out.value = Variant(n.number);
        return out;
      case NodeKind::Text:
        out.value = Variant(n.text);
        return out;
      case NodeKind::Boolean:
        out.value = Variant(n.boolean);
        return out;
      case NodeKind::Error:
        out.value = err(n.error);
        return out;
      case NodeKind::Missing:
        return out;
      case NodeKind::Ref:
        if (n.ref.deleted || n.ref.sheet == kDeletedSheet) {
          out.value = err(kErrRef);
        } else {
          // Only the location is recorded here; no cell is read. A reference without a sheet is
          // bound to the formula's home sheet at this point.
          out.areas.push_back(AreaRef{n.ref.sheet == kNoSheet ? c_.home_sheet : n.ref.sheet, shifted(n.ref)});
        }
        return out;
      case NodeKind::Name: {
        // The depth limit is tested before the host is called, and the host receives depth + 1, so
        // that names defined through each other can end in #NAME? instead of recursing without
        // end.
        if (n.name_sheet == kDeletedSheet || c_.depth > 32 ||
            !c_.host.eval_name(n.text, n.name_sheet, c_.home_sheet, c_.row, c_.col, c_.depth + 1, out)) {
          // Drops whatever a failed lookup may have left in out, since leftover areas would make
          // the result look like a reference.
          out = EvalValue{};
          out.value = err(kErrName);
        }
        return out;
      }
      case NodeKind::Unary:
        return unary(n);
      case NodeKind::Binary:
        return binary(n);
      case NodeKind::Function:
        return function(n);
    }
    return out;
  }

  Variant scalar(const EvalValue& v) { return scalar_of(v, c_); }

 private:
  // Moves the relative coordinates by the context's shift and leaves the "$" ones in place. The
  // tree itself is not changed, so one tree can serve many positions.
  Rect shifted(const RefData& ref) const {
    if (c_.shift_rows == 0 && c_.shift_cols == 0) return ref.rect;
    GridSize g = c_.host.grid();
    auto wrap = [](int32_t v, int32_t by, int32_t limit) {
      // Works from zero and wraps around the grid edge. With limit 100, row 1 shifted by -1 gives
      // x = -1, then (-1 + 100) % 100 + 1 = 100. Adding limit is needed because % keeps the
      // negative sign.
      int64_t x = (int64_t(v) - 1 + by) % limit;
      return static_cast<int32_t>((x + limit) % limit + 1);
    };
    Rect r = ref.rect;
    // Whole columns keep their full row span, and whole rows their full column span below;
    // shifting those bounds would break the span.
    if (ref.shape != RefShape::Cols) {
      if (!ref.abs_r1) r.r1 = wrap(r.r1, c_.shift_rows, g.rows);
      if (!ref.abs_r2) r.r2 = wrap(r.r2, c_.shift_rows, g.rows);
    }
    if (ref.shape != RefShape::Rows) {
      if (!ref.abs_c1) r.c1 = wrap(r.c1, c_.shift_cols, g.cols);
      if (!ref.abs_c2) r.c2 = wrap(r.c2, c_.shift_cols, g.cols);
    }
    // A relative corner can pass an absolute one: rows 9 to $10 shifted by 3 give 12 and 10, which
    // must be stored as 10 to 12 to stay a valid rectangle.
    if (r.r1 > r.r2) std::swap(r.r1, r.r2);
    if (r.c1 > r.c2) std::swap(r.c1, r.c2);
    return r;
  }

  Variant scalar_arg(const Node& n) { return scalar(eval(n)); }

  EvalValue value(Variant v) {
    EvalValue out;
    out.value = std::move(v);
    return out;
  }

  EvalValue unary(const Node& n) {
    Variant a = scalar_arg(*n.args[0]);
    double x;
    int32_t e = 0;
    // An error operand fails here too, and number_of passes its own code on, so -#N/A stays #N/A.
    if (!number_of(a, x, e)) return value(err(e));
    if (n.op == Op::Neg) return value(Variant(-x));
    if (n.op == Op::Percent) return value(Variant(x / 100));
    // Plus returns the operand itself rather than x, so its type is kept; only a blank turns into
    // 0.
    return value(a.is_empty() ? Variant(0.0) : a);
  }

  EvalValue binary(const Node& n) {
    if (n.op == Op::Range || n.op == Op::Intersect || n.op == Op::Union) return reference_op(n);
    Variant a = scalar_arg(*n.args[0]);
    Variant b = scalar_arg(*n.args[1]);
    if (is_err(a)) return value(a);
    if (is_err(b)) return value(b);
    switch (n.op) {
      case Op::Concat:
        return value(Variant(value_text(a) + value_text(b)));
      case Op::Eq:
        return value(Variant(compare_values(a, b) == 0));
      case Op::Ne:
        return value(Variant(compare_values(a, b) != 0));
      case Op::Lt:
        return value(Variant(compare_values(a, b) < 0));
      case Op::Le:
        return value(Variant(compare_values(a, b) <= 0));
      case Op::Gt:
        return value(Variant(compare_values(a, b) > 0));
      case Op::Ge:
        return value(Variant(compare_values(a, b) >= 0));
      default:
        break;
    }
    double x, y;
    int32_t e = 0;
    if (!number_of(a, x, e) || !number_of(b, y, e)) return value(err(e));
    switch (n.op) {
      case Op::Add:
        return value(number_result(x + y));
      case Op::Sub:
        return value(number_result(x - y));
      case Op::Mul:
        return value(number_result(x * y));
      case Op::Div:
        return value(y == 0 ? err(kErrDiv0) : number_result(x / y));
      case Op::Pow:
        return value(power_result(x, y));
      default:
        return value(err(kErrValue));
    }
  }

  EvalValue reference_op(const Node& n) {
    EvalValue a = eval(*n.args[0]);
    EvalValue b = eval(*n.args[1]);
    if (!a.is_ref()) return value(a.value.is_error() ? a.value : err(kErrValue));
    if (!b.is_ref()) return value(b.value.is_error() ? b.value : err(kErrValue));
    EvalValue out;
    if (n.op == Op::Union) {
      // Areas are appended without merging or a sheet check. Overlapping cells therefore count
      // twice: SUM over the union of A1:A2 and A2:A3 adds A2 two times.
      out.areas = a.areas;
      out.areas.insert(out.areas.end(), b.areas.begin(), b.areas.end());
      return out;
    }
    // Range and intersection yield rectangles on one sheet, so every area on both sides must share
    // it; otherwise the result is #VALUE!.
    int32_t sheet = a.areas[0].sheet;
    for (const auto& x : a.areas)
      if (x.sheet != sheet) return value(err(kErrValue));
    for (const auto& x : b.areas)
      if (x.sheet != sheet) return value(err(kErrValue));
    if (n.op == Op::Range) {
      // The smallest rectangle around all areas of both sides: A1:B2 ranged with D4 gives A1:D4.
      Rect box = a.areas[0].rect;
      for (const auto& x : a.areas) box = bounding(box, x.rect);
      for (const auto& x : b.areas) box = bounding(box, x.rect);
      out.areas.push_back(AreaRef{sheet, box});
      return out;
    }
    // Intersects each left area with each right one and keeps the overlaps: A1:B3 and B2:C5 give
    // B2:B3. No overlap at all is #NULL!.
    for (const auto& x : a.areas)
      for (const auto& y : b.areas)
        if (auto r = intersect(x.rect, y.rect)) out.areas.push_back(AreaRef{sheet, *r});
    if (out.areas.empty()) return value(err(kErrNull));
    return out;
  }

  EvalValue function(const Node& f) {
    const FunctionDef* def = find_function(f.text);
    if (!def) return value(err(kErrName));
    if (f.args.size() < def->min_args || f.args.size() > def->max_args) return value(err(kErrValue));
    FunctionCall call(f, c_, [this](const Node& n) { return eval(n); });
    return def->impl(call);
  }

  EvalContext& c_;
};

}  // namespace

String number_as_text(double v) {
  if (v == 0 || !std::isfinite(v)) return v == 0 ? u"0" : u"#NUM!";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  const int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  std::string s;
  if (exp10 >= -14 && exp10 <= 15) {
    // Fixed notation with the 15 significant digits, trailing zeros dropped.
    const int decimals = std::max(0, 14 - exp10);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::stod(buf));
    s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  } else {
    // "1.5E+20", "1E-15": the mantissa's trailing zeros dropped, the exponent with two digits at least.
    std::string mant(buf, std::strchr(buf, 'e'));
    while (mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
    std::snprintf(buf, sizeof buf, "%sE%c%02d", mant.c_str(), exp10 < 0 ? '-' : '+', std::abs(exp10));
    s = buf;
  }
  return String(s.begin(), s.end());
}

String value_text(const Variant& v) {
  if (v.is_empty()) return {};
  if (v.is_string()) return v.string();
  if (v.is(VarType::Boolean)) return v.boolean() ? u"TRUE" : u"FALSE";
  if (v.is_error()) return String(error_literal(v.error().scode));
  if (v.is(VarType::Double)) return number_as_text(v.double_value());
  try {
    if (v.is(VarType::Date) || v.is_number()) return number_as_text(runtime::to_double(v));
    return runtime::to_text(v);
  } catch (...) {
    return {};
  }
}

// Reduces a result to one value. A single cell is read directly; a one-column or one-row area
// gives the cell in line with the formula, so A1:A10 used in row 5 reads A5. Several areas, a
// block, or a formula outside the span give #VALUE!.
Variant scalar_of(const EvalValue& v, EvalContext& ctx) {
  if (!v.is_ref()) return v.value;
  if (v.areas.size() != 1) return Variant(ErrorValue{kErrValue});
  const AreaRef& a = v.areas[0];
  const Rect& r = a.rect;
  if (r.r1 == r.r2 && r.c1 == r.c2) return ctx.host.cell_value(a.sheet, r.r1, r.c1);
  if (r.c1 == r.c2 && ctx.row >= r.r1 && ctx.row <= r.r2) return ctx.host.cell_value(a.sheet, ctx.row, r.c1);
  if (r.r1 == r.r2 && ctx.col >= r.c1 && ctx.col <= r.c2) return ctx.host.cell_value(a.sheet, r.r1, ctx.col);
  return Variant(ErrorValue{kErrValue});
}

EvalValue evaluate(const Node& node, EvalContext& ctx) {
  // A second depth limit, for any caller that passes a nested context; names already stop at 32 in
  // eval.
  if (ctx.depth > 64) {
    EvalValue out;
    out.value = Variant(ErrorValue{kErrValue});
    return out;
  }
  Evaluator e(ctx);
  return e.eval(node);
}

}  // namespace lorvane::host
