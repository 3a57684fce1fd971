#include "host/formula/parser.h"

#include <algorithm>

#include "host/formula/function_call.h"
#include "runtime/ascii_case.h"
#include "runtime/convert.h"

namespace lorvane::host {

namespace {

// One bracketed or plain coordinate after R or C: "5", "[-2]", "" (same as the origin).
bool parse_rc_number(StringView s, size_t& i, int32_t origin, int32_t limit, int32_t& value, bool& absolute) {
  if (i < s.size() && s[i] == u'[') {
    size_t close = s.find(u']', i);
    if (close == StringView::npos) return false;
    StringView body = s.substr(i + 1, close - i - 1);
    // Eight characters at most keep v far from overflow in the loop below.
    if (body.empty() || body.size() > 8) return false;
    size_t k = 0;
    bool neg = false;
    if (body[0] == u'-' || body[0] == u'+') neg = body[0] == u'-', k = 1;
    // A sign alone, as in R[-], is no offset.
    if (k >= body.size()) return false;
    int64_t v = 0;
    for (; k < body.size(); ++k) {
      if (body[k] < u'0' || body[k] > u'9') return false;
      v = v * 10 + (body[k] - u'0');
    }
    // An offset as large as the grid is refused, so the wrap below goes around at most once.
    if (v >= limit) return false;
    // Relative offsets wrap around the grid, as the application reads R[-1] in row 1.
    int64_t target = ((int64_t(origin) - 1 + (neg ? -v : v)) % limit + limit) % limit + 1;
    // With origin 1, offset -1 and a limit of 100, the sum is -1, the two remainders make it 99
    // and the final + 1 gives 100, the last row.
    value = static_cast<int32_t>(target);
    absolute = false;
    i = close + 1;
    return true;
  }
  size_t start = i;
  int64_t v = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && i - start < 9) v = v * 10 + (s[i++] - u'0');
  // The loop above stops after nine digits, so a digit still standing here means the number is too
  // long.
  if (i < s.size() && s[i] >= u'0' && s[i] <= u'9') return false;
  // No digits at all means the origin's own row or column, and it counts as relative: the C in R5C
  // follows the formula's cell.
  if (i == start) {
    value = origin;
    absolute = false;
    return true;
  }
  if (v < 1 || v > limit) return false;
  value = static_cast<int32_t>(v);
  absolute = true;
  return true;
}

class Parser {
 public:
  Parser(std::vector<Token> tokens, const ParseOptions& o) : t_(std::move(tokens)), o_(o) {}

  NodePtr parse_all() {
    // At the outermost level a comma is a union only if the options ask for it; otherwise it is
    // left over and fails as an unexpected token.
    NodePtr n = o_.comma_union ? parse_union() : parse_expr();
    skip_spaces();
    if (cur().kind != Tok::End) fail("unexpected token");
    return n;
  }

 private:
  [[noreturn]] void fail(const char* what) { throw FormulaSyntaxError(what); }
  const Token& cur() const { return t_[p_]; }
  // Looking past the end yields the last token, End, so callers need no bounds check.
  const Token& at(size_t k) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
  void skip_spaces() {
    while (cur().kind == Tok::Space) ++p_;
  }
  // Skips spaces even when the answer is false. The intersection operator must therefore be looked
  // for before this is called, as parse_unary does by reading its operand first.
  bool is_op(StringView op) {
    skip_spaces();
    return cur().kind == Tok::Op && cur().text == op;
  }

  // Trees are walked recursively (evaluation, writing, moving references), so their height is
  // bounded; a long chain like 1+1+...+1 is as deep as it is long.
  static constexpr uint16_t kMaxHeight = 512;

  // Sets a node's height to one more than its tallest argument, so it must run after the arguments
  // are in place. A node whose argument already has height 512 is refused.
  NodePtr& measured(NodePtr& n) {
    uint16_t h = 0;
    for (const auto& a : n->args) h = std::max(h, a->height);
    if (h >= kMaxHeight) fail("formula too complex");
    n->height = static_cast<uint16_t>(h + 1);
    return n;
  }

