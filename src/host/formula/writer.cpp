#include "host/formula/writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace lorvane::host {

String formula_number_text(double v) {
  // Negative zero also compares equal to 0, so it comes out as "0" instead of "-0".
  if (v == 0) return u"0";
  char buf[64];
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". %G turns to an exponent from
  // 1E+15 upwards and below 0.0001.
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  // "1E+020" style exponents are written without leading zeros: "1E+20".
  size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    char sign = exp[0];
    // "1E-05" splits into "1", "-" and "05", then loses the padding zero to give "1E-5"; the loop
    // keeps at least one digit.
    std::string digits = exp.substr(1);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    s = mant + "E" + sign + digits;
  }
  return String(s.begin(), s.end());
}

namespace {

StringView op_text(Op op) {
  switch (op) {
    case Op::Add:
      return u"+";
    case Op::Sub:
      return u"-";
    case Op::Mul:
      return u"*";
    case Op::Div:
      return u"/";
    case Op::Pow:
      return u"^";
    case Op::Concat:
      return u"&";
    case Op::Eq:
      return u"=";
    case Op::Ne:
      return u"<>";
    case Op::Lt:
      return u"<";
    case Op::Le:
      return u"<=";
    case Op::Gt:
      return u">";
    case Op::Ge:
      return u">=";
    case Op::Range:
      return u":";
    case Op::Intersect:
      return u" ";
    case Op::Union:
      return u",";
    // Neg and Percent have no text here because body itself places them before or after their
    // operand.
    default:
      return u"";
  }
}

class Writer {
 public:
  explicit Writer(const FormatOptions& o) : o_(o) {}

  void node(const Node& n, String& out) {
    if (n.parenthesized) out += u'(';
    body(n, out);
    if (n.parenthesized) out += u')';
  }

 private:
  void sheet_prefix(int32_t sheet, String& out) {
    if (sheet == kNoSheet) return;
    if (sheet == kDeletedSheet || !o_.sheet_name) {
      // No "!" follows here, so a reference to A1 on a deleted sheet reads "#REF!A1".
      out += u"#REF!";
      return;
    }
    out += o_.sheet_name(sheet);
    out += u'!';
  }

  void ref(const RefData& r, String& out) {
    // A reference to a deleted sheet keeps its address after "#REF!", as the application shows it.
    sheet_prefix(r.sheet, out);
    if (r.deleted) {
      // sheet_prefix has already written "#REF!" for a deleted sheet; a second one would give
      // "#REF!#REF!".
      if (r.sheet != kDeletedSheet) out += u"#REF!";
      return;
    }
    const Rect& x = r.rect;
    if (!o_.r1c1) {
      auto col = [&](int32_t c, bool a) { return (a ? String(u"$") : String()) + column_letters(c); };
      auto row = [&](int32_t v, bool a) {
        std::string s = std::to_string(v);
        return (a ? String(u"$") : String()) + String(s.begin(), s.end());
      };
      switch (r.shape) {
        case RefShape::Rows:
          // Both ends are written even for one row, as "3:3", since a lone "3" would read back as
          // a number.
          out += row(x.r1, r.abs_r1) + u":" + row(x.r2, r.abs_r2);
          return;
        case RefShape::Cols:
          out += col(x.c1, r.abs_c1) + u":" + col(x.c2, r.abs_c2);
          return;
        case RefShape::Cell:
          out += a1_cell_text(x.r1, x.c1, r.abs_r1, r.abs_c1);
          return;
        case RefShape::Area:
          out += a1_cell_text(x.r1, x.c1, r.abs_r1, r.abs_c1) + u":" +
                 a1_cell_text(x.r2, x.c2, r.abs_r2, r.abs_c2);
          return;
      }
    }
    // A relative offset is written the short way round the grid (R[-1] rather than R[1048575]).
    auto part = [](char16_t letter, int32_t v, bool a, int32_t origin, int32_t limit) {
      if (a) return r1c1_part(letter, v, true, origin);
      int64_t off = int64_t(v) - origin;
      // With 1048576 rows, origin 1 and row 1048576, the offset 1048575 becomes -1, so r1c1_part
      // gets position 0, which lies outside the grid. An offset of exactly half the grid keeps its
      // sign.
      if (off > limit / 2) off -= limit;
      if (off < -(limit / 2)) off += limit;
      return r1c1_part(letter, static_cast<int32_t>(origin + off), false, origin);
    };
    auto rp = [&](int32_t v, bool a) { return part(u'R', v, a, o_.origin_row, o_.grid.rows); };
    auto cp = [&](int32_t v, bool a) { return part(u'C', v, a, o_.origin_col, o_.grid.cols); };
    switch (r.shape) {
      case RefShape::Rows:
        out += rp(x.r1, r.abs_r1);
        // One part is enough only when both ends agree in position and kind: with origin 1, row 3
        // absolute at the first end and relative at the second gives "R3:R[2]".
        if (x.r2 != x.r1 || r.abs_r1 != r.abs_r2) out += u":" + rp(x.r2, r.abs_r2);
        return;
      case RefShape::Cols:
        out += cp(x.c1, r.abs_c1);
        if (x.c2 != x.c1 || r.abs_c1 != r.abs_c2) out += u":" + cp(x.c2, r.abs_c2);
        return;
      case RefShape::Cell:
        out += rp(x.r1, r.abs_r1) + cp(x.c1, r.abs_c1);
        return;
      case RefShape::Area:
        out += rp(x.r1, r.abs_r1) + cp(x.c1, r.abs_c1) + u":" + rp(x.r2, r.abs_r2) + cp(x.c2, r.abs_c2);
        return;
    }
  }

