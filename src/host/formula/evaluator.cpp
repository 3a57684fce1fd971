/*
 * Computes the value of a parsed formula by walking its tree recursively. A reference evaluates to
 * areas rather than cell contents, so range operators, ROWS and SUM can work on the rectangles
 * themselves; scalar_of reads a cell only where a single value is needed. Errors travel as
 * ordinary values, and most operations hand on the first one they meet. Cell values, names and the
 * grid size come from the host in the EvalContext, which also carries the formula's position, the
 * shift for relative references and the nesting depth.
 */
#include "host/formula/evaluator.h"

#include <algorithm>
#include <cmath>

#include "host/formula/writer.h"
#include "runtime/convert.h"

namespace lorvane::host {

namespace {

Variant err(int32_t code) {
  return Variant(ErrorValue{code});
}
bool is_err(const Variant& v) {
  return v.is_error();
}

// A value as a number for arithmetic: numbers, booleans, dates, numeric texts; Empty is 0.
bool number_of(const Variant& v, double& out, int32_t& error) {
  // The comma form assigns and returns in one statement. On failure only error is set, so callers
  // must not read out after a false result.
  if (v.is_empty()) return out = 0, true;
  if (v.is_error()) return error = v.error().scode, false;
  if (v.is_string()) {
    const String& s = v.string();
    // Empty text is refused before the numeric test, so ""+1 gives #VALUE! although a blank cell
    // plus 1 gives 1. A conversion that throws ends in the same #VALUE! below.
    if (!s.empty() && runtime::is_numeric(v)) {
      try {
        out = runtime::to_double(v);
        return true;
      } catch (...) {
      }
    }
    return error = kErrValue, false;
  }
  if (v.is_array() || v.is_object() || v.is_null()) return error = kErrValue, false;
  try {
    out = runtime::to_double(v);
    return true;
  } catch (...) {
    return error = kErrValue, false;
  }
}

Variant number_result(double d) {
  // Catches overflow and undefined results in one place: 1E308*10 is infinite and (-8)^0.5 is NaN,
  // and both become #NUM!.
  if (!std::isfinite(d)) return err(kErrNum);
  return Variant(d);
}

// Order of kinds in comparisons: numbers < texts < logicals; blanks compare as 0 or "".
int kind_rank(const Variant& v) {
  if (v.is(VarType::Boolean)) return 2;
  if (v.is_string()) return 1;
  return 0;
}

// Returns -1, 0 or 1. Callers must remove errors first, because kind_rank would treat an error as
// a number.
int compare_values(const Variant& a0, const Variant& b0) {
  Variant a = a0, b = b0;
  // A blank takes the type of the other side, so it equals "", FALSE and 0 alike. With two blanks,
  // a becomes 0 first and b then follows it, so they compare equal.
  if (a.is_empty())
    a = b.is_string() ? Variant(String()) : b.is(VarType::Boolean) ? Variant(false) : Variant(0.0);
  if (b.is_empty())
    b = a.is_string() ? Variant(String()) : a.is(VarType::Boolean) ? Variant(false) : Variant(0.0);
  int ra = kind_rank(a), rb = kind_rank(b);
  // Different kinds are never converted to each other: the text "10" is greater than the number
  // 500 because rank 1 beats rank 0.
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) {
    String x = runtime::fold_case(a.string()), y = runtime::fold_case(b.string());
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (ra == 2) return a.boolean() == b.boolean() ? 0 : (a.boolean() ? 1 : -1);
  double x = runtime::to_double(a), y = runtime::to_double(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Holds no state but the borrowed context, which must outlive it.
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
    // Reference operators must branch off before the operands are reduced to scalars, which would
    // lose their areas.
    if (n.op == Op::Range || n.op == Op::Intersect || n.op == Op::Union) return reference_op(n);
    Variant a = scalar_arg(*n.args[0]);
    Variant b = scalar_arg(*n.args[1]);
    // Both operands are already evaluated; when both are errors the left one wins. Testing here
    // also keeps errors out of value_text and compare_values.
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
        // Tested before dividing, so 0/0 gives #DIV/0! and not the #NUM! that number_result would
        // make of NaN.
        return value(y == 0 ? err(kErrDiv0) : number_result(x / y));
      case Op::Pow:
        // std::pow(0, 0) returns 1, so this case needs its own test to become #NUM!.
        if (x == 0 && y == 0) return value(err(kErrNum));
        return value(number_result(std::pow(x, y)));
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

  // Numbers of the arguments, as SUM and its kin read them: references contribute their numeric
  // cells, direct arguments are converted.
  bool collect_numbers(const Node& f, std::vector<double>& nums, int32_t& error, bool count_only_numbers) {
    // With count_only_numbers set, as for COUNT, errors and unconvertible arguments are skipped;
    // otherwise the first of them stops the collection and its code goes to error.
    for (const auto& a : f.args) {
      if (a->kind == NodeKind::Missing) continue;
      EvalValue v = eval(*a);
      if (v.is_ref()) {
        for (const auto& area : v.areas) {
          bool failed = false;
          c_.host.for_each_value(area, [&](const Variant& x) {
            // The callback cannot stop the host's iteration, so the flag makes it ignore the
            // remaining cells and keeps the first error code.
            if (failed) return;
            if (x.is_error() && !count_only_numbers) {
              error = x.error().scode;
              failed = true;
            } else if (x.is_number() || x.is(VarType::Date) || x.is(VarType::Currency)) {
              nums.push_back(runtime::to_double(x));
            }
          });
          if (failed) return false;
        }
        continue;
      }
      double d;
      int32_t e = 0;
      if (number_of(v.value, d, e)) {
        nums.push_back(d);
      } else if (!count_only_numbers) {
        error = e;
        return false;
      }
    }
    return true;
  }

  // Dispatches on the exact name, which the tree stores in upper case. Arguments are evaluated
  // inside each branch, not up front, so a function decides which ones it evaluates and whether it
  // wants areas or scalars.
  EvalValue function(const Node& f) {
    const String& name = f.text;
    const size_t argc = f.args.size();
    auto arg_given = [&](size_t i) { return i < argc && f.args[i]->kind != NodeKind::Missing; };
    if (name == u"ROW" || name == u"COLUMN") {
      bool row = name == u"ROW";
      // Without an argument the answer is the formula's own position; with one, it is the top or
      // left edge of the first area.
      if (!arg_given(0)) return value(Variant(double(row ? c_.row : c_.col)));
      EvalValue v = eval(*f.args[0]);
      if (!v.is_ref()) return value(v.value.is_error() ? v.value : err(kErrValue));
      const Rect& r = v.areas[0].rect;
      return value(Variant(double(row ? r.r1 : r.c1)));
    }
    if (name == u"ROWS" || name == u"COLUMNS") {
      if (!arg_given(0)) return value(err(kErrValue));
      EvalValue v = eval(*f.args[0]);
      // A plain value counts as a single cell, hence 1.
      if (!v.is_ref()) return value(v.value.is_error() ? v.value : Variant(1.0));
      if (v.areas.size() != 1) return value(err(kErrRef));
      const Rect& r = v.areas[0].rect;
      return value(Variant(double(name == u"ROWS" ? r.rows() : r.cols())));
    }
    if (name == u"SUM" || name == u"MIN" || name == u"MAX" || name == u"AVERAGE" || name == u"COUNT") {
      std::vector<double> nums;
      int32_t e = 0;
      bool count = name == u"COUNT";
      if (!collect_numbers(f, nums, e, count)) return value(err(e));
      if (count) return value(Variant(double(nums.size())));
      if (name == u"SUM") {
        double s = 0;
        for (double d : nums) s += d;
        return value(number_result(s));
      }
      // SUM has already returned 0 for no numbers. MIN and MAX also give 0 here, while AVERAGE
      // would divide by zero. Past this line nums[0] exists.
      if (nums.empty()) return value(name == u"AVERAGE" ? err(kErrDiv0) : Variant(0.0));
      double acc = nums[0], s = 0;
      for (double d : nums) {
        s += d;
        if (name == u"MIN") acc = std::min(acc, d);
        if (name == u"MAX") acc = std::max(acc, d);
      }
      return value(Variant(name == u"AVERAGE" ? s / double(nums.size()) : acc));
    }
    if (name == u"COUNTA") {
      double n = 0;
      for (const auto& a : f.args) {
        if (a->kind == NodeKind::Missing) {
          // An omitted argument counts, unlike in collect_numbers. Cells count unless blank, so
          // cells holding errors are included.
          ++n;
          continue;
        }
        EvalValue v = eval(*a);
        if (v.is_ref()) {
          for (const auto& area : v.areas)
            c_.host.for_each_value(area, [&](const Variant& x) { n += x.is_empty() ? 0 : 1; });
        } else {
          ++n;
        }
      }
      return value(Variant(n));
    }
    if (name == u"IF") {
      if (argc < 1 || argc > 3) return value(err(kErrValue));
      Variant c = scalar_arg(*f.args[0]);
      if (c.is_error()) return value(c);
      double d;
      int32_t e = 0;
      bool truth;
      if (c.is(VarType::Boolean)) {
        truth = c.boolean();
      } else if (number_of(c, d, e)) {
        truth = d != 0;
      } else {
        return value(err(kErrValue));
      }
      // Only the chosen branch is evaluated, so an error in the other one has no effect. The
      // result is not reduced to a scalar, so SUM(IF(TRUE,A1:A3)) still sees the area.
      if (truth)
        return arg_given(1) ? eval(*f.args[1]) : value(Variant(argc >= 2 ? Variant(0.0) : Variant(true)));
      // An argument left blank differs from one not written: IF(FALSE,1,) gives 0, but IF(FALSE,1)
      // gives FALSE.
      return arg_given(2) ? eval(*f.args[2]) : value(argc >= 3 ? Variant(0.0) : Variant(false));
    }
    if (name == u"AND" || name == u"OR") {
      bool is_and = name == u"AND", acc = is_and;
      // There is no early exit: a later error is returned even when an earlier argument has
      // already settled the outcome.
      for (const auto& a : f.args) {
        Variant v = scalar_arg(*a);
        if (v.is_error()) return value(v);
        double d;
        int32_t e = 0;
        if (!number_of(v.is(VarType::Boolean) ? Variant(v.boolean() ? 1.0 : 0.0) : v, d, e))
          return value(err(kErrValue));
        acc = is_and ? (acc && d != 0) : (acc || d != 0);
      }
      return value(Variant(acc));
    }
    if (name == u"NOT" || name == u"ABS" || name == u"LEN" || name == u"UPPER" || name == u"LOWER" ||
        name == u"INT") {
      if (argc != 1) return value(err(kErrValue));
      Variant v = scalar_arg(*f.args[0]);
      // Must come before the text functions: value_text turns an error into its literal, so LEN of
      // #N/A would otherwise be 4.
      if (v.is_error()) return value(v);
      if (name == u"LEN") return value(Variant(double(value_text(v).size())));
      if (name == u"UPPER") return value(Variant(runtime::to_upper(value_text(v))));
      if (name == u"LOWER") return value(Variant(runtime::to_lower(value_text(v))));
      double d;
      int32_t e = 0;
      if (!number_of(v.is(VarType::Boolean) ? Variant(v.boolean() ? 1.0 : 0.0) : v, d, e))
        return value(err(e));
      if (name == u"NOT") return value(Variant(d == 0));
      // Rounds toward minus infinity, so INT(-1.5) is -2.
      if (name == u"INT") return value(Variant(std::floor(d)));
      return value(Variant(std::fabs(d)));
    }
    if (name == u"ROUND") {
      if (argc != 2) return value(err(kErrValue));
      double x, digits;
      int32_t e = 0;
      if (!number_of(scalar_arg(*f.args[0]), x, e) || !number_of(scalar_arg(*f.args[1]), digits, e))
        return value(err(e));
      // Negative digits round left of the decimal point: 1234 with -2 gives scale 0.01, 12.34
      // rounds to 12, and the result is 1200. std::round takes halves away from zero, so -2.5
      // becomes -3.
      double scale = std::pow(10.0, std::trunc(digits));
      return value(number_result(std::round(x * scale) / scale));
    }
    if (name == u"CONCATENATE") {
      String s;
      for (const auto& a : f.args) {
        Variant v = scalar_arg(*a);
        if (v.is_error()) return value(v);
        s += value_text(v);
      }
      return value(Variant(s));
    }
    if (name == u"TRUE" && argc == 0) return value(Variant(true));
    if (name == u"FALSE" && argc == 0) return value(Variant(false));
    if (name == u"NA" && argc == 0) return value(err(kErrNA));
    if (name == u"PI" && argc == 0) return value(Variant(3.14159265358979));
    // Unknown names end here, and so do the four constants above when given arguments.
    return value(err(kErrName));
  }

  EvalContext& c_;
};

}  // namespace

String value_text(const Variant& v) {
  if (v.is_empty()) return {};
  if (v.is_string()) return v.string();
  if (v.is(VarType::Boolean)) return v.boolean() ? u"TRUE" : u"FALSE";
  if (v.is_error()) return String(error_literal(v.error().scode));
  if (v.is(VarType::Double)) return formula_number_text(v.double_value());
  try {
    // Dates are written as their serial number, not in a date format.
    if (v.is(VarType::Date) || v.is_number()) return formula_number_text(runtime::to_double(v));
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