  NodePtr binary(Op op, NodePtr a, NodePtr b) {
    auto n = std::make_unique<Node>();
    n->kind = NodeKind::Binary;
    n->op = op;
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    measured(n);
    return n;
  }

  // Reads a comma list as nested unions, (A1,B1,C1) becoming (A1,B1),C1. Function arguments go
  // through parse_expr instead, where a comma separates arguments; SUM((A1,B1)) thus has one
  // argument.
  NodePtr parse_union() {
    NodePtr left = parse_expr();
    for (;;) {
      skip_spaces();
      if (cur().kind != Tok::Comma) return left;
      ++p_;
      left = binary(Op::Union, std::move(left), parse_expr());
    }
  }

  NodePtr parse_expr() {
    // Parentheses and function arguments come back through here, so this count bounds the
    // recursion before the stack is at risk. Operator chains loop and do not add to it.
    if (++depth_ > 200) fail("too deeply nested");
    NodePtr left = parse_concat();
    for (;;) {
      skip_spaces();
      if (cur().kind != Tok::Op) break;
      const String& s = cur().text;
      Op op = s == u"="    ? Op::Eq
              : s == u"<>" ? Op::Ne
              : s == u"<"  ? Op::Lt
              : s == u"<=" ? Op::Le
              : s == u">"  ? Op::Gt
              : s == u">=" ? Op::Ge
                           : Op::None;
      if (op == Op::None) break;
      ++p_;
      // Folding into left makes comparisons group from the left: 1<2=TRUE is (1<2)=TRUE.
      left = binary(op, std::move(left), parse_concat());
    }
    --depth_;
    return left;
  }

  // Joins text more loosely than arithmetic: "a"&1+2 is "a"&(1+2).
  NodePtr parse_concat() {
    NodePtr left = parse_additive();
    while (is_op(u"&")) {
      ++p_;
      left = binary(Op::Concat, std::move(left), parse_additive());
    }
    return left;
  }

  NodePtr parse_additive() {
    NodePtr left = parse_multiplicative();
    for (;;) {
      if (is_op(u"+")) {
        ++p_;
        left = binary(Op::Add, std::move(left), parse_multiplicative());
      } else if (is_op(u"-")) {
        ++p_;
        // The right operand comes from the tighter level and the loop folds to the left, so 5-2-1
        // is (5-2)-1, which is 2.
        left = binary(Op::Sub, std::move(left), parse_multiplicative());
      } else {
        return left;
      }
    }
  }

  NodePtr parse_multiplicative() {
    NodePtr left = parse_power();
    for (;;) {
      if (is_op(u"*")) {
        ++p_;
        left = binary(Op::Mul, std::move(left), parse_power());
      } else if (is_op(u"/")) {
        ++p_;
        left = binary(Op::Div, std::move(left), parse_power());
      } else {
        return left;
      }
    }
  }

  // Powers group from the left, so 2^3^2 is (2^3)^2 = 64. Because operands come from parse_unary,
  // a leading sign binds tighter than the power: -2^2 is (-2)^2 = 4, and 2^-1 needs no
  // parentheses.
  NodePtr parse_power() {
    NodePtr left = parse_unary();
    while (is_op(u"^")) {
      ++p_;
      left = binary(Op::Pow, std::move(left), parse_unary());
    }
    return left;
  }

  NodePtr parse_unary() {
    if (is_op(u"-") || is_op(u"+")) {
      // Each sign recurses without passing parse_expr, so a run such as ----1 has to be counted
      // here as well.
      if (++depth_ > 200) fail("too deeply nested");
      Op op = cur().text == u"-" ? Op::Neg : Op::Plus;
      ++p_;
      auto n = std::make_unique<Node>();
      n->kind = NodeKind::Unary;
      n->op = op;
      n->args.push_back(parse_unary());
      --depth_;
      measured(n);
      return n;
    }
    NodePtr operand = parse_intersection();
    // Percent signs bind tighter than a leading sign, so -5% is -(5%). Repeated ones nest, and
    // only the height check limits them.
    while (is_op(u"%")) {
      ++p_;
      auto n = std::make_unique<Node>();
      n->kind = NodeKind::Unary;
      n->op = Op::Percent;
      n->args.push_back(std::move(operand));
      measured(n);
      operand = std::move(n);
    }
    return operand;
  }