  void body(const Node& n, String& out) {
    switch (n.kind) {
      case NodeKind::Number:
        if (!o_.exact_numbers) {
          out += formula_number_text(n.number);
        } else if (!n.text.empty()) {
          out += n.text;
        } else {
          char buf[32];
          auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n.number);
          out.append(buf, end);
        }
        return;
      case NodeKind::Text:
        out += u'"';
        for (char16_t c : n.text) {
          out += c;
          if (c == u'"') out += c;
        }
        out += u'"';
        return;
      case NodeKind::Boolean:
        out += n.boolean ? u"TRUE" : u"FALSE";
        return;
      case NodeKind::Error:
        out += error_literal(n.error);
        return;
      case NodeKind::Missing:
        return;
      case NodeKind::Ref:
        ref(n.ref, out);
        return;
      case NodeKind::Name:
        if (n.name_sheet == kBookScope) {
          if (o_.home_sheet != kNoSheet && o_.hides && !o_.book_prefix.empty() &&
              o_.hides(n.text, o_.home_sheet))
            out += o_.book_prefix + u"!";
        } else if (n.name_sheet != o_.home_sheet) {
          sheet_prefix(n.name_sheet, out);
        }
        out += n.text;
        return;
      case NodeKind::Unary:
        if (n.op == Op::Percent) {
          node(*n.args[0], out);
          out += u'%';
        } else {
          out += n.op == Op::Neg ? u'-' : u'+';
          node(*n.args[0], out);
        }
        return;
      case NodeKind::Binary:
        if (n.op == Op::Range) {
          // "22:2" or "m:b" would read back as whole rows or columns: operands other than references
          // keep parentheses around ":".
          for (int k = 0; k < 2; ++k) {
            const Node& side = *n.args[k];
            if (k) out += u':';
            bool wrap = side.kind != NodeKind::Ref && !side.parenthesized;
            if (wrap) out += u'(';
            node(side, out);
            if (wrap) out += u')';
          }
          return;
        }
        node(*n.args[0], out);
        out += op_text(n.op);
        node(*n.args[1], out);
        return;
      case NodeKind::Function:
        out += n.text;
        out += u'(';
        for (size_t i = 0; i < n.args.size(); ++i) {
          if (i) out += u',';
          if (n.args[i]) node(*n.args[i], out);
        }
        out += u')';
        return;
    }
  }

  const FormatOptions& o_;
};

}  // namespace

String format_formula(const Node& node, const FormatOptions& options) {
  String out;
  Writer(options).node(node, out);
  return out;
}

}  // namespace lorvane::host