  // Tells whether a token after a space makes that space an operator. Signs are absent, so "A1
  // -B1" is a subtraction.
  static bool starts_operand(Tok k) {
    // An error literal stands where a deleted reference was written, so it may follow the operator too.
    return k == Tok::Ident || k == Tok::Quoted || k == Tok::Book || k == Tok::LParen || k == Tok::Number ||
           k == Tok::Error;
  }

  NodePtr parse_intersection() {
    skip_spaces();
    NodePtr left = parse_range();
    for (;;) {
      // A space followed by another operand is the intersection operator.
      if (cur().kind == Tok::Space && starts_operand(at(1).kind)) {
        // Steps over the space itself; the operand after it is read as a range, so "A1:B2 B1:B3"
        // intersects two areas.
        ++p_;
        left = binary(Op::Intersect, std::move(left), parse_range());
        continue;
      }
      return left;
    }
  }

  NodePtr parse_range() {
    NodePtr left = parse_primary();
    // Ranges fold from the left, so A1:B2:C3 first joins A1:B2 and then grows it to A1:C3.
    while (cur().kind == Tok::Colon) {
      ++p_;
      NodePtr right = parse_primary();
      left = join_range(std::move(left), std::move(right));
    }
    return left;
  }

  // "A1:B2" written as two cells becomes one area reference.
  NodePtr join_range(NodePtr a, NodePtr b) {
    // Merging needs two live rectangles on one sheet. An end without a sheet takes that of the
    // first, so Sheet1!A1:B2 lies wholly on Sheet1; other pairs stay a Range node for evaluation.
    if (a->kind == NodeKind::Ref && b->kind == NodeKind::Ref && !a->ref.deleted && !b->ref.deleted &&
        (b->ref.sheet == kNoSheet || b->ref.sheet == a->ref.sheet)) {
      RefData& x = a->ref;
      const RefData& y = b->ref;
      bool cells = (x.shape == RefShape::Cell || x.shape == RefShape::Area) &&
                   (y.shape == RefShape::Cell || y.shape == RefShape::Area);
      // Two row references or two column references merge as well, which is how R1:R3 becomes one
      // reference. A cell paired with a whole row does not.
      if (cells || x.shape == y.shape) {
        RefData r = x;
        r.rect = bounding(x.rect, y.rect);
        r.shape = cells ? RefShape::Area : x.shape;
        // Each flag follows the edge it was written on, not the order of writing: $C$3:A1 becomes
        // A1:$C$3. Both ends are still needed here, so the result is built in a copy and stored
        // last.
        r.abs_r1 = x.rect.r1 <= y.rect.r1 ? x.abs_r1 : y.abs_r1;
        r.abs_c1 = x.rect.c1 <= y.rect.c1 ? x.abs_c1 : y.abs_c1;
        r.abs_r2 = y.rect.r2 >= x.rect.r2 ? y.abs_r2 : x.abs_r2;
        r.abs_c2 = y.rect.c2 >= x.rect.c2 ? y.abs_c2 : x.abs_c2;
        a->ref = r;
        return a;
      }
    }
    return binary(Op::Range, std::move(a), std::move(b));
  }

  NodePtr ref_node(const RefData& r) {
    auto n = std::make_unique<Node>();
    n->kind = NodeKind::Ref;
    n->ref = r;
    return n;
  }

  // Whole rows or columns written as "1:3", "$A:$C" (A1) or "R1:R3", "C2" (R1C1) at the cursor.
  bool try_line_range(int32_t sheet, NodePtr& out) {
    const Token& a = cur();
    // In R1C1 the two ends are read by try_cell as separate row or column references, and
    // join_range merges them.
    if (o_.r1c1) return false;
    // Without a colon a plain "A" or "1" is no line reference and stays free to be a name or a
    // number.
    if (at(1).kind != Tok::Colon) return false;
    const Token& b = at(2);
    if ((a.kind != Tok::Ident && a.kind != Tok::Number) || (b.kind != Tok::Ident && b.kind != Tok::Number))
      return false;
    RefData r;
    r.sheet = sheet;
    if (auto x = parse_a1_row(a.text, o_.grid)) {
      auto y = parse_a1_row(b.text, o_.grid);
      if (!y) return false;
      r.shape = RefShape::Rows;
      // Reversed ends are put in order, so 3:$1 covers rows 1 to 3, and the flags below move with
      // their rows: the first edge is absolute, the second relative.
      r.rect = Rect{std::min(x->row, y->row), 1, std::max(x->row, y->row), o_.grid.cols};
      r.abs_r1 = x->row <= y->row ? x->abs_row : y->abs_row;
      r.abs_r2 = x->row <= y->row ? y->abs_row : x->abs_row;
      r.abs_c1 = r.abs_c2 = true;
    } else if (auto xc = parse_a1_column(a.text, o_.grid)) {
      auto yc = parse_a1_column(b.text, o_.grid);
      if (!yc) return false;
      r.shape = RefShape::Cols;
      r.rect = Rect{1, std::min(xc->col, yc->col), o_.grid.rows, std::max(xc->col, yc->col)};
      r.abs_c1 = xc->col <= yc->col ? xc->abs_col : yc->abs_col;
      r.abs_c2 = xc->col <= yc->col ? yc->abs_col : xc->abs_col;
      r.abs_r1 = r.abs_r2 = true;
    } else {
      return false;
    }
    // Both ends and the colon are consumed together, only now that the whole range has been read.
    p_ += 3;
    out = ref_node(r);
    return true;
  }

  // A reference identifier at the cursor ("B7", "$A$1", "R[1]C", "C3"); consumed when it is one.
  bool try_cell(int32_t sheet, NodePtr& out) {
    const Token& a = cur();
    if (a.kind != Tok::Ident) return false;
    RefData r;
    r.sheet = sheet;
    if (!o_.r1c1) {
      auto c = parse_a1_cell(a.text, o_.grid);
      if (!c) return false;
      r.rect = Rect{c->row, c->col, c->row, c->col};
      r.abs_r1 = r.abs_r2 = c->abs_row;
      r.abs_c1 = r.abs_c2 = c->abs_col;
    } else {
      // Relative parts are resolved against the origin cell right here, so the same text gives
      // different rectangles for different origins.
      auto c = parse_r1c1_ident(a.text, o_.origin_row, o_.origin_col, o_.grid);
      if (!c) return false;
      if (c->has_row && c->has_col) {
        r.rect = Rect{c->row, c->col, c->row, c->col};
      } else if (c->has_row) {
        r.shape = RefShape::Rows;
        r.rect = Rect{c->row, 1, c->row, o_.grid.cols};
        // A whole row spans all columns, so its column edges are marked absolute; the branch for
        // columns does the same for rows.
        c->abs_col = true;
      } else {
        r.shape = RefShape::Cols;
        r.rect = Rect{1, c->col, o_.grid.rows, c->col};
        c->abs_row = true;
      }
      r.abs_r1 = r.abs_r2 = c->abs_row;
      r.abs_c1 = r.abs_c2 = c->abs_col;
    }
    ++p_;
    out = ref_node(r);
    return true;
  }

  NodePtr parse_primary() {
    skip_spaces();
    const Token& t = cur();
    switch (t.kind) {
      case Tok::Number: {
        NodePtr line;
        if (try_line_range(kNoSheet, line)) return line;
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Number;
        n->number = t.number;
        n->text = t.text;  // as written, for a saved file
        ++p_;
        return n;
      }
      case Tok::Text: {
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Text;
        n->text = t.text;
        ++p_;
        return n;
      }
      case Tok::Error: {
        if (error_code_of(t.text) == kErrRef && (at(1).kind == Tok::Ident || at(1).kind == Tok::Number)) {
          // "#REF!A1": a reference whose sheet was deleted.
          ++p_;
          NodePtr ref;
          if (try_line_range(kDeletedSheet, ref) || try_cell(kDeletedSheet, ref)) return ref;
          fail("reference expected");
        }
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Error;
        n->error = error_code_of(t.text);
        ++p_;
        if (n->error == kErrRef) {
          // A reference that lost its cells.
          n->kind = NodeKind::Ref;
          n->ref.deleted = true;
        }
        return n;
      }
      case Tok::LParen: {
        ++p_;
        NodePtr inner = parse_union();
        skip_spaces();
        if (cur().kind != Tok::RParen) fail("missing )");
        ++p_;
        inner->parenthesized = true;
        return inner;
      }
      case Tok::Book:
      case Tok::Quoted:
        return parse_qualified();
      case Tok::Ident:
        if (at(1).kind == Tok::Bang) return parse_qualified();
        if (at(1).kind == Tok::LParen) return parse_function();
        return parse_unqualified();
      default:
        fail("operand expected");
    }
  }

  NodePtr parse_function() {
    auto n = std::make_unique<Node>();
    n->kind = NodeKind::Function;
    n->text = runtime::ascii_upper(cur().text);
    p_ += 2;
    skip_spaces();
    if (cur().kind == Tok::RParen) {
      ++p_;
      check_arity(*n);
      return n;
    }
    for (;;) {
      skip_spaces();
      if (cur().kind == Tok::Comma || cur().kind == Tok::RParen) {
        auto m = std::make_unique<Node>();
        m->kind = NodeKind::Missing;
        n->args.push_back(std::move(m));
      } else {
        n->args.push_back(parse_expr());
      }
      skip_spaces();
      if (n->args.size() > 255) fail("too many arguments");
      if (cur().kind == Tok::Comma) {
        ++p_;
        continue;
      }
      if (cur().kind == Tok::RParen) {
        ++p_;
        check_arity(*n);
        measured(n);
        return n;
      }
      fail("missing )");
    }
  }

  // A known function takes its number of arguments, as the application refuses a formula with too
  // few or too many; an unknown one is read as written (it computes #NAME?).
  void check_arity(const Node& n) {
    const FunctionDef* def = find_function(n.text);
    if (!def) return;
    if (n.args.size() < def->min_args) fail("too few arguments");
    if (n.args.size() > def->max_args) fail("too many arguments");
  }

  // Reads an identifier as rows or columns first, then as a cell, then as TRUE or FALSE, and only
  // last as a name. A text that fits a cell on the grid can therefore never reach a defined name.
  NodePtr parse_unqualified() {
    NodePtr out;
    if (try_line_range(kNoSheet, out)) return out;
    if (try_cell(kNoSheet, out)) return out;
    const Token& t = cur();
    auto n = std::make_unique<Node>();
    if (runtime::equal_ascii_ci(t.text, u"TRUE") || runtime::equal_ascii_ci(t.text, u"FALSE")) {
      n->kind = NodeKind::Boolean;
      n->boolean = runtime::equal_ascii_ci(t.text, u"TRUE");
    } else {
      // In R1C1 an identifier with offsets that lie off the grid is no name either.
      if (t.text.find(u'[') != String::npos) fail("reference off the grid");
      n->kind = NodeKind::Name;
      n->text = t.text;
    }
    ++p_;
    return n;
  }

  // Sheet!A1, 'My Sheet'!A1:B2, [Book]Sheet!Name, Sheet!#REF!.
  NodePtr parse_qualified() {
    String sheet_name;
    if (cur().kind == Tok::Book) {
      ++p_;
      if (cur().kind != Tok::Ident && cur().kind != Tok::Quoted) fail("sheet name expected");
    }
    sheet_name = cur().text;
    // In '[Book]My Sheet' the book stands inside the quotes, so it is cut off here and "My Sheet"
    // is looked up.
    if (cur().kind == Tok::Quoted && !sheet_name.empty() && sheet_name[0] == u'[') {
      size_t close = sheet_name.find(u']');
      if (close == String::npos) fail("bad book name");
      sheet_name = sheet_name.substr(close + 1);
    }
    ++p_;
    if (cur().kind != Tok::Bang) fail("! expected");
    ++p_;
    // Without a lookup function no sheet is known, and only the workbook's own name can still
    // qualify something.
    int32_t sheet = o_.find_sheet ? o_.find_sheet(sheet_name) : kNoSheet;
    if (sheet == kNoSheet) {
      // Only a name may follow the workbook's own name.
      if (o_.book_name.empty() || !runtime::equal_ci(sheet_name, o_.book_name) || cur().kind != Tok::Ident ||
          at(1).kind == Tok::LParen || at(1).kind == Tok::Colon || cur().text.find(u'[') != String::npos)
        fail("unknown sheet");
      // A cell must not follow the workbook's name. When try_cell fails it leaves the cursor
      // alone, so cur() below is still the name.
      NodePtr ignored;
      if (try_cell(kNoSheet, ignored)) fail("unknown sheet");
      auto n = std::make_unique<Node>();
      n->kind = NodeKind::Name;
      n->text = cur().text;
      n->name_sheet = kBookScope;
      ++p_;
      return n;
    }
    NodePtr out;
    if (cur().kind == Tok::Error && error_code_of(cur().text) == kErrRef) {
      ++p_;
      out = ref_node(RefData{});
      // The sheet is kept although the cells are gone, so Sheet1!#REF! still knows where it
      // pointed.
      out->ref.sheet = sheet;
      out->ref.deleted = true;
      return out;
    }
    if (try_line_range(sheet, out)) return out;
    if (try_cell(sheet, out)) return out;
    // A call after a sheet name, or an identifier with offsets that did not resolve, falls through
    // to the error.
    if (cur().kind == Tok::Ident && at(1).kind != Tok::LParen && cur().text.find(u'[') == String::npos) {
      auto n = std::make_unique<Node>();
      n->kind = NodeKind::Name;
      n->text = cur().text;
      n->name_sheet = sheet;
      ++p_;
      return n;
    }
    fail("reference expected");
  }

  std::vector<Token> t_;
  // Held by reference, so the options must outlive the parser.
  const ParseOptions& o_;
  size_t p_ = 0;
  int depth_ = 0;
};

}  // namespace

// Reads a row part and then a column part, each optional but not both absent. With origin row 4
// and column 2, "R[1]C" gives row 5 and column 2, both relative.
std::optional<R1C1Parts> parse_r1c1_ident(StringView s, int32_t orow, int32_t ocol, GridSize grid) {
  R1C1Parts p;
  size_t i = 0;
  if (i < s.size() && (s[i] == u'R' || s[i] == u'r')) {
    ++i;
    p.has_row = true;
    if (!parse_rc_number(s, i, orow, grid.rows, p.row, p.abs_row)) return std::nullopt;
  }
  if (i < s.size() && (s[i] == u'C' || s[i] == u'c')) {
    ++i;
    p.has_col = true;
    if (!parse_rc_number(s, i, ocol, grid.cols, p.col, p.abs_col)) return std::nullopt;
  }
  // Leftover characters reject the text, so "Rate" is no reference although it starts with R.
  if (i != s.size() || (!p.has_row && !p.has_col)) return std::nullopt;
  return p;
}

NodePtr parse_formula(StringView text, const ParseOptions& options) {
  // Checked before the lexer runs, so overlong text costs no tokens; exactly 8192 units are still
  // accepted.
  if (text.size() > 8192) throw FormulaSyntaxError("formula too long");
  Parser p(lex_formula(text, options.r1c1), options);
  return p.parse_all();
}

}  // namespace lorvane::host
